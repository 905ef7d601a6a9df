// The prize events' rolls over a small gear table: chests, the mine split, the box steps,
// Zuvevad Uvura's pieces and hint, and the gamblers' settings and payout.
#include <gtest/gtest.h>

#include <numeric>

#include "rules/events/chests.h"
#include "rules/events/gamblers.h"
#include "rules/events/zadud.h"
#include "rules/gems/sockets.h"
#include "rules/maps/zones.h"
#include "rules/treasure.h"
#include "tests/support/item_tables.h"
#include "tests/support/map_writer.h"

namespace ks2::rules::events {
namespace {

using core::Json;
using rng::Scripted;
using U = std::uint64_t;  // a scripted whole-number draw
using Ids = std::vector<std::int64_t>;

// Gives each test a scratch gear table plus its own events file and map folder. The base class's
// dir is built before the members below, so their paths can use it. Events, treasure and zones
// state is reset both before and after a test, so that tables read from one scratch folder do not
// carry over into the next test.
class PrizeRolls : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    ItemTablesTest::SetUp();
    testing::reset();
    treasure::testing::reset();
    zones::testing::reset();
    // Keys in extra are laid over the top level of the entry, so set and tier sit beside equip and
    // not inside it.
    const auto piece = [](std::int64_t id, const std::string& name, Json equip, Json extra = Json::object()) {
      Json e = entry(id, name);
      e["equip"] = std::move(equip);
      for (auto& [k, v] : extra.items()) e[k] = v;
      return e;
    };
    const auto race = [](const char* slot, int cls, int gender, int level) {
      return Json{{"slot", slot}, {"class", cls}, {"gender", gender}, {"level", level}};
    };
    // The table is full of near misses: names ending in +1 under ids that the box pool leaves out,
    // a +11 beside the +1 names, a second gender, other classes, helmets beside armor and a second
    // holy tier. Changing a row shifts the expected id lists in several tests.
    put_items("gear.json",
              Json::array({
                  piece(599, "Early Armor +1", race("armor", 2, 0, 10)),
                  piece(600, "Race Armor +1", race("armor", 2, 0, 10)),
                  piece(601, "Race Armor +11", race("armor", 2, 0, 30)),
                  piece(602, "Race Helm +1", race("helmet", 2, 0, 10)),
                  piece(603, "Race Helm +2", race("helmet", 2, 0, 30)),
                  piece(604, "Race Hood", race("helmet", 2, 0, 30)),
                  piece(605, "Maiden Armor +1", race("armor", 2, 1, 10)),
                  piece(606, "Other Armor +1", race("armor", 3, 0, 10)),
                  piece(607, "Common Armor +1", {{"slot", "armor"}}),
                  piece(920, "Late Armor +1", race("armor", 2, 0, 10)),
                  piece(9100, "Dream Armor +1", {{"slot", "armor"}}),
                  piece(9101, "Dream Helm +1", {{"slot", "helmet"}}),
                  piece(9102, "Dream Armor +2", {{"slot", "armor"}}),
                  piece(9001, "Holy Armor", {{"slot", "armor"}, {"class", 2}, {"gender", 0}},
                        {{"set", "holy"}, {"tier", 1}}),
                  piece(9002, "Holy Robe", {{"slot", "armor"}}, {{"set", "holy"}, {"tier", 1}}),
                  piece(9003, "Holy Mail", {{"slot", "armor"}, {"class", 3}, {"gender", 0}},
                        {{"set", "holy"}, {"tier", 1}}),
                  piece(9004, "Holy Armor II", {{"slot", "armor"}}, {{"set", "holy"}, {"tier", 2}}),
                  piece(9005, "Holy Helm", {{"slot", "helmet"}, {"class", 2}, {"gender", 0}},
                        {{"set", "holy"}, {"tier", 1}}),
              }));
  }
  void TearDown() override {
    testing::reset();
    treasure::testing::reset();
    zones::testing::reset();
    ItemTablesTest::TearDown();
  }
  test::ScopedEnv events_{"KS2_EVENTS_PATH", (dir / "events.json").string()};
  test::ScopedEnv rare_{"KS2_ZADUD_RARE", std::nullopt};
  test::ScopedEnv maps_{"KS2_MAP_DIR", (dir / "map").string()};
};

