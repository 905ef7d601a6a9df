/*
 * Covers how a character enters a guild, moves within it and leaves: founding, applying, the
 * head's decision, changes of rank, removal, quitting, handing on and disbanding. The tests seed a
 * store with the Guilds fixture, act as a given character and check the result, which carries a
 * refusal text or the guild as it stands after the change. Where a refusal must leave no trace,
 * the file is compared too. The guild in the Character passed in is the caller's own record, so a
 * test has to set it to match the store.
 */
#include "rules/guilds/membership.h"

#include <gtest/gtest.h>

#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

// Founds with one scripted draw, for tests that do not care which god the guild gets.
Outcome found_as(GuildStore& s, const Character& ch, const std::string& name, std::uint64_t god = 4) {
  rng::Scripted rng{god};
  return found(s, ch, name, rng, T0);
}

TEST(GuildFounding, TheTestsRunInOrderAndARefusalChangesNothing) {
  Guilds g(guild_json(1, "Iron Oak", {{7, "Ann", 0}}));
  struct Case {
    Character ch;
    std::string name;
    std::string refusal;
  };
  // Some cases break more than one condition to fix the order. Bo at level 49 has no gold and
  // gives no name, yet hears about the level; with 9,999,999 gold he is one short. " iron   OAK"
  // is taken because names are compared with outer blanks trimmed, inner runs made one and case
  // ignored.
  const std::vector<Case> cases{
      {who(7, "Ann", 1), "Elm", REFUSE_IN_GUILD},
      {who(8, "Bo", std::nullopt, 49, 0), "", REFUSE_LEVEL_FOUND},
      {who(8, "Bo", std::nullopt, 50, 9'999'999), "Elm", REFUSE_GOLD_FOUND},
      {who(8, "Bo"), "E", REFUSE_NAME},
      {who(8, "Bo"), " iron   OAK", REFUSE_NAME_TAKEN},
      {Character{8, "Bo"}, "Elm", REFUSE_LEVEL_FOUND},  // no level reads as 1
  };
  for (const Case& c : cases) {
    // Nothing is scripted, as these refusals come before a god is drawn.
    rng::Scripted untouched{};
    const Outcome o = found(*g, c.ch, c.name, untouched, T0);
    EXPECT_FALSE(o.ok());
    EXPECT_EQ(o.refusal, c.refusal) << c.name;
  }
  EXPECT_EQ(REFUSE_GOLD_FOUND, "Founding a guild costs 10,000,000 gold.");
  EXPECT_EQ(REFUSE_NAME, "A guild's name is 2 to 12 letters.");
  EXPECT_EQ(g.file()["next_id"], 2) << "no id spent on a refusal";
}

TEST(GuildFounding, ANewGuildTakesTheNextIdItsFoundersEntryAndAGodDrawnFromSix) {
  Json elm = guild_json(1, "Elm", {{9, "Cy", 0}});
  // Bo still waits at Elm when he founds his own guild.
  elm["applicants"]["8"] = {{"name", "Bo"}, {"since", 1}};
  Guilds g(elm);
  rng::Scripted rng{std::uint64_t{4}};
  // Level 50 and 10,000,000 gold are the exact minimum and pass. The fraction of a second in the
  // time is cut, so the guild is stored as created at 1788955200.
  const Outcome o = found(*g, who(8, "Bo", std::nullopt, 50, 10'000'000), "  Oak   Leaf ", rng, T0 + 0.9);
  ASSERT_TRUE(o.ok()) << o.refusal;
  EXPECT_EQ(rng.calls(), std::vector<std::string>{"below(6)"});
  const Json r = g.file()["guilds"]["2"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.items()) keys.push_back(k);
  // The order of the keys is checked along with their presence. A new guild has no entry yet for
  // departed members, a bank or god losses.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "founder", "leader", "gold", "exp", "level",
                                            "war_exp", "online_seconds", "created", "upkeep_day", "gods",
                                            "message", "members", "applicants"}));
  EXPECT_EQ(r["name"], "Oak Leaf");
  EXPECT_EQ(r["created"], 1788955200);
  EXPECT_EQ(r["upkeep_day"], "2026-09-09");
  EXPECT_EQ(r["gods"], Json::array({4}));
  EXPECT_EQ(r["message"], Json::array({"Founded by Bo."}));
  EXPECT_EQ(r["members"]["8"]["rank"], RANK_GUILD_MASTER);
  EXPECT_EQ(g.file()["next_id"], 3);
  EXPECT_FALSE(get(*g, 1)->has_applicant(8)) << "a founder's applications are withdrawn";
  // A founder without a name is no obstacle; the message is built with the empty text.
  EXPECT_EQ(found_as(*g, who(10, ""), "Ash").guild->message, std::vector<std::string>{"Founded by ."});
}

