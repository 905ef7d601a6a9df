// The bag family through the router on a real character store: the dump, a piece worn and
// taken off, a split, the Sort, a dragged stack and the sacks are the store's operations on
// the stored bag, answered from it; a request out of the world or too short for its reader
// is refused with nothing changed.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/items/sacks.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/bag/sacks.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::RED;
using accounts::test_fixture::SWORD;
using core::Json;
namespace ns = proto;
namespace items = rules::items;

constexpr std::int64_t SACK = 49196;  // a sack that takes anything

core::Bytes words(std::initializer_list<std::uint32_t> ws) {
  core::ByteWriter w;
  for (const std::uint32_t v : ws) w.u32(v);
  return w.take();
}
core::Bytes halves(std::initializer_list<std::uint16_t> hs) {
  core::ByteWriter w;
  for (const std::uint16_t v : hs) w.u16(v);
  return w.take();
}

struct BagRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    Json sword = entry(SWORD, "Iron Sword");
    sword["stackable"] = false;
    sword["equip"] = {{"slot", "weapon"}, {"class", 0}, {"gender", 0}};
    put_items("gear.json", Json::array({sword}));
    put_items("items.json", Json::array({entry(RED, "Red Potion"), entry(SACK, "Gripesack")}));
    router.add(bag_rows());
    bag() = Json{{"0", {{"type", RED}, {"qty", 5}}}, {"1", {{"type", SWORD}, {"qty", 1}}}};
  }
  std::vector<Answer> ask_bag(std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    return ask(router, ns::OP_STATUS, sub, std::move(body), why);
  }
  static std::string line(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
    return a ? std::string(a->body.begin() + 4, a->body.end() - 1) : std::string();
  }
  Router router;
};

TEST_F(BagRequests, RequestsOutOfTheWorldOrTooShortAreRefusedWithTheBagKept) {
  const struct {
    std::uint16_t sub;
    core::Bytes good;       // a body that would change the bag
    std::string_view told;  // the notice line the player reads of it (the sack: its state push)
  } rows[] = {
      {ns::SUB_EQUIP, words({1}), accounts::REFUSE_EMPTY_SLOT},
      {ns::SUB_UNEQUIP, words({0}), accounts::REFUSE_NOTHING_WORN},
      {ns::SUB_SPLIT_STACK, words({0, 2, RED}), accounts::REFUSE_SPLIT_GONE},
      {ns::SUB_INVENTORY_DELTA, halves({30, 0}), accounts::REFUSE_NOT_IN_BAG},
      {ns::SUB_SACK_REQUEST, words({items::SACK_PUT, 0, 1, 1}), {}},
  };
  const Json before = bag();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sub);
    session.stage = Stage::Roster;
    Routed why{};
    EXPECT_TRUE(ask_bag(row.sub, row.good, &why).empty());
    EXPECT_EQ(why, Routed::STAGE);
    session.stage = Stage::World;
    const core::Bytes cut(row.good.begin(), row.good.end() - 1);
    const auto out = ask_bag(row.sub, cut, &why);
    EXPECT_EQ(why, Routed::SHORT);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(line(out), row.told);
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
    EXPECT_EQ(bag(), before);
  }
}

// The descriptor names what the stored bag holds in the asked slot, whatever the client
// thinks is there; an empty slot is refused.
TEST_F(BagRequests, TheDescriptorReadsTheStoredSlot) {
  constexpr std::int64_t CREAM = 7701;
  put_items("items.json",
            Json::array({entry(RED, "Red Potion"), entry(SACK, "Gripesack"), entry(CREAM, "Cr\u00e8me")}));
  bag()["26"] = Json{{"type", CREAM}, {"qty", 1}};
  const auto text = [](const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_ITEM_DESCRIPTOR);
    if (!a) return std::string("no descriptor");
    const core::Bytes& b = a->body.bytes();
    if (b.size() < 5 || b.back() != 0 || core::load_u32(b.data()) != 0) return std::string("bad frame");
    return std::string(b.begin() + 4, b.end() - 1);
  };
  EXPECT_EQ(text(ask_bag(ns::SUB_ITEM_DESCRIPTOR, words({0}))), "@IT:0000:0000:#YRed Potion#N#ERed Potion.");
  EXPECT_EQ(text(ask_bag(ns::SUB_ITEM_DESCRIPTOR, words({26}))), "@IT:0000:001a:#YCr?me#N#ECr?me.");
  const auto empty = ask_bag(ns::SUB_ITEM_DESCRIPTOR, words({40}));
  EXPECT_EQ(find(empty, ns::OP_STATUS, ns::SUB_ITEM_DESCRIPTOR), nullptr);
  EXPECT_EQ(line(empty), accounts::REFUSE_NOT_IN_BAG);
}

