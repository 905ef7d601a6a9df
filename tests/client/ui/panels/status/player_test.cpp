// The status page: its figures with and without a status table, staging at the pool's
// ends with the click-and-hold repeat, the commit (cut to the pool, kept when it cannot be
// sent, kept locally offline), the developer's figures and the golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "rules/gm.h"
#include "tests/support/golden.h"
#include "tests/support/status_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
namespace ns = net::session;

ns::Vitals table(std::uint32_t level, std::uint32_t vit, std::uint32_t int_, std::uint32_t str,
                 std::uint32_t dex, std::uint32_t points) {
  ns::Vitals v;
  v.level = level;
  v.vit = vit;
  v.int_ = int_;
  v.str = str;
  v.dex = dex;
  v.points = points;
  v.hp = 50;
  v.mp = 20;
  return v;
}

class StatusPage : public ::testing::Test {
 protected:
  PlayerStatusWindow& open() { return rig.open<PlayerStatusWindow>("status"); }
  Point button(const PlayerStatusWindow& w, std::string_view name) {
    for (const auto& [n, r] : w._buttons())
      if (n == name) return rig.at(w, r.x + 3, r.y + 3);
    return {};
  }
  void click(const PlayerStatusWindow& w, std::string_view name) {
    rig.wm->handle_event(press(button(w, name)));
    rig.wm->handle_event(release(button(w, name)));
  }
  Point apply(const PlayerStatusWindow& w) { return rig.at(w, 210, 425); }
  test::StatusRig rig;
};

TEST_F(StatusPage, FiguresWithAndWithoutATable) {
  PlayerStatusWindow& w = open();
  // Offline: the record's level, the page's own pool and allocation.
  rig.rig.probe->session->real_session = nullptr;
  EXPECT_EQ(w._level(), 10);
  EXPECT_EQ(w.unspent(), 40);  // four points a level
  EXPECT_TRUE(w._committed().empty());
  w.local_allocated = {{"vit", 3}};
  EXPECT_EQ(w._committed(), (statmod::Allocation{{"vit", 3}}));
  // A table: allocation read back off the totals, never below 0; its pool.
  rig.rig.probe->session->real_session = &rig.offline.s;
  rig.offline.s.vitals = table(10, 15, 10, 8, 12, 4);
  EXPECT_EQ(w._committed(), (statmod::Allocation{{"str", 0}, {"vit", 5}, {"dex", 2}, {"int", 0}}));
  w.pending = {{"dex", 1}, {"vit", 2}};
  EXPECT_EQ(w.unspent(), 1);
  EXPECT_EQ(w._effective(), (statmod::Allocation{{"str", 0}, {"vit", 7}, {"dex", 3}, {"int", 0}}));
  EXPECT_EQ(w._attrs()["vit"], 17);
  // The preview is the stat rules over the effective points; with nothing staged it is
  // what the server's own rules give for the committed points.
  const auto preview = w._derived(w._gear());
  w.pending.clear();
  EXPECT_GT(preview.max_hp, w._derived(w._gear()).max_hp);
  EXPECT_EQ(w._derived(w._gear()).max_hp, statmod::compute_stats(0, 10, 0, w._committed()).max_hp);
  // A level below 1 reads 1; a pool smaller than what is staged leaves 0.
  rig.offline.s.vitals = table(0, 0, 0, 0, 0, 0);
  w.pending = {{"vit", 2}};
  EXPECT_EQ(w._level(), 1);
  EXPECT_EQ(w.unspent(), 0);
}

