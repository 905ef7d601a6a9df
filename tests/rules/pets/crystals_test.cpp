/*
 * Tests how crystals are rolled, kept on pets, worded and sent. The Crystals fixture gives a test
 * an empty data directory and clears the cached rules and the queue of forced kinds, because
 * rules(), rules_path() and roll() share that state between calls. Rule files go in through
 * write(), whose tick sets the modification time that brings on a reload. Rolls draw from a
 * scripted source where the order of draws matters and from a seeded one for counts. The message
 * tests build bodies and parse them back, also cut short or extended.
 */
#include "rules/pets/crystals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::petres {
namespace {

namespace fs = std::filesystem;
using U = std::uint64_t;

class Crystals : public ::testing::Test {
 protected:
  // The path and the rules are cached from their first use, so the directory has to be set and the
  // cache dropped before a test asks for either. env_ has already cleared the variable by the time
  // this body runs.
  Crystals() : env_("KS2_PETRES_PATH", std::nullopt) {
    data_dir::set(dir_.path());
    reset_cache();
    force_kinds("");
  }
  // This body runs before the members are destroyed, so the global directory setting lets go of
  // dir_ while the directory still exists.
  ~Crystals() override {
    data_dir::reset();
    reset_cache();
    force_kinds("");
  }
  // Sets the modification time by hand, as two writes in quick succession could otherwise carry
  // the same one and the second would not be noticed. Give each write in a test a new tick, or
  // call reset_cache after it.
  void write(const std::string& text, int tick) {
    const fs::path p = dir_.write("petres.json", text);
    fs::last_write_time(p, fs::file_time_type(std::chrono::seconds(1'700'000'000 + tick)));
  }
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST_F(Crystals, TheRangesOfEveryGrade) {
  using R = std::pair<Int, Int>;
  // The tables follow a straight line from grade 1 to grade 9, rounded half up. For the rate class
  // at grade 5, halfway, the low end is 7 + 6 * 4 / 8 = 10 and the high end is 9 + 9 * 4 / 8 =
  // 13.5, which gives 14.
  const std::array<R, 9> rate{R{7, 9},  {8, 10},  {9, 11},  {9, 12}, {10, 14},
                              {11, 15}, {12, 16}, {12, 17}, {13, 18}};
  const std::array<R, 9> resist{R{7, 9},  {8, 10},  {8, 11},  {9, 11}, {9, 12},
                                {10, 13}, {10, 14}, {11, 14}, {11, 15}};
  const std::array<R, 9> combo{R{1, 2}, {1, 2}, {2, 3}, {2, 3}, {2, 3}, {2, 3}, {3, 4}, {3, 4}, {3, 4}};
  for (Int g = 1; g <= 9; ++g) {
    EXPECT_EQ(value_range("crit_dmg", g), rate[g - 1]) << g;
    EXPECT_EQ(value_range("fire", g), resist[g - 1]) << g;
    EXPECT_EQ(value_range("combo_count", g), combo[g - 1]) << g;
  }
  // Grades outside 1 to 9 are held to the nearest end: 0 and -3 read grade 1, and 12 reads grade
  // 9.
  EXPECT_EQ(value_range("hit", 0), rate[0]);
  EXPECT_EQ(value_range("hit", -3), rate[0]);
  EXPECT_EQ(value_range("hit", 12), rate[8]);
  EXPECT_EQ(value_range("not_a_key", 5), rate[4]) << "any other key reads the rate class";
  EXPECT_EQ(half_up(13.5), 14);
  // This value tells half up from rounding half to even, which would give 10.
  EXPECT_EQ(half_up(10.5), 11);
}

TEST_F(Crystals, KeysLabelsAndItems) {
  // A key's position is its index on the wire, so reordering the list would change the meaning of
  // stored bytes. Indices 12 to 24 span thirteen keys, the number a Resistance roll first draws
  // from.
  EXPECT_EQ(LINE_KEYS[0], "hit");
  EXPECT_EQ(LINE_KEYS[12], "dark");
  EXPECT_EQ(LINE_KEYS[24], "crit");
  EXPECT_EQ(key_index("sleep"), 20u);
  // Some labels differ from their keys, and "crit" is a resistance, unlike "crit_rate" and
  // "crit_dmg".
  EXPECT_EQ(label_of("light"), "Flash Resistance");
  EXPECT_EQ(label_of("sleep"), "Hypnotize Resistance");
  EXPECT_EQ(label_of("crit"), "Critical Resistance");
  EXPECT_EQ(label_of("combo_count"), "Combo Count");
  EXPECT_TRUE(is_blank_stone(971) && is_blank_stone(84039) && !is_blank_stone(972));
  EXPECT_TRUE(is_saved_stone(972) && is_saved_stone(973));
  EXPECT_EQ(stone_item(true), 973);
  EXPECT_EQ(stone_item(false), 972);
}

TEST_F(Crystals, TheRulesFileOverTheDefaults) {
  write(R"({"first": {"rate": [20, 30], "resist": null}, "caps": {"rate": 20}, "_note": "x"})", 1);
  // The cap of 20 also holds down the file's own first range, so 20 to 30 becomes 20 to 20.
  EXPECT_EQ(value_range("hit", 1), (std::pair<Int, Int>{20, 20}));
  EXPECT_EQ(value_range("fire", 1), (std::pair<Int, Int>{11, 15}))
      << "an empty first range rolls the Crystal 9 range";
  // Caps the file does not name keep their defaults.
  EXPECT_EQ(cap_of("combo_count"), 4);
  EXPECT_EQ(cap_of("fire"), 15);
  EXPECT_EQ(pair_kinds().size(), 7u);
  // A pair list replaces the seven defaults instead of adding to them. "Idle" is left out because
  // it has no keys, while an unknown key such as "nonsense" does not remove its pair. The new tick
  // is enough to have the file read again.
  write(R"({"pairs": [{"name": "Odd", "keys": ["hit", "nonsense"]}, {"name": "Idle", "keys": []}]})", 2);
  ASSERT_EQ(pair_kinds().size(), 1u);
  EXPECT_EQ(pair_kinds()[0].name, "Odd");
}

TEST_F(Crystals, ABadEntryFallsBackToItsOwnDefault) {
  // The capture has to be in place before the first rules() call, since the warnings come with the
  // read and are not repeated.
  test::LogCapture log;
  write(R"({"base_cap": "lots", "low_share": 0.5, "caps": {"rate": 20, "resist": "x", "combo_count": 1e12},
            "first": {"combo_count": [1]}, "pairs": [{"name": "X", "resist": "two"}]})",
        1);
  const auto r = rules();
  EXPECT_EQ(r->base_cap, 6);
  EXPECT_EQ(r->low_share, 0.5);
  // The order is rate, combo_count, resist: the good 20 is kept, and the other two fall back to 4
  // and 15.
  EXPECT_EQ(r->caps, (std::array<Int, 3>{20, 4, 15}));
  EXPECT_EQ(r->first[1], (FirstRange{1, 2}));
  EXPECT_EQ(r->pairs, Rules::defaults().pairs);
  int warnings = 0;
  for (const auto& l : log.lines()) warnings += l.logger == "ks2.petres" && l.level == "warning";
  // The five are base_cap, caps.resist, caps.combo_count, first.combo_count and pairs; low_share
  // and caps.rate are good and stay in force.
  EXPECT_EQ(warnings, 5) << "one warning per bad key";
  EXPECT_TRUE(log.contains("base_cap is not a whole number"));
  EXPECT_TRUE(log.contains("caps.resist is not a whole number"));
  rules();
  rules();
  int again = 0;
  for (const auto& l : log.lines()) again += l.logger == "ks2.petres";
  EXPECT_EQ(again, 5) << "not again until the file changes";
  const auto roll_ = roll(5);
  EXPECT_EQ(roll_.grade, 5) << "rolls go on with the defaults";
}

TEST_F(Crystals, AFileThatDoesNotReadLeavesTheDefaults) {
  test::LogCapture log;
  for (const char* bad : {"{not json", "[1, 2]"}) {
    write(bad, 1);
    // Both texts are written with tick 1, so without this the second would be taken for the file
    // already read.
    reset_cache();
    EXPECT_EQ(value_range("hit", 9), (std::pair<Int, Int>{13, 18})) << bad;
  }
  EXPECT_TRUE(log.contains("unreadable", "ks2.petres"));
  EXPECT_TRUE(log.contains("the top level is not an object", "ks2.petres"));
  log.clear();
  // Here the cache is left alone: the same bad text is reported again purely because its
  // modification time moved from 2 to 3.
  write("{not json", 2);
  rules();
  write("{not json", 3);
  rules();
  int lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("unreadable") != std::string::npos;
  EXPECT_EQ(lines, 2) << "once per modification time";
  test::ScopedEnv empty("KS2_PETRES_PATH", "");
  EXPECT_EQ(rules_path(), dir_ / "petres.json");
}

TEST_F(Crystals, ARollDrawsKindSampleAndValuesInOrder) {
  // Weights 1 x 6 and 6: u 0.6 of 12 lands on Resistance; the sample picks positions 3 and
  // then 3 again (which the last resistance key has taken); grade 5 resistances are 9..12.
  rng::Scripted s{0.6, U{3}, U{3}, U{0}, U{3}};
  // The values are the low end plus the draw: 9 + 0 for "fire" and 9 + 3 for "crit". The bound of
  // 4 in the last two calls is the number of values in 9 to 12. Neither line reaches the
  // resistance cap of 15, so the roll is not perfect.
  const Roll r = roll(5, &s);
  EXPECT_EQ(r, (Roll{5, "Resistance", {{"fire", 9}, {"crit", 12}}, false}));
  EXPECT_EQ(s.calls(),
            (std::vector<std::string>{"random()", "below(13)", "below(12)", "below(4)", "below(4)"}));
  // The Combo pair at grade 9 (reported for grade 15): 13..18 and 3..4, both at the cap.
  rng::Scripted top{0.0, U{5}, U{1}};
  EXPECT_EQ(roll(15, &top), (Roll{9, "Combo", {{"combo_rate", 18}, {"combo_count", 4}}, true}));
  // A pair with fixed keys draws no sample, so after the weight come just its two values, out of
  // the 6 in 13 to 18 and the 2 in 3 to 4.
  EXPECT_EQ(top.calls(), (std::vector<std::string>{"random()", "below(6)", "below(2)"}));
}

TEST_F(Crystals, ForcedKindsComeFromAQueueNotFromTheEnvironment) {
  test::ScopedEnv env("KS2_PETRES_FORCE", "Critical");
  // Names are trimmed, blank entries are dropped and case does not matter when they are matched.
  // Each roll takes one name from the front.
  force_kinds(" Resistance , , combo");
  rng::Scripted first{U{0}, U{0}, U{0}, U{0}};
  EXPECT_EQ(roll(1, &first).name, "Resistance");
  EXPECT_EQ(first.calls().front(), "below(13)") << "a forced kind draws no weight";
  EXPECT_EQ(forced_kinds(), (std::vector<std::string>{"combo"}));
  rng::Scripted second{U{0}, U{0}};
  const Roll c = roll(1, &second);
  EXPECT_EQ(c.lines, (std::vector<Line>{{"combo_rate", 7}, {"combo_count", 1}}));
  EXPECT_TRUE(forced_kinds().empty());
  // The queue is empty again, so the weights decide: 0.99 of 12 is 11.88, inside the last six that
  // belong to Resistance. Critical would mean that the environment had been read.
  rng::Scripted third{0.99, U{0}, U{0}, U{0}, U{0}};
  EXPECT_EQ(roll(1, &third).name, "Resistance");
  EXPECT_EQ(third.calls().front(), "random()");
  EXPECT_STREQ(std::getenv("KS2_PETRES_FORCE"), "Critical") << "the environment is never rewritten";
  force_kinds("CRITICAL,nothing-like-it");
  // No fraction is scripted because the kind is forced; 13 + 5 = 18 puts both lines at the cap.
  rng::Scripted perfect{U{5}, U{5}};
  const Roll p = roll(9, &perfect);
  EXPECT_EQ(p, (Roll{9, "Critical", {{"crit_rate", 18}, {"crit_dmg", 18}}, true}));
  // The 0.0 is needed here: the unmatched name leaves the choice to the weights, and zero lands on
  // the first pair.
  rng::Scripted unmatched{0.0, U{0}, U{0}};
  EXPECT_EQ(roll(1, &unmatched).name, "Combo") << "an unmatched name is used up; the weights decide";
}

TEST_F(Crystals, NothingToDrawIsAnErrorThatDrawsNothing) {
  // With weights of 0 and -2 there is no positive weight to share out, and roll has to find that
  // out before it touches the source.
  write(
      R"({"pairs": [{"name": "A", "keys": ["hit"], "weight": 0}, {"name": "B", "resist": 1, "weight": -2}]})",
      1);
  rng::Scripted s{};
  EXPECT_THROW(roll(3, &s), core::ValueError);
  EXPECT_TRUE(s.calls().empty());
  force_kinds("a");
  rng::Scripted forced{U{0}};
  // A pair with one key gives one line, and a draw of 0 gives the low end of grade 3, which is 9.
  EXPECT_EQ(roll(3, &forced).lines, (std::vector<Line>{{"hit", 9}}))
      << "a weightless kind can still be forced";
  // An empty pair list is accepted as written and does not bring back the defaults, so there is
  // nothing to roll.
  write(R"({"pairs": []})", 2);
  EXPECT_THROW(roll(3, &s), core::ValueError);
}

TEST_F(Crystals, ExactCountsOverAFixedSeed) {
  // The counts hold for this seed and this sequence of draws: one draw more, one fewer or a
  // changed order in roll shifts them all. By weight, 1200 rolls give about 600 Resistance and 100
  // of each other kind.
  rng::Pcg64Source seeded(2026);
  std::map<std::string, int> kinds;
  int perfect = 0;
  for (int i = 0; i < 1200; ++i) {
    const Roll r = roll(9, &seeded);
    ++kinds[r.name];
    for (const auto& [k, v] : r.lines) {
      const auto [lo, hi] = value_range(k, 9);
      ASSERT_GE(v, lo);
      ASSERT_LE(v, hi);
    }
    if (r.name == "Resistance") {
      // The two resistances are sampled without putting the first one back.
      ASSERT_NE(r.lines[0].first, r.lines[1].first);
    }
    perfect += r.perfect;
  }
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"Berserk", 109},
                                               {"Combo", 82},
                                               {"Counter", 118},
                                               {"Critical", 98},
                                               {"Hit and Dodge", 88},
                                               {"Pierce", 108},
                                               {"Resistance", 597}}));
  // Perfect needs every line at its cap: 1 in 36 for a Critical roll, with six values a line, and
  // 1 in 25 for a Resistance roll, with five.
  EXPECT_EQ(perfect, 46);
}

