/*
 * Follows characters from creation through seating, renaming and deletion, along with the mentor
 * links that tie their records together. Ids come from one counter shared by all identities,
 * next_id in the store's document, which starts at 2 because 1 is kept for the developer's
 * character. Many expected ids therefore depend on the order in which a test creates its
 * characters. Links between characters hold both an id and a name, so a rename has to reach into
 * other accounts' records.
 */
#include "server/accounts/character/lifecycle.h"

#include <gtest/gtest.h>

#include "rules/gm.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

TEST(CreateCharacter, IdsComeFromOneCounterAndRecordsHoldSixteenFields) {
  Rig rig;
  const Json a = create_character(*rig, identity('a'), "Ab", 2, 1);
  std::vector<std::string> keys;
  for (const auto& [k, v] : a.items()) keys.push_back(k);
  // The comparison covers the order of the fields as well as their names, so moving a field in the
  // new record fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "class", "gender", "level", "reborn", "allocated",
                                            "unspent_points", "inventory", "quests", "location", "hp", "mp",
                                            "exp", "gold", "talent"}));
  EXPECT_EQ(a["id"], 2);
  EXPECT_EQ(a["hp"], 1020);
  EXPECT_EQ(a["mp"], 510);
  EXPECT_EQ(a["talent"], 10000);
  EXPECT_EQ(a["unspent_points"], 4);
  // This one takes id 3 and is deleted at once. The counter does not step back, so the next
  // character gets 4 although 3 is free.
  create_character(*rig, identity('a'), "Cd", 0, 0);
  delete_character(*rig, identity('a'), 3);
  EXPECT_EQ(create_character(*rig, identity('b'), "Ef", 0, 0)["id"], 4);  // a deleted id never comes back
  EXPECT_EQ(rig->document()["next_id"], 5);
  // An id given by the caller may be a string of digits. It is used as it stands and leaves the
  // counter at 5.
  EXPECT_EQ(create_character(*rig, identity('b'), "Gh", 0, 0, Json("77"))["id"], 77);
  EXPECT_EQ(rig->document()["next_id"], 5);
  // An id that is no number throws before anything is added, so the roster stays at two.
  EXPECT_THROW(create_character(*rig, identity('b'), "Ij", 0, 0, Json("x")), core::ValueError);
  EXPECT_EQ(rig->characters_for(identity('b')).size(), 2u);
  // A new identity goes after every other.
  EXPECT_EQ(rig->accounts().items().begin().key(), identity('a'));
  // Saves are delayed, so time must pass before the file on disk shows the new characters.
  rig.advance(3.0);
  EXPECT_EQ(rig.file()["accounts"][identity('b')][1]["name"], "Gh");
}

// Seated characters keep their reserved ids, level and gold, and no character made later
// meets one of their ids.
TEST(SeatCharacter, KeepsItsIdAndMovesTheCounterPastIt) {
  Rig rig;
  const struct {
    std::int64_t id, level, gold;
    // The counter becomes the larger of its old value and the id plus 1: seating 7 moves it to 8,
    // seating 4 leaves it there, and seating 9 moves it to 10. Level is raised to at least 1 and
    // gold is held between 0 and its cap.
    std::int64_t want_level, want_gold, want_next;
  } seats[] = {
      {7, 50, 1000, 50, 1000, 8},
      {4, 0, -5, 1, 0, 8},  // below the counter: it stays
      {9, 12, GOLD_CAP + 1, 12, GOLD_CAP, 10},
  };
  for (const auto& c : seats) {
    const Json r =
        seat_character(*rig, identity('a'), "S" + std::to_string(c.id), 1, 0, c.id, c.level, c.gold);
    EXPECT_EQ(r["id"], c.id);
    EXPECT_EQ(r["level"], c.want_level) << c.id;
    EXPECT_EQ(r["gold"], c.want_gold) << c.id;
    EXPECT_EQ(*rig->find_character(identity('a'), c.id), r) << c.id;
    EXPECT_EQ(rig->document()["next_id"], c.want_next) << c.id;
  }
  EXPECT_EQ(create_character(*rig, identity('b'), "Ab", 0, 0)["id"], 10);
  // A mark set once is set once.
  EXPECT_TRUE(mark_handed(*rig, identity('a'), 7, "dev_spare"));
  // False stands both for a mark already set and for a character that does not exist.
  EXPECT_FALSE(mark_handed(*rig, identity('a'), 7, "dev_spare"));
  EXPECT_FALSE(mark_handed(*rig, identity('a'), 99, "dev_spare"));
  EXPECT_EQ((*rig->find_character(identity('a'), 7))["dev_spare"], true);
}

