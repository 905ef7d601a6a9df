// Following the party leader: the party poll's notices and follow switch, the equip
// refusals, the direction behind the leader, the catch-up walk, the stuck rule and the
// snap, over a zone written by the map writer and a real players layer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "client/assets/decoders.h"
#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "client/screens/world/desks/bag.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/fight.h"
#include "client/screens/world/desks/party.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/mapfile.h"
#include "client/world/marker.h"
#include "client/world/npc.h"
#include "client/world/players.h"
#include "core/files.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/one_zone.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::screens::world {
namespace {

namespace fs = std::filesystem;
namespace ns = net::session;
using test::ScopedEnv;

constexpr std::int64_t ME = 77, LEAD = 12;

struct FollowLink : WorldLink {
  std::optional<PartyLine> party() const override { return line; }
  bool in_party() const override { return line.has_value(); }
  std::optional<std::string> party_member_name(std::uint32_t id) const override {
    const auto it = names.find(id);
    if (it == names.end() || it->second.empty()) return std::nullopt;
    return it->second;
  }
  std::uint64_t party_version() const override { return version; }
  std::uint32_t follow_target_id(std::uint32_t id) const override { return id == ME ? target : 0; }
  std::vector<ns::PartyNotice> take_party_notices() override { return std::exchange(notices, {}); }
  std::vector<std::string> take_equip_notices() override { return std::exchange(refusals, {}); }
  void save_location(std::int64_t m, std::int64_t x, std::int64_t y) override {
    saves.push_back(std::to_string(m) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  std::optional<PartyLine> line;
  std::map<std::uint32_t, std::string> names;
  std::uint64_t version = 0;
  std::uint32_t target = 0;
  std::vector<ns::PartyNotice> notices;
  std::vector<std::string> refusals;
  std::vector<std::string> saves;
};

class WorldFollowTest : public ::testing::Test {
 protected:
  WorldFollowTest() {
    // The players layer's own art: the pennant and mark icons and one figure.
    test::WorldSheet icons;
    for (int n = 0; n < 18; ++n) icons.frame("i" + std::to_string(n), test::picture(4 + n, 10 + n, 2, 9 + n));
    art_.write(cw::players::FLAG_SHEET, icons.bytes());
    test::WorldSheet figure;
    for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"})
      figure.run(g, 4, 2, 16, 30, 8, 29);
    art_.write(cw::npc::world_sheet(500), figure.bytes());
    app_ = rig_.make_app();
  }
  ~WorldFollowTest() override {
    screen_.reset();
    app_.reset();
    battle_maker() = nullptr;
  }

  // Character 77 at (400, 300) in a party led by 12, its roster `ids`; the leader (when
  // `leader_at`) seen on the map there.
  WorldScreen& make(std::vector<std::int64_t> ids, std::optional<std::pair<double, double>> leader_at) {
    auto link = std::make_unique<FollowLink>();
    link_ = link.get();
    link_->line = PartyLine{std::move(ids), LEAD};
    link_->version = 1;
    link_->target = LEAD;
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{ME, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                            std::pair{400.0, 300.0}, std::move(link));
    screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    screen_->on_enter();
    screen_->players = std::make_unique<cw::players::PlayerLayer>(store_);
    if (leader_at) put_leader(*leader_at);
    screen_->desks->party.take(net::session::Taker::Party, 0.0);
    return *screen_;
  }
  // The leader's record: seen at (x, y), drawn there.
  void put_leader(std::pair<double, double> at) {
    auto rec = std::make_shared<cw::players::Presence>();
    rec->id = LEAD;
    rec->file = 500;
    rec->name = "Bram";
    rec->x = static_cast<std::int64_t>(at.first);
    rec->y = static_cast<std::int64_t>(at.second);
    rec->is_leader = true;
    table_.players = {{LEAD, rec}};
    ++table_.version;
    screen_->players->sync(table_);
    ASSERT_NE(leader(), nullptr);
    leader()->x = leader()->tx = at.first;
    leader()->y = leader()->ty = at.second;
  }
  cw::players::RemotePlayer* leader() { return screen_->players->get(LEAD); }
  // The leader reports a new spot (its drawn position moves with it).
  void report(double x, double y) {
    leader()->tx = leader()->x = x;
    leader()->ty = leader()->y = y;
  }

  test::ShellRig rig_;
  test::OneZone zone_{rig_};
  test::TempDir art_;
  assets::loader::AssetStore store_{assets::vfs::ArtPath(art_.path()), assets::sheet_and_cursor_decoders()};
  cw::players::PresenceTable table_;
  std::unique_ptr<App> app_;
  FollowLink* link_ = nullptr;
  std::unique_ptr<WorldScreen> screen_;
};

// ---- The party poll ---------------------------------------------------------------------------

TEST_F(WorldFollowTest, PartyNoticeLines) {
  auto& w = make({LEAD, ME}, std::nullopt);
  link_->names = {{13, "Cora"}, {14, ""}};
  struct Row {
    int code;
    std::int64_t arg;
    std::optional<std::string> line;
  };
  const std::vector<Row> rows{
      {NOTICE_APPLIED, 0, "Applied to party, waiting for leader to accept."},
      {NOTICE_JOINED, 5, "You joined the party."},
      {NOTICE_NOT_GUILD, 0, "Your leader entered another guild's hall: you left the party."},
      {NOTICE_NEW_LEADER, ME, "You are now the party leader."},
      {NOTICE_NEW_LEADER, 13, "Cora is now the party leader."},
      {NOTICE_NEW_LEADER, 14, "The party has a new leader."},  // an empty name
      {NOTICE_NEW_LEADER, 99, "The party has a new leader."},  // not in the roster
      {NOTICE_NO_TRANSFER, TRANSFER_TRADING, "Not while trading."},
      {NOTICE_NO_TRANSFER, TRANSFER_AWAY, "That member is not here."},
      {NOTICE_NO_TRANSFER, 0, std::nullopt},
      {NOTICE_NO_TRANSFER, 4, std::nullopt},
      {0, 0, std::nullopt},
      {19, 0, std::nullopt},
  };
  for (const auto& r : rows)
    EXPECT_EQ(w.desks->party.notice_line(r.code, r.arg), r.line) << r.code << " " << r.arg;
}

TEST_F(WorldFollowTest, NoticesShowInOrderAndTheLastStays) {
  auto& w = make({LEAD, ME}, std::nullopt);
  link_->notices = {{NOTICE_FULL, 0}, {0, 0}, {NOTICE_BUSY, 0}};
  w.desks->party.take(net::session::Taker::Party, 0.0);
  EXPECT_EQ(w.toast_.text(), "The party is in a battle.");
  link_->notices = {{19, 0}};
  w.desks->party.take(net::session::Taker::Party, 0.0);
  EXPECT_EQ(w.toast_.text(), "The party is in a battle.");  // silent codes change nothing
}

// The leader who lets an applicant in is told who joined (the applicant hears its own line
// from the server); a member is told nothing of the others, and a member leaving says
// nothing here.
TEST_F(WorldFollowTest, TheLeaderIsToldWhoJoined) {
  auto& w = make({LEAD, ME}, std::nullopt);
  link_->names = {{13, "Cora"}, {14, "Dell"}};
  struct Step {
    const char* what;
    PartyLine line;
    std::string toast;
  };
  const Step steps[] = {
      {"leading alone", {{ME}, ME}, ""},
      {"an applicant let in", {{ME, 13}, ME}, "Cora joined the party."},
      {"another", {{ME, 13, 14}, ME}, "Dell joined the party."},
      {"one left", {{ME, 14}, ME}, ""},
      {"a member's roster grows", {{LEAD, ME, 15}, LEAD}, ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    w.toast_.show("");
    link_->line = s.line;
    ++link_->version;
    w.desks->party.take(net::session::Taker::Party, 0.0);
    EXPECT_EQ(w.toast_.text(), s.toast);
  }
}

TEST_F(WorldFollowTest, EquipRefusalsInTheServersWords) {
  auto& w = make({LEAD, ME}, std::nullopt);
  const std::vector<std::pair<std::string, std::string>> rows{{"that bag is full", "That bag is full."},
                                                              {"no room!", "No room!"},
                                                              {"why?", "Why?"},
                                                              {"Done.", "Done."}};
  for (const auto& [in, out] : rows) {
    link_->refusals = {in};
    w.desks->bag.take(net::session::Taker::Equip, 0.0);
    EXPECT_EQ(w.toast_.text(), out);
  }
  link_->refusals = {""};
  w.desks->bag.take(net::session::Taker::Equip, 0.0);
  EXPECT_EQ(w.toast_.text(), "Done.");  // an empty refusal shows nothing
}

TEST_F(WorldFollowTest, TheFollowSwitchDropsTheWalkAndTheLeadersPath) {
  auto& w = make({LEAD, ME}, std::nullopt);
  EXPECT_TRUE(w.follower.on());
  EXPECT_EQ(w.follower.id, LEAD);
  // A record that changes nothing about the target keeps the path.
  w.party_trail.push(10.0, 10.0);
  link_->version = 2;
  w.desks->party.take(net::session::Taker::Party, 0.0);
  EXPECT_EQ(w.party_trail.points().size(), 1u);
  // Promoted: following stops, the path is dropped; the walk target is not touched.
  w._set_target(600.0, 300.0);
  link_->target = 0;
  link_->version = 3;
  w.desks->party.take(net::session::Taker::Party, 0.0);
  EXPECT_FALSE(w.follower.on());
  EXPECT_TRUE(w.party_trail.points().empty());
  EXPECT_TRUE(w.target);
  // Following again drops the walk target and the hold.
  w._mouse_held = true;
  link_->target = LEAD;
  link_->version = 4;
  w.desks->party.take(net::session::Taker::Party, 0.0);
  EXPECT_TRUE(w.follower.on());
  EXPECT_FALSE(w.target);
  EXPECT_FALSE(w._mouse_held);
  // While following, the world map's walk sets nothing.
  EXPECT_FALSE(w.minimap_walk(600.0, 300.0));
  EXPECT_FALSE(w.target);
}

// ---- The direction behind the leader ----------------------------------------------------------

TEST_F(WorldFollowTest, APlaceInLineIsFortyBackPerPlaceAlongTheLeadersPath) {
  struct Row {
    std::vector<std::int64_t> ids;
    double back;
  };
  const std::vector<Row> rows{
      {{LEAD, ME}, 40.0},
      {{LEAD, 13, 14, 15, ME}, 160.0},
      {{LEAD, 13}, 40.0},  // missing from the roster: the second member's place
      // The leader listed last: the place is the position in the list, at least 1, as other
      // screens draw it: the first two both one gap back.
      {{13, ME, LEAD}, 40.0},
      {{ME, 13, LEAD}, 40.0},
      {{13, 14, ME, LEAD}, 80.0},
  };
  for (const auto& r : rows) {
    auto& w = make(r.ids, std::pair{600.0, 100.0});
    // The leader walked east along y = 100 from x = 300.
    w.party_trail.clear();
    for (double x = 300.0; x <= 600.0; x += 10.0) w.party_trail.push(x, 100.0);
    w.follower.seen = std::pair{600.0, 100.0};
    w.px = 400.0;
    w.py = 300.0;
    const auto [dx, dy] = w.follower.dir();
    const double gx = 600.0 - r.back;
    const double dist = std::hypot(gx - 400.0, 100.0 - 300.0);
    EXPECT_NEAR(w.follower.dist, dist, 1e-9) << r.back;
    EXPECT_NEAR(dx, (gx - 400.0) / dist, 1e-9) << r.back;
    EXPECT_NEAR(dy, -200.0 / dist, 1e-9) << r.back;
  }
}

TEST_F(WorldFollowTest, AFreshlySeenLeaderIsWalkedAtUntilWithinThePlace) {
  auto& w = make({LEAD, ME}, std::pair{500.0, 300.0});
  // 100 away: straight at the leader's spot, one point on the path.
  auto [dx, dy] = w.follower.dir();
  EXPECT_DOUBLE_EQ(dx, 1.0);
  EXPECT_DOUBLE_EQ(dy, 0.0);
  EXPECT_DOUBLE_EQ(w.follower.dist, 100.0);
  EXPECT_EQ(w.party_trail.points().size(), 1u);
  w.follower.dir();
  EXPECT_EQ(w.party_trail.points().size(), 1u);  // the same report is not stored twice
  // Walking: five catch-up steps while more than 64 away, then normal ones; it stops at
  // the first spot within 40 of the leader.
  for (int i = 0; i < 40; ++i) w.update(MOVE_TICK + 1e-9);
  EXPECT_NEAR(w.px, 400.0 + 5 * 8.4375 + 3 * MOVE_STEP, 1e-6);
  EXPECT_DOUBLE_EQ(w.follower.dist, 0.0);
  // 30 away: it does not move.
  w.px = 470.0;
  EXPECT_EQ(w.follower.dir(), (std::pair{0.0, 0.0}));
}

TEST_F(WorldFollowTest, ALeaderOffTheMapOrNoPartyMeansStandingAndNeverSnapping) {
  auto& w = make({LEAD, ME}, std::nullopt);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(w.follower.dir(), (std::pair{0.0, 0.0}));
    EXPECT_FALSE(w.follower.check_stuck());
  }
  EXPECT_DOUBLE_EQ(w.follower.dist, 0.0);
  EXPECT_FALSE(w.follower.snap_to_leader("stuck"));
  EXPECT_DOUBLE_EQ(w.px, 400.0);
  link_->line.reset();
  put_leader({600.0, 300.0});
  EXPECT_EQ(w.follower.dir(), (std::pair{0.0, 0.0}));
}

TEST_F(WorldFollowTest, ThePlaceReachedStandsAndResetsTheStuckCounter) {
  auto& w = make({LEAD, ME}, std::pair{442.0, 300.0});
  for (double x = 300.0; x <= 442.0; x += 2.0) w.party_trail.push(x, 300.0);
  w.follower.seen = std::pair{442.0, 300.0};
  w.follower.stuck_t = 0.5;
  w.follower.stuck_best = 90.0;
  EXPECT_EQ(w.follower.dir(), (std::pair{0.0, 0.0}));  // 2 from its place
  EXPECT_FALSE(w.follower.check_stuck());
  EXPECT_DOUBLE_EQ(w.follower.stuck_t, 0.0);
  EXPECT_DOUBLE_EQ(w.follower.stuck_best, 0.0);
}

TEST_F(WorldFollowTest, FarBehindItWalksFasterButNeverPastItsPlace) {
  struct Row {
    double leader_x;
    double step;
  };
  // 100 back from its place: 8.4375; 50: 6.25; 5: just the 5.
  const std::vector<Row> rows{{540.0, MOVE_STEP * FOLLOW_CATCH_UP}, {490.0, MOVE_STEP}, {445.0, 5.0}};
  for (const auto& r : rows) {
    auto& w = make({LEAD, ME}, std::pair{r.leader_x, 300.0});
    w.party_trail.clear();
    for (double x = 300.0; x <= r.leader_x; x += 5.0) w.party_trail.push(x, 300.0);
    w.party_trail.push(r.leader_x, 300.0);
    w.follower.seen = std::pair{r.leader_x, 300.0};
    w._step_player_tick();
    EXPECT_NEAR(w.px - 400.0, r.step, 1e-9) << r.leader_x;
  }
  EXPECT_DOUBLE_EQ(MOVE_STEP * FOLLOW_CATCH_UP, 8.4375);
}

TEST_F(WorldFollowTest, NoProgressSnapsOnTheThirtyFourthTickHalfAPixelATickNever) {
  auto& w = make({LEAD, ME}, std::pair{700.0, 500.0});
  w.follower.dist = 100.0;
  EXPECT_FALSE(w.follower.check_stuck());  // the first far tick sets the mark
  for (int i = 1; i <= 33; ++i) {
    w.follower.dist = 100.0 - 0.9;  // closer by less than 1: not progress
    ASSERT_FALSE(w.follower.check_stuck()) << i;
  }
  w.follower.dist = 99.5;
  EXPECT_TRUE(w.follower.check_stuck());  // the 34th tick without progress
  EXPECT_DOUBLE_EQ(w.px, 700.0);
  EXPECT_DOUBLE_EQ(w.py, 500.0);
  EXPECT_DOUBLE_EQ(w.follower.stuck_t, 0.0);

  w.follower.dist = 0.0;
  w.follower.check_stuck();
  for (int i = 0; i < 70; ++i) {  // 100 down to 65, half a pixel a tick
    w.follower.dist = 100.0 - 0.5 * i;
    ASSERT_FALSE(w.follower.check_stuck()) << i;
  }
}

TEST_F(WorldFollowTest, TheSnapTakesTheLeadersDrawnSpotAndReportsAtOnce) {
  auto& w = make({LEAD, ME}, std::pair{700.0, 500.0});
  w.follower.dir();
  leader()->x = 650.0;  // drawn short of its reported spot
  leader()->y = 480.0;
  w.follower.stuck_t = 0.7;
  link_->saves.clear();
  EXPECT_TRUE(w.follower.snap_to_leader("stuck"));
  EXPECT_DOUBLE_EQ(w.px, 650.0);
  EXPECT_DOUBLE_EQ(w.py, 480.0);
  EXPECT_TRUE(w.party_trail.points().empty());
  EXPECT_FALSE(w.follower.seen);
  EXPECT_DOUBLE_EQ(w._tick_accum, POS_TICK_INTERVAL);
  EXPECT_EQ(link_->saves, std::vector<std::string>{"1 650 480"});
  // The leader gone from the map: nothing moves.
  table_.players.clear();
  ++table_.version;
  w.players->sync(table_);
  EXPECT_FALSE(w.follower.snap_to_leader("stuck"));
  EXPECT_DOUBLE_EQ(w.px, 650.0);
}

TEST_F(WorldFollowTest, AMemberBehindAWallIsPutOnTheLeaderByTheMovementTicks) {
  auto& w = make({LEAD, ME}, std::pair{700.0, 300.0});
  // A wall across the map from x 416 (column 26 on): the member cannot get on.
  std::vector<std::uint16_t> cells(50 * 75, 0);
  for (int r = 0; r < 75; ++r) {
    for (int c = 26; c < 50; ++c) cells[r * 50 + c] = rules::walkmap::BLOCKED;
  }
  w.walk.emplace(16, 8, 50, 75, std::move(cells));
  int frames = 0;
  while (w.px < 600.0 && frames < 200) {
    w.update(MOVE_TICK + 1e-9);
    ++frames;
  }
  EXPECT_DOUBLE_EQ(w.px, 700.0);
  EXPECT_DOUBLE_EQ(w.py, 300.0);
  // It walked up to the wall first, then stood there a second's worth of ticks.
  EXPECT_GT(frames, 34);
  EXPECT_LT(frames, 60);
}

TEST_F(WorldFollowTest, AFightStartPutsAFollowerOnTheLeader) {
  battle_maker() = [](App&, const PlayCharacter&, std::uint32_t, const std::vector<ns::FightMember>&,
                      gfx::Surface, WorldHud*, bool,
                      cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    struct Scene : WorldBattle {
      void update(double) override {}
      bool finished() const override { return false; }
    };
    return std::make_unique<Scene>();
  };
  auto& w = make({LEAD, ME}, std::pair{620.0, 330.0});
  w.desks->fight.enter(ns::FightMembers{}, false);
  ASSERT_TRUE(w.battle);
  EXPECT_DOUBLE_EQ(w.px, 620.0);
  EXPECT_DOUBLE_EQ(w.py, 330.0);
  // The leader itself moves nowhere.
  w.battle.reset();
  link_->target = 0;
  link_->version = 9;
  w.desks->party.take(net::session::Taker::Party, 0.0);
  w.px = 400.0;
  w.desks->fight.enter(ns::FightMembers{}, false);
  EXPECT_DOUBLE_EQ(w.px, 400.0);
}

}  // namespace
}  // namespace ks2::client::screens::world
