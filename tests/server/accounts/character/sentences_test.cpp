/*
 * Checks what a player killer pays and serves: the experience toll, the count of kills, and a jail
 * term from sentence to release. The fixture swaps in a store with a made-up prison before
 * creating the character, because the records belong to the store. Serving time only lowers what
 * is left; the jail record stays until release_character removes it.
 */
#include "server/accounts/character/sentences.h"

#include <gtest/gtest.h>

#include "rules/stats/stats.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// A character at level 10 in a store whose prison has cells 0 and 1.
struct Sentences : ::testing::Test {
  Rig rig{3.0, false};
  std::string id = identity('a');
  void SetUp() override {
    Services s = rig.services();
    s.prison_cell = [](std::int64_t index) -> std::optional<rules::prison::Cell> {
      // Wraps any index onto the two cells, negative ones included: 3 gives 1, and -1 gives (-1 +
      // 2) % 2 = 1.
      const std::int64_t i = ((index % 2) + 2) % 2;
      return rules::prison::Cell{.index = i, .label = 1, .spot = {100 + i, 200}, .out = {300 + i, 400}};
    };
    rig.store = std::make_unique<CharacterStore>(rig.settings(), rig.loop, s);
    create_character(*rig, id, "Ab", 0, 0);
    live()["level"] = 10;
  }
  Json& live() { return *rig->record(id, 2); }
};

TEST(PkToll, IsTheRealMultiplyCut) {
  struct Case {
    std::int64_t bar, toll;
  };
  for (const Case& c : std::vector<Case>{{12345, 123}, {99, 0}, {100, 1}, {0, 0}, {1999999, 19999}})
    EXPECT_EQ(pk_toll_of(c.bar), c.toll) << c.bar;
}

TEST_F(Sentences, TollStrikesWhatIsHeldAndSetsHealthToOne) {
  // The toll is a hundredth of the level's bar. Being above 50, it makes the first case a
  // shortfall that takes all 50, while the second leaves 7. The level does not drop.
  const std::int64_t toll = pk_toll_of(rules::stats::exp_to_next(10, 0));
  ASSERT_GT(toll, 50);
  struct Case {
    std::int64_t held, struck;
  };
  for (const Case& c : std::vector<Case>{{50, 50}, {toll + 7, toll}}) {
    live()["exp"] = c.held;
    live()["hp"] = 900;
    live()["mp"] = 300;
    const auto before = rig->saves_asked();
    const auto [rec, struck] = pk_toll(*rig, id, 2);
    EXPECT_EQ(struck, c.struck);
    EXPECT_EQ((*rec)["exp"], c.held - c.struck);
    EXPECT_EQ((*rec)["level"], 10);
    EXPECT_EQ((*rec)["hp"], 1);
    EXPECT_EQ((*rec)["mp"], 300);
    EXPECT_EQ(rig->saves_asked() - before, 1u);
  }
  EXPECT_EQ(pk_toll(*rig, id, 9).second, 0);
}

TEST_F(Sentences, KillsCount) {
  live()["pk_kills"] = "4";
  EXPECT_EQ(note_pk_kill(*rig, id, 2), 5);
  EXPECT_EQ(note_pk_kill(*rig, id, 2), 6);
  EXPECT_EQ(note_pk_kill(*rig, id, 9), 0);
}

TEST_F(Sentences, SentenceServedAndEnded) {
  EXPECT_EQ(jail_of(&live()), nullptr);
  // A term of 0 is raised to 1. The record keeps cell 3 as asked, but the character is placed in
  // the wrapped cell 1, hence x = 101.
  const Json r = *jail_character(*rig, id, 2, 0, 3, "GM Sable");
  EXPECT_EQ(r["jail"], (Json{{"left", 1}, {"cell", 3}, {"by", "GM Sable"}, {"at", 1000}}));
  EXPECT_EQ(r["location"], (Json{{"map", 68}, {"x", 101}, {"y", 200}}));
  jail_character(*rig, id, 2, 100, 0, "law");
  EXPECT_EQ((*jail_of(&live()))["left"], 100);
  EXPECT_EQ(serve_jail(*rig, id, 2, 30), 70);
  // A negative amount takes nothing off, and an excess stops at 0.
  EXPECT_EQ(serve_jail(*rig, id, 2, -5), 70);
  EXPECT_EQ(serve_jail(*rig, id, 2, 500), 0);
  EXPECT_NE(jail_of(&live()), nullptr);  // served, still held until released
  const Json out = *release_character(*rig, id, 2);
  EXPECT_FALSE(out.contains("jail"));
  EXPECT_EQ(out["location"], (Json{{"map", 68}, {"x", 300}, {"y", 400}}));
  EXPECT_FALSE(release_character(*rig, id, 2));
  EXPECT_FALSE(serve_jail(*rig, id, 2, 1));

  // A prisoner saved elsewhere is left where it stands.
  jail_character(*rig, id, 2, 10, 1, "law");
  live()["location"] = Json{{"map", 5}, {"x", 1}, {"y", 2}};
  EXPECT_EQ((*release_character(*rig, id, 2))["location"]["map"], 5);
  EXPECT_FALSE(jail_character(*rig, id, 9, 10, 1, "law"));
}

}  // namespace
}  // namespace ks2::server::accounts
