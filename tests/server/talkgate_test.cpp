/*
 * Checks the gate that ties a request to the NPC a connection is talking to. An answer takes up to
 * three steps: the NPC must stand (its event, if it has one, is open), the connection must be
 * within reach of it, and its dialogue must offer what is asked. The fixture writes small NPC and
 * event tables and swaps the event reader for one of its own, while each ConnView carries the
 * talk, map and spot a question is judged by.
 */
#include "server/talkgate.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/events/table.h"
#include "server/combat/battle.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::talkgate {
namespace {

using core::Json;
using rules::npcgate::Arg;

// Without arguments the offer asks for the tag alone, so "shop" matches an NPC with any shop id.
// An argument is an integer or a text, and the two do not match each other: 12 is not "12".
Offer tag(std::string t, std::vector<Arg> args = {}) {
  return Offer(std::move(t), std::move(args));
}

// NPC 305 stands on map 3 at (1000, 800) and offers a shop and a heal; 306 stands beside it
// and offers teleports; 307 belongs to the open event, 308 to the closed one, 309 to an
// event the table lacks; 436 is a guild god on map 3.
class NpcGateServer : public test::ItemTablesTest {
 protected:
  // The base comes first, then both rule tables are reset before the new files are written, so
  // that a test starts from these files and not from what an earlier test loaded.
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    rules::npcgate::testing::reset();
    rules::events::testing::reset();
    put_json("events.json", Json::parse(R"({"events": {"fair": {"id": 1}, "gone": {"id": 2},
                                                       "always": {"id": 3, "standing": true}}})"));
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 305, "map": "Map003", "x": 1000, "y": 800, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "Buy", "shop": 12}, {"label": "Heal", "heal": true}, {"redeem": 4}]}}}},
      {"id": 306, "map": "Map003", "x": 1100, "y": 800, "dialogue": {"nodes": {"a": {"choices": [
        {"teleport": {"map": 5, "x": 10, "y": 20}}]}}}},
      {"id": 307, "map": "Map003", "x": 1000, "y": 800, "event": "fair",
       "dialogue": {"nodes": {"a": {"choices": [{"heal": 1}]}}}},
      {"id": 308, "map": "Map003", "x": 1000, "y": 800, "event": "gone"},
      {"id": 309, "map": "Map003", "x": 1000, "y": 800, "event": "nowhere"},
      {"id": 310, "map": "Map003", "x": 1000, "y": 800, "event": "always"},
      {"id": 436, "map": "Map003", "x": 0, "y": 0}]})"));
  }
  void TearDown() override {
    rules::events::testing::reset();
    rules::npcgate::testing::reset();
    test::ItemTablesTest::TearDown();
  }

  // The event handlers' reader: "fair" open, every other event closed.
  Gate gate{[this](const rules::events::Entry& e,
                   std::optional<double> now) -> std::optional<rules::events::Opening> {
    // Keeps the time the gate passed on, so that a test can see it arrive unchanged.
    asked_at = now;
    if (e.value("key", "") == "fair") return rules::events::Opening{0.0, 1.0};
    return std::nullopt;
  }};
  std::optional<double> asked_at;

  // Each part may be absent, since a connection may hold no conversation, no map or no spot.
  static ConnView at(std::optional<std::int64_t> talk, std::optional<std::int64_t> map,
                     std::optional<Spot> pos) {
    ConnView c;
    c.talk = talk;
    c.enc_map = map;
    c.position = pos;
    return c;
  }
  // Both variables are unset for every test, so a value in the runner's own environment cannot
  // turn the gate off. GateOff sets them itself.
  test::ScopedEnv auth_on{"KS2_AUTH", std::nullopt};
  test::ScopedEnv moves_on{"KS2_MOVES", std::nullopt};
};

