/*
 * Follows the bond between a master and its disciples from enlisting through shared fights to
 * graduation. The bond is kept on both sides, as an entry in the master's "disciples" and a
 * "master" link on the newcomer, so the tests read both records after a call. Points add up on the
 * master at all three stages, which is why the expected totals are sums over the earlier calls.
 * Many tests change levels or links straight in the live store to reach a case, then call the
 * function under test.
 */
#include "server/accounts/character/mentors.h"

#include <gtest/gtest.h>

#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/titles.h"
#include "tests/server/accounts/fixture.h"
#include "tests/server/accounts/tables.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;
using Ids = std::vector<std::int64_t>;

// A speaker at level 30 (id 2, identity 'm') and four newcomers in the window (ids 3 to 6,
// identities 'b' to 'e').
struct Pact {
  Rig rig;
  std::string master = identity('m');
  std::vector<PartyMember> party;
  // The speaker must be created first: ids are handed out in order of creation, and the tests
  // spell out 2 for the speaker and 3 to 6 for the newcomers.
  Pact() {
    create_character(*rig, master, "Sage", 0, 0);
    at(master)["level"] = 30;
    for (char c = 'b'; c <= 'e'; ++c) {
      const Json made = create_character(*rig, identity(c), std::string("Kid") + c, 0, 0);
      at(identity(c))["level"] = 10;
      party.emplace_back(identity(c), made["id"].get<std::int64_t>());
    }
  }
  // Each identity owns a single character here, so index 0 is its record. The reference points
  // into the live store, so a write through it takes effect at once.
  Json& at(const std::string& who) { return rig->accounts()[who][0]; }
  Json& kid(std::size_t i) { return at(party[i].first); }
  // The store's text once every record has had the lookup's backfill.
  std::string file() {
    // A lookup fills in fields a record lacks. Without this pass the lookups inside enlisting
    // could change the text by themselves, and a refusal that wrote nothing would still compare as
    // different.
    rig->find_character(master, 2);
    for (const auto& [who, id] : party) rig->find_character(who, id);
    return rig->encode(true);
  }
  Enlisted enlist(const std::vector<PartyMember>& p) { return enlist_disciples(*rig, master, 2, p); }
};

struct Mentors : ::testing::Test {
  // Declared ahead of the pact so that the tables are set up before the store is built and outlive
  // it, as members are built in order and destroyed in reverse.
  test_tables::Tables tables{true};
  Pact pact;
  Rig& rig = pact.rig;
  std::string& master = pact.master;
  std::vector<PartyMember>& party = pact.party;
  Json& at(const std::string& who) { return pact.at(who); }
  Json& kid(std::size_t i) { return pact.kid(i); }
  Enlisted enlist(const std::vector<PartyMember>& p) { return pact.enlist(p); }
};

TEST_F(Mentors, RefusalsWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(Pact&)> set_up;
    std::vector<PartyMember> party;
    EnlistCode want;
    // An empty text means the log is not checked for that case.
    const char* line;
  };
  const Case cases[] = {
      {"a speaker below level 30",
       [](Pact& t) { t.at(t.master)["level"] = 29; },
       {},
       EnlistCode::level,
       "enlist: id=2 refused: level"},
      {"a full speaker",
       [](Pact& t) {
         // Four active entries fill the speaker's slots; with three, one newcomer can still be
         // taken.
         for (int i = 0; i < 4; ++i)
           t.at(t.master)["disciples"].push_back(Json{{"id", 90 + i}, {"state", "active"}});
       },
       {},
       EnlistCode::full,
       "enlist: id=2 refused: full"},
      {"a speaker alone", [](Pact&) {}, {}, EnlistCode::no_party, "enlist: id=2 has no party -- refused"},
      {"a newcomer past the window",
       [](Pact& t) { t.kid(0)["level"] = 22; },
       {},
       EnlistCode::no_candidate,
       ""},
      {"a newcomer below the window",
       [](Pact& t) { t.kid(0)["level"] = 5; },
       {},
       EnlistCode::no_candidate,
       ""},
      {"a newcomer bound already",
       [](Pact& t) {
         t.kid(0)["master"] = Json{{"id", 77}, {"name", "X"}};
       },
       {},
       EnlistCode::no_candidate,
       ""},
      {"a member that cannot be found", [](Pact&) {}, {{identity('z'), 40}}, EnlistCode::no_candidate, ""},
      {"the speaker itself", [](Pact&) {}, {{identity('m'), 2}}, EnlistCode::no_candidate, ""},
  };
  for (const Case& c : cases) {
    Pact fresh;  // a store of its own per case
    // The case's changes go in before the snapshot, so the comparison below covers the enlisting
    // alone.
    c.set_up(fresh);
    std::vector<PartyMember> p = c.party;
    // An empty party in the table stands for the first newcomer, except in the no_party case,
    // where the emptiness is what is tested. The newcomer's id comes from the fresh store, so the
    // table can't hold it.
    if (p.empty() && c.want != EnlistCode::no_party) p = {fresh.party[0]};
    const std::string before = fresh.file();
    test::LogCapture log;
    const Enlisted out = fresh.enlist(p);
    EXPECT_EQ(out.reason, c.want) << c.name;
    EXPECT_TRUE(out.disciples.empty()) << c.name;
    EXPECT_TRUE(fresh.file() == before) << c.name << ": byte for byte as it was";
    if (*c.line) {
      EXPECT_TRUE(log.contains(c.line, "ks2.accounts")) << c.name;
    }
  }
  // An unknown speaker gets the same code as one without a party, even though the party passed
  // here is full of fitting newcomers.
  EXPECT_EQ(enlist_disciples(*rig, master, 99, party).reason, EnlistCode::no_party);
}