TEST_F(StatusPage, StepsAtThePoolsEnds) {
  rig.offline.s.vitals = table(10, 15, 10, 10, 10, 1);
  PlayerStatusWindow& w = open();
  const std::pair<std::string_view, bool> steps[] = {{"+vit", true}, {"+vit", false}, {"-str", false},
                                                     {"-vit", true}, {"-vit", false}, {"+str", true}};
  for (const auto& [name, did] : steps) EXPECT_EQ(w._step(name), did) << name;
  // A key brought back to 0 stays in its first-staged place.
  EXPECT_EQ(w.pending, (ns::StatAllocation{{"vit", 0}, {"str", 1}}));
  // "+" on an empty pool is still the window's click, but starts no repeat.
  rig.wm->handle_event(press(button(w, "+dex")));
  EXPECT_FALSE(w._hold().armed());
  rig.wm->handle_event(release(button(w, "+dex")));
  // Closing drops what is staged.
  rig.wm->close("status");
  EXPECT_TRUE(w.pending.empty());
  EXPECT_EQ(w.unspent(), 1);
}

TEST_F(StatusPage, HoldingPlusRepeatsUntilThePoolIsEmpty) {
  rig.offline.s.vitals = table(10, 10, 10, 10, 10, 3);
  PlayerStatusWindow& w = open();
  w._hold().left_down = [] { return std::optional<bool>(true); };
  rig.wm->handle_event(motion(button(w, "+vit")));
  rig.wm->handle_event(press(button(w, "+vit")));
  const std::pair<double, std::int64_t> ticks[] = {{0.40, 1}, {0.08, 2}, {0.08, 3}, {0.08, 3}};
  for (const auto& [dt, staged] : ticks) {
    rig.wm->update(dt);
    EXPECT_EQ(w.pending.at(0).second, staged) << dt;
  }
  EXPECT_FALSE(w._hold().armed());
  // Sliding off the held button stops the repeat at the next frame.
  w.pending.clear();
  rig.offline.s.vitals->points = 10;
  rig.wm->handle_event(press(button(w, "+vit")));
  rig.wm->handle_event(motion(button(w, "-vit")));
  rig.wm->update(1.0);
  EXPECT_EQ(w.pending.at(0).second, 1);
  EXPECT_FALSE(w._hold().armed());
}

TEST_F(StatusPage, OfflineCommitKeepsThePointsLocally) {
  rig.rig.probe->session->real_session = nullptr;
  PlayerStatusWindow& w = open();
  for (const auto* name : {"+vit", "+vit", "+vit", "+dex", "+dex"}) click(w, name);
  rig.played().clear();
  rig.wm->handle_event(press(apply(w)));
  rig.wm->handle_event(release(apply(w)));
  EXPECT_EQ(w.local_allocated, (statmod::Allocation{{"vit", 3}, {"dex", 2}}));
  EXPECT_EQ(w.local_unspent, 35);
  EXPECT_TRUE(w.pending.empty());
  EXPECT_EQ(rig.played(), (std::vector<std::string>{"Button01"}));
  rig.wm->close("status");
  open();
  EXPECT_EQ(w._attrs()["vit"], 13);
  EXPECT_EQ(w.unspent(), 35);
  // Staged and taken back: nothing to send, no sound, pending as it was.
  for (const auto* name : {"+int", "-int"}) click(w, name);
  rig.played().clear();
  w._commit();
  EXPECT_TRUE(rig.played().empty());
  EXPECT_EQ(w.pending, (ns::StatAllocation{{"int", 0}}));
}

TEST_F(StatusPage, AFailedSendKeepsTheStagedPoints) {
  // A table is held but the connection is down: nothing is kept locally, nothing plays.
  rig.offline.s.vitals = table(10, 10, 10, 10, 10, 100000);
  PlayerStatusWindow& w = open();
  const std::tuple<ns::StatAllocation, std::string, std::string> cases[] = {
      {{{"vit", 2}}, "down", std::string(NOT_CONNECTED_LINE)},
      {{{"vit", 70000}}, "refused", std::string(ns::STAT_POINTS_TOO_MANY)},
  };
  for (const auto& [staged, why, line] : cases) {
    w.pending = staged;
    rig.played().clear();
    w._commit();
    EXPECT_EQ(rig.world.box.text(), line) << why;
    EXPECT_EQ(w.pending, staged) << why;
    EXPECT_TRUE(w.local_allocated.empty()) << why;
    EXPECT_TRUE(rig.played().empty()) << why;
  }
}