TEST_F(NpcGateServer, Reach) {
  const auto rec = rules::npcgate::npc(305);
  ASSERT_TRUE(rec);
  struct Case {
    std::int64_t npc;
    std::optional<std::int64_t> map;
    std::optional<Spot> pos;
    bool want;
    const char* why;
  };
  // Reach is a box measured on each axis apart. From the NPC's (1000, 800), the spot (1900, 1520)
  // is 900 and 720 away and passes although it is the box's corner; one pixel more on either axis
  // fails.
  const Case cases[] = {
      {305, 3, Spot{1900, 1520}, true, "900 right and 720 below: both bounds included"},
      {305, 3, Spot{100, 80}, true, "900 left and 720 above"},
      {305, 3, Spot{1901, 800}, false, "901 right"},
      {305, 3, Spot{1000, 1521}, false, "721 below"},
      {305, 3, Spot{1000.5, 80}, true, "a spot between pixels"},
      {305, 4, Spot{1000, 800}, false, "another map"},
      {305, std::nullopt, Spot{1000, 800}, false, "no map held"},
      {305, 3, std::nullopt, false, "no spot held"},
      {305, 3, Spot{std::nan(""), 800}, false, "a spot that is not finite"},
      {436, 3, std::nullopt, true, "a guild god: only its map counts"},
      {436, 3, Spot{5000, 5000}, true, "a guild god far away on its map"},
      {436, 4, Spot{0, 0}, false, "a guild god on another map"},
      {307, 3, Spot{1000, 800}, true, "its event is open"},
      {308, 3, Spot{1000, 800}, false, "its event is closed"},
      {309, 3, Spot{1000, 800}, false, "its event is not in the table"},
      {404, 3, Spot{1000, 800}, false, "no such NPC"},
  };
  for (const Case& c : cases) {
    // For 404 the lookup finds no record and the gate is handed a null one, which must count as
    // out of reach.
    const auto r = rules::npcgate::npc(c.npc);
    EXPECT_EQ(gate.within_reach(r.get(), c.npc, c.map, c.pos), c.want) << c.why;
  }
  EXPECT_TRUE(gate.stands(rec.get()));
  EXPECT_FALSE(gate.stands(nullptr));
  EXPECT_TRUE(gate.stands(rules::npcgate::npc(307).get(), 42.0));
  EXPECT_EQ(asked_at, 42.0) << "the time goes to the event handlers";
  EXPECT_TRUE(Gate(nullptr).stands(rec.get())) << "no reader is needed for an NPC without an event";
  // An NPC with an event cannot be judged without a reader, and that is an error, not a closed
  // event.
  EXPECT_THROW(Gate(nullptr).stands(rules::npcgate::npc(307).get()), core::Error);
}

TEST_F(NpcGateServer, TalkAndOffers) {
  // This spot is within reach of both 305 and 306, so the refusals that name 306 come from the
  // conversation and not from the distance.
  const ConnView talking = at(305, 3, Spot{1200, 900});
  EXPECT_EQ(gate.talking_to(talking), 305);
  EXPECT_TRUE(gate.allowed(talking, tag("shop", {12})));
  EXPECT_TRUE(gate.allowed(talking, tag("shop")));
  EXPECT_TRUE(gate.allowed(talking, tag("heal")));
  // The file writes this id as the number 4, yet the offer holds it as text, unlike the shop's id,
  // which stays an integer.
  EXPECT_TRUE(gate.allowed(talking, tag("redeem", {"4"})));
  struct Refused {
    Offer offer;
    const char* why;
  };
  const Refused refused[] = {
      {tag("shop", {"12"}), "the text 12 is not the shop id 12"},
      {tag("shop", {13}), "another shop"},
      {tag("redeem", {4}), "the integer 4 is not the text 4"},
      {tag("teleport", {5, 10, 20}), "offered by another NPC only"},
      {tag("shop", {12, 0}), "an argument more"},
  };
  for (const Refused& r : refused) EXPECT_FALSE(gate.allowed(talking, r.offer)) << r.why;

  EXPECT_TRUE(gate.allowed_from(talking, 305));
  EXPECT_TRUE(gate.allowed_from(talking, 305, tag("heal")));
  EXPECT_FALSE(gate.allowed_from(talking, 305, tag("teleport")));
  EXPECT_FALSE(gate.allowed_from(talking, 306)) << "a request naming another NPC";
  EXPECT_FALSE(gate.allowed_from(talking, 306, tag("teleport", {5, 10, 20})))
      << "the NPC near but not the one talked to";
  // near() asks about reach alone, so 306 passes here though the conversation is with 305.
  EXPECT_TRUE(gate.near(talking, 306));
  EXPECT_FALSE(gate.near(talking, 404));

  // Walking out of reach and back, the conversation still held.
  const ConnView away = at(305, 3, Spot{2000, 900});
  // 2000 is 1000 right of the NPC, past the bound of 900. The talk id is still set, so stepping
  // back to 1900 is enough to resume without a new conversation.
  EXPECT_EQ(gate.talking_to(away), std::nullopt);
  EXPECT_FALSE(gate.allowed(away, tag("heal")));
  EXPECT_FALSE(gate.allowed_from(away, 305));
  EXPECT_EQ(gate.talking_to(at(305, 3, Spot{1900, 900})), 305);

  // Only the closing flag differs from the view that was allowed above, so it alone ends the
  // conversation.
  ConnView closing = talking;
  closing.closing = true;
  EXPECT_EQ(gate.talking_to(closing), std::nullopt);
  EXPECT_FALSE(gate.allowed(closing, tag("heal")));
  EXPECT_FALSE(gate.allowed(at(std::nullopt, 3, Spot{1000, 800}), tag("heal"))) << "no conversation";
  EXPECT_FALSE(gate.allowed(at(308, 3, Spot{1000, 800}), tag("heal"))) << "an NPC whose event closed";
  // The event of 307 is open, and its "heal": 1 counts as an offer just as the "heal": true of 305
  // does.
  EXPECT_TRUE(gate.allowed(at(307, 3, Spot{1000, 800}), tag("heal")));
  EXPECT_FALSE(gate.allowed(at(404, 3, Spot{1000, 800}), tag("heal")));
}