TEST(GuildApplications, ApplyingDecidingAndComingBack) {
  Json oak = guild_json(1, "Oak", {{7, "Ann", 0}, {8, "Cmd", 2}});
  // Tim was a member before, and his balance waits here for his return.
  oak["departed"] = {{"20", {{"name", "Tim"}, {"contribute", 1234}}}};
  Guilds g(oak, guild_json(2, "Elm", {{9, "Cy", 0}}));
  const Character tim = who(20, "Tim");
  EXPECT_EQ(apply(*g, who(20, "Tim", std::nullopt, 29), 1, T0).refusal, REFUSE_LEVEL_JOIN);
  // A character whose level is not set is refused just like one of level 29.
  EXPECT_EQ(apply(*g, Character{20, "Tim"}, 1, T0).refusal, REFUSE_LEVEL_JOIN);
  EXPECT_EQ(apply(*g, tim, 0, T0).refusal, REFUSE_NO_GUILD);
  EXPECT_EQ(apply(*g, tim, 3, T0).refusal, REFUSE_NO_GUILD);
  ASSERT_TRUE(apply(*g, tim, 1, T0).ok());
  EXPECT_EQ(apply(*g, tim, 1, T0).refusal, REFUSE_APPLIED);
  // Waiting at one guild does not bar an application to another.
  ASSERT_TRUE(apply(*g, tim, 2, T0).ok());
  EXPECT_EQ(apply(*g, who(7, "Ann", 1), 2, T0).refusal, REFUSE_IN_GUILD);

  // The tests on the one deciding come before those on the applicant: membership first, then being
  // head, and only then whether the application exists.
  EXPECT_EQ(decide(*g, who(30, "Nobody"), 20, true).refusal, NOT_IN_GUILD);
  EXPECT_EQ(decide(*g, who(8, "Cmd", 1), 20, true).refusal, REFUSE_NOT_HEAD);
  EXPECT_EQ(decide(*g, who(7, "Ann", 1), 21, true).refusal, REFUSE_NOT_APPLICANT);
  // The applicant's own record is passed along and carries a newer name than the application does.
  const Outcome in = decide(*g, who(7, "Ann", 1), 20, true, who(20, "Timothy"), T0);
  ASSERT_TRUE(in.ok());
  const MemberEntry* m = in.guild->member(20);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->rank, RANK_SOLDIER);
  EXPECT_EQ(m->name, "Timothy") << "the record's current name";
  EXPECT_EQ(m->contribute, 1234) << "a returning member's balance comes back";
  EXPECT_TRUE(in.guild->departed.empty());
  EXPECT_FALSE(get(*g, 2)->has_applicant(20)) << "an acceptance withdraws the other applications";
  EXPECT_EQ(decide(*g, who(7, "Ann", 1), 20, true).refusal, REFUSE_NOT_APPLICANT) << "already decided";
}

TEST(GuildApplications, ARejectionDropsTheApplicationAndAcceptanceWithoutARecordUsesTheStoredName) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  ASSERT_TRUE(apply(*g, who(20, "Tim"), 1, T0).ok());
  ASSERT_TRUE(apply(*g, who(21, "Una"), 1, T0).ok());
  const Outcome no = decide(*g, who(7, "Ann", 1), 20, false);
  ASSERT_TRUE(no.ok());
  EXPECT_FALSE(no.guild->member(20));
  EXPECT_FALSE(no.guild->has_applicant(20));
  // Without a record the name comes from the application, and with no departed entry the balance
  // starts at 0.
  const Outcome yes = decide(*g, who(7, "Ann", 1), 21, true);
  ASSERT_TRUE(yes.ok());
  EXPECT_EQ(yes.guild->member(21)->name, "Una");
  EXPECT_EQ(yes.guild->member(21)->contribute, 0);
}