TEST_F(BagRequests, WearMoveSplitAndSortWorkTheStoredBag) {
  auto out = ask_bag(ns::SUB_INVENTORY, {});
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INGOTS), nullptr);
  out = ask_bag(ns::SUB_EQUIP, words({1}));
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_EQUIPMENT), nullptr);
  EXPECT_FALSE(bag().contains("1"));
  ask_bag(ns::SUB_INVENTORY_DELTA, halves({30, 0}));
  ASSERT_TRUE(bag().contains("30"));
  ask_bag(ns::SUB_SPLIT_STACK, words({30, 2, RED}));
  EXPECT_EQ(bag()["30"]["qty"], 3);
  ask_bag(ns::SUB_SORT_BAG, {});
  EXPECT_FALSE(bag().contains("30"));
  ask_bag(ns::SUB_UNEQUIP, words({0}));
  std::int64_t reds = 0, swords = 0;
  for (const auto& [slot, e] : bag().items())
    (e["type"] == RED ? reds : swords) += e["qty"].get<std::int64_t>();
  EXPECT_EQ(reds, 5);
  EXPECT_EQ(swords, 1);
  // What the bag does not hold is the operation's refusal, told as the notice line.
  EXPECT_EQ(line(ask_bag(ns::SUB_EQUIP, words({60}))), accounts::REFUSE_EMPTY_SLOT);
  EXPECT_EQ(line(ask_bag(ns::SUB_INVENTORY_DELTA, halves({5, 70}))), accounts::REFUSE_NOT_IN_BAG);
  EXPECT_EQ(line(ask_bag(ns::SUB_UNEQUIP, words({99}))), accounts::REFUSE_NOTHING_WORN);
}

TEST_F(BagRequests, WhatGoesIntoTheSackIsStoredUntilTakenOut) {
  bag()["10"] = Json{{"type", SACK}, {"qty", 1}};
  auto out = ask_bag(ns::SUB_SACK_REQUEST, words({items::SACK_PUT, 10, 0, 5}));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].sub, ns::SUB_SACK_STATE);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_FALSE(bag().contains("0"));
  EXPECT_EQ(bag()["10"]["sack"]["0"]["qty"], 5);
  out = ask_bag(ns::SUB_SACK_REQUEST, words({items::SACK_TAKE, 10, 0, 5}));
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_TRUE(accounts::sack_rows(&bag()["10"]).empty());
  // A slot that holds no sack: the sack code, nothing moved.
  const Json before = bag();
  out = ask_bag(ns::SUB_SACK_REQUEST, words({items::SACK_PUT, 1, 0, 1}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(bag(), before);
}

// A sack's row stored without its count, or with a fraction, is shown at what a take gives
// of it, and the sack opens.
TEST_F(BagRequests, ASacksRowIsShownAtTheCountItHolds) {
  bag()["10"] = Json{
      {"type", SACK}, {"qty", 1}, {"sack", {{"0", {{"type", RED}}}, {"1", {{"type", RED}, {"qty", 2.5}}}}}};
  const auto out = ask_bag(ns::SUB_SACK_REQUEST, words({items::SACK_OPEN, 10, 0, 0}));
  ASSERT_EQ(out.size(), 1u);
  const auto state = items::read_sack(out[0].body);
  ASSERT_TRUE(state);
  ASSERT_EQ(state->rows.size(), 2u);
  EXPECT_EQ(state->rows[0].qty, 1u);
  EXPECT_EQ(state->rows[1].qty, 2u);
}

// In a fight no sack opens, fills or empties: each is answered with the sack's state and
// the fight's code, nothing moved; after the fight the same put goes in.
TEST_F(BagRequests, NoSackIsOpenedInAFight) {
  bag()["10"] = Json{{"type", SACK}, {"qty", 1}, {"sack", {{"0", {{"type", RED}, {"qty", 2}}}}}};
  session.fight = 7;
  const struct {
    const char* what;
    core::Bytes body;
  } cases[] = {
      {"an open", words({items::SACK_OPEN, 10, 0, 0})},
      {"a put", words({items::SACK_PUT, 10, 0, 5})},
      {"a take", words({items::SACK_TAKE, 10, 0, 2})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json before = bag();
    const auto out = ask_bag(ns::SUB_SACK_REQUEST, c.body);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].sub, ns::SUB_SACK_STATE);
    EXPECT_EQ(core::load_u32(out[0].body.data() + 8), static_cast<std::uint32_t>(items::SACK_IN_BATTLE));
    EXPECT_EQ(bag(), before);
  }
  session.fight.reset();
  ask_bag(ns::SUB_SACK_REQUEST, words({items::SACK_PUT, 10, 0, 5}));
  EXPECT_FALSE(bag().contains("0"));
}

}  // namespace
}  // namespace ks2::server::serve