TEST_F(PrizeRolls, RangesAndChests) {
  // A list gives its first and last values, lower one first, so [1, 9, 3] is {1, 3} and the 9
  // plays no part. A single value fills both ends, and 2.9 is cut to 2.
  const std::pair<Json, std::pair<std::int64_t, std::int64_t>> ranges[] = {{Json::parse("[5, 1]"), {1, 5}},
                                                                           {7, {7, 7}},
                                                                           {Json::parse("[1, 9, 3]"), {1, 3}},
                                                                           {2.9, {2, 2}},
                                                                           {"12", {12, 12}}};
  for (const auto& [v, want] : ranges) EXPECT_EQ(_range(v), want) << v;
  EXPECT_THROW(_range(Json::array()), TableError);
  EXPECT_THROW(_range("lots"), TableError);

  // The null weight counts as 0 and the missing one as 1, which makes the weights 0, 0, 2, 1, 0
  // and 1, a total of 4.
  const Json spec = Json::parse(R"({"key": "gold_treasure", "chest": [{"exp": [100, 100], "weight": 0},
      {"gold": [5, 1], "weight": 0}, {"item": 5, "qty": 0, "weight": 2}, {"exp": 7, "gold": 9, "weight": "1"},
      {"item": 6, "qty": -3, "weight": null}, {"note": 1}]})");
  struct Case {
    std::optional<std::string_view> want;
    std::vector<Scripted::Value> draws;
    Json prize;
  };
  // The real draw picks the row: 0.1 lands at 0.4 of 4, in the item 5 row, whose qty of 0 is
  // raised to 1; 0.7 lands at 2.8, in the exp row; 0.99 lands at 3.96, in the last row. An exp
  // prize then takes a whole-number draw even though 7 is a single value. With a wanted kind, only
  // rows carrying that kind are in the running.
  const std::vector<Case> cases = {
      {std::nullopt, {0.1}, {{"item", 5}, {"qty", 1}}},
      {std::nullopt, {0.7, U{0}}, {{"exp", 7}}},  // exp first, whatever else the row carries
      {"gold", {0.0, U{0}}, {{"exp", 7}}},        // the weight-0 gold row is never drawn
      {std::nullopt, {0.99}, Json::object()},     // a row with none of the three pays nothing
      {"exp", {0.5, U{0}}, {{"exp", 7}}},
  };
  for (const Case& c : cases) {
    Scripted draws(c.draws);
    EXPECT_EQ(roll_chest(spec, &draws, c.want), c.prize) << c.prize;
    // An empty script proves that the roll made as many draws as listed, which a matching prize
    // alone would not show.
    EXPECT_EQ(draws.left(), 0u);
  }
  Scripted none{};
  // When no row carries the wanted kind, or there is no chest at all, the prize is empty and
  // nothing is drawn. A chest whose rows all weigh 0 throws instead, as the last check shows.
  EXPECT_EQ(roll_chest(spec, &none, "pet"), Json::object());
  EXPECT_EQ(roll_chest(Json::parse(R"({"key": "k"})"), &none), Json::object());
  EXPECT_TRUE(none.calls().empty());
  Scripted one{0.3};
  EXPECT_THROW(roll_chest(Json::parse(R"({"key": "k", "chest": [{"gold": 1, "weight": 0}]})"), &one),
               TableError);
}