TEST(GuildApplications, AnApplicantWhoJoinedElsewhereIsRefusedAndLosesEveryApplication) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}), guild_json(2, "Elm", {{9, "Cy", 0}}),
           guild_json(3, "Ash", {{10, "Di", 0}}));
  for (const std::int64_t id : {1, 2, 3}) ASSERT_TRUE(apply(*g, who(20, "Tim"), id, T0).ok());
  // No record is passed for Tim, so the withdrawals at Oak and Ash depend on the store alone.
  const Outcome in = decide(*g, who(9, "Cy", 2), 20, true);
  ASSERT_TRUE(in.ok());
  EXPECT_FALSE(get(*g, 1)->has_applicant(20)) << "an acceptance withdraws the others, record or not";
  EXPECT_FALSE(get(*g, 3)->has_applicant(20));
  // A store written before that rule: Tim is Elm's and still waits at Oak and Ash.
  Json oak = guild_json(1, "Oak", {{7, "Ann", 0}});
  oak["applicants"]["20"] = {{"name", "Tim"}, {"since", 1}};
  Json ash = guild_json(3, "Ash", {{10, "Di", 0}});
  ash["applicants"]["20"] = {{"name", "Tim"}, {"since", 1}};
  Guilds old(oak, guild_json(2, "Elm", {{9, "Cy", 0}, {20, "Tim", 6}}), ash);
  // A refusal that does change the store: Tim is not admitted, but his leftover applications are
  // cleared at Oak and at Ash too, while his place in Elm stays as it was.
  const Outcome o = decide(*old, who(7, "Ann", 1), 20, true);
  EXPECT_EQ(o.refusal, REFUSE_APPLICANT_IN_GUILD);
  EXPECT_FALSE(get(*old, 1)->member(20));
  EXPECT_FALSE(get(*old, 1)->has_applicant(20));
  EXPECT_FALSE(get(*old, 3)->has_applicant(20));
  EXPECT_EQ(get(*old, 2)->member(20)->rank, RANK_SOLDIER);
}

// A guild of seven: the head Ann (Guild Master), a Commander, two more Commanders' worth of
// ranks down to a Soldier, and one member with a balance.
Json ladder() {
  // Ids 2 and 7 are both Commanders, so one can be tried against the other; Sol alone has a
  // balance, 500.
  return guild_json(1, "Oak",
                    {{1, "Ann", 0},
                     {2, "Cmd", 2},
                     {3, "Sen", 3},
                     {4, "Kni", 4},
                     {5, "War", 5},
                     {6, "Sol", 6, 500},
                     {7, "Cmd2", 2}});
}