TEST_F(Crystals, StoneEntries) {
  const Json r = Roll{9, "Critical", {{"crit_rate", 18}, {"crit_dmg", 18}}, true}.to_json();
  // The roll's name is not stored, and "direct" appears only when the caller passes it.
  EXPECT_EQ(stone_of(r),
            Json::parse(R"({"grade": 9, "lines": [["crit_rate", 18], ["crit_dmg", 18]], "perfect": true})"));
  EXPECT_EQ(stone_of(r, false)["direct"], false);
  // A value given as text is stored as a number, and a missing "perfect" becomes false.
  EXPECT_EQ(stone_of(Json::parse(R"({"grade": 2, "lines": [["hit", "7"]]})")),
            Json::parse(R"({"grade": 2, "lines": [["hit", 7]], "perfect": false})"));
  EXPECT_THROW(stone_of(Json::parse(R"({"lines": [["hit"]]})")), core::ValueError);
  // A stone without lines has none below the cap, so the empty case has to be ruled out
  // separately.
  EXPECT_FALSE(is_perfect({}));
}

// An unset direct leaves the key out, as in a stone entry made without that argument.
Json stone(Int grade, std::optional<bool> direct,
           std::vector<Line> lines = {{"crit_rate", 10}, {"crit_dmg", 8}}) {
  Json s{{"grade", grade}, {"lines", Json::array()}, {"perfect", false}};
  for (const auto& [k, v] : lines) s["lines"].push_back(Json::array({k, v}));
  if (direct) s["direct"] = *direct;
  return s;
}

