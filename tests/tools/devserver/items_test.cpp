// The Warden Flask of a conversation on the store: a plain use states what it holds, a
// pick of its row draws a Warden Draught into the stored bag, and what is left is counted
// on the stored entry, so that the next conversation, after a restart, finds it as the
// last one left it, until the last vial takes the flask away.
#include "tools/devserver/items.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "tests/tools/devserver/stored_play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
using Rows = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::int64_t DRAUGHT = 7021, FLASK = 7023;

core::Bytes use(std::int64_t slot, std::uint32_t target) {
  return core::ByteWriter().u32(0).u32(static_cast<std::uint32_t>(slot)).u32(target).take();
}

// The rows the flask's state push lists; nothing when none came.
std::optional<Rows> box(const std::vector<Reply>& out) {
  for (const Reply& r : out)
    if (r.opcode == ns::OP_STATUS && r.subop == ns::SUB_CONTAINER)
      if (const auto c = ns::parse_container(r.body)) return c->rows;
  return std::nullopt;
}

std::int64_t draughts(StoreBag& bag) {
  std::int64_t n = 0;
  for (const auto& [slot, stack] : bag.bag())
    if (stack.first == DRAUGHT) n += stack.second;
  return n;
}

TEST(DevServerFlask, TheDrawsAreCountedOnTheStoredEntryAcrossConversations) {
  test_rig::StoredWorld env;
  std::optional<std::int64_t> flask;
  std::int64_t before = 0;
  {
    test_rig::StoredPlay p(*env.shared, test_rig::ZAREDIR);
    StoreBag bag(*env.core, env.stored(test_rig::ZAREDIR));
    for (const auto& [slot, stack] : bag.bag())
      if (stack.first == FLASK) flask = slot;
    ASSERT_TRUE(flask);
    before = draughts(bag);
    EXPECT_EQ(box(p.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 0))), (Rows{{1, 3}}));
    p.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 1));
    EXPECT_EQ(draughts(bag), before + 1);
    EXPECT_EQ(box(p.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 0))), (Rows{{1, 2}}));
  }
  env.start();  // the server stops and starts again
  test_rig::StoredPlay next(*env.shared, test_rig::ZAREDIR);
  StoreBag bag(*env.core, env.stored(test_rig::ZAREDIR));
  EXPECT_EQ(box(next.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 0))), (Rows{{1, 2}}));
  next.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 1));
  next.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 1));
  EXPECT_EQ(draughts(bag), before + 3);
  EXPECT_FALSE(bag.bag().contains(*flask));  // the last vial took the flask
  next.send(ns::OP_STATUS, ns::SUB_INVENTORY_USE, use(*flask, 1));
  EXPECT_EQ(draughts(bag), before + 3);
}

}  // namespace
}  // namespace ks2::devserver
