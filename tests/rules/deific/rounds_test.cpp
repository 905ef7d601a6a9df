/*
 * Checks how a quest's deific block turns into rounds of kind fragment, pet or errand: which maps
 * a level gets, how a round is rolled, how a member takes over a round, and what it pays. Quests
 * are small JSON blocks wrapped by quest(), bags are id sets wrapped by holding(), and chance
 * comes from a scripted source, so an expected round can be worked out from the numbers in its
 * case. The forced turn and the seams set by install() outlast a single call, so the tests that
 * touch them reset them at their start or end.
 */
#include "rules/deific/rounds.h"

#include <gtest/gtest.h>

#include <set>

#include "core/error.h"
#include "rules/quests/wire.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::deific {
namespace {

using core::Json;
using Scripted = rng::Scripted;

// The character's bag as a set of held item ids.
ItemCounter holding(std::set<Int> held) {
  // The set is captured by value, so the counter stays valid after the argument is gone. The
  // character is ignored: a count is 1 or 0 and depends on the item alone.
  return [held](const Json&, Int item) -> Int { return held.contains(item) ? 1 : 0; };
}
const ItemCounter NOTHING = holding({});

Json quest(const char* block) {
  return Json{{"id", 44}, {"deific", Json::parse(block)}};
}

// A level gets the maps of the band below its own: 35 lies in band 30 and expects the maps of band
// 20. Where that band has no row, the nearest lower one serves, so 35 in the gapped table gets
// band 10. Levels 95 and 100 both expect band 80, so the step down from 100 starts at 90.
TEST(DeificRounds, BandsAndTheirMaps) {
  EXPECT_EQ(band_of(0), 0);
  EXPECT_EQ(band_of(9), 0);
  EXPECT_EQ(band_of(29), 20);
  EXPECT_EQ(band_of(100), 100);
  // The rows are out of order and mix numbers with text, so the lookup may rely on neither. Band 0
  // has no maps, which is why levels 9 and 19 move up to band 10 and get map 1.
  const Json three =
      Json::parse(R"([{"band": 30, "maps": [3]}, {"band": "10", "maps": ["1"]}, {"band": 20, "maps": [2]},
                                     {"band": 0, "maps": []}])");
  const Json gap = Json::parse(R"([{"band": 10, "maps": [1]}, {"band": 40, "maps": [4]}])");
  Json high = Json::array();
  for (Int b = 10; b <= 90; b += 10) high.push_back(Json{{"band", b}, {"maps", {b}}});
  struct Case {
    const Json* bands;
    Int level;
    std::vector<Int> maps;
  };
  const Case cases[] = {{&three, 35, {2}}, {&three, 30, {2}}, {&three, 25, {1}}, {&three, 19, {1}},
                        {&three, 9, {1}},  {&gap, 35, {1}},   {&gap, 55, {4}},   {&high, 100, {80}},
                        {&high, 95, {80}}, {&high, 89, {70}}};
  for (const Case& c : cases) EXPECT_EQ(band_maps(*c.bands, c.level), c.maps) << c.level;
  EXPECT_TRUE(band_maps(Json::parse(R"([{"band": 10, "maps": []}])"), 50).empty());
  EXPECT_TRUE(band_maps(Json(), 50).empty());
  // A map that is no number raises an error, where an empty or absent table just gives no maps.
  EXPECT_THROW(band_maps(Json::parse(R"([{"band": 10, "maps": ["x"]}])"), 50), core::ValueError);
  const Json frags = Json::parse("[101, 102, 103, 104]");
  // The first fragment in list order that the bag lacks is chosen: 101 is held, so 102. With all
  // four held the answer is 0.
  EXPECT_EQ(fragment_for(Json::object(), frags, holding({101, 103})), 102);
  EXPECT_EQ(fragment_for(Json::object(), frags, holding({101, 102, 103, 104})), 0);
}

