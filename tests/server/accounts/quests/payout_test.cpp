/*
 * Checks what a reward block pays out: EXP for the character and pet, streaks, talent, gold,
 * items, contribution and guild EXP. Payment goes through pay_rewards, which reaches pets,
 * contribution, round counts and guilds through a set of neighbours, so most tests pass recording
 * fakes for the first two and look at both the result and the live record. The later tests start
 * from a quest id instead, through grant_rewards and grant_delivery. The last one sets up a real
 * guild store on disk to check when its file is written.
 */
#include "server/accounts/quests/payout.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/rng.h"
#include "rules/guilds/record.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "server/accounts/prizes/events.h"
#include "server/accounts/prizes/redeem.h"
#include "tests/server/accounts/quest_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

// Notes each call and touches no pet. The answer is fixed at two levels gained, which is where the
// pet_levels of 2 in the first test comes from.
struct RecordingPetExp final : PetExpGrant {
  std::vector<std::pair<std::int64_t, std::int64_t>> paid;  // (uid, amount)
  std::optional<ExpGain> grant_pet_exp(std::string_view, std::int64_t, std::int64_t uid,
                                       std::int64_t amount) override {
    paid.emplace_back(uid, amount);
    return ExpGain{Json{{"uid", uid}, {"level", 3}}, 2};
  }
};
// Keeps its own running balance and leaves the character's alone, so a test can tell which of the
// two was paid.
struct RecordingContribution final : ContributionGrant {
  std::int64_t balance = 0;
  std::optional<std::int64_t> grant_contribution(std::string_view, std::int64_t,
                                                 std::int64_t amount) override {
    balance += amount;
    return balance;
  }
};

struct QuestPayout : QuestRig {
  RecordQuestRounds rounds;
  RecordingPetExp pets;
  RecordingContribution contribution;
  // Holds pointers to the three members above and leaves the guild calls unset; a test that needs
  // them fills in its own copy.
  PayoutNeighbours with{.contribution = &contribution, .rounds = &rounds, .pet_exp = &pets};
  RewardResult pay(const Json& block, std::int64_t quest = 100) {
    return pay_rewards(*rig, with, id, CHAR, quest, block);
  }
};

TEST_F(QuestPayout, WorkedExpAndThePetFloor) {
  rules::rng::Scripted roll{0.7};  // exp_roll: 0.95 + 0.1 x 0.7 = 1.02
  reopen_with(&roll);
  live()["level"] = 12;
  live()["pets"] = Json::array({Json{{"uid", 4}, {"level", 1}}});
  live()["active_pet"] = 4;
  const Json block = {{"exp", 5000},
                      {"flat_exp", true},
                      {"scale", {{"from_level", 6}, {"to_level", 18}, {"max_exp", 12000}}}};
  // Level 12 is halfway from 6 to 18, so the base is 5000 + 7000 x 6/12 = 8500, and the roll makes
  // it 8500 x 1.02 = 8670. The pet's floor is a quarter more, 10837.5. The scaled block uses its
  // roll even with flat_exp set, as the empty script at the end shows.
  const RewardResult r = pay(block);
  EXPECT_EQ(r.exp, 8670);
  ASSERT_EQ(pets.paid.size(), 1u);
  EXPECT_EQ(pets.paid[0],
            std::make_pair(std::int64_t{4}, std::int64_t{10838}));  // round(10837.5), half to even
  EXPECT_EQ(r.pet_exp, 10838);
  EXPECT_EQ(r.pet_uid, 4);
  EXPECT_EQ(r.pet_levels, 2);
  EXPECT_EQ(roll.left(), 0u);
}

TEST_F(QuestPayout, TheStreakLiftsByItsRoundAndStartsOver) {
  // Each round adds another step of 5%, so round 3 pays 1000 x 1.15 = 1150. After round 5 the next
  // pay is round 1 again.
  const Json block = {{"exp", 1000}, {"flat_exp", true}, {"streak", {{"step", 0.05}, {"rounds", 5}}}};
  struct Case {
    std::int64_t round, pct, exp;
  };
  const Case cases[] = {{1, 5, 1050},  {2, 10, 1100}, {3, 15, 1150},
                        {4, 20, 1200}, {5, 25, 1250}, {1, 5, 1050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    // The pays raise the character, so level and EXP are put back to give each round the same
    // start.
    live()["level"] = 10;
    live()["exp"] = 0;
    const RewardResult r = pay(block);
    EXPECT_EQ(r.streak, c.round);
    EXPECT_EQ(r.streak_pct, c.pct);
    EXPECT_EQ(r.exp, c.exp);
  }
}

TEST_F(QuestPayout, TheStoresOwnContributionAndRoundsStandBehindTheSeams) {
  // Uses the store's own contribution in place of the fake: the 40 on the character becomes 65,
  // and the stored round goes from 3 to 4, the last of this streak.
  StoreContribution store_contribution(*rig);
  const PayoutNeighbours real{.contribution = &store_contribution, .rounds = &rounds, .pet_exp = &pets};
  live()["level"] = 10;
  live()["contribution"] = 40;
  live()["quest_rounds"] = Json{{"100", 3}};
  const Json block = {{"exp", 1000}, {"flat_exp", true}, {"contribution", 25}, {"streak", {{"rounds", 4}}}};
  const auto saved = saves();
  const RewardResult r = pay_rewards(*rig, real, id, CHAR, 100, block);
  EXPECT_EQ(r.contribution, 25);
  EXPECT_EQ(r.contribution_balance, 65);
  EXPECT_EQ(live()["contribution"], 65);
  EXPECT_EQ(r.streak, 4);
  EXPECT_EQ(live()["quest_rounds"]["100"], 4);
  EXPECT_GT(saves(), saved);
  EXPECT_EQ(contribution.balance, 0);  // the recording fake was not asked
}

TEST_F(QuestPayout, TheTalentLadderClimbsThenStartsOver) {
  const Json block = {{"talent_ladder", {{"from", 400}, {"to", 2000}, {"rounds", 5}}}};
  // Five rounds have four steps between them, so each climbs (2000 - 400) / 4 = 400. The sixth pay
  // is back at 400 although the stored count goes on to 6: the count is not reset, only the rung
  // wraps.
  const std::int64_t want[] = {400, 800, 1200, 1600, 2000, 400};
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const RewardResult r = pay(block);
    EXPECT_EQ(r.talent, want[i]);
    EXPECT_EQ(live()["quest_rounds"]["100"], static_cast<std::int64_t>(i + 1));
  }
}