TEST(DeveloperCharacter, MadeOnceWithTheReservedIdAndKeptAtItsLevel) {
  Rig rig;
  rig.gm_identities = {identity('g'), identity('h')};
  EXPECT_FALSE(ensure_gm_character(*rig, identity('a')));
  // An ordinary character comes first and takes id 2, so the developer's sits at index 1 of the
  // roster. Its id 1 lies below the counter, which therefore stays at 3.
  create_character(*rig, identity('g'), "Ordinary", 0, 0);
  const std::optional<Json> gm = ensure_gm_character(*rig, identity('g'));
  ASSERT_TRUE(gm);
  EXPECT_EQ((*gm)["id"], 1);
  EXPECT_EQ((*gm)["gm"], true);
  EXPECT_EQ((*gm)["level"], 160);
  EXPECT_EQ((*gm)["titles"], Json::array({5}));
  EXPECT_EQ((*gm)["hp"], 1000000);
  EXPECT_EQ(rig->characters_for(identity('g'))[1]["name"], std::string(rules::gm::NAME));
  EXPECT_EQ(rig->document()["next_id"], 3);
  // Moved off its level: put back, with a save; at its level: nothing.
  rig->accounts()[identity('g')][1]["level"] = 20;
  // The result is filled only when a character is made. Putting the level back also returns empty,
  // so the record has to be read to see the change.
  EXPECT_FALSE(ensure_gm_character(*rig, identity('g')));
  EXPECT_EQ(rig->characters_for(identity('g'))[1]["level"], 160);
  // The name is held by now: a second developer identity gets nothing, and it is logged.
  test::LogCapture log;
  EXPECT_FALSE(ensure_gm_character(*rig, identity('h')));
  EXPECT_TRUE(log.contains("no developer character made", "ks2.accounts"));
  EXPECT_TRUE(rig->characters_for(identity('h')).empty());
}

TEST(DeveloperCharacter, TakesAnOrdinaryIdWhenIdOneIsHeld) {
  Rig rig;
  rig.gm_identities = {identity('g')};
  // Id 1 is taken by hand before the developer's character exists. That one then draws 2 from the
  // counter, which moves on to 3.
  create_character(*rig, identity('a'), "Ab", 0, 0, Json(1));
  const std::optional<Json> gm = ensure_gm_character(*rig, identity('g'));
  ASSERT_TRUE(gm);
  EXPECT_EQ((*gm)["id"], 2);
  EXPECT_EQ(rig->document()["next_id"], 3);
}

TEST(RenameCharacter, HoldsTheOldNameTakesThePriceAndRewritesLinks) {
  Rig rig;
  create_character(*rig, identity('a'), "Master", 0, 0);  // id 2
  create_character(*rig, identity('b'), "Pupil", 0, 0);   // id 3
  rig->accounts()[identity('a')][0]["gold"] = 300;
  rig->accounts()[identity('a')][0]["master"] = Json{{"id", 9}, {"name", "Elder"}};
  rig->accounts()[identity('a')][0]["disciples"] =
      Json::array({Json{{"id", 3}, {"name", "Pupil"}, {"state", "active"}}});
  rig->accounts()[identity('b')][0]["master"] = Json{{"id", 2}, {"name", "Master"}};
  // A first rename at no cost, so that the second one shows that only the latest old name is kept:
  // Sage, not Master.
  ASSERT_TRUE(rename_character(*rig, identity('a'), 2, "Sage", 0, 1000.0));
  // The price of 500 is above the 300 held, and the rename still goes through with gold stopping
  // at 0. The time is cut to whole seconds, and the old name is held for seven days: 2000 + 604800
  // = 606800.
  const std::optional<Json> r = rename_character(*rig, identity('a'), 2, "Guru", 500, 2000.9);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["gold"], 0);
  EXPECT_EQ((*r)["rename"], Json::parse(R"({"at":2000,"old":"Sage","until":606800})"));
  EXPECT_EQ((*r)["master"]["name"], "Elder");  // its own links name others
  // The pupil belongs to another identity, yet its link carries the new name. Links are matched by
  // id, here 2.
  EXPECT_EQ(rig->find_character(identity('b'), 3)->at("master")["name"], "Guru");
  ASSERT_TRUE(rename_character(*rig, identity('b'), 3, "Learner", 0, 3000.0));
  EXPECT_EQ(rig->find_character(identity('a'), 2)->at("disciples")[0]["name"], "Learner");
  // Id 3 exists but belongs to the other identity, and a rename looks only among the given
  // identity's own characters.
  EXPECT_FALSE(rename_character(*rig, identity('a'), 3, "Nobody"));
}