TEST_F(PrizeRolls, TheMineSplitSumsToItsTotal) {
  const Json spec = Json::parse(R"({"key": "gold_mine"})");
  EXPECT_EQ(mine_total(spec), MINE_GOLD_TOTAL);
  EXPECT_EQ(mine_total(Json::parse(R"({"gold_total": null})")), 2'000'000);
  EXPECT_EQ(mine_total(Json::parse(R"({"gold_total": 500})")), 500);
  Scripted three{0.0, 0.5, 0.99999999999};
  // Each share is weighted by 0.5 plus its draw, here 0.5, 1.0 and about 1.5 out of 3. Shares are
  // rounded down and the last one takes what is left: 2,000,000 - 333,333 - 666,666 = 1,000,001.
  EXPECT_EQ(mine_golds(spec, 3, &three), (Ids{333'333, 666'666, 1'000'001}));
  std::vector<Scripted::Value> twenty{0.0};
  // The first draw stays 0.0 and the other nineteen are close to 1, so the weights add up to 0.5 +
  // 19 x 1.5 = 29. The first share is 2,000,000 x 0.5 / 29, rounded down to 34,482, where an even
  // share would be 100,000.
  twenty.resize(20, 0.99999999999);
  Scripted spread(twenty);
  const auto golds = mine_golds(spec, 20, &spread);
  EXPECT_EQ(golds.front(), 34'482);  // no clamp: below half the even share
  EXPECT_EQ(std::accumulate(golds.begin(), golds.end(), std::int64_t{0}), 2'000'000);
  Scripted single{0.3};
  EXPECT_EQ(mine_golds(spec, 1, &single), (Ids{2'000'000}));
  Scripted none{};
  EXPECT_TRUE(mine_golds(spec, 0, &none).empty());
  EXPECT_TRUE(mine_golds(spec, -4, &none).empty());
}

TEST_F(PrizeRolls, BoxPoolsAndSteps) {
  EXPECT_TRUE(box_pieces().empty());
  // The arguments are the plus, the holy tier and the dream tier. 602 also ends in +1 but is a
  // helmet, so the plus pool leaves it out.
  EXPECT_EQ(box_pieces(1), (Ids{600, 605, 606, 607}));  // never 599, 920, nor " +11"
  EXPECT_EQ(box_pieces(11), (Ids{601}));
  EXPECT_EQ(box_pieces({}, 1), (Ids{9001, 9002, 9003}));  // body armor only
  EXPECT_EQ(box_pieces({}, {}, 1), (Ids{9100, 9101}));    // every slot
  // All three steps are given and each has a pool of its own, so the result shows which one takes
  // precedence.
  EXPECT_EQ(box_pieces(1, 2, 2), (Ids{9102}));            // the Armor of Dreams first

  const Json spec =
      Json::parse(R"({"key": "gold_treasure", "box": {"pluses": {"1": 1, "5": 1}, "holy": {"2": 0},
      "aod": {"2": "1"}, "items": {"777": 1}}})");
  struct Case {
    std::vector<Scripted::Value> draws;
    PrizePiece piece;
  };
  // The five weights 1, 1, 0, 1 and 1 total 4, so 0.1 lands at 0.4 on plus 1, 0.3 at 1.2 on plus
  // 5, 0.6 at 2.4 on dream tier 2 and 0.9 at 3.6 on item 777. A step with a pool takes a second
  // draw to choose the piece; an empty pool and a named item take none.
  const Case cases[] = {{{0.1, U{3}}, {607, false}},  // a plus step, then its fourth piece
                        {{0.3}, {0, false}},          // plus 5 has no pool: nothing, no other step
                        {{0.6, U{0}}, {9102, true}},
                        {{0.9}, {777, true}}};
  for (const Case& c : cases) {
    Scripted draws(c.draws);
    EXPECT_EQ(roll_box(spec, &draws), c.piece);
    EXPECT_EQ(draws.left(), 0u);
  }
  Scripted none{};
  EXPECT_EQ(roll_box(spec, &none, true), (PrizePiece{0, false}));  // only holy steps, all weigh 0
  // The holy steps must be an object whose keys read as whole numbers. A list or the key "x"
  // throws.
  EXPECT_THROW(roll_box(Json::parse(R"({"box": {"holy": [1]}})"), &none), TableError);
  EXPECT_THROW(roll_box(Json::parse(R"({"box": {"holy": {"x": 1}}})"), &none), TableError);
}