TEST_F(StatusPage, TheDevelopersFixedFigures) {
  rig.offline.s.developer = true;
  rig.offline.s.vitals = table(10, 10, 10, 10, 10, 5);
  const std::pair<std::string, bool> names[] = {{" vEsPeR ", true}, {"Aria", false}};
  for (const auto& [name, developer] : names) {
    rig.character.name = name;
    PlayerStatusWindow w(*rig.app, rig.character);
    w.build();
    EXPECT_EQ(_developer(*rig.app, rig.character), developer) << name;
    w.pending = {{"vit", 5}};
    EXPECT_EQ(w._derived(w._gear()).max_hp == rules::gm::STATS.max_hp, developer) << name;
    EXPECT_EQ(w._attrs()["vit"], 15);
  }
  rig.offline.s.developer = false;
  rig.character.name = "Vesper";
  EXPECT_FALSE(_developer(*rig.app, rig.character));
  rig.rig.probe->session->real_session = nullptr;
  EXPECT_FALSE(_developer(*rig.app, rig.character));
}

TEST_F(StatusPage, ShapeBonusIsEmptyWithoutAShape) {
  EXPECT_TRUE(_shape_bonus(nullptr).empty());
  EXPECT_TRUE(_shape_bonus(&rig.offline.s).empty());
  rig.offline.s.shape.file = 5;
  rig.offline.s.shape.item = 0;
  EXPECT_TRUE(_shape_bonus(&rig.offline.s).empty());
}

TEST_F(StatusPage, ButtonsOpenTheirWindows) {
  PlayerStatusWindow& w = open();
  const std::pair<Point, std::string> buttons[] = {{rig.at(w, 240, 88), "title"},
                                                   {rig.at(w, 80, 425), "resistance"}};
  for (const auto& [at, key] : buttons) {
    rig.wm->handle_event(press(at));
    rig.wm->handle_event(release(at));
    EXPECT_TRUE(rig.wm->is_open(key)) << key;
    rig.wm->close(key);
  }
  // A press that slides off its button is cancelled, even when it comes back.
  rig.wm->handle_event(motion(rig.at(w, 240, 88)));
  rig.wm->handle_event(press(rig.at(w, 240, 88)));
  rig.wm->handle_event(motion(rig.at(w, 20, 88)));
  rig.wm->handle_event(motion(rig.at(w, 240, 88)));
  rig.wm->handle_event(release(rig.at(w, 240, 88)));
  EXPECT_FALSE(rig.wm->is_open("title"));
}

// The guild box and the title line read the guild and spouse the server pushed.
TEST_F(StatusPage, GuildAndSpouseFromTheSession) {
  PlayerStatusWindow& w = open();
  EXPECT_EQ(w._guild_name(), "");
  EXPECT_EQ(w._spouse_name(), "");
  test::push_guild(rig.offline, 3, "Oakguard", {}, std::nullopt, std::nullopt, 0);
  test::push_spouse(rig.offline, 7, "Rowan");
  EXPECT_EQ(w._guild_name(), "Oakguard");
  EXPECT_EQ(rules::titles::title_line(9, w._guild_name(), w._spouse_name()), "Oakguard Captain");
  EXPECT_EQ(rules::titles::title_line(10, w._guild_name(), w._spouse_name()), "Rowan's Beloved");
}

TEST_F(StatusPage, GoldenImage) {
  auto v = table(50, 60, 55, 50, 52, 7);
  v.reborn = 1;
  v.exp = 1234;
  v.level_exp = 4294967295u;
  v.reputation = 12;
  v.war_exp = 3;
  rig.offline.s.vitals = v;
  rig.offline.s.title = 3;
  PlayerStatusWindow& w = open();
  click(w, "+vit");
  click(w, "+vit");
  rig.wm->handle_event(motion(button(w, "-int")));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  const auto reads = w.gear_reads;
  rig.wm->draw(s.get());
  EXPECT_EQ(w.gear_reads, reads + 1);  // a frame looks the worn pieces up once
  EXPECT_TRUE(test::matches_golden(s.get(), "status_page_staged"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