TEST_F(Mentors, APactBindsBothSides) {
  // A time with a fraction, so that "since" below also shows that the clock is stored unrounded.
  rig.loop.fake_clock().set(1'700'000'500.5);
  test::LogCapture log;
  const Enlisted out = enlist({party[0], party[1]});
  ASSERT_EQ(out.reason, EnlistCode::ok);
  ASSERT_EQ(out.disciples.size(), 2u);
  EXPECT_EQ(out.disciples[0], kid(0));
  const Json& m = at(master);
  // Two newcomers at 100 points each.
  EXPECT_EQ(m["redeem_points"], 200);
  EXPECT_EQ(m["disciples"][0], (Json{{"id", 3},
                                     {"name", "Kidb"},
                                     {"fights", 0},
                                     {"state", "active"},
                                     {"points", 100},
                                     {"level", 10},
                                     {"since", 1'700'000'500.5}}));
  EXPECT_EQ(kid(0)["master"], (Json{{"id", 2}, {"name", "Sage"}}));
  EXPECT_EQ(held_titles(m), Ids{rules::mentor::TITLE_MASTER});
  EXPECT_EQ(worn_title(m), rules::mentor::TITLE_MASTER);
  EXPECT_EQ(worn_title(kid(1)), rules::mentor::TITLE_DISCIPLE);
  EXPECT_EQ(m["quests"]["9"], (Json{{"state", "active"}, {"stage", 0}}));
  // The total in the line runs along with the loop: 0 + 100 after the first newcomer, while the
  // second brings it to the 200 checked above.
  EXPECT_TRUE(log.contains("enlist: id=2 takes 'Kidb' (id=3, level 10) as a Disciple, +100 points -> 100"));
  // Both identities reach the file in the one save.
  rig.advance(10);
  const Json file = rig.file();
  EXPECT_EQ(file["accounts"][master][0]["redeem_points"], 200);
  EXPECT_EQ(file["accounts"][party[1].first][0]["master"]["id"], 2);
}

TEST_F(Mentors, SlotsFillInPartyOrderAndTheRestIsNotLookedAt) {
  // Three of the four slots are taken, so one is left. The newcomer with id 3 is past the window,
  // id 4 takes the slot, and the loop ends before it binds id 5.
  for (int i = 0; i < 3; ++i) at(master)["disciples"].push_back(Json{{"id", 90 + i}, {"state", "active"}});
  kid(0)["level"] = 40;  // passed over without ending the loop
  const Enlisted out = enlist(party);
  ASSERT_EQ(out.reason, EnlistCode::ok);
  ASSERT_EQ(out.disciples.size(), 1u);
  EXPECT_EQ(out.disciples[0]["id"], 4);
  EXPECT_TRUE(kid(2)["master"].is_null());
  // This newcomer would fit, yet the answer is full and not no_candidate, since the four slots are
  // now held.
  EXPECT_EQ(enlist({party[2], party[2]}).reason, EnlistCode::full);
}

TEST_F(Mentors, WonFightsPayTheMaster) {
  enlist({party[0], party[1], party[2]});
  kid(1)["level"] = 14;
  // Lets the save from enlisting go out first; otherwise pending() would still be true for that
  // reason.
  rig.advance(10);
  EXPECT_TRUE(count_mentor_fight(*rig, master, 2, {50, 60}).empty());
  EXPECT_FALSE(rig->pending()) << "nothing counted, nothing saved";
  test::LogCapture log;
  // The list of fighters may hold the master's own id, here 2, which is passed over. The two
  // disciples bring 10 points each, so the master goes from 3 * 100 to 320.
  EXPECT_EQ(count_mentor_fight(*rig, master, 2, {3, 4, 2}), (Ids{3, 4}));
  const Json& d = at(master)["disciples"];
  EXPECT_EQ(d[0]["fights"], 1);
  EXPECT_EQ(d[1]["points"], 110);
  // The entry was written with level 10 at enlisting; counting a fight copies the disciple's
  // present level into it.
  EXPECT_EQ(d[1]["level"], 14) << "refreshed";
  EXPECT_EQ(d[2]["fights"], 0);
  EXPECT_EQ(at(master)["redeem_points"], 320);
  EXPECT_TRUE(log.contains("mentor: id=2 fought beside Disciple(s) [3, 4], +20 points -> 320"));
  EXPECT_TRUE(count_mentor_fight(*rig, master, 99, {3}).empty());
}

TEST_F(Mentors, Graduations) {
  enlist({party[0], party[1]});
  count_mentor_fight(*rig, master, 2, {3});
  count_mentor_fight(*rig, master, 2, {3});
  EXPECT_TRUE(mentor_graduations(*rig, party[0].first, 3).empty()) << "level 10";
  // One level short of graduation, which starts at 30. The call must leave the store's text as it
  // was, so it can be made at any level.
  kid(0)["level"] = 29;
  const std::string before = rig->encode(true);
  EXPECT_TRUE(mentor_graduations(*rig, party[0].first, 3).empty());
  EXPECT_EQ(rig->encode(true), before);
  EXPECT_TRUE(mentor_graduations(*rig, master, 2).empty()) << "no master";

  kid(0)["level"] = 33;  // a jump past the level graduates too
  rig.loop.fake_clock().set(1'700'001'000.25);
  test::LogCapture log;
  const std::vector<Graduation> first = mentor_graduations(*rig, party[0].first, 3);
  ASSERT_EQ(first.size(), 1u);
  // The master's id, identity and name, the 300 points paid to each side, the 2 shared fights, the
  // disciple's name and the title the master earns, 20.
  EXPECT_EQ(first[0], (Graduation{2, master, "Sage", 300, 2, "Kidb", {20}}));
  EXPECT_TRUE(kid(0)["master"].is_null());
  EXPECT_EQ(kid(0)["redeem_points"], 300);
  const Json& e = at(master)["disciples"][0];
  EXPECT_EQ(e["state"], "graduated");
  // 420 in all: enlisting, two fights and the graduation itself.
  EXPECT_EQ(e["points"], 100 + 2 * 10 + 300);
  EXPECT_EQ(e["level"], 33);
  EXPECT_EQ(e["graduated"], 1'700'001'000.25);
  // The master's 520 also holds the 100 for its other disciple, so it is more than this entry's
  // points.
  EXPECT_EQ(at(master)["redeem_points"], 200 + 20 + 300);
  EXPECT_EQ(at(master)["quests"]["9"], (Json{{"state", "active"}, {"stage", 0}})) << "one disciple stays";
  EXPECT_EQ(held_titles(at(master)), (Ids{1, 20}));
  EXPECT_TRUE(
      log.contains("mentor: 'Kidb' (id=3) reached level 33; Master 'Sage' (id=2) and it each bank 300 Redeem "
                   "Points (2 shared fight(s); the Master holds 520, 1 graduated, earns title(s) [20])"));
  EXPECT_TRUE(mentor_graduations(*rig, party[0].first, 3).empty()) << "graduated once";
  rig.advance(10);  // both sides reach the file in the one save
  const Json file = rig.file();
  EXPECT_TRUE(file["accounts"][party[0].first][0]["master"].is_null());
  EXPECT_EQ(file["accounts"][master][0]["disciples"][0]["state"], "graduated");

  kid(1)["level"] = 30;
  at(master)["titles"].push_back(20);
  const std::vector<Graduation> second = mentor_graduations(*rig, party[1].first, 4);
  ASSERT_EQ(second.size(), 1u);
  // A second graduate reaches the next rung, 21, and 20 is left out of the answer because the
  // master holds it.
  EXPECT_EQ(second[0].titles, Ids{21}) << "rungs held already are not handed again";
  // The quest is done once no active disciple remains, and "stage" goes with it. The next
  // enlisting opens it again from stage 0.
  EXPECT_EQ(at(master)["quests"]["9"], (Json{{"state", "done"}}));
  EXPECT_EQ(count_mentor_fight(*rig, master, 2, {3, 4}), Ids{}) << "graduated entries never count";
  EXPECT_EQ(enlist({party[2]}).reason, EnlistCode::ok) << "the slots are free again";
  EXPECT_EQ(at(master)["quests"]["9"], (Json{{"state", "active"}, {"stage", 0}}));
}

TEST_F(Mentors, ABondWithoutItsMasterIsDropped) {
  enlist({party[0]});
  delete_character(*rig, master, 2);
  // Put back by hand after the deletion, so the newcomer points at a master that can no longer be
  // found.
  kid(0)["master"] = Json{{"id", 2}, {"name", "Sage"}};  // a link the deletion missed
  kid(0)["level"] = 30;
  test::LogCapture log;
  // Nobody is reported as graduated and the disciple banks nothing, but the stale link is still
  // removed.
  EXPECT_TRUE(mentor_graduations(*rig, party[0].first, 3).empty());
  EXPECT_TRUE(kid(0)["master"].is_null());
  EXPECT_EQ(kid(0)["redeem_points"], 0);
  EXPECT_TRUE(log.contains("mentor: id=3 graduated but its Master 2 holds no bond -- dropped"));
}

TEST_F(Mentors, WithoutTheQuestTheLogIsLeftAlone) {
  // With no quests in the table the pact is still attempted as usual, but no entry for quest 9 may
  // appear in the master's log.
  tables.quests(R"({"quests": []})");
  enlist({party[0]});
  EXPECT_FALSE(at(master)["quests"].contains("9"));
}

}  // namespace
}  // namespace ks2::server::accounts