TEST_F(PrizeRolls, ZadudsPiecesFitTheCharacter) {
  // The gear of class 2, gender 0 has level lines at 10 and 30, and the highest line at or below
  // the character's level is used. The unmarked 607 stays out, since class and gender have to
  // match here.
  const std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, Ids> cases[] = {
      {2, 0, 1, 0, {600, 602}},        // under every line: the lowest
      {2, 0, 10, 0, {600, 602}},       // on a line
      {2, 0, 99, 0, {601, 603, 604}},  // above every line: the top, both pieces of it
      {2, 0, 1, 1, {601, 603, 604}},   // reborn: the top
      {2, 1, 50, 0, {605}},           {1, 0, 50, 0, {}}};
  for (const auto& [cls, gender, level, reborn, want] : cases)
    EXPECT_EQ(zadud_pieces(cls, gender, level, reborn), want) << cls << "/" << gender << " level " << level;
  EXPECT_EQ(zadud_rare_pieces("aod", 3, 1), (Ids{9100, 9101}));
  // Unlike the plain pool, the rare pool takes pieces that name no class, such as 9002. 9003 is
  // for class 3 and 9004 is of tier 2, so both stay out.
  EXPECT_EQ(zadud_rare_pieces("holy", 2, 0), (Ids{9001, 9002, 9005}));
  EXPECT_EQ(zadud_rare_pieces("holy", 3, 0), (Ids{9002, 9003}));
  EXPECT_TRUE(zadud_rare_pieces("gold", 2, 0).empty());

  // Level 12 falls back to the line at 10, so this character's plain pool is {600, 602}.
  const Json knight{{"class", 2}, {"gender", 0}, {"level", 12}};
  const Json spec = Json::parse(R"({"key": "duzarar_zadud"})");
  Scripted plain{0.5, U{1}};  // the real is always drawn; above 0.005: the plain pool
  EXPECT_EQ(roll_zadud(spec, knight, &plain), (PrizePiece{602, false}));
  // 0.001 is under the default chance of 0.005, so a second real picks the kind, here holy, and
  // index 2 picks 9005 from {9001, 9002, 9005}.
  Scripted rare{0.001, 0.7, U{2}};
  EXPECT_EQ(roll_zadud(spec, knight, &rare), (PrizePiece{9005, true}));
  // The draw must be strictly below the chance: even 0.0 does not pass a chance of 0.
  Scripted never{0.0, U{0}};
  EXPECT_EQ(roll_zadud(Json::parse(R"({"gear": {"rare_chance": 0}})"), knight, &never),
            (PrizePiece{600, false}));
  // The rare check passes, but both kinds weigh 0. No kind is drawn, and the roll goes on to the
  // plain pool.
  Scripted no_kind{0.0, U{0}};
  EXPECT_EQ(roll_zadud(Json::parse(R"({"gear": {"rare_chance": 1, "rare": {"aod": 0, "holy": 0}}})"), knight,
                       &no_kind),
            (PrizePiece{600, false}));
  Scripted high{0.5};
  EXPECT_THROW(roll_zadud(spec, Json{{"level", "high"}}, &high), TableError);
  // The environment value of 1 replaces the default chance, so 0.9 passes. The kind "gold" has no
  // pieces, and the roll falls back to the plain pool, which takes one more draw.
  Scripted empty_kind{0.9, 0.5, U{0}};
  test::ScopedEnv always("KS2_ZADUD_RARE", "1");
  EXPECT_EQ(roll_zadud(Json::parse(R"({"gear": {"rare": {"gold": 1}}})"), knight, &empty_kind),
            (PrizePiece{600, false}));
}