TEST_F(Crystals, StonesOnAPet) {
  const Json none = Json::object();
  EXPECT_TRUE(stones_of(&none).empty());
  EXPECT_TRUE(bonus_of(&none).empty());
  EXPECT_TRUE(stones_key(&none).empty());
  // The cap is 6 plus "reborn", held between 6 and 9; null counts as zero.
  const std::pair<const char*, Int> caps[] = {{"{}", 6},
                                              {R"({"reborn": null})", 6},
                                              {R"({"reborn": 1})", 7},
                                              {R"({"reborn": 2})", 8},
                                              {R"({"reborn": 3})", 9},
                                              {R"({"reborn": 5})", 9},
                                              {R"({"reborn": -2})", 6}};
  for (const auto& [pet, cap] : caps) {
    const Json p = Json::parse(pet);
    EXPECT_EQ(stone_cap(&p), cap) << pet;
  }
  const Json nine = stone(9, true);
  EXPECT_EQ(can_add(nullptr, nine, false), std::string(REFUSE_NO_PET));
  Json rex{{"name", "Rex"}, {"stones", Json::array()}};
  for (int i = 0; i < 6; ++i) rex["stones"].push_back(stone(i + 1, true));
  // Rex already took a grade 1 crystal directly, so both refusals would fit; the full pet is
  // reported first.
  EXPECT_EQ(can_add(&rex, stone(1, true)), "Rex holds all the crystals it can.");
  // Passing false lifts the rule of one direct crystal per grade but not the cap.
  EXPECT_EQ(can_add(&rex, stone(7, false), false), "Rex holds all the crystals it can.");
  Json nameless = rex;
  nameless.erase("name");
  EXPECT_EQ(can_add(&nameless, stone(7, true)), "Your pet holds all the crystals it can.");
  Json one{{"name", "Rex"}, {"stones", Json::array({stone(9, true)})}};
  // The grade is compared as a number, so the text "9" still clashes with the stone the pet holds.
  EXPECT_EQ(can_add(&one, Json{{"grade", "9"}}),
            "Rex already took a Magical Crystal 9. Save it to a Magical Stone instead.");
  EXPECT_EQ(can_add(&one, stone(8, true)), std::nullopt);
  EXPECT_EQ(can_add(&one, stone(9, true), false), std::nullopt);
  // Stones without "direct", or with it false, do not use up their grade.
  Json saved{{"name", "Rex"}, {"stones", Json::array({stone(9, std::nullopt), stone(9, false)})}};
  EXPECT_EQ(can_add(&saved, stone(9, true)), std::nullopt);

  Json two{{"stones", Json::array({stone(9, true, {{"crit_rate", 10}, {"crit_dmg", 8}}),
                                   stone(8, false, {{"crit_rate", 5}, {"crit_dmg", 3}})})}};
  // Lines with the same key are added up across stones: 10 + 5 = 15 and 8 + 3 = 11.
  EXPECT_EQ(bonus_of(&two), (std::vector<Line>{{"crit_rate", 15}, {"crit_dmg", 11}}));
  Json flags = two;
  flags["stones"][0]["perfect"] = true;
  flags["stones"][0].erase("direct");
  // The key leaves out "perfect" and "direct", but the order of the stones counts, as the swapped
  // pet shows.
  EXPECT_EQ(stones_key(&two), stones_key(&flags));
  Json swapped{{"stones", Json::array({two["stones"][1], two["stones"][0]})}};
  EXPECT_NE(stones_key(&two), stones_key(&swapped));
  auto copy = stones_of(&two);
  // stones_of hands out its own list, so clearing it must leave the pet's stones in place.
  copy.clear();
  EXPECT_EQ(two["stones"].size(), 2u);
}

