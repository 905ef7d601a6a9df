/*
 * Founds a guild from a finished description through seat_guild and reads the result back from the
 * guild store, the character records and the log. Seats adds a guild store and a second stored
 * character to the shared rig, and wardens() supplies the description that both tests use or
 * alter. One test follows a founding that succeeds; the other founds the same guild, then checks
 * that altered descriptions are refused and leave the store's JSON as it was.
 */
#include "server/accounts/money/guild_seats.h"

#include <gtest/gtest.h>

#include "rules/guilds/ranks.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace guilds = rules::guilds;

constexpr std::int64_t OTHER = 3;

// A guild store in the test's folder beside the stored characters "Ab" (2, the head) and
// "Efan" (3, a member).
struct Seats : BagRig {
  std::string other_id = identity('b');
  guilds::GuildStore store{{.path = rig.dir / "guilds.json", .save_delay = 0, .write = {.sync = false}}};
  rules::rng::Pcg64Source rng{7};
  void SetUp() override {
    BagRig::SetUp();
    create_character(*rig, other_id, "Efan", 0, 0);
    (*rig->record(other_id, OTHER))["level"] = 35;
  }
  // The seats cover four outcomes: a member with seat number 2, a plain soldier, an applicant and
  // a level 5 member who is not taken in. Ids 9101 to 9103 have no stored character behind them.
  GuildSeating wardens() {
    return {.name = "Wardens",
            .head = {CHAR, "Ab", 10, 0, std::nullopt},
            .board = {"Keep the road.", "Muster at dusk."},
            .seats = {{{9101, "Brannoch", 44}, 2, false},
                      {{OTHER, "Efan", 35}, 0, false},
                      {{9102, "Ysolde", 38}, 0, true},
                      {{9103, "Pip", 5}, 0, false}},
            .purse = 2'000'000,
            .war_exp = 100,
            .head_service = 300};
  }
};

TEST_F(Seats, AGuildIsSeatedWithItsRanksBoardAndPurse) {
  test::LogCapture log;
  const auto id = seat_guild(*rig, store, wardens(), rng);
  ASSERT_TRUE(id);
  const auto g = guilds::get(store, id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->name, "Wardens");
  EXPECT_EQ(guilds::head_id(*g), CHAR) << "founded below the founding's level";
  EXPECT_EQ(g->message, (std::vector<std::string>{"Keep the road.", "Muster at dusk."}));
  const struct {
    std::int64_t id;
    // Brannoch's seat number 2 becomes RANK_SOLDIER - 2, while Efan's 0 stays at RANK_SOLDIER. An
    // applicant holds no rank, so Ysolde reads RANK_NONE just as the left-out Pip does;
    // has_applicant tells the two apart.
    std::int64_t rank;
  } ranks[] = {{CHAR, guilds::RANK_GUILD_MASTER},
               {9101, guilds::RANK_SOLDIER - 2},
               {OTHER, guilds::RANK_SOLDIER},
               {9102, guilds::RANK_NONE},
               {9103, guilds::RANK_NONE}};
  for (const auto& r : ranks) EXPECT_EQ(guilds::rank_of(&*g, r.id), r.rank) << r.id;
  EXPECT_TRUE(g->has_applicant(9102));
  EXPECT_FALSE(g->has_applicant(9103));
  EXPECT_TRUE(log.contains("seat_guild: Wardens leaves character 9103 out (application)", "ks2.accounts"));
  EXPECT_EQ(g->gold, 2'000'000);
  EXPECT_EQ(g->war_exp, 100);
  EXPECT_EQ(guilds::service_balance(&*g, CHAR), 300);
  // The stored members carry the guild; the head's purse is untouched.
  EXPECT_EQ(live()["guild"], *id);
  EXPECT_EQ((*rig->record(other_id, OTHER))["guild"], *id);
  EXPECT_EQ(live()["gold"], 0);
}

TEST_F(Seats, AFoundingTheRulesRefuseSeatsNothing) {
  ASSERT_TRUE(seat_guild(*rig, store, wardens(), rng));
  const std::string before = store.read([](const Json& d) { return d.dump(); });
  // The copies differ from the founded guild in name and head: the same name under a new head, a
  // new name under a head who already leads Wardens, and a one-letter name under a new head.
  GuildSeating taken = wardens();
  taken.head = {9201, "Corwin", 52, 0, std::nullopt};
  GuildSeating in_guild = wardens();
  in_guild.name = "Lamps";
  GuildSeating bad_name = wardens();
  bad_name.name = "W";
  bad_name.head = {9301, "Odette", 50, 0, std::nullopt};
  for (const GuildSeating& s : {taken, in_guild, bad_name}) {
    EXPECT_FALSE(seat_guild(*rig, store, s, rng)) << s.name << " under " << s.head.name;
    EXPECT_EQ(store.read([](const Json& d) { return d.dump(); }), before);
  }
}

}  // namespace
}  // namespace ks2::server::accounts
