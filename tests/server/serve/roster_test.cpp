// The character list, a character made, chosen and deleted through the router on a real
// character store: the list read from the store, the name rules' and the roster's
// refusals, the choice putting the session in the world (and the owner told), and the
// one deletion a player may ask for (the character in play, at an NPC that offers it,
// when its record may go).
#include "server/accounts/character/roster.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "rules/account/wire.h"
#include "rules/charnames.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::identity;
using core::Json;
namespace ns = proto;

constexpr std::int64_t UNDERTAKER = 700, FAR_UNDERTAKER = 701;

core::Bytes u32(std::uint32_t v) {
  return core::ByteWriter().u32(v).take();
}

core::Bytes create_body(std::string_view name, std::uint8_t cls, std::uint8_t gender) {
  core::ByteWriter w;
  w.u32(1).u32(0xFFFFFFFF).bytes(rules::charnames::encode(name, 15, false)).u8(cls).u8(gender).zeros(11);
  return w.take();
}

struct CharacterChoice : ServeRig {
  Router router;
  std::vector<std::int64_t> entered;  // the characters the owner was told entered the world

  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "Delete", "delete_character": true}]}}}},
      {"id": 701, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "Delete", "delete_character": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(roster_rows());
    ctx->door.entered = [this](const Session& s) { entered.push_back(*s.character); };
    session.stage = Stage::Roster;
    session.character.reset();
    session.talk.reset();
  }
  std::vector<Answer> world(std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    return ask(router, ns::OP_WORLD, sub, std::move(body), why);
  }
  static Answer refused(std::uint16_t sub, std::string_view line) {
    return {ns::OP_WORLD, sub, rules::account::pack_str(line)};
  }
  static Answer deleted(bool gone) { return {ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, u32(gone ? 1 : 0)}; }
  // The session in the world as character `who`, talking to `npc`.
  void play(std::int64_t who, std::int64_t npc = UNDERTAKER) {
    session.stage = Stage::World;
    session.character = who;
    session.talk = npc;
  }
};