TEST_F(Crystals, LineTexts) {
  // Rates carry a percent sign; damage, counts and resistances do not. Zero gets a plus, a
  // negative value keeps just its minus, and an unknown key stands for its own label.
  const std::tuple<const char*, Int, const char*> labels[] = {
      {"crit_rate", 15, "+15% Critical Rate"}, {"crit_dmg", 12, "+12 Critical Damage"},
      {"combo_count", 3, "+3 Combo Count"},    {"fire", 11, "+11 Fire Resistance"},
      {"crit", 9, "+9 Critical Resistance"},   {"hit", 0, "+0% Hit Rate"},
      {"dodge", -4, "-4% Dodge Rate"},         {"mystery", 2, "+2 mystery"},
  };
  for (const auto& [key, value, text] : labels) EXPECT_EQ(line_label(key, value), text);
  const std::vector<Line> pair{{"crit_rate", 15}, {"crit_dmg", 12}};
  EXPECT_EQ(lines_text(pair), "+15% Critical Rate and +12 Critical Damage");
  EXPECT_EQ(lines_text({}), "");
  EXPECT_EQ(lines_text({pair[0]}), "+15% Critical Rate");
}

TEST_F(Crystals, StoneLabels) {
  const Json two = Json::parse(R"({"grade": 9, "lines": [["crit_rate", 15], ["crit_dmg", 12]]})");
  // The label joins lines with a comma, where lines_text uses "and".
  EXPECT_EQ(stone_label(&two), "+15% Critical Rate, +12 Critical Damage");
  const Json blanks[] = {Json(), Json::object(), Json::parse(R"({"grade": 3})"),
                         Json::parse(R"({"grade": 3, "lines": null})"),
                         Json::parse(R"({"grade": 3, "lines": []})")};
  for (const Json& b : blanks) EXPECT_EQ(stone_label(&b), "Blank") << b.dump();
  EXPECT_EQ(stone_label(nullptr), "Blank");
}