TEST_F(NpcGateServer, GateOff) {
  // The value is read without regard to case or the blanks around it. With the gate off, even an
  // unknown NPC is near and an offer nobody makes is allowed.
  test::ScopedEnv free("KS2_MOVES", " Free ");
  EXPECT_FALSE(enforced());
  const ConnView nobody = at(std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(gate.near(nobody, 404));
  EXPECT_TRUE(gate.allowed(nobody, tag("teleport", {1, 2, 3})));
  EXPECT_TRUE(gate.allowed_from(nobody, 306, tag("anything")));
  EXPECT_EQ(gate.talking_to(at(305, 3, Spot{5000, 800})), std::nullopt) << "the reach is still tested";
  // Unsetting KS2_MOVES again leaves KS2_AUTH as the only reason for the gate to be off.
  test::ScopedEnv moves("KS2_MOVES", std::nullopt);
  test::ScopedEnv auth("KS2_AUTH", "off");
  EXPECT_FALSE(enforced()) << "logins off";
}

TEST_F(NpcGateServer, TheEventRulesWindow) {
  const auto table = rules::events::events();
  ASSERT_TRUE(table->contains("always"));
  EXPECT_TRUE(event_window((*table)["always"], 1.0e9)) << "a standing event is open in its current period";
  EXPECT_FALSE(event_window((*table)["fair"], 1.0e9)) << "an event without openings is closed";
  // A default Gate uses the real event rules in place of the fixture's reader, so 307 is refused
  // here: "fair" has no openings in the table, though the fixture's reader calls it open.
  const Gate real;
  EXPECT_TRUE(real.within_reach(rules::npcgate::npc(310).get(), 310, 3, Spot{1000, 800}));
  EXPECT_FALSE(real.within_reach(rules::npcgate::npc(307).get(), 307, 3, Spot{1000, 800}));
}

TEST_F(NpcGateServer, DamagedFileIsAnError) {
  put("npcs.json", "{\"npcs\": [");
  // The damage must surface as an error instead of passing for an NPC that does not exist.
  EXPECT_THROW(gate.talking_to(at(305, 3, Spot{1000, 800})), core::DecodeError);
  EXPECT_EQ(gate.talking_to(at(std::nullopt, 3, Spot{1000, 800})), std::nullopt) << "no talk reads no file";
}

}  // namespace
}  // namespace ks2::server::talkgate
