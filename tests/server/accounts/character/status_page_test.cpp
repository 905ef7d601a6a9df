// The status and skill tables of a stored record: the bars as stored under the store's
// maxima (absent: full; past the maximum: held to it), the totals and the pool, the wide
// experience tail past 32 bits, figures held to their field's width, and the skill table's
// header and a row per skill of the loadout with its next click's price.
#include "server/accounts/character/status_page.h"

#include <gtest/gtest.h>

#include <map>

#include "proto/records.h"
#include "rules/gm.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/talent.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::accounts {
namespace {

namespace st = proto::status_table;
using test_fixture::identity;
using test_fixture::Rig;

std::uint32_t u32_at(const core::Bytes& b, std::size_t at) {
  return core::load_u32(b.data() + at);
}
std::uint64_t u64_at(const core::Bytes& b, std::size_t at) {
  return u32_at(b, at) | (std::uint64_t{u32_at(b, at + 4)} << 32);
}

struct StatusPage : ::testing::Test {
  test::SkillCatalog catalog;
  Rig rig;
  std::string id = identity('a');
  void SetUp() override {
    create_character(*rig, id, "Ab", 0, 0);
    live()["level"] = 20;
  }
  Json& live() { return *rig->record(id, 2); }
};

TEST_F(StatusPage, TheFiguresAreTheRecordsUnderTheStoresMaxima) {
  const Maxima full = rig->services().char_stats(live());
  struct Case {
    const char* name;
    Json hp;
    std::int64_t shown;
  };
  const Case cases[] = {
      {"a bar as stored", 37, 37},
      {"no bar: full", nullptr, full.max_hp},
      {"past the maximum: held to it", full.max_hp + 50, full.max_hp},
      {"below 0: 0", -5, 0},
  };
  for (const Case& c : cases) {
    if (c.hp.is_null())
      live().erase("hp");
    else
      live()["hp"] = c.hp;
    const StatusFigures f = status_figures(*rig, live());
    EXPECT_EQ(f.hp, c.shown) << c.name;
    EXPECT_EQ(f.max_hp, full.max_hp) << c.name;
  }
  live()["unspent_points"] = 7;
  live()["allocated"] = Json{{"str", 4}, {"vit", 0}, {"dex", 0}, {"int", 0}};
  const StatusFigures f = status_figures(*rig, live());
  EXPECT_EQ(f.points, 7);
  EXPECT_EQ(f.str, stat_points_of(live()).at("str"));
  EXPECT_EQ(f.atk, char_stats(*rig, live()).atk);
  EXPECT_EQ(f.level_exp, rules::stats::exp_to_next(20, 0));
}

TEST_F(StatusPage, TheTableHoldsEachFigureWithinItsField) {
  StatusFigures f;
  f.level = 20;
  f.hp = 37;
  f.max_hp = 1400;
  f.points = -3;
  f.reputation = std::int64_t{1} << 40;
  f.exp = (std::int64_t{1} << 33) + 5;
  f.level_exp = 900;
  const core::Bytes body = status_table_body(f);
  ASSERT_EQ(body.size(), st::ST_BODY + st::ST_TAIL);
  EXPECT_EQ(u32_at(body, st::ST_LEVEL), 20u);
  EXPECT_EQ(u32_at(body, st::ST_HP_CUR), 37u);
  EXPECT_EQ(u32_at(body, st::ST_HP_MAX), 1400u);
  EXPECT_EQ(u32_at(body, st::ST_POINTS), 0u);
  EXPECT_EQ(u32_at(body, st::ST_REPUTATION), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(body, st::ST_CUR_EXP), 0xFFFFFFFFu);
  EXPECT_EQ(u64_at(body, st::ST_BODY), static_cast<std::uint64_t>(f.exp));
  EXPECT_EQ(u64_at(body, st::ST_BODY + 8), 900u);
}

TEST_F(StatusPage, TheSkillTableIsTheLoadoutWithItsPrices) {
  catalog.write(Json::parse(R"([
    {"id": 101, "name": "Ember", "rank": 1, "classes": [[0, 0]]},
    {"id": 102, "name": "Blaze", "rank": 2, "classes": [[0, 0]]},
    {"id": 201, "name": "Frost", "rank": 1, "classes": [[1, 0]]}])"));
  live()["talent"] = 450;
  live()["skill_talent"] = Json{{"101", 120}};
  const core::Bytes body = skill_table_body(live(), 600, talent_for(*rig, id, 2));
  EXPECT_EQ(u32_at(body, 0), 450u);
  EXPECT_EQ(u32_at(body, 4), static_cast<std::uint32_t>(rules::skills::tier_of(live())));
  ASSERT_EQ(u32_at(body, 8), 1u);  // Ember: Blaze's rank is shut, Frost is another class's
  ASSERT_EQ(body.size(), 12 + rules::skills::ROW_SIZE);
  const rules::skills::SkillRow row = rules::skills::unpack_row(core::ByteView(body).subspan(12));
  const auto [talent, gold] = rules::skills::invest_step(1, 120, 0);
  EXPECT_EQ(row.id, 101u);
  EXPECT_EQ(row.level, 1u);
  EXPECT_EQ(row.invested, 120u);
  EXPECT_EQ(row.next_talent, talent);
  EXPECT_EQ(row.next_gold, gold);
  EXPECT_EQ(row.threshold, rules::skills::talent_threshold(2));
}

// The developer character carries four classes' skills, a line of four ranks from each:
// each line stands in its own roster column, where their entries all name the first.
TEST_F(StatusPage, TheDevelopersSkillLinesEachTakeAColumn) {
  Json entries = Json::array();
  for (const auto& [sid, level] : rules::gm::SKILLS)
    entries.push_back(Json{{"id", sid}, {"name", "S" + std::to_string(sid)}, {"rank", 1 + (sid - 1) % 4}});
  entries.push_back(
      Json{{"id", 301}, {"name", "Other"}, {"rank", 1}, {"slot", 3}, {"classes", Json::parse("[[0, 0]]")}});
  catalog.write(entries);
  const auto columns = [](const core::Bytes& body) {
    std::map<std::uint32_t, std::uint32_t> out;
    for (const auto& row : rules::skills::unpack_rows(body, 12, u32_at(body, 8))) out[row.id] = row.slot;
    return out;
  };
  live()["gm"] = true;
  const auto gm = columns(skill_table_body(live(), 600, 0));
  ASSERT_EQ(gm.size(), rules::gm::SKILLS.size());
  const std::map<std::uint32_t, std::uint32_t> want{{1, 1},  {2, 1},  {3, 1},  {4, 1},  {21, 2}, {22, 2},
                                                    {23, 2}, {24, 2}, {53, 3}, {54, 3}, {55, 3}, {56, 3},
                                                    {61, 4}, {62, 4}, {63, 4}, {64, 4}};
  EXPECT_EQ(gm, want);
  // Anyone else's rows keep the entry's own column.
  live()["gm"] = false;
  EXPECT_EQ(columns(skill_table_body(live(), 600, 0)).at(301), 3u);
}

}  // namespace
}  // namespace ks2::server::accounts