TEST_F(PrizeRolls, ZadudsPartDecoyAndHint) {
  // 50 cells of 16 by 75 cells of 8 make a map of 800 by 600, with its centre at (400, 300).
  dir.write("map/" + zones::stem_for_number(7) + ".map",
            devkit::MapWriter().grid_text(std::vector<std::string>(75, std::string(50, '.')), 16, 8).bytes());
  // Offsets from the centre are compared as fractions of half the width and half the height. At
  // (700, 50) they are 300/400 = 0.75 and 250/300 = 0.83, so the vertical one wins and the part is
  // "upper". Ties also go to upper or lower, as at (0, 0) and (600, 450). At (799, 599), 0.9975
  // just beats 0.9967, which gives "east".
  const std::tuple<std::int64_t, std::int64_t, const char*> parts[] = {
      {100, 300, "west"},  {400, 300, "lower"}, {700, 50, "upper"}, {0, 0, "upper"},
      {600, 450, "lower"}, {799, 599, "east"},  {0, 599, "west"}};
  for (const auto& [x, y, part] : parts) EXPECT_EQ(zadud_part(7, x, y), part) << x << "," << y;
  // The test writes no file for map 99, and then the sign of y decides: an x of 5000 does not give
  // "east".
  EXPECT_EQ(zadud_part(99, 5000, 0), "lower");
  EXPECT_EQ(zadud_part(99, 5000, -1), "upper");

  Scripted none{};
  EXPECT_EQ(zadud_decoy(Json::parse(R"({"spawn": {"maps": [7]}})"), 7, &none), 0);
  Scripted pick{U{1}};
  // Both 7s drop out of the list, which leaves {8, 9}, and index 1 picks 9. With nothing left, as
  // in the case before, the decoy is 0 and no draw is made.
  EXPECT_EQ(zadud_decoy(Json::parse(R"({"spawn": {"maps": [7, 8, 7, 9]}})"), 7, &pick), 9);

  EXPECT_EQ(zadud_hint_line(HINT_FOUND, 7, 8, "east", false),
            "You found him already! He will be off hiding somewhere new soon enough.");
  // The false flag puts the decoy map first and the true one second.
  EXPECT_EQ(
      zadud_hint_line(HINT_SEEN, 7, 9, "east", false),
      "I saw him sneaking around the east part of Map009... or was it the east part of Map007? One of those "
      "two, I am sure of it.");
  // With a decoy of 0 the true map is named on both sides.
  EXPECT_NE(zadud_hint_line(HINT_SEEN, 7, 0, "upper")
                .find("upper part of Map007... or was it the upper part of Map007?"),
            std::string::npos);
  EXPECT_THROW(zadud_hint_line(3), core::ValueError);
}