// Grades are read from item names, so these tests need the item tables in place of a rules file.
class CrystalItems : public test::ItemTablesTest {};

TEST_F(CrystalItems, AGradeIsTheCatalogNamesDigit) {
  // Only a single digit from 1 to 9 counts: "10" gives grade 0, like a name with no number, and
  // grade 0 means not a crystal.
  const std::pair<const char*, Int> cases[] = {
      {"Magical Crystal 9", 9}, {"Magical Crystal 1", 1}, {"Magical Crystal 10", 0}, {"Magical Crystal", 0}};
  Json rows = Json::array();
  for (std::size_t i = 0; i < std::size(cases); ++i)
    rows.push_back(entry(3000 + static_cast<Int>(i), cases[i].first));
  put_items("items.json", rows);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Int type = 3000 + static_cast<Int>(i);
    EXPECT_EQ(crystal_grade(type), cases[i].second) << cases[i].first;
    EXPECT_EQ(is_crystal(type), cases[i].second > 0) << cases[i].first;
  }
  EXPECT_FALSE(is_crystal(SAVED_STONE));
}

core::Bytes hex(std::initializer_list<int> bytes) {
  core::Bytes out;
  for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST_F(Crystals, TheRollMessages) {
  const Roll perfect{9, "Critical", {{"crit_rate", 18}, {"crit_dmg", 18}}, true};
  const core::Bytes body = roll_body(perfect, 3, std::nullopt, true);
  // Nine four-byte fields make 36 bytes: 3, the grade, three flags, then key index and value
  // twice. The refusal follows as text ended by a zero byte, so an empty one leaves 37.
  EXPECT_EQ(body, hex({3, 0, 0, 0, 9, 0,  0, 0, 1, 0, 0, 0, 1, 0,  0, 0, 1, 0, 0,
                       0, 2, 0, 0, 0, 18, 0, 0, 0, 3, 0, 0, 0, 18, 0, 0, 0, 0}));
  EXPECT_EQ(parse_roll(body),
            (RollMessage{3, 9, true, true, true, {{"crit_rate", 18}, {"crit_dmg", 18}}, ""}));

  const Roll one{2, "", {{"hit", 8}}, false};
  const core::Bytes b1 = roll_body(one, 1, std::string("R\xC3\xA9x is full."), false);
  // The second line of a one-line roll is NO_LINE with value 0, and the reader skips it.
  EXPECT_EQ(core::Bytes(b1.begin() + 28, b1.begin() + 36), hex({0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
  const auto m1 = parse_roll(b1);
  ASSERT_TRUE(m1);
  EXPECT_FALSE(m1->can_add);
  EXPECT_EQ(m1->lines, (std::vector<Line>{{"hit", 8}}));
  // The two bytes of the accented letter become one question mark, so the text is replaced by
  // character and not by byte.
  EXPECT_EQ(m1->refusal, "R?x is full.");
  EXPECT_TRUE(parse_roll(roll_body(one, 1, std::string(""), false))->can_add) << "an empty refusal is none";

  // Only the first two lines are sent. "nonsense" takes the second place as NO_LINE and "dodge" is
  // cut off, so the reader is left with "hit" alone.
  const Roll three{2, "", {{"hit", 8}, {"nonsense", 5}, {"dodge", 9}}, false};
  const core::Bytes b3 = roll_body(three, 1, std::nullopt, false);
  EXPECT_EQ(b3.size(), 37u);
  EXPECT_EQ(core::load_u32(b3.data() + 28), NO_LINE);
  EXPECT_EQ(parse_roll(b3)->lines, (std::vector<Line>{{"hit", 8}}));

  // The fixed part is 36 bytes: one fewer is no message, while exactly 36 is a message without a
  // refusal.
  EXPECT_FALSE(parse_roll(core::Bytes(35, 0)));
  EXPECT_EQ(parse_roll(core::Bytes(36, 0))->refusal, "");
  // The refusal ends at its zero byte, so what follows it is not looked at.
  core::Bytes trailing = roll_body(one, 1, std::string("no"), false);
  trailing.push_back('x');
  trailing.push_back(0xFF);
  EXPECT_EQ(parse_roll(trailing)->refusal, "no");
  // Without a zero byte the refusal runs to the end of the body, and a byte that is not valid text
  // becomes the replacement character.
  core::Bytes unterminated(36, 0);
  unterminated.push_back('a');
  unterminated.push_back(0x80);
  EXPECT_EQ(parse_roll(unterminated)->refusal, "a\xEF\xBF\xBD");
  // Figures that do not fit a four-byte field, such as -1 or 2 to the 40th, throw instead of being
  // cut down.
  EXPECT_THROW(roll_body(one, -1, std::nullopt, false), core::ValueError);
  EXPECT_THROW(roll_body(Roll{1, "", {{"hit", Int{1} << 40}}, false}, 1, std::nullopt, false),
               core::ValueError);

  // The second field is zero when the caller leaves it out.
  EXPECT_EQ(choice_body(CHOICE_SAVE), hex({2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(parse_choice(core::Bytes(7, 0)));
  // Eight bytes are enough and a ninth is ignored; seven are not a choice.
  EXPECT_EQ(parse_choice(hex({1, 0, 0, 0, 9, 0, 0, 0, 7})), (std::pair<std::uint32_t, std::uint32_t>{1, 9}));

  const core::Bytes ack = ack_body(ACK_REFUSED, CHOICE_ADD, 7, REFUSE_NO_ROOM);
  // Three four-byte fields, the 17 characters of the text and its zero byte: 12 + 17 + 1 = 30.
  EXPECT_EQ(ack.size(), 30u);
  EXPECT_EQ(parse_ack(ack), (Ack{1, 1, 7, "Your bag is full."}));
  EXPECT_EQ(parse_ack(core::Bytes(12, 0)), (Ack{0, 0, 0, ""}));
  EXPECT_FALSE(parse_ack(core::Bytes(11, 0)));
}

TEST_F(Crystals, TheRulesFileIsFixedAtTheFirstUse) {
  {
    test::ScopedEnv first("KS2_PETRES_PATH", (dir_.path() / "first.json").string());
    EXPECT_EQ(rules_path(), dir_.path() / "first.json");
    test::ScopedEnv later("KS2_PETRES_PATH", (dir_.path() / "later.json").string());
    EXPECT_EQ(rules_path(), dir_.path() / "first.json") << "the variable is read once, at the first use";
  }
  // Both variables went back to unset at the end of the block, but the path stays fixed until the
  // cache is dropped; only then is the data directory used.
  reset_cache();
  EXPECT_EQ(rules_path(), dir_.path() / "petres.json");
}

}  // namespace
}  // namespace ks2::rules::petres
