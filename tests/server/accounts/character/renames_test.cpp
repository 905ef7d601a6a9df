#include "server/accounts/character/renames.h"

#include <gtest/gtest.h>

#include "rules/charnames.h"
#include "rules/deific/board.h"
#include "rules/friends/messages.h"
#include "rules/friends/store.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/titles.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

constexpr std::int64_t OTHER = 3;

// The stores that keep a character's name, in the test's folder, beside a second character.
struct NameStores : BagRig {
  std::string other_id = identity('b');
  rules::friends::FriendStore friends{
      {.path = dir / "friends.json", .save_delay = 0, .write = {.sync = false}}};
  rules::guilds::GuildStore guilds{{.path = dir / "guilds.json", .save_delay = 0, .write = {.sync = false}}};
  rules::postbox::Postbox letters{dir / "postbox.json", 0.0, core::AtomicWriteOptions{.sync = false}};
  rules::pvpboard::Board kung_fu{dir / "pvp_board.json"};
  rules::deific::Board deific{dir / "deific_board.json"};
  void SetUp() override {
    BagRig::SetUp();
    create_character(*rig, other_id, "Efan", 0, 0);
  }
};

// A deletion reaches every store that keeps the character: its friend message, its guild
// roster entry, its mailbox and its rows on both boards go; the other character's stay.
TEST_F(NameStores, EveryStoreForgetsTheDeletedCharacter) {
  rules::friends::post(friends, OTHER, CHAR, "Ab", "Hello");
  rules::friends::post(friends, CHAR, OTHER, "Efan", "Hi back");
  guilds.edit([](Json& d, bool& changed) {
    d["guilds"]["1"] =
        Json{{"id", 1},
             {"name", "Wardens"},
             {"founder", {{"id", OTHER}, {"name", "Efan"}}},
             {"leader", {{"id", OTHER}, {"name", "Efan"}}},
             {"members", {{"3", {{"name", "Efan"}, {"rank", 0}}}, {"2", {{"name", "Ab"}, {"rank", 6}}}}}};
    changed = true;
  });
  letters.post(CHAR, OTHER, "Efan", "Hi", "A letter");
  const std::vector<rules::pvpboard::Beaten> beaten{{OTHER, true}};
  kung_fu.score_win(id, CHAR, "Ab", beaten);
  deific.add_points(id, CHAR, "Ab", 10);
  deific.add_points(other_id, OTHER, "Efan", 5);

  const NameCopies copies{
      .friends = &friends, .guilds = &guilds, .postbox = &letters, .kung_fu = &kung_fu, .deific = &deific};
  ASSERT_TRUE(delete_player(*rig, copies, id, CHAR));
  EXPECT_FALSE(rig->find_character(id, CHAR));
  EXPECT_TRUE(rules::friends::unread(friends, OTHER).empty());
  guilds.read([](const Json& d) {
    const Json& members = d["guilds"]["1"]["members"];
    EXPECT_FALSE(members.contains("2"));
    EXPECT_TRUE(members.contains("3"));
  });
  EXPECT_TRUE(letters.box(CHAR).empty());
  EXPECT_TRUE(kung_fu.ranking().empty());
  ASSERT_EQ(deific.ranking().size(), 1u);
  EXPECT_EQ(deific.ranking()[0].char_id, OTHER);
  // A second deletion finds nothing and tells nobody.
  EXPECT_FALSE(delete_player(*rig, copies, id, CHAR));
}

// A deleted head who leaves members behind hands the guild to the heir, whose own record
// then carries the head's rank title in place of the one it wore.
TEST_F(NameStores, TheHeirOfADeletedHeadWearsItsNewRanksTitle) {
  guilds.edit([](Json& d, bool& changed) {
    d["guilds"]["1"] =
        Json{{"id", 1},
             {"name", "Wardens"},
             {"founder", {{"id", CHAR}, {"name", "Ab"}}},
             {"leader", {{"id", CHAR}, {"name", "Ab"}}},
             {"members", {{"2", {{"name", "Ab"}, {"rank", 0}}}, {"3", {{"name", "Efan"}, {"rank", 2}}}}}};
    changed = true;
  });
  ASSERT_TRUE(set_guild(*rig, other_id, OTHER, 1, rules::guilds::RANK_COMMANDER));
  ASSERT_EQ(rig->record(other_id, OTHER)->value("title", 0),
            rules::guilds::title_id(rules::guilds::RANK_COMMANDER));
  const NameCopies copies{.guilds = &guilds};
  ASSERT_TRUE(delete_player(*rig, copies, id, CHAR));
  std::int64_t rank = -1;
  guilds.read([&](const Json& d) { rank = d["guilds"]["1"]["members"]["3"].value("rank", -1); });
  EXPECT_EQ(rank, rules::guilds::RANK_LEADER);
  const Json& heir = *rig->record(other_id, OTHER);
  EXPECT_EQ(heir.value("title", 0), rules::guilds::title_id(rules::guilds::RANK_LEADER));
  EXPECT_EQ(heir.value("guild", Json()), 1);
}

// A new character may not take a stored name in any case, nor an old name still held for the
// character that gave it up; once the hold has run out, it may.
TEST_F(NameStores, ANewNameIsRefusedWhileAnotherCharacterHoldsItOrItsOldOne) {
  const double now = rig->now();
  (*rig->record(other_id, OTHER))["rename"] =
      Json{{"at", now - 86400}, {"old", "Zedd"}, {"until", now + 6 * 86400}};
  EXPECT_EQ(new_name_refusal(*rig, "EFAN"), std::string(rules::charnames::TAKEN_LINE));
  EXPECT_EQ(new_name_refusal(*rig, "Zedd"), std::string(rules::charnames::TAKEN_LINE));
  EXPECT_EQ(new_name_refusal(*rig, "Zedd", now + 7 * 86400), std::nullopt);
  EXPECT_EQ(new_name_refusal(*rig, "A"), std::string(rules::charnames::SHAPE_LINE));
}

// A new name's check reads every character and changes none: the next save encodes only
// what was marked, not the whole store again (a change nobody marked stays out of it).
TEST_F(NameStores, ANewNamesCheckLeavesTheNextSaveAPartialPass) {
  Json& held = rig->accounts()[other_id];  // marks every roster
  rig->encode();
  rig.loop.run_posted();  // the turn of the marks over: the next encode is their last
  rig->encode();
  for (Json& c : held) c["gold"] = 4321;  // no mark: through a reference held past its turn
  EXPECT_EQ(new_name_refusal(*rig, "Fresh"), std::nullopt);
  EXPECT_EQ(rig->encode().find("4321"), std::string::npos);
}

}  // namespace
}  // namespace ks2::server::accounts