TEST(GuildMoves, WhoMayMoveWhom) {
  struct Case {
    const char* what;
    // promote, demote, remove and transfer share this signature, which lets one table cover all
    // four.
    Outcome (*op)(GuildStore&, const Character&, std::int64_t);
    std::int64_t actor;
    std::int64_t target;
    std::string refusal;                  // empty: it goes through
    std::int64_t rank_after = RANK_NONE;  // the target's rank after a move
  };
  // Promotion ends at Commander and demotion at Soldier. Acting on oneself is refused as such even
  // where the right would be missing too, and a Commander aiming at the head hears that the target
  // is the head. A Commander may demote those below him but may not promote, remove or transfer.
  const std::vector<Case> cases{
      {"head promotes a Soldier", promote, 1, 6, "", RANK_WARRIOR},
      {"head promotes a Senior", promote, 1, 3, "", RANK_COMMANDER},
      {"head promotes a Commander", promote, 1, 2, REFUSE_TOP},
      {"head demotes a Commander", demote, 1, 2, "", RANK_SENIOR},
      {"head demotes a Soldier", demote, 1, 6, REFUSE_BOTTOM},
      {"Commander demotes a Senior", demote, 2, 3, "", RANK_KNIGHT},
      {"Commander demotes a Commander", demote, 2, 7, REFUSE_NO_RIGHT},
      {"Commander demotes the head", demote, 2, 1, REFUSE_HEAD_TARGET},
      {"Commander demotes a Soldier", demote, 2, 6, REFUSE_BOTTOM},
      {"Senior demotes", demote, 3, 4, REFUSE_NO_RIGHT},
      {"Commander promotes", promote, 2, 4, REFUSE_NOT_HEAD},
      {"Commander removes", remove, 2, 4, REFUSE_NOT_HEAD},
      {"Commander transfers", transfer, 2, 4, REFUSE_NOT_HEAD},
      {"head on itself", promote, 1, 1, REFUSE_SELF},
      {"Commander on itself", demote, 2, 2, REFUSE_SELF},
      {"head on a stranger", remove, 1, 99, REFUSE_NOT_MEMBER},
      {"a character in no guild", promote, 99, 2, NOT_IN_GUILD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh guild for each case, so no move changes the ranks the next one starts from.
    Guilds g(ladder());
    const Json before = g.file();
    const Outcome o =
        c.op(*g, who(c.actor, "x", c.actor == 99 ? std::nullopt : std::optional<std::int64_t>(1)), c.target);
    if (c.refusal.empty()) {
      ASSERT_TRUE(o.ok()) << o.refusal;
      EXPECT_EQ(o.guild->member(c.target)->rank, c.rank_after);
    } else {
      EXPECT_EQ(o.refusal, c.refusal);
      EXPECT_EQ(g.file(), before) << "a refusal changes nothing";
    }
  }
}

TEST(GuildMoves, RemovingQuittingAndBalances) {
  Guilds g(ladder());
  const Outcome r = remove(*g, who(1, "Ann", 1), 5);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.guild->member(5));
  EXPECT_TRUE(r.guild->departed.empty()) << "no balance, nothing kept";
  // The key itself is absent, not merely empty, as long as nobody with a balance has left.
  EXPECT_FALSE(g.file()["guilds"]["1"].contains("departed"));
  const QuitOutcome q = quit(*g, who(6, "Sol", 1));
  ASSERT_TRUE(q.ok());
  EXPECT_FALSE(q.disbanded);
  EXPECT_EQ(q.guild->departed, (std::vector<DepartedEntry>{{6, "Sol", 500}}));
  // The head may not walk out while others remain.
  EXPECT_EQ(quit(*g, who(1, "Ann", 1)).refusal, REFUSE_HEAD_QUIT);
  const QuitOutcome none = quit(*g, who(99, "Nobody"));
  EXPECT_EQ(none.refusal, NOT_IN_GUILD);
  EXPECT_FALSE(none.disbanded);
}

TEST(GuildMoves, TheLastMembersLeavingDisbands) {
  Guilds g(guild_json(1, "Oak", {{1, "Ann", 0, 10}}));
  test::LogCapture log;
  // Ann is the head, but with nobody else left her quitting is accepted and ends the guild.
  const QuitOutcome q = quit(*g, who(1, "Ann", 1));
  ASSERT_TRUE(q.ok());
  EXPECT_TRUE(q.disbanded);
  EXPECT_EQ(q.guild->name, "Oak") << "a copy taken before the guild went";
  EXPECT_FALSE(get(*g, 1));
  EXPECT_TRUE(log.contains("guild 1 'Oak' disbanded: its last member left", "ks2.guilds"));
}

TEST(GuildMoves, HandingTheGuildOnAndBack) {
  Guilds g(ladder());
  // Sol goes from Soldier straight to the lead without climbing the ranks between, and Ann steps
  // down to Commander. The founder record does not follow the lead.
  const Outcome t = transfer(*g, who(1, "Ann", 1), 6);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t.guild->leader, (Person{6, "Sol"}));
  EXPECT_EQ(t.guild->member(6)->rank, RANK_LEADER);
  EXPECT_EQ(t.guild->member(1)->rank, RANK_COMMANDER);
  EXPECT_EQ(t.guild->founder, (Person{1, "Ann"}));
  const Outcome back = transfer(*g, who(6, "Sol", 1), 1);
  ASSERT_TRUE(back.ok());
  // Ann began with rank 0, but getting the guild back makes her Leader.
  EXPECT_EQ(back.guild->member(1)->rank, RANK_LEADER) << "Guild Master never again";
  EXPECT_EQ(transfer(*g, who(1, "Ann", 1), 1).refusal, REFUSE_SELF);
}

TEST(GuildMoves, DisbandReturnsTheMembersForTheCallerToStrip) {
  Guilds g(ladder(), guild_json(2, "Empty", {}));
  EXPECT_EQ(disband(*g, 1), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_FALSE(get(*g, 1));
  // An empty list says that the guild was there without members; asking for a guild that no longer
  // exists gives no list at all.
  EXPECT_EQ(disband(*g, 2), std::vector<std::int64_t>{});
  EXPECT_FALSE(get(*g, 2));
  EXPECT_FALSE(disband(*g, 2).has_value());
}

}  // namespace
}  // namespace ks2::rules::guilds