TEST(DeificRounds, RollsDrawAtMostTwiceInTheirOrder) {
  // The turn through forced kinds is kept between calls, so it is reset before rolling.
  testing::reset_forced_turn();
  const Json full = quest(R"({"fragments": [101, 102], "betrayers": [{"band": 10, "maps": [5, 6]}],
                              "hunts": [{"band": 10, "maps": [8]}], "errands": [7, 9], "npc": 40})");
  const Json character{{"level", 35}, {"next_pet_uid", 12}};
  struct Case {
    const char* what;
    const Json* quest;
    std::set<Int> held;
    const char* prev;
    // The draws in the order they are spent: a fraction for the weighted kind, then an index into
    // that kind's pool.
    std::vector<Scripted::Value> script;
    std::optional<Json> round;
  };
  const Json pets_only = quest(R"({"fragments": [101], "betrayers": [{"band": 10, "maps": [5]}],
                                   "hunts": [{"band": 10, "maps": [8]}], "errands": [7], "kinds": {"pet": 1}})");
  const Json empty_kinds = quest(R"({"hunts": [{"band": 10, "maps": [8]}], "errands": [7], "kinds": {}})");
  const Json one_errand = quest(R"({"errands": [7]})");
  // Each kind lacks something here: the fragment has no betrayer maps, the hunts are empty, and
  // the errand has a weight but no NPCs.
  const Json closed = quest(R"({"fragments": [101], "hunts": [], "kinds": {"errand": 1}})");
  // A closed kind leaves the weighting. With both fragments held, pet 2 and errand 4 remain of 6,
  // so 0.3 falls under 2/6 and gives a pet, while 0.5 with the same weights gives an errand. The
  // NPC of the previous round leaves the pool too: [7, 9] after 7 is [9], so index 0 is NPC 9.
  const Case cases[] = {
      // Weights fragment 4, pet 2, errand 4 of 10: u 0.39 < 0.4 is the fragment.
      {"a fragment round",
       &full,
       {101},
       nullptr,
       {0.39, std::uint64_t{1}},
       Json::parse(R"({"kind": "fragment", "map": 6, "item": 102})")},
      {"a pet round",
       &full,
       {},
       nullptr,
       {0.5, std::uint64_t{0}},
       Json::parse(R"({"kind": "pet", "map": 8, "floor": 12})")},
      {"an errand, never the NPC just seen",
       &full,
       {},
       R"({"kind": "errand", "npc": 7})",
       {0.99, std::uint64_t{0}},
       Json::parse(R"({"kind": "errand", "npc": 9})")},
      {"every fragment held: pet or errand only",
       &full,
       {101, 102},
       nullptr,
       {0.3, std::uint64_t{0}},
       Json::parse(R"({"kind": "pet", "map": 8, "floor": 12})")},
      {"the block's kinds replace the defaults",
       &pets_only,
       {},
       nullptr,
       {0.99, std::uint64_t{0}},
       Json::parse(R"({"kind": "pet", "map": 8, "floor": 12})")},
      {"empty kinds: the defaults",
       &empty_kinds,
       {},
       nullptr,
       {0.5, std::uint64_t{0}},
       Json::parse(R"({"kind": "errand", "npc": 7})")},
      {"a pool of one NPC repeats it",
       &one_errand,
       {},
       R"({"kind": "errand", "npc": 7})",
       {0.1, std::uint64_t{0}},
       Json::parse(R"({"kind": "errand", "npc": 7})")},
      {"every kind closed: nothing drawn", &closed, {}, nullptr, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    Scripted source(std::vector<Scripted::Value>(c.script));
    const Json prev = c.prev ? Json::parse(c.prev) : Json();
    EXPECT_EQ(roll_round(c.quest, character, holding(c.held), c.prev ? &prev : nullptr, &source), c.round)
        << c.what;
    // An empty script proves that the roll spent both draws, or none where no kind was open.
    EXPECT_EQ(source.left(), 0u) << c.what;
  }
  EXPECT_EQ(roll_round(nullptr, character, NOTHING), std::nullopt);
}

TEST(DeificRounds, ForcedKindsTakeTheirTurns) {
  testing::reset_forced_turn();
  const Json q = quest(R"({"fragments": [101], "betrayers": [{"band": 10, "maps": [5]}],
                           "hunts": [{"band": 10, "maps": [8]}], "errands": [7]})");
  const Json character{{"level", 35}};
  // Names are trimmed and blank ones dropped, but an unknown name stays in the list and uses up a
  // turn.
  test::ScopedEnv env(KINDS_ENV, " pet , ,errand,bogus");
  EXPECT_EQ(_forced_kinds(), (std::vector<std::string>{"pet", "errand", "bogus"}));
  // A forced kind skips the weighted draw and spends just the index. The third turn is the unknown
  // name, so it needs two draws, and 0.1 under 0.4 makes it a fragment. The fourth wraps round to
  // the first name.
  const std::vector<std::vector<Scripted::Value>> scripts = {
      {std::uint64_t{0}}, {std::uint64_t{0}}, {0.1, std::uint64_t{0}}, {std::uint64_t{0}}};
  const char* kinds[] = {"pet", "errand", "fragment", "pet"};  // "bogus" falls back to the weighted pick
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    Scripted source{std::vector<Scripted::Value>(scripts[i])};
    const auto rnd = roll_round(&q, character, NOTHING, nullptr, &source);
    ASSERT_TRUE(rnd);
    EXPECT_EQ((*rnd)["kind"], kinds[i]) << i;
    EXPECT_EQ(source.left(), 0u) << i;
  }
}