TEST_F(CharacterChoice, TheListIsReadFromTheStoreInTheRosterAndInTheWorld) {
  core::ByteWriter row;
  row.u32(1).u32(CHAR).bytes(rules::charnames::encode("Ab", ns::CHAR_NAME_FIELD, false));
  row.zeros(3).u8(0).u8(0).u16(10).u8(0).u8(1).zeros(3);
  const Answer list{ns::OP_WORLD, ns::SUB_CHARLIST, row.take()};
  EXPECT_EQ(world(ns::SUB_CHARLIST, {}), (std::vector<Answer>{list}));
  play(CHAR);
  EXPECT_EQ(world(ns::SUB_CHARLIST, {}), (std::vector<Answer>{list}));
  session.stage = Stage::Identity;
  Routed why{};
  EXPECT_TRUE(world(ns::SUB_CHARLIST, {}, &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
}

TEST_F(CharacterChoice, ACharacterMadeIsStoredAndARefusedOneIsNot) {
  EXPECT_TRUE(world(ns::SUB_CREATE, create_body("Cael", 2, 1)).empty());
  const Json roster = rig->characters_for(id);
  ASSERT_EQ(roster.size(), 2u);
  EXPECT_EQ(roster[1]["name"], "Cael");
  EXPECT_EQ(roster[1]["class"], 2);
  struct Case {
    const char* what;
    core::Bytes body;
    std::string line;
  };
  const std::vector<Case> cases{
      {"too short to read", core::Bytes(24, 0), std::string(rules::charnames::NOT_ALLOWED_LINE)},
      {"a class the game lacks", create_body("Dov", 4, 0), std::string(rules::charnames::NOT_ALLOWED_LINE)},
      {"a gender the game lacks", create_body("Dov", 0, 2), std::string(rules::charnames::NOT_ALLOWED_LINE)},
      {"a name in use", create_body("Cael", 0, 0), *accounts::new_name_refusal(*rig, "Cael")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(world(ns::SUB_CREATE, c.body), (std::vector<Answer>{refused(ns::SUB_CREATE_REFUSED, c.line)}))
        << c.what;
  }
  EXPECT_EQ(rig->characters_for(id).size(), 2u);
  // A full roster has no room for another.
  for (const char* name : {"Eda", "Fyn", "Gar"}) world(ns::SUB_CREATE, create_body(name, 0, 0));
  ASSERT_EQ(rig->characters_for(id).size(), accounts::ROSTER_ROWS);
  EXPECT_EQ(world(ns::SUB_CREATE, create_body("Hal", 0, 0)),
            (std::vector<Answer>{refused(ns::SUB_CREATE_REFUSED, accounts::ROSTER_FULL_LINE)}));
  EXPECT_EQ(rig->characters_for(id).size(), accounts::ROSTER_ROWS);
}

// A new character on a full disk is refused with the one wording and never listed: when its
// write fails at the create itself, and while the store takes no writes after that.
TEST_F(CharacterChoice, ACharacterThatCannotBeWrittenIsRefusedAndNotListed) {
  const std::vector<Answer> not_kept{refused(ns::SUB_CREATE_REFUSED, NOT_KEPT_LINE)};
  {
    core::WriteFault full(rig.path().parent_path(), ENOSPC);
    for (const char* when : {"its write fails", "the store takes no writes"}) {
      EXPECT_EQ(world(ns::SUB_CREATE, create_body("Cael", 2, 1)), not_kept) << when;
      EXPECT_EQ(rig->characters_for(id).size(), 1u) << when;
      EXPECT_FALSE(rig->writable()) << when;
    }
  }
  rig->flush();
  rig.open();
  EXPECT_EQ(rig->characters_for(id).size(), 1u);
}

TEST_F(CharacterChoice, TheChoicePutsOnlyTheAccountsOwnCharacterInTheWorld) {
  const Json other = accounts::create_character(*rig, identity('b'), "Other", 0, 0);
  const std::int64_t theirs = accounts::int_field(other, "id");
  Routed why{};
  EXPECT_TRUE(world(ns::SUB_CHARSELECT, {1, 2}, &why).empty());
  EXPECT_EQ(why, Routed::SHORT);
  EXPECT_EQ(world(ns::SUB_CHARSELECT, u32(static_cast<std::uint32_t>(theirs))),
            (std::vector<Answer>{refused(ns::SUB_SELECT_REFUSED, NOT_YOURS_LINE)}));
  EXPECT_EQ(session.stage, Stage::Roster);
  EXPECT_FALSE(session.character);
  EXPECT_TRUE(entered.empty());
  EXPECT_TRUE(world(ns::SUB_CHARSELECT, u32(CHAR)).empty());
  EXPECT_EQ(session.stage, Stage::World);
  EXPECT_EQ(session.character, CHAR);
  EXPECT_EQ(entered, (std::vector<std::int64_t>{CHAR}));
  // Chosen again from the world: its talk and fight are left behind.
  session.talk = UNDERTAKER;
  session.fight = 9;
  world(ns::SUB_CHARSELECT, u32(CHAR));
  EXPECT_FALSE(session.talk || session.fight);
  EXPECT_EQ(entered.size(), 2u);
}

// The choice brings the record into play with its lazy back-fills: a mark still kept on the
// character moves onto its blank winged scroll, saved.
TEST_F(CharacterChoice, TheChoiceMovesAnOldScrollMarkOntoAScroll) {
  constexpr std::int64_t WING_SCROLL = 10000;
  live()["scroll_mark"] = Json{{"map", 3}, {"x", 100}, {"y", 200}};
  bag()["4"] = Json{{"type", WING_SCROLL}, {"qty", 1}};
  world(ns::SUB_CHARSELECT, u32(CHAR));
  reopen(nullptr);
  EXPECT_FALSE(live().contains("scroll_mark"));
  EXPECT_EQ(bag()["4"].value("mark", Json()).value("map", 0), 3);
}

// What a full bag left in the owed-item queue lands at the choice, once the owner has
// seated the character, where the bag has room; saved.
TEST_F(CharacterChoice, TheChoiceLandsTheOwedItemsWhereTheBagHasRoom) {
  constexpr std::int64_t WING_SCROLL = 10000;
  bool queue_at_seat = false;
  ctx->door.entered = [&](const Session&) { queue_at_seat = live().contains("owed_items"); };
  bag() = Json::object();
  live()["owed_items"] = Json::array({Json{{"type", WING_SCROLL}, {"qty", 1}}});
  world(ns::SUB_CHARSELECT, u32(CHAR));
  EXPECT_TRUE(queue_at_seat);
  reopen(nullptr);
  EXPECT_FALSE(live().contains("owed_items"));
  ASSERT_TRUE(bag().contains("0"));
  EXPECT_EQ(bag()["0"].value("type", 0), WING_SCROLL);
}

TEST_F(CharacterChoice, OnlyTheCharacterInPlayThatMayGoIsDeleted) {
  const std::int64_t spare = accounts::int_field(accounts::create_character(*rig, id, "Spare", 3, 1), "id");
  (*rig->record(id, spare))[std::string(accounts::SPARE_FIELD)] = true;
  struct Case {
    const char* what;
    Stage stage;
    std::int64_t in_play, asked, npc;
  };
  const std::vector<Case> refusals{
      {"from the roster", Stage::Roster, spare, spare, UNDERTAKER},
      {"another character than the one in play", Stage::World, CHAR, spare, UNDERTAKER},
      {"away from the NPC", Stage::World, spare, spare, FAR_UNDERTAKER},
      {"a character whose record may not go", Stage::World, CHAR, CHAR, UNDERTAKER},
  };
  for (const Case& c : refusals) {
    play(c.in_play, c.npc);
    session.stage = c.stage;
    EXPECT_EQ(world(ns::SUB_CHAR_DELETE, u32(static_cast<std::uint32_t>(c.asked))),
              (std::vector<Answer>{deleted(false)}))
        << c.what;
    EXPECT_EQ(rig->characters_for(id).size(), 2u) << c.what;
  }
  play(spare);
  EXPECT_EQ(world(ns::SUB_CHAR_DELETE, u32(static_cast<std::uint32_t>(spare))),
            (std::vector<Answer>{deleted(true)}));
  EXPECT_EQ(rig->record(id, spare), nullptr);
  EXPECT_NE(rig->record(id, CHAR), nullptr);
}

}  // namespace
}  // namespace ks2::server::serve