TEST_F(QuestPayout, TheExpStepsEdgesAsOneTable) {
  struct Case {
    const char* name;
    Json block;
    std::int64_t level;
    bool swift;  // the quest double-exp timer running
    std::int64_t exp, pet;
  };
  // The streak gives no step, so it lifts nothing, whichever round the rows have reached.
  const Json flat = {{"exp", 1000}, {"flat_exp", true}, {"streak", {{"rounds", 10}}}};  // no jitter
  auto with_key = [&](const char* k, Json v) {
    Json b = flat;
    b[k] = std::move(v);
    return b;
  };
  // The pet gets the larger of its own figure and the floor: 5000 beats 1250. The timer doubles
  // that floor to 2500. The cut-off includes its own level, so 60 pays nothing and 59 pays in
  // full.
  const Case cases[] = {
      {"exp only: the pet gets a quarter more", flat, 10, false, 1000, 1250},
      {"the double-exp timer doubles both, the floor taken before", flat, 10, true, 2000, 2500},
      {"no_swiftness keeps the timer off", with_key("no_swiftness", true), 10, true, 1000, 1250},
      {"at the cut-off neither is paid", with_key("no_exp_from", 60), 60, false, 0, 0},
      {"below the cut-off both are", with_key("no_exp_from", 60), 59, false, 1000, 1250},
      {"a pet's own figure above the floor", with_key("pet_exp", 5000), 10, false, 1000, 5000},
      {"nothing at all", Json{{"gold", 1}}, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake is shared by all rows. Clearing it lets the last check show that a pet with nothing
    // to gain is not called at all.
    pets.paid.clear();
    live()["level"] = c.level;
    live()["exp"] = 0;
    live()["pets"] = Json::array({Json{{"uid", 4}, {"level", 1}}});
    live()["active_pet"] = 4;
    // The timer is an end time, so 4.0e9 lies far ahead of the clock and 0.0 is long past.
    live()["quest_double_exp_until"] = c.swift ? 4.0e9 : 0.0;
    const RewardResult r = pay(c.block);
    EXPECT_EQ(r.exp, c.exp);
    EXPECT_EQ(r.pet_exp, c.pet);
    EXPECT_EQ(pets.paid.size(), c.pet ? 1u : 0u);
  }
}

TEST_F(QuestPayout, TwentyIntoRoomForFifteen) {
  fill(95);
  // A stack holds 99, so this one takes 15 of the 20. No other slot is free, and the last 5 wait
  // in the queue instead of being lost.
  bag()["95"] = Json{{"type", RED}, {"qty", 84}};
  const RewardResult r = pay({{"items", Json::array({Json{{"type", RED}, {"qty", 20}}})}});
  EXPECT_EQ(r.items, (ItemPairs{{RED, 15}}));
  ASSERT_TRUE(r.waiting);
  EXPECT_EQ(*r.waiting, (ItemPairs{{RED, 5}}));
  EXPECT_EQ(r.queued, 5);
  EXPECT_EQ(r.lost, 0);
  EXPECT_EQ(r.slots, (std::vector<std::int64_t>{95}));
}

TEST_F(QuestPayout, AKeyThatDoesNotReadIsSkippedAndTheRestPaid) {
  // Gold, talent and scale each have a value of the wrong type, and the second item has a count of
  // 0. Each is dropped on its own, so the good item and the contribution are still paid.
  const Json block = {
      {"gold", "lots"},
      {"talent", Json::object()},
      {"scale", {{"from_level", "x"}}},
      {"items", Json::array({Json{{"type", RED}, {"qty", 2}}, Json{{"type", RED}, {"qty", 0}}})},
      {"contribution", 7}};
  const RewardResult r = pay(block);
  EXPECT_EQ(r.gold, 0);
  EXPECT_EQ(r.talent, 0);
  EXPECT_EQ(r.items, (ItemPairs{{RED, 2}}));
  EXPECT_EQ(r.contribution, 7);
  EXPECT_EQ(r.contribution_balance, 7);
  const Json checked = checked_block(block, CHAR, 100);
  EXPECT_FALSE(checked.contains("gold"));
  EXPECT_FALSE(checked.contains("talent"));
  EXPECT_FALSE(checked.contains("scale"));
  EXPECT_TRUE(checked.contains("items"));
}

TEST_F(QuestPayout, GoldIsHeldAtThePurseLimit) {
  live()["gold"] = 5;
  // Adding 5 to the largest 64-bit value would overflow, so the limit has to apply before a plain
  // sum is made.
  const RewardResult r = pay({{"gold", std::numeric_limits<std::int64_t>::max()}});
  EXPECT_EQ(r.balance, GOLD_CAP);
}

TEST_F(QuestPayout, AnUnknownQuestAnswersTheDefaults) {
  // The reply keeps its 26 keys even when there is nothing to pay, so a reader can count on each
  // key being there.
  const Json j = grant_rewards(*rig, with, id, CHAR, 999).to_json();
  EXPECT_EQ(j.size(), 26u);
  EXPECT_EQ(j["items"], Json::array());
  EXPECT_EQ(j["exp"], 0);
  EXPECT_EQ(grant_delivery(*rig, with, id, CHAR, 100).to_json().size(), 26u);
}

TEST_F(QuestPayout, AMembersBlockAndAMarksOwnBlock) {
  put("quests.json", R"({"quests": [
    {"id": 200, "rewards": {"gold": 100, "items": [{"type": 20001, "qty": 1}]}, "member_rewards": {},
     "pick": {"targets": [{"npc": 9, "rewards": {"gold": 500}}]}, "stages": [{}]}]})");
  rules::quests::testing::reset();
  // The target's gold of 500 replaces the quest's 100, while the items, which the target does not
  // name, still come from the quest. For a member, an empty member_rewards means no reward, not a
  // return to the quest's own block.
  RewardResult r = grant_rewards(*rig, with, id, CHAR, 200, Json{{"target", 9}});
  EXPECT_EQ(r.gold, 500);
  EXPECT_EQ(r.items, (ItemPairs{{RED, 1}}));
  r = grant_rewards(*rig, with, id, CHAR, 200, nullptr, true);
  EXPECT_EQ(r.gold, 0);
  EXPECT_TRUE(r.items.empty());
}