TEST(DeificRounds, CopiesPicksPagesAndPay) {
  const Json q = quest(R"({"fragments": [101, 102], "npc": 40, "doubled": 0,
                           "round": {"contribution": 250, "talent": 500, "exp_share": 0.001, "note": "x"}})");
  const Json member{{"level", 40}, {"next_pet_uid", 30}};
  const Json frag = Json::parse(R"({"kind": "fragment", "map": 5, "item": 101})");
  const Json pet = Json::parse(R"({"kind": "pet", "map": 8, "floor": 3, "extra": 1})");
  const Json errand = Json::parse(R"({"kind": "errand", "npc": 12})");
  // A member taking over a round keeps its kind and map but gets the first fragment missing from
  // their own bag, so 101 becomes 102. When nothing is missing the round still stands, with item
  // 0.
  EXPECT_EQ(adopt_round(&q, &frag, member, holding({101})),
            Json::parse(R"({"kind": "fragment", "map": 5, "item": 102})"));
  const auto all_held = adopt_round(&q, &frag, member, holding({101, 102}));
  EXPECT_EQ(all_held, Json::parse(R"({"kind": "fragment", "map": 5, "item": 0})"));
  EXPECT_EQ(pick_of(&*all_held), Json::parse(R"({"target": 1, "suspects": [5, 0]})"));
  // The floor is replaced by the member's own next_pet_uid, 3 becoming 30, and a key the code has
  // no use for is carried along.
  EXPECT_EQ(adopt_round(&q, &pet, member, NOTHING),
            Json::parse(R"({"kind": "pet", "map": 8, "floor": 30, "extra": 1})"));
  EXPECT_EQ(adopt_round(&q, &errand, member, NOTHING), errand);
  const Json empty = Json::object();
  EXPECT_EQ(adopt_round(&q, &empty, member, NOTHING), std::nullopt);
  EXPECT_EQ(pick_of(&pet), Json::parse(R"({"target": 2, "suspects": [8, 0]})"));
  EXPECT_EQ(pick_of(&errand), Json::parse(R"({"target": 12, "suspects": []})"));
  EXPECT_EQ(pick_of(&empty), std::nullopt);
  const Json odd = Json::parse(R"({"kind": "dance"})");
  EXPECT_EQ(pick_of(&odd), std::nullopt);
  EXPECT_EQ(talk_npc(&q, &errand), 12);
  EXPECT_EQ(talk_npc(&q, &pet), 40);
  EXPECT_EQ(talk_npc(nullptr, nullptr), 0);
  EXPECT_EQ(round_rewards(&q, false),
            Json::parse(R"({"contribution": 250, "talent": 500, "exp_share": 0.001, "note": "x"})"));
  EXPECT_EQ(round_rewards(&q, true),
            Json::parse(R"({"contribution": 500, "talent": 1000, "exp_share": 0.002, "note": "x"})"));
  EXPECT_EQ(round_rewards(nullptr, true), Json::object());
  // A written 0 is kept as 0; the default of 2 applies when there is no quest.
  EXPECT_EQ(doubled_rounds(&q), 0);
  EXPECT_EQ(doubled_rounds(nullptr), 2);
  // Installed, the quest picks push carries a Deific round.
  install();
  const Json entries{{"44", Json{{"state", "active"}, {"deific", pet}}}};
  const core::Bytes body = quests::picks_body(entries);
  EXPECT_EQ(quests::parse_picks(body).at(44), (quests::Pick{2, {8, 0}}));
  // The seams are shared by the whole process, so they are cleared for the tests that run after
  // this one.
  quests::install_body_seams({});
}

}  // namespace
}  // namespace ks2::rules::deific
