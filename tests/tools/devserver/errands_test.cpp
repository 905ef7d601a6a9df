// The development server's Vault: its Sort lays the Vault out again with the store's own
// layout, slots from 0 without gaps and every count kept.
#include "tools/devserver/errands.h"

#include <gtest/gtest.h>

#include <map>

#include "client/net/session/consts.h"
#include "rules/bank.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace rb = rules::bank;

rb::State ask(Errands& e, std::int64_t action, std::int64_t a = 0, std::int64_t b = 0,
              std::string_view pin = {}) {
  const proto::QKFrame f(0, ns::SUB_BANK_REQUEST, ns::OP_STATUS, rb::request_body(action, a, b, pin));
  const auto out = e.handle(f);
  EXPECT_TRUE(out && !out->empty());
  const auto state = rb::parse_state(out->front().body);
  EXPECT_TRUE(state);
  return state.value_or(rb::State{});
}

std::map<std::int64_t, std::int64_t> totals(const rb::State& s) {
  std::map<std::int64_t, std::int64_t> out;
  for (const auto& [slot, row] : s.rows) out[row.first] += row.second;
  return out;
}

TEST(Errands, TheVaultSortKeepsEveryCountAndLeavesNoGap) {
  Errands e;
  EXPECT_EQ(ask(e, rb::ACTION_UNLOCK, 0, 0, DEV_PIN).code, rb::CODE_OK);
  ask(e, rb::ACTION_PUT, 0, 2);  // two Red Potions
  ask(e, rb::ACTION_PUT, 1, 1);  // a Great Potion
  const rb::State before = ask(e, rb::ACTION_PUT, 0, 3);
  ASSERT_EQ(before.rows.size(), 4u);
  const rb::State after = ask(e, rb::ACTION_SORT);
  EXPECT_EQ(after.code, rb::CODE_OK);
  EXPECT_EQ(totals(after), totals(before));
  std::int64_t k = 0;
  for (const auto& [slot, row] : after.rows) EXPECT_EQ(slot, k++);
}

}  // namespace
}  // namespace ks2::devserver