// A quest's Guild EXP is on the guild store's disk as soon as the character's save of the
// payout is: the guild store's own save waits an hour here, so only the payout's write
// puts it there, and a stop right after the answer keeps it.
TEST_F(QuestPayout, AQuestsGuildExpIsWrittenWithTheCharactersSave) {
  ks2::test::TempDir dir;
  const Json member = {{"name", "Ab"}, {"rank", 0}, {"contribute", 0}, {"service", 0}, {"joined", 1}};
  const Json guild = {{"id", 1},
                      {"name", "Oak"},
                      {"founder", {{"id", CHAR}, {"name", "Ab"}}},
                      {"leader", {{"id", CHAR}, {"name", "Ab"}}},
                      {"exp", 0},
                      {"level", 1},
                      {"members", {{std::to_string(CHAR), member}}}};
  dir.write("guilds.json", core::dump_json(Json{{"guilds", {{"1", guild}}}, {"next_id", 2}}) + "\n");
  rules::guilds::GuildStore guilds(
      {.path = dir / "guilds.json", .save_delay = 3600, .write = {.sync = false}});
  PayoutNeighbours paying = with;
  // The guild is set by hand so that the grant finds guild 1. A refused grant becomes nullopt, and
  // otherwise the guild's id ends up in the result.
  paying.guild_exp = [&](const Json& c, std::int64_t amount) -> std::optional<std::int64_t> {
    rules::guilds::Character ch = rules::guilds::character_of(c);
    ch.guild = 1;
    const auto g = rules::guilds::grant_exp(guilds, ch, amount);
    return g ? std::optional<std::int64_t>(g->id) : std::nullopt;
  };
  paying.flush_guilds = [&] {
    // A failed flush is thrown, so it cannot pass for a finished write.
    if (!guilds.flush()) throw core::IoError("guilds.json could not be written", 0);
  };
  const RewardResult r = pay_rewards(*rig, paying, id, CHAR, 100, Json{{"guild_exp", 50}});
  EXPECT_EQ(r.guild_exp, 50);
  EXPECT_EQ(r.guild_id, 1);
  // Ten seconds is far short of the guild store's delay of 3600, so its own timer cannot be what
  // wrote the 50 EXP read back below.
  rig.advance(10.0);  // the character's save, and what waits on it
  EXPECT_FALSE(guilds.pending());
  const Json on_disk = core::parse_json(core::read_file(dir / "guilds.json"));
  EXPECT_EQ(on_disk["guilds"]["1"]["exp"], 50);
}

}  // namespace
}  // namespace ks2::server::accounts