TEST(ZadudHint, BytesBothWays) {
  EXPECT_EQ(parse_zadud_hint(zadud_hint_body(HINT_SEEN, "Héllo")), (ZadudHint{HINT_SEEN, "Héllo"}));
  const core::Bytes long_line = zadud_hint_body(1, std::string(70'000, 'a'));
  // The header is 6 bytes, four for the kind and two for the length, so the line is cut at 65,535
  // bytes.
  EXPECT_EQ(long_line.size(), 6u + 65'535);
  // The line is 65,536 bytes long, and the cut falls inside the two-byte last letter. Parsing
  // turns the lone first byte into the replacement character U+FFFD.
  const core::Bytes cut = zadud_hint_body(1, std::string(65'534, 'a') + "\xC3\xA9");
  EXPECT_EQ(parse_zadud_hint(cut)->line, std::string(65'534, 'a') + "\xEF\xBF\xBD");
  EXPECT_EQ(parse_zadud_hint(core::Bytes{2, 0, 0, 0, 0, 0}), (ZadudHint{2, ""}));
  EXPECT_FALSE(parse_zadud_hint(core::Bytes{2, 0, 0, 0, 0}));
  // The length field says 9 but two bytes follow, and the parser takes what is there. Fewer than
  // six bytes give no hint at all.
  EXPECT_EQ(parse_zadud_hint(core::Bytes{0, 0, 0, 0, 9, 0, 'a', 'b'}), (ZadudHint{0, "ab"}));
  EXPECT_THROW(zadud_hint_body(-1, ""), core::ValueError);
}

TEST_F(PrizeRolls, GamblersReadTheirBlock) {
  test::LogCapture log;
  const GambleRules defaults{
      {250, 500, 1000, 10000}, {{1, 2}, {2, 4}, {3, 10}}, {{1, 0.3}, {2, 0.05}, {3, 0.005}}};
  EXPECT_EQ(gambling(), defaults);  // no file: the defaults, logged
  EXPECT_TRUE(log.contains("events.json unreadable"));
  // No stake here is above 0, so the default list is used instead of an empty one.
  dir.write("events.json", R"({"gambling": {"stakes": [0, -5]}})");
  EXPECT_EQ(gambling().stakes, defaults.stakes);
  // Entries are laid over the defaults key by key: tier 1 keeps its multiplier of 2 and tier 3 its
  // odds of 0.005. Negative figures become 0, the key "x" is dropped, and repeated stakes are
  // kept.
  dir.write("events.json",
            R"({"gambling": {"stakes": ["250", 500, 500], "multipliers": {"2": 5, "x": 3, "3": -1,
      "0": 1}, "odds": {"1": "0.5", "2": -1}}})");
  const GambleRules r = gambling();
  EXPECT_EQ(r.stakes, (Ids{250, 500, 500}));
  EXPECT_EQ(r.multipliers, (std::map<std::int64_t, std::int64_t>{{0, 1}, {1, 2}, {2, 5}, {3, 0}}));
  EXPECT_EQ(r.odds, (std::map<std::int64_t, double>{{1, 0.5}, {2, 0.0}, {3, 0.005}}));
  // The payout is the stake times the tier's multiplier, so 250 at tier 2 pays 250 x 5 = 1250.
  // Tier 0 hands the stake back because the file gives it 1. Tiers 4 and 255 have no multiplier
  // and pay 0.
  const std::tuple<std::int64_t, std::int64_t, std::int64_t> payouts[] = {
      {250, 1, 500}, {250, 2, 1250}, {250, 0, 250}, {1000, 3, 0}, {250, 4, 0}, {250, 255, 0}};
  for (const auto& [stake, tier, paid] : payouts) EXPECT_EQ(gamble_payout(stake, tier, r), paid) << tier;
  // With no rules given, the file's as they stand: not an empty set that pays nothing.
  EXPECT_EQ(gamble_payout(250, 2), 1250);
  EXPECT_EQ(gamble_payout(250, 2, GambleRules{}), 0);
  EXPECT_EQ(gamble_spec(), gamble_spec(r));
  EXPECT_EQ(gamble_payout(1000, 3, defaults), 10'000);
  // 2^62 x 10 does not fit in 64 bits, and the call throws rather than wrapping around.
  EXPECT_THROW(gamble_payout(std::int64_t{1} << 62, 3, defaults), core::ValueError);
  EXPECT_EQ(gamble_spec(defaults),
            Json::parse(R"({"lottery": {"faces": 81, "odds": {"1": 0.3, "2": 0.05, "3": 0.005}}})"));
  // The second argument is the gold at hand. The stake must be on the list and covered in full, so
  // 499 fails for 500, and 300 fails with any amount because it is not listed.
  EXPECT_TRUE(stake_allowed(500, 500, r));
  EXPECT_FALSE(stake_allowed(500, 499, r));
  EXPECT_FALSE(stake_allowed(300, 10'000, r));
  // Stakes that are not a list throw, whereas a missing file gives the defaults and a log line.
  dir.write("events.json", R"({"gambling": {"stakes": 250}})");
  EXPECT_THROW(gambling(), TableError);
}

}  // namespace
}  // namespace ks2::rules::events
