/*
 * Checks how an event's level bands are read and matched, when a band's fight needs a random draw,
 * and which raid round and respawn time apply. The event specs are inline JSON and the draws are
 * scripted, so the expected values follow from the numbers beside them. Environment overrides are
 * scoped, and the raid test clears them before it checks the table's own values.
 */
#include "rules/events/bands.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;

TEST(EventBands, ReadAndFound) {
  // The rows are out of order and must come back sorted by level. The one for level 70 has no
  // fight, so it is dropped with a log line, and the chance written as text is read as 0.25.
  Json spec =
      Json::parse(R"({"key": "star_warriors", "bands": [{"level": 100, "fight": 3}, {"level": 30, "fight": 1},
      {"level": 60, "fight": 2, "alt_fight": 9, "alt_chance": "0.25", "rewards": {"gold": 1}}, {"level": 70}]})");
  test::LogCapture log;
  const auto got = bands(spec);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].level, 30);
  EXPECT_EQ(got[1], (Band{60, 2, 9, 0.25, Json::parse(R"({"gold": 1})")}));
  EXPECT_EQ(got[2].level, 100);
  EXPECT_TRUE(log.contains(R"(event 'star_warriors': a band entry is unreadable: {"level":70})"));

  Json ladder = Json::parse(R"({"key": "l", "bands": []})");
  for (int level = 30; level <= 160; level += 10)
    ladder["bands"].push_back({{"level", level}, {"fight", level}});
  // A second row for level 50, added last: level 55 gets its fight 555, so the later of two equal
  // levels wins.
  ladder["bands"].push_back({{"level", 50}, {"fight", 555}});
  // A level takes the highest band not above it: 45.9 gets 40, 200 gets the top band 160, and 29
  // lies below the first band and gets none.
  const std::pair<Json, std::optional<std::int64_t>> cases[] = {{29, std::nullopt}, {30, 30},   {45, 40},
                                                                {45.9, 40},         {200, 160}, {55, 555}};
  for (const auto& [level, fight] : cases) {
    const auto b = band_for(ladder, level);
    EXPECT_EQ(b ? std::optional(b->fight) : std::nullopt, fight) << level;
  }
  EXPECT_THROW(band_for(ladder, "high"), TableError);
  // Without bands there is nothing to compare, so even a level that is no number gives no band
  // instead of an error.
  EXPECT_FALSE(band_for(Json::parse(R"({"key": "none"})"), "high"));
}

TEST(EventBands, FightsDrawOnlyWithAnOtherForm) {
  rng::Scripted none{};
  // An other fight of 0 means there is none, so nothing is drawn even at chance 1.0.
  EXPECT_EQ(band_fight(Band{1, 5, 0, 1.0, {}}, &none), 5);
  EXPECT_TRUE(none.calls().empty());
  struct Case {
    double chance, drawn;
    std::int64_t fight;
  };
  // The other fight needs a draw strictly below the chance: 0.2 passes 0.25, and 0.25 itself does
  // not. A chance of 0 or less still spends its draw.
  const Case cases[] = {{1.0, 0.999, 9}, {0.0, 0.0, 5}, {0.25, 0.2, 9}, {0.25, 0.25, 5}, {-1.0, 0.0, 5}};
  for (const Case& c : cases) {
    rng::Scripted draw{c.drawn};
    EXPECT_EQ(band_fight(Band{1, 5, 9, c.chance, {}}, &draw), c.fight) << c.chance << " " << c.drawn;
    EXPECT_EQ(draw.calls(), (std::vector<std::string>{"random()"}));
  }
}

TEST(EventRaid, RoundsAndRespawn) {
  test::ScopedEnv hp("KS2_RAID_HP", std::nullopt);
  test::ScopedEnv respawn("KS2_RAID_RESPAWN_SECONDS", std::nullopt);
  const Json spec = Json::parse(R"({"key": "saint_patron", "raid": {"rounds": [
      {"hp": 100, "level": 10, "fight": 1}, {"hp": 200, "level": 20, "fight": 2}, {"hp": 300, "level": 30, "fight": 3}]}})");
  // Round numbers are held within 1 to 3, so 7 gives the last round and 0 or -4 the first.
  const std::pair<int, int> rounds[] = {{1, 1}, {3, 3}, {7, 3}, {0, 1}, {-4, 1}};
  for (auto [n, fight] : rounds) EXPECT_EQ(raid_round(spec, n)["fight"], fight) << n;
  EXPECT_FALSE(raid(Json::parse(R"({"raid": {"rounds": []}})")));
  EXPECT_FALSE(raid(Json::parse(R"({"raid": [1]})")));
  EXPECT_FALSE(raid(Json()));
  EXPECT_THROW(raid_round(Json::parse(R"({"key": "x"})"), 1), TableError);
  EXPECT_EQ(raid_respawn_seconds(spec), 30.0);
  // A written 0 is kept; the 30 seconds apply only when the key is absent.
  EXPECT_EQ(raid_respawn_seconds(Json::parse(R"({"raid": {"rounds": [{}], "respawn_seconds": 0}})")), 0.0);
  EXPECT_THROW(raid_respawn_seconds(Json::parse(R"({"key": "x"})")), TableError);

  struct Override {
    const char* value;
    std::vector<int> hp;  // rounds 1 to 3
  };
  // Entries match rounds by position and the last one covers the rest, so 30,20 gives round 3 20.
  // Unusable entries are dropped, and if none remain the table's hp stands.
  const Override overrides[] = {{"30,20", {30, 20, 20}},
                                {"30,x, 20 ", {30, 20, 20}},
                                {"-5", {100, 200, 300}},
                                {"abc", {100, 200, 300}},
                                {"", {100, 200, 300}}};
  for (const Override& o : overrides) {
    test::ScopedEnv set("KS2_RAID_HP", o.value);
    for (int n = 1; n <= 3; ++n) {
      const Json round = raid_round(spec, n);
      EXPECT_EQ(round["hp"], o.hp[static_cast<std::size_t>(n - 1)]) << o.value << " round " << n;
      EXPECT_EQ(round["level"], 10 * n);
    }
  }
  EXPECT_EQ(spec["raid"]["rounds"][0]["hp"], 100) << "the table is never changed";
  test::ScopedEnv fast("KS2_RAID_RESPAWN_SECONDS", " 2.5 ");
  // The override is trimmed and used even for a spec without a raid, which threw above.
  EXPECT_EQ(raid_respawn_seconds(Json::parse(R"({"key": "x"})")), 2.5);
  test::ScopedEnv bad("KS2_RAID_RESPAWN_SECONDS", "soon");
  // Unlike the hp list, an unreadable respawn time is an error and does not fall back to the
  // table.
  EXPECT_THROW(raid_respawn_seconds(spec), TableError);
}

}  // namespace
}  // namespace ks2::rules::events