TEST(DeleteCharacter, ClosesTheRosterAndWarnsOnlyForAMissingId) {
  Rig rig;
  for (const char* n : {"One", "Two", "Three"}) create_character(*rig, identity('a'), n, 0, 0);
  test::LogCapture log;
  // Removing the middle one shifts the later ones down, so an index into the roster is not valid
  // across a delete, while an id is.
  EXPECT_EQ((*delete_character(*rig, identity('a'), 3))["name"], "Two");
  EXPECT_EQ(rig->characters_for(identity('a'))[1]["name"], "Three");
  EXPECT_FALSE(delete_character(*rig, identity('a'), 3));
  EXPECT_TRUE(log.contains("delete_character: id=3 not found", "ks2.accounts"));
  log.clear();
  // An identity with no account returns empty without a warning; only a missing id on a known
  // account is logged.
  EXPECT_FALSE(delete_character(*rig, identity('z'), 3));
  EXPECT_TRUE(log.lines().empty());
  delete_character(*rig, identity('a'), 2);
  delete_character(*rig, identity('a'), 4);
  // Deleting the last character keeps the account's entry with an empty list.
  EXPECT_TRUE(rig->accounts().contains(identity('a')));
  EXPECT_TRUE(rig->characters_for(identity('a')).empty());
}

TEST(MentorLinks, ForgetAndDrop) {
  Rig rig;
  create_character(*rig, identity('a'), "Master", 0, 0);  // 2
  create_character(*rig, identity('b'), "P1", 0, 0);      // 3
  create_character(*rig, identity('c'), "P2", 0, 0);      // 4
  auto& accts = rig->accounts();
  accts[identity('a')][0]["master"] = Json{{"id", 9}, {"name", "Elder"}};
  accts[identity('a')][0]["disciples"] = Json::array(
      {Json{{"id", 3}, {"state", "active"}}, Json{{"id", 4}, {"state", "graduated"}}, Json{{"id", 5}}});
  accts[identity('b')][0]["master"] = Json{{"id", 2}};
  accts[identity('c')][0]["master"] = Json{{"id", 2}};
  // Only this character's own record changes: its master becomes null and its active disciples are
  // removed, and both are returned so that the caller knows who was cut off. A disciple without a
  // state counts as active, while a graduated one stays.
  const DroppedLinks dropped = drop_own_mentor_links(*rig, identity('a'), 2);
  EXPECT_EQ(dropped.master, Json::parse(R"({"id":9,"name":"Elder"})"));
  ASSERT_EQ(dropped.disciples.size(), 2u);  // the active one and the one without a state
  const Json master = *rig->find_character(identity('a'), 2);
  EXPECT_TRUE(master["master"].is_null());
  EXPECT_EQ(master["disciples"], Json::parse(R"([{"id":4,"state":"graduated"}])"));
  EXPECT_FALSE(drop_own_mentor_links(*rig, identity('a'), 2).master);
  // The two pupils still point at id 2 after the drop above, so this call finds both. It searches
  // every account and returns how many links it removed.
  EXPECT_EQ(forget_mentor_links(*rig, 2), 2);
  EXPECT_TRUE(rig->find_character(identity('b'), 3)->at("master").is_null());
  // Id 4 no longer has a master of its own, so the one link found is the graduated entry the
  // master kept. A second call finds none.
  EXPECT_EQ(forget_mentor_links(*rig, 4), 1);  // the graduated entry goes too
  EXPECT_EQ(forget_mentor_links(*rig, 4), 0);
}

}  // namespace
}  // namespace ks2::server::accounts

namespace ks2::server::accounts {
namespace {

// A name is written to the log with its control characters escaped. A raw line break in it would
// otherwise start a new line that reads like a genuine admin entry.
TEST(LifecycleLogs, NamesCannotForgeLogLines) {
  test_fixture::Rig rig;
  test::LogCapture log;
  create_character(*rig, test_fixture::identity('a'), "Evil\nADMIN set_level\x1b", 0, 0);
  EXPECT_TRUE(log.contains("name='Evil\\nADMIN set_level\\x1b'", "ks2.accounts"));
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace ks2::server::accounts
