#include "rules/items/sacks.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/bytes.h"
#include "core/json.h"

namespace ks2::rules::items {
namespace {

using core::Json;

// The state as the server writes it reads back on the client, and a cut body reads its
// whole rows only.
TEST(SackState, ReadsBackWhatTheServerWrote) {
  const Json rows = {{"10", {{"type", 38001}, {"qty", 2}}}, {"2", {{"type", 38002}}}};
  const core::Bytes body = sack_body(30, 60, 3, rows);
  const SackState both{30, 60, 3, {{2, 38002, 0}, {10, 38001, 2}}};
  struct Case {
    std::size_t size;
    std::optional<SackState> read;
  };
  const Case cases[] = {
      {body.size(), both},
      {body.size() - 1, SackState{30, 60, 3, {{2, 38002, 0}}}},
      {SACK_HEAD, SackState{30, 60, 3, {}}},
      {SACK_HEAD - 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(read_sack(core::ByteView(body).first(c.size)), c.read);
  }
}

}  // namespace
}  // namespace ks2::rules::items
