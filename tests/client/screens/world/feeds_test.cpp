// The world screen's entry objects, season art, event spawns, battle preload, feeds and
// battle mode, over a zone written by the map writer and a link that keeps the session's
// fields as plain members.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/assets/decoders.h"
#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "client/net/session/consts.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/fight.h"
#include "client/screens/world/desks/speech.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/charsprite.h"
#include "client/world/mapfile.h"
#include "client/world/mosaic.h"
#include "client/world/namelabel.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "core/files.h"
#include "rules/gm.h"
#include "rules/guilds/gods.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/jpeg_maker.h"

namespace ks2::client::screens::world {
namespace {

namespace fs = std::filesystem;
using net::session::FightKind;
using test::MapWriter;
using test::ScopedEnv;

// Every call the screen makes, in order, as short words.
using Calls = std::vector<std::string>;

struct FeedLink : WorldLink {
  explicit FeedLink(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
  std::uint32_t season_flags() const override { return flags; }
  const cw::npc::LiveEvents& live_events() const override { return live; }
  std::vector<SpawnSet> spawn_sets() const override { return sets; }
  std::uint64_t spawns_version() const override { return spawns_v; }
  std::optional<std::int64_t> battle_pet_file() const override { return pet_file; }
  std::vector<std::pair<std::uint32_t, std::int64_t>> party_sheets() const override { return party; }
  std::vector<FireworkRecord> take_fireworks() override { return std::exchange(fireworks, {}); }
  std::optional<std::string> take_ticker_line() override {
    if (ticker.empty()) return std::nullopt;
    auto line = ticker.front();
    ticker.erase(ticker.begin());
    return line;
  }
  std::uint64_t chat_version() const override { return chat_v; }
  std::optional<net::session::ChatLine> last_chat_line() const override { return chat_last; }
  std::optional<net::session::QuestLog> take_quest_state() override {
    return std::exchange(quests, std::nullopt);
  }
  std::vector<net::session::FightEntry> take_fight_events() override { return std::exchange(fights, {}); }
  std::size_t take_fights_given_up() override { return std::exchange(given_up, 0); }
  std::optional<std::array<std::int64_t, 3>> take_relocation() override {
    return std::exchange(relocation, std::nullopt);
  }
  std::optional<std::array<std::int64_t, 3>> server_location() const override { return held; }
  std::optional<bool> delete_answer() const override { return answer; }
  bool connected() const override { return online; }
  bool request_enlist() override {
    calls->push_back("enlist");
    return online;
  }
  bool request_redeem(std::string_view pool, std::optional<std::int64_t> amount) override {
    calls->push_back("redeem " + std::string(pool) + (amount ? " " + std::to_string(*amount) : ""));
    return online;
  }
  bool request_reborn(std::int64_t pick) override {
    calls->push_back("reborn " + std::to_string(pick));
    return online;
  }
  std::vector<std::int64_t> take_enlist_reasons() override { return std::exchange(enlist_answers, {}); }
  std::vector<std::int64_t> take_redeem_reasons() override { return std::exchange(redeem_answers, {}); }
  std::vector<std::int64_t> take_reborn_reasons() override { return std::exchange(reborn_answers, {}); }
  std::uint64_t mentor_version() const override { return mentor_v; }
  net::session::MentorState mentor() const override { return mentor_state; }
  std::vector<net::session::QuestQuit> take_quest_quits() override { return std::exchange(quits, {}); }
  std::uint64_t my_rumors_version() const override { return rumors_v; }
  bool has_my_rumors() const override { return rumors_standing; }
  std::vector<std::int64_t> guild_gods() const override { return gods; }
  std::uint64_t take_gold_moves() override { return std::exchange(gold_moves, 0); }
  void delete_character(std::uint32_t id) override { calls->push_back("delete " + std::to_string(id)); }
  void save_location(std::int64_t m, std::int64_t x, std::int64_t y) override {
    calls->push_back("location " + std::to_string(m) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  void hold_spoils() override { calls->push_back("hold spoils"); }
  void release_spoils() override { calls->push_back("release spoils"); }
  std::optional<std::int64_t> level() const override { return lvl; }
  bool developer_account() const override { return developer; }
  void request_skills() override { calls->push_back("skills"); }
  void request_quests() override { calls->push_back("quests"); }

  std::shared_ptr<Calls> calls;
  std::uint32_t flags = 0;
  cw::npc::LiveEvents live;
  std::vector<SpawnSet> sets;
  std::uint64_t spawns_v = 0;
  std::optional<std::int64_t> pet_file;
  std::vector<std::pair<std::uint32_t, std::int64_t>> party;
  std::vector<FireworkRecord> fireworks;
  std::vector<std::string> ticker;
  std::uint64_t chat_v = 0;
  std::optional<net::session::ChatLine> chat_last;
  std::optional<net::session::QuestLog> quests;
  std::vector<net::session::FightEntry> fights;
  std::size_t given_up = 0;
  std::optional<std::array<std::int64_t, 3>> relocation;
  std::optional<std::array<std::int64_t, 3>> held;
  std::optional<bool> answer;
  bool online = true;
  std::vector<std::int64_t> enlist_answers, redeem_answers, reborn_answers;
  std::uint64_t mentor_v = 0;
  net::session::MentorState mentor_state;
  std::vector<net::session::QuestQuit> quits;
  std::uint64_t rumors_v = 0;
  bool rumors_standing = false;
  std::vector<std::int64_t> gods;
  std::uint64_t gold_moves = 0;
  std::optional<std::int64_t> lvl;
  bool developer = false;
};

struct RecordingPreloader : PreloaderApi {
  explicit RecordingPreloader(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
  void want(std::int64_t file, int side, std::optional<int> facing) override {
    calls->push_back("want " + std::to_string(file) + " " + std::to_string(side) + " " +
                     (facing ? std::to_string(*facing) : "-"));
  }
  void want_map(std::int64_t number) override { calls->push_back("want_map " + std::to_string(number)); }
  bool idle() const override { return queued == 0; }
  void pump(double budget) override {
    calls->push_back("pump");
    EXPECT_EQ(budget, PUMP_BUDGET);
    --queued;
  }
  std::shared_ptr<Calls> calls;
  int queued = 0;
};

struct RecordingQuestLog : QuestLogApi {
  explicit RecordingQuestLog(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
  void bind(std::uint32_t id) override { calls->push_back("bind " + std::to_string(id)); }
  void sync(const net::session::QuestLog& log) override {
    calls->push_back("sync " + std::to_string(log.size()));
  }
  std::shared_ptr<Calls> calls;
};

// A chat window that opens (once) and keeps its whisper hook.
struct OpeningChat : test::FakeChat {
  explicit OpeningChat(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
  bool open() override {
    calls->push_back("chat open");
    test::FakeChat::open = true;
    return true;
  }
  void set_on_pm(std::function<void(const std::string&, std::uint32_t)> hook) override {
    on_pm = std::move(hook);
  }
  std::shared_ptr<Calls> calls;
  std::function<void(const std::string&, std::uint32_t)> on_pm;
};

struct FakeBattle : WorldBattle {
  explicit FakeBattle(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
  void update(double) override { calls->push_back("battle update"); }
  bool wants_world_frame() const override { return wants_frame; }
  std::optional<std::int64_t> result_mode() const override { return mode; }
  void provide_world_frame(gfx::Surface frame) override {
    calls->push_back("frame " + std::to_string(frame->w) + "x" + std::to_string(frame->h));
  }
  bool finished() const override { return done; }
  void feed(const net::session::FightEntry& e) override {
    calls->push_back("feed " + std::string(net::session::fight_kind_name(e.kind)));
  }
  std::shared_ptr<Calls> calls;
  bool wants_frame = false;
  std::optional<std::int64_t> mode;
  bool done = false;
};

struct CountedEffect : WorldEffect {
  explicit CountedEffect(int frames, int* draws = nullptr) : left(frames), draws(draws) {}
  void update(double) override { --left; }
  bool finished() const override { return left <= 0; }
  void draw(SDL_Surface*, int, int) override {
    if (draws) ++*draws;
  }
  int left;
  int* draws;
};

// Map001 (800 x 600, 16 x 8 cells, all walkable) and Map076 (the same terrain).
std::string plain_zone(std::uint8_t g) {
  MapWriter w;
  w.grid(16, 8, 50, 75);
  w.image_head(800, 600, 1, 1).tile(test::tile_jpeg(40, g, 40));
  return w.bytes();
}

// An NPC sheet: four stand groups of two 8 x 12 pictures.
std::string npc_sheet() {
  test::WorldSheet w;
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < 2; ++i)
      w.frame("g" + std::to_string(g) + "_" + std::to_string(i * 2), test::picture(8, 12, 4, 11));
  }
  return w.bytes();
}

// A solid picture file of the given size.
std::string solid_png(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  gfx::Surface s = gfx::make_surface({w, h}, false);
  SDL_FillRect(s.get(), nullptr, SDL_MapRGB(s->format, r, g, b));
  return devkit::encode_png(s.get());
}

class WorldFeedsTest : public ::testing::Test {
 protected:
  WorldFeedsTest() {
    core::write_atomic(zones_file_, R"({"start_zone": "Dawnrest",
      "labels": {"Map001": "Dawnrest", "Map076": "Lair"}, "links": {}})",
                       {.sync = false});
    rules::zones::testing::reset();
    assets::vfs::testing::reset_root();
    cw::mapfile::testing::reset_winter_dir();
    cw::npc::testing::reset();
    install_ = rig_.user.tree() / "KS2 Installation";
    fs::create_directories(install_ / "map");
    core::write_atomic(install_ / "map" / "Map001.map", plain_zone(120), {.sync = false});
    core::write_atomic(install_ / "map" / "Map076.map", plain_zone(60), {.sync = false});
    fs::create_directories(install_ / "npc");
    core::write_atomic(install_ / cw::npc::world_sheet(301), npc_sheet(), {.sync = false});
    saved_decoders_ = assets::loader::decoders();
    assets::register_decoders();
    app_ = rig_.make_app();
    app_->preloader = std::make_unique<RecordingPreloader>(calls_);
    preloader_ = static_cast<RecordingPreloader*>(app_->preloader.get());
    app_->quest_log = std::make_unique<RecordingQuestLog>(calls_);
    app_->chat = std::make_unique<OpeningChat>(calls_);
    chat_ = static_cast<OpeningChat*>(app_->chat.get());
  }
  ~WorldFeedsTest() override {
    screen_.reset();
    app_.reset();
    assets::loader::set_decoders(saved_decoders_);
    firework_maker() = nullptr;
    battle_maker() = nullptr;
    autopot_maker() = nullptr;
    cw::mapfile::testing::reset_winter_dir();
    cw::npc::testing::reset();
    assets::vfs::testing::reset_root();
    rules::zones::testing::reset();
  }

  // A screen for character 77 (class 2, gender 1, level 30) with the link's fields set
  // by `prepare` before construction.
  WorldScreen& make(const std::function<void(FeedLink&)>& prepare = {}, std::string name = "Ayla") {
    auto link = std::make_unique<FeedLink>(calls_);
    link_ = link.get();
    if (prepare) prepare(*link);
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, std::move(name), 2, 1, 30, 0},
                                            std::nullopt, std::pair{400.0, 300.0}, std::move(link));
    screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    return *screen_;
  }
  WorldScreen& entered(const std::function<void(FeedLink&)>& prepare = {}) {
    make(prepare).on_enter();
    return *screen_;
  }
  std::uint32_t field_pixel(WorldScreen& w) {
    SDL_Surface* s = w.map->surface.get();
    SDL_LockSurface(s);
    const std::uint32_t p = static_cast<std::uint32_t*>(s->pixels)[s->w * 10 + 10];
    SDL_UnlockSurface(s);
    return p & 0x00FFFFFF;
  }
  bool called(const std::string& what) const {
    return std::find(calls_->begin(), calls_->end(), what) != calls_->end();
  }
  // Fight 1 opens, `frames` come an update each, then the scene on show closes, and a
  // start it held opens and closes in its turn; `scenes` are the scenes the maker made.
  void play_after_fight_one(WorldScreen& w, const std::vector<std::vector<net::session::FightEntry>>& frames,
                            const std::vector<FakeBattle*>& scenes);

  test::TempDir tmp_;
  fs::path zones_file_ = tmp_ / "zones.json";
  ScopedEnv zones_env_{"KS2_ZONES_PATH", zones_file_.string()};
  ScopedEnv pack_env_{"KS2_PACK_DIR", std::nullopt};
  ScopedEnv winter_env_{"KS2_WINTER_DIR", (tmp_ / "winter").string()};
  test::ShellRig rig_;
  fs::path install_;
  assets::loader::Decoders saved_decoders_;
  std::unique_ptr<App> app_;
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  RecordingPreloader* preloader_ = nullptr;
  OpeningChat* chat_ = nullptr;
  FeedLink* link_ = nullptr;
  std::unique_ptr<WorldScreen> screen_;
};

TEST_F(WorldFeedsTest, EntryBuildsItsObjectsOnceAndBindsTheQuestLogBeforeAskingForQuests) {
  net::session::ChatLine line;
  line.text = "hello";
  auto& w = make([&](FeedLink& l) {
    l.chat_v = 7;
    l.chat_last = line;
  });
  // The chat lines from before entry count as seen.
  EXPECT_EQ(w.desks->speech.seen, 7u);
  ASSERT_TRUE(w.desks->speech.last);
  EXPECT_EQ(w.desks->speech.last->text, "hello");
  EXPECT_TRUE(calls_->empty());  // construction asks for nothing

  w.on_enter();
  ASSERT_TRUE(w.label);
  EXPECT_EQ(w.label->text().first, "Ayla");
  EXPECT_EQ(w.label->text().second, w._rank());
  const auto at = [&](const std::string& what) {
    return std::find(calls_->begin(), calls_->end(), what) - calls_->begin();
  };
  EXPECT_LT(at("chat open"), at("skills"));
  EXPECT_LT(at("skills"), at("bind 77"));
  EXPECT_LT(at("bind 77"), at("quests"));
  // The chat window's whisper pick makes the target.
  ASSERT_TRUE(chat_->on_pm);
  chat_->on_pm("Bram", 12);
  EXPECT_EQ(w.world_chat.pm_target, (std::pair<std::string, std::uint32_t>{"Bram", 12}));

  // A second entry builds nothing again, does not open an open chat, binds and asks again.
  const auto* label = w.label.get();
  calls_->clear();
  w.on_enter();
  EXPECT_EQ(w.label.get(), label);
  EXPECT_FALSE(called("chat open"));
  EXPECT_TRUE(called("bind 77"));
  EXPECT_TRUE(called("quests"));
}

TEST_F(WorldFeedsTest, TheAutomaticPotionIsBuiltOnceAndTicksEveryFrameWithTheBattleFlag) {
  struct Pot : WorldAutoPot {
    explicit Pot(std::shared_ptr<Calls> c) : calls(std::move(c)) {}
    std::optional<std::string> tick(App&, double, bool in_battle, const std::set<std::int64_t>&) override {
      calls->push_back(in_battle ? "pot fight" : "pot");
      return std::nullopt;
    }
    std::shared_ptr<Calls> calls;
  };
  int built = 0;
  autopot_maker() = [&] {
    ++built;
    return std::make_unique<Pot>(calls_);
  };
  auto& w = entered();
  w.on_enter();
  EXPECT_EQ(built, 1);
  calls_->clear();
  w.update(0.01);
  w.battle = std::make_unique<FakeBattle>(calls_);
  w.update(0.01);
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "pot"), 1);
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "pot fight"), 1);
}

// Each drink of one top-up is told in the system-message box on lines of its own, the
// earlier ones kept beside the later.
TEST_F(WorldFeedsTest, EveryDrinkOfTheAutomaticPotionIsToldOnALineOfItsOwn) {
  struct Pot : WorldAutoPot {
    std::optional<std::string> tick(App&, double, bool, const std::set<std::int64_t>&) override {
      if (drinks == 3) return std::nullopt;
      ++drinks;
      return "Auto-pot: drank a Red Potion (HP); " + std::to_string(drinks) + " bottles so far.";
    }
    int drinks = 0;
  };
  autopot_maker() = [] { return std::make_unique<Pot>(); };
  auto& w = entered();
  w.on_enter();
  ASSERT_TRUE(w.autopot);
  const std::uint64_t before = w.sysmsg.seq;
  for (int i = 0; i < 5; ++i) w.update(0.4);
  ASSERT_EQ(w.sysmsg.seq, before + 3);
  EXPECT_GE(w.sysmsg.lines.size(), 3u);
}

TEST_F(WorldFeedsTest, TheDevelopersRankAndSheet) {
  auto& w = make([](FeedLink& l) { l.lvl = 1; });
  const std::string ordinary = w._rank();
  EXPECT_NE(ordinary, "Field Marshal");
  // A developer account on another character: an ordinary rank.
  auto& dev_other = make([](FeedLink& l) { l.developer = true; });
  EXPECT_NE(dev_other._rank(), "Field Marshal");
  auto& dev = make([](FeedLink& l) { l.developer = true; }, "  vESPER ");
  EXPECT_EQ(dev._rank(), "Field Marshal");
  // The developer's character draws with the developer's own sheet; the same account on
  // another character keeps its class sheet.
  EXPECT_EQ(dev._sprite_file(), rules::gm::SPRITE);
  auto& other = make([](FeedLink& l) { l.developer = true; });
  EXPECT_NE(other._sprite_file(), rules::gm::SPRITE);
}

TEST_F(WorldFeedsTest, WinterArtFollowsTheSeasonFlagsAndTheTrackWithIt) {
  core::write_atomic(tmp_ / "winter" / "Map001.png", solid_png(800, 600, 250, 250, 250), {.sync = false});
  auto& w = entered();
  const std::uint32_t summer = field_pixel(w);
  EXPECT_EQ(w._map_season, false);
  EXPECT_EQ(w._zone_music(), rules::zones::music_for_map("Map001"));

  link_->flags = 1;  // winter maps on
  w.update(0.01);
  EXPECT_EQ(w._map_season, true);
  EXPECT_EQ(field_pixel(w), 0xFAFAFAu);
  EXPECT_EQ(w._zone_music(), std::optional<std::string>("Mus025"));

  link_->flags = 2;  // only the Christmas bit: the summer art comes back
  w.update(0.01);
  EXPECT_EQ(w._map_season, false);
  EXPECT_EQ(field_pixel(w), summer);

  // A zone load decides again for the new map: Map076 is no winter map.
  link_->flags = 1;
  w.update(0.01);
  ASSERT_TRUE(w._load_zone("Lair", {100.0, 100.0}));
  EXPECT_EQ(w._map_season, false);
  EXPECT_FALSE(w._winter_art);
  EXPECT_EQ(w._zone_music(), rules::zones::music_for_map("Map076"));
}

TEST_F(WorldFeedsTest, AWinterPictureOfTheWrongSizeKeepsTheSummerArtButTheWinterTrack) {
  core::write_atomic(tmp_ / "winter" / "Map001.png", solid_png(64, 64, 250, 250, 250), {.sync = false});
  auto& w = entered([](FeedLink& l) { l.flags = 1; });
  EXPECT_EQ(w._map_season, true);
  EXPECT_NE(field_pixel(w), 0xFAFAFAu);
  EXPECT_EQ(w._zone_music(), std::optional<std::string>("Mus025"));
}

TEST_F(WorldFeedsTest, SeasonAndLiveEventChangesRebuildTheNPCs) {
  core::write_atomic(tmp_ / "npcs.json", R"({"npcs": [
    {"id": 1, "map": "Map001", "file": 301, "x": 100, "y": 100},
    {"id": 2, "map": "Map001", "file": 301, "x": 120, "y": 100, "season": "christmas"},
    {"id": 3, "map": "Map001", "file": 301, "x": 140, "y": 100, "event": "fair"}]})",
                     {.sync = false});
  cw::npc::set_npcs_path(tmp_ / "npcs.json");
  const auto ids = [](WorldScreen& w) {
    std::vector<std::int64_t> out;
    if (w.npcs) {
      for (const auto& n : w.npcs->npcs) out.push_back(n->d->npc_id);
    }
    return out;
  };
  using V = std::vector<std::int64_t>;
  auto& w = entered();
  EXPECT_EQ(ids(w), (V{1}));
  const auto* built = w.npcs.get();
  w.update(0.01);
  EXPECT_EQ(w.npcs.get(), built);  // nothing moved: no rebuild
  link_->flags = 2;
  link_->live = {{"fair", true}};
  w.update(0.01);
  EXPECT_EQ(ids(w), (V{1, 2, 3}));
  built = w.npcs.get();
  link_->live = {{"fair", true}, {"raid", false}};  // an event that is not running changes nothing
  w.update(0.01);
  EXPECT_EQ(w.npcs.get(), built);
  link_->live = {};
  w.update(0.01);
  EXPECT_EQ(ids(w), (V{1, 2}));
  link_->flags = 0;
  w.update(0.01);
  EXPECT_EQ(ids(w), (V{1}));
}

// In the Guild HQ a god won stands in the frame its push is polled, at its place in the
// order won; elsewhere the push rebuilds nothing.
TEST_F(WorldFeedsTest, TheGuildsGodsStandInTheHqAsTheyAreWon) {
  core::write_atomic(zones_file_, R"({"start_zone": "Dawnrest",
    "labels": {"Map001": "Dawnrest", "Map240": "Guild HQ"}, "links": {}})",
                     {.sync = false});
  rules::zones::testing::reset();
  core::write_atomic(install_ / "map" / "Map240.map", plain_zone(90), {.sync = false});
  core::write_atomic(tmp_ / "npcs.json", R"({"npcs": [
    {"id": 1, "map": "Map240", "file": 301, "x": 100, "y": 100},
    {"id": 436, "map": "Map240", "file": 301, "x": 10, "y": 10},
    {"id": 438, "map": "Map240", "file": 301, "x": 20, "y": 10}]})",
                     {.sync = false});
  cw::npc::set_npcs_path(tmp_ / "npcs.json");
  using V = std::vector<std::int64_t>;
  const auto ids = [](WorldScreen& w) {
    V out;
    if (w.npcs) {
      for (const auto& n : w.npcs->npcs) out.push_back(n->d->npc_id);
    }
    return out;
  };
  auto& w = entered();
  link_->gods = {2};  // fire won while out of the HQ: nothing is rebuilt here
  const auto* built = w.npcs.get();
  w.update(0.01);
  EXPECT_EQ(w.npcs.get(), built);
  ASSERT_TRUE(w._load_zone("Guild HQ", {400.0, 300.0}));
  EXPECT_EQ(ids(w), (V{1, 438}));
  EXPECT_EQ(w.npcs->npcs[1]->d->x, rules::guilds::HQ_GOD_SPOTS[0].first);
  built = w.npcs.get();
  w.update(0.01);
  EXPECT_EQ(w.npcs.get(), built);  // the same gods: no rebuild
  link_->gods = {2, 0};
  w.update(0.01);
  EXPECT_EQ(ids(w), (V{1, 436, 438}));
  EXPECT_EQ(w.npcs->npcs[1]->d->x, rules::guilds::HQ_GOD_SPOTS[1].first);
}

TEST_F(WorldFeedsTest, EventSpawnsStandOnTheirMapInEventOrder) {
  const auto figures = [](std::int64_t first, int n) {
    std::vector<SpawnFigure> out;
    for (int i = 0; i < n; ++i) out.push_back({first + i, 301, 100 + 20 * i, 200, ""});
    return out;
  };
  auto& w = entered([&](FeedLink& l) {
    // Pushed event 7 first; the sets come in key order: event 3, then 7.
    l.sets = {{3, 1, figures(30, 1)}, {5, 76, figures(50, 3)}, {7, 1, figures(70, 2)}};
  });
  ASSERT_TRUE(w.spawns);
  ASSERT_EQ(w.spawns->npcs.size(), 3u);
  EXPECT_EQ(w.spawns->npcs[0]->d->npc_id, 30);
  EXPECT_EQ(w.spawns->npcs[0]->d->name, "Zav Urur");
  EXPECT_EQ(w.spawns->npcs[0]->d->map_stem, "Map001");
  EXPECT_EQ(w._spawn_event, 3);
  EXPECT_EQ(w._spawn_events, (std::map<std::int64_t, std::int64_t>{{30, 3}, {70, 7}, {71, 7}}));

  // The spawns tick with the world.
  const auto tick0 = w.spawns->npcs[0]->_tick;
  w.update(0.1);
  EXPECT_GT(w.spawns->npcs[0]->_tick, tick0);

  // Walking into the lair shows event 5's three, named as pushed.
  link_->sets[1].spawns[0].name = "Ghoul";
  ASSERT_TRUE(w._load_zone("Lair", {100.0, 100.0}));
  ASSERT_TRUE(w.spawns);
  EXPECT_EQ(w.spawns->npcs.size(), 3u);
  EXPECT_EQ(w.spawns->npcs[0]->d->name, "Ghoul");
  EXPECT_EQ(w._spawn_event, 5);

  // A later push empties the set: with none left here, the layer goes.
  link_->sets[1].spawns.clear();
  ++link_->spawns_v;
  w.update(0.01);
  EXPECT_FALSE(w.spawns);
  EXPECT_EQ(w._spawn_event, 0);
  EXPECT_TRUE(w._spawn_events.empty());
}

TEST_F(WorldFeedsTest, EveryZoneLoadQueuesTheNextFightsSheets) {
  auto& w = entered([](FeedLink& l) {
    l.pet_file = 140;
    l.party = {{77, 3}, {12, 0}, {13, 25}, {14, 160}};
  });
  const std::int64_t mine = w._sprite_file();
  const Calls want{"want " + std::to_string(mine) + " 0 -", "want 140 0 1", "want 25 0 -", "want 160 0 1",
                   "want_map 1"};
  Calls got;
  for (const auto& c : *calls_) {
    if (c.starts_with("want")) got.push_back(c);
  }
  EXPECT_EQ(got, want);
}

TEST_F(WorldFeedsTest, ThePreloaderPumpsOnlyWithWorkAndNoFightOrDissolve) {
  auto& w = entered();
  calls_->clear();
  w.update(0.01);
  EXPECT_FALSE(called("pump"));  // idle
  preloader_->queued = 5;
  w.update(0.01);
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "pump"), 1);
  w.battle = std::make_unique<FakeBattle>(calls_);
  w.update(0.01);
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "pump"), 1);
}

TEST_F(WorldFeedsTest, ABattleOwnsTheFrameAndHandsBackAPictureOfTheWorld) {
  auto& w = entered();
  link_->ticker = {"first notice"};
  w._set_target(600.0, 300.0);
  w.update(0.1);
  ASSERT_GT(w.px, 400.0);
  w._clear_target();
  EXPECT_TRUE(w.ticker.running());  // the first notice runs

  auto battle = std::make_unique<FakeBattle>(calls_);
  auto* b = battle.get();
  w.battle = std::move(battle);
  const double x = w.px, accum = w._move_accum, crawl = w.ticker.x();
  calls_->clear();
  for (int i = 0; i < 10; ++i) w.update(0.1);
  EXPECT_EQ(w.px, x);  // no movement tick in a fight
  EXPECT_EQ(w._move_accum, accum);
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "battle update"), 10);

  // A won fight's exit wipe gets the world as it stands; a lost one moves it first, to
  // the spot the server stated, without a dissolve.
  link_->relocation = std::array<std::int64_t, 3>{76, 120, 140};
  b->wants_frame = true;
  w.update(0.01);
  EXPECT_EQ(calls_->back(), "frame 800x600");
  EXPECT_EQ(w.zone_name, "Dawnrest");
  b->mode = END_DEFEAT;
  w.update(0.01);
  EXPECT_EQ(w.zone_name, "Lair");
  EXPECT_FALSE(w.wipe);
  EXPECT_EQ(calls_->back(), "frame 800x600");
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "location 76 120 140"), 1);  // the load's one save

  b->wants_frame = false;
  b->done = true;
  w.update(0.01);
  EXPECT_FALSE(w.battle);
  // The ticker stood still through the fight.
  EXPECT_EQ(w.ticker.x(), crawl);
  w.update(0.05);
  EXPECT_LT(w.ticker.x(), crawl);
}

TEST_F(WorldFeedsTest, AServerMoveWaitsForTheDissolveAndGoesThroughTheZoneChange) {
  auto& w = entered();
  test::LogCapture capture;
  // A map this client does not have: the spot is dropped.
  link_->relocation = std::array<std::int64_t, 3>{999, 10, 10};
  w.update(0.01);
  EXPECT_FALSE(link_->relocation);
  EXPECT_EQ(w.zone_name, "Dawnrest");
  EXPECT_TRUE(capture.contains("does not have", "ks2.world"));

  // During a dissolve the spot waits in the session.
  gfx::Surface a = gfx::make_surface({w.fw, w.fh}, false), b = gfx::make_surface({w.fw, w.fh}, false);
  w.wipe = std::make_unique<cw::MosaicWipe>(a.get(), b.get());
  link_->relocation = std::array<std::int64_t, 3>{76, 300, 200};
  w.update(0.01);
  EXPECT_TRUE(link_->relocation);
  EXPECT_EQ(w.zone_name, "Dawnrest");
  for (int i = 0; i < 200 && w.wipe; ++i) w.update(0.05);
  ASSERT_FALSE(w.wipe);
  calls_->clear();
  w.update(0.01);
  EXPECT_EQ(w.zone_name, "Lair");
  EXPECT_TRUE(w.wipe);  // with the dissolve
  EXPECT_EQ(w.px, 300.0);
  // One forced save per zone load, not a second one for the move itself.
  EXPECT_EQ(std::count(calls_->begin(), calls_->end(), "location 76 300 200"), 1);
}

// A notice shown as a dissolve starts (the shop a scroll's move closed) is not drawn while
// it runs and keeps its time for the new field: it shows there for its whole hold.
TEST_F(WorldFeedsTest, ANoticeShownAsADissolveStartsWaitsForTheNewField) {
  auto& w = entered();
  gfx::Surface a = gfx::make_surface({w.fw, w.fh}, false), b = gfx::make_surface({w.fw, w.fh}, false);
  // A dissolve as long as a slow zone load makes it, longer than the notice's hold.
  w.wipe = std::make_unique<cw::MosaicWipe>(a.get(), b.get(), 3.0);
  w.toast_.show("Your shop is closed.");
  for (int i = 0; i < 200 && w.wipe; ++i) w.update(0.05);
  ASSERT_FALSE(w.wipe);
  EXPECT_TRUE(w.toast_.visible()) << "the notice ran out unseen during the dissolve";
  EXPECT_EQ(w.toast_.text(), "Your shop is closed.");
  for (int i = 0; i < 100; ++i) w.update(0.05);
  EXPECT_FALSE(w.toast_.visible()) << "on the field the notice's time runs";
}

// The server holds the character on a map this client cannot load: the start zone stands
// in, the player is told, and its default spot is never saved over the server's; a spot
// the player walks to is.
TEST_F(WorldFeedsTest, AnUnloadableServerPlaceIsToldAndTheStandInSpotNeverSaved) {
  auto link = std::make_unique<FeedLink>(calls_);
  link_ = link.get();
  link_->held = std::array<std::int64_t, 3>{999, 10, 10};
  screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                          std::nullopt, std::move(link));
  screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
  auto& w = *screen_;
  test::LogCapture capture;
  calls_->clear();
  w.on_enter();
  ASSERT_TRUE(w.map);
  EXPECT_EQ(w.zone_name, "Dawnrest");
  EXPECT_TRUE(capture.contains("map 999", "ks2.world"));
  EXPECT_NE(w.toast()->text().find("could not be loaded"), std::string::npos);
  const auto saves = [&] {
    return std::count_if(calls_->begin(), calls_->end(),
                         [](const std::string& c) { return c.starts_with("location"); });
  };
  EXPECT_EQ(saves(), 0);
  for (int i = 0; i < 60; ++i) w.update(0.1);
  w.save_location(true);  // the way out of the world
  EXPECT_EQ(saves(), 0);
  // A walk: the spot the player reaches is saved.
  w._set_target(w.px + 40.0, w.py);
  for (int i = 0; i < 30; ++i) w.update(0.05);
  w.save_location(true);
  EXPECT_GE(saves(), 1);
}

TEST_F(WorldFeedsTest, TheLocationIsSavedEveryFiveSecondsOfMovementAndAtOnceAfterStandingStill) {
  auto& w = entered();
  calls_->clear();
  const auto saves = [&] {
    return std::count_if(calls_->begin(), calls_->end(),
                         [](const std::string& c) { return c.starts_with("location"); });
  };
  for (int i = 0; i < 200; ++i) w.update(0.1);  // 20 seconds standing: nothing moved
  EXPECT_EQ(saves(), 0);
  w.px = 410.9;
  w.py = 320.2;
  w.update(0.01);  // the first update at a new spot saves it
  EXPECT_EQ(calls_->back(), "location 1 410 320");
  w.px = 420.0;
  w.update(4.9);
  EXPECT_EQ(saves(), 1);
  w.update(0.2);
  EXPECT_EQ(saves(), 2);
}

TEST_F(WorldFeedsTest, DeletingTheCharacterWaitsForTheAnswerThenLogsOffWithoutSaving) {
  const auto logins = [&] { return rig_.probe->built[ScreenKind::Login]; };
  {
    auto& w = entered();
    w.location.begin_delete();
    EXPECT_EQ(calls_->back(), "delete 77");
    w.update(0.3);
    EXPECT_EQ(logins(), 0);
    link_->answer = true;
    w.update(0.01);  // the first update after the answer
    EXPECT_EQ(logins(), 1);
    EXPECT_TRUE(w.location.dead);
    calls_->clear();
    w.save_location(true);
    EXPECT_TRUE(calls_->empty());  // a deleted character's spot is never saved
  }
  app_->transition.reset();
  auto& w = entered();
  w.location.begin_delete();
  for (int i = 0; i < 19; ++i) w.update(0.1);
  EXPECT_EQ(logins(), 1);
  w.update(0.1);  // no answer: 2 seconds of updates end the wait
  EXPECT_EQ(logins(), 2);
}

// A fight message; a watch mark of true answers a watch asked for unless `asked` is false.
net::session::FightEntry fight(FightKind kind, std::uint32_t head = 0, bool watch = false,
                               bool asked = true) {
  net::session::FightEntry e;
  e.kind = kind;
  e.members.head = head;
  e.watch = watch;
  e.asked = watch && asked;
  return e;
}

// A fight start whose one fighter is the character `who`.
net::session::FightEntry start_naming(std::uint32_t head, std::uint32_t who) {
  net::session::FightEntry e = fight(FightKind::Start, head);
  net::session::FightMember m;
  m.id = who;
  m.type = proto::FIGHTER_CHARACTER;
  e.members.members.push_back(m);
  return e;
}

// Whatever road leaves the world, its windows close with it (an unsaved preview in one
// must not outlive the world).
TEST_F(WorldFeedsTest, LeavingTheWorldClosesItsWindows) {
  auto& w = entered();
  w.windows->open("inventory");
  ASSERT_TRUE(w.windows->is_open("inventory"));
  w.on_leave();
  EXPECT_FALSE(w.windows->is_open("inventory"));
}

TEST_F(WorldFeedsTest, AFightStartEntersTheBattleOrWaitsForTheRunningOneToClose) {
  std::vector<FakeBattle*> scenes;
  battle_maker() = [&](App&, const PlayCharacter& who, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface snapshot, WorldHud* hud,
                       bool spectate, cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    calls_->push_back("enter " + std::to_string(bg) + (spectate ? " watching" : "") + " " + who.name + " " +
                      std::to_string(snapshot->w) + "x" + std::to_string(snapshot->h) + (hud ? " hud" : ""));
    auto scene = std::make_unique<FakeBattle>(calls_);
    scenes.push_back(scene.get());
    return scene;
  };
  auto& w = entered();
  w.update(0.01);  // the first frame acts on the party record (the preload wishes again)
  w._set_target(700.0, 300.0);
  w.windows->open("inventory");
  gfx::Surface a = gfx::make_surface({w.fw, w.fh}, false), b = gfx::make_surface({w.fw, w.fh}, false);
  w.wipe = std::make_unique<cw::MosaicWipe>(a.get(), b.get());
  calls_->clear();

  // A round before any fight is dropped; a watched start enters at once, in this frame.
  link_->fights = {fight(FightKind::Round), fight(FightKind::Watch, 0, true), fight(FightKind::Start, 12)};
  w.update(0.01);
  ASSERT_TRUE(w.battle);
  EXPECT_EQ(*calls_, (Calls{"enter 12 watching Ayla 800x600 hud", "hold spoils", "battle update"}));
  EXPECT_FALSE(w.wipe);  // the dissolve ends at once
  EXPECT_FALSE(w.target);
  EXPECT_FALSE(w.windows->is_open("inventory"));
  EXPECT_FALSE(w.desks->fight.watch_next);

  // The next start, after this fight's end, waits for this scene; the scene's own messages
  // go to it.
  calls_->clear();
  link_->fights = {fight(FightKind::Round), fight(FightKind::End), fight(FightKind::Start, 13)};
  w.update(0.01);
  EXPECT_EQ(*calls_, (Calls{"feed round", "feed end", "battle update"}));
  ASSERT_TRUE(w.desks->fight.pending);

  // When the scene closes, the held start enters (not watched).
  calls_->clear();
  scenes.back()->done = true;
  w.update(0.01);
  ASSERT_EQ(scenes.size(), 2u);
  EXPECT_EQ(w.battle.get(), scenes.back());
  EXPECT_EQ(*calls_, (Calls{"battle update", "release spoils", "enter 13 Ayla 800x600 hud", "hold spoils"}));
  EXPECT_FALSE(w.desks->fight.pending);
}

void WorldFeedsTest::play_after_fight_one(WorldScreen& w,
                                          const std::vector<std::vector<net::session::FightEntry>>& frames,
                                          const std::vector<FakeBattle*>& scenes) {
  link_->fights = {fight(FightKind::Start, 1)};
  w.update(0.01);
  ASSERT_TRUE(w.battle);
  for (const auto& frame : frames) {
    link_->fights = frame;
    w.update(0.01);
  }
  for (int i = 0; i < 2 && w.battle; ++i) {
    scenes.back()->done = true;
    w.update(0.01);
  }
}

// A start that comes while a scene is up waits for it to close only when nothing of the
// running fight came after it: one its own fight's messages (a round, its end) overtook
// came from inside that fight, and opened after it would be a fight no server holds. It is
// dropped, and said once for the fight.
TEST_F(WorldFeedsTest, AHeldStartOpensOnlyIfNothingOfTheRunningFightCameAfterIt) {
  std::vector<std::string> opened;
  std::vector<FakeBattle*> scenes;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    opened.push_back(std::to_string(bg));
    auto scene = std::make_unique<FakeBattle>(calls_);
    scenes.push_back(scene.get());
    return scene;
  };
  auto& w = entered();
  using Frames = std::vector<std::vector<net::session::FightEntry>>;
  const struct {
    const char* name;
    Frames frames;  // the fight messages of each update, after fight 1's start
    std::vector<std::string> opened;
    bool dropped;
  } cases[] = {
      {"the party's next fight after the end",
       {{fight(FightKind::Round), fight(FightKind::End), fight(FightKind::Start, 2)}},
       {"1", "2"},
       false},
      {"the next fight's own message behind its start",
       {{fight(FightKind::End)}, {fight(FightKind::Start, 2), fight(FightKind::Face)}},
       {"1", "2"},
       false},
      {"a start with nothing of the fight after it",
       {{fight(FightKind::Round)}, {fight(FightKind::Start, 2)}},
       {"1", "2"},
       false},
      {"a start inside the fight, its round and end behind it",
       {{fight(FightKind::Start, 2), fight(FightKind::Round), fight(FightKind::End)}},
       {"1"},
       true},
      {"a start inside the fight, its end a frame later",
       {{fight(FightKind::Start, 2)}, {fight(FightKind::End)}},
       {"1"},
       true},
      {"starts inside the fight again and again",
       {{fight(FightKind::Start, 2), fight(FightKind::Round)},
        {fight(FightKind::Start, 3), fight(FightKind::Round), fight(FightKind::Start, 4),
         fight(FightKind::End)}},
       {"1"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    test::LogCapture capture;
    play_after_fight_one(w, c.frames, scenes);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(w.battle);
    EXPECT_EQ(opened, c.opened);
    EXPECT_FALSE(w.desks->fight.pending);
    std::size_t said = 0;
    for (const auto& line : capture.lines())
      said += line.text.find("a fight start came inside the running fight") != std::string::npos;
    EXPECT_EQ(said, c.dropped ? 1u : 0u);
  }
}

// A start that came after the running fight's end is the next fight's, and so is what comes
// behind it while the ended scene plays out: its rounds and its end wait with it and go to
// its own scene, never to the ended one (which drops them, leaving the next fight to wait
// for an end it was already sent).
TEST_F(WorldFeedsTest, WhatFollowsAStartHeldAfterTheEndGoesToItsOwnScene) {
  std::vector<std::shared_ptr<Calls>> fed;  // each scene's own calls, in the order opened
  std::vector<FakeBattle*> scenes;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    fed.push_back(std::make_shared<Calls>());
    auto scene = std::make_unique<FakeBattle>(fed.back());
    scenes.push_back(scene.get());
    return scene;
  };
  auto& w = entered();
  using Frames = std::vector<std::vector<net::session::FightEntry>>;
  // Each scene's feeds, a run of the same one as "feed round x3".
  const auto feeds = [](const Calls& calls) {
    Calls out;
    std::size_t run = 0;
    const auto close_run = [&] {
      if (run > 1) out.back() += " x" + std::to_string(run);
    };
    for (const auto& c : calls) {
      if (c.rfind("feed ", 0) != 0) continue;
      if (run > 0 && out.back() == c) {
        ++run;
        continue;
      }
      close_run();
      out.push_back(c);
      run = 1;
    }
    close_run();
    return out;
  };
  // A server's flood: more rounds than the client keeps for a held fight.
  const std::vector<net::session::FightEntry> flood(25000, fight(FightKind::Round));
  // What a held fight's messages find room for: the count cap or the byte budget.
  const std::size_t room = std::min(net::session::FIGHT_EVENTS_MAX,
                                    net::session::FIGHT_EVENTS_BYTES / entry_bytes(fight(FightKind::Round)));
  ASSERT_LT(room, flood.size());
  const auto rounds = [](std::size_t n) { return "feed round x" + std::to_string(n); };
  const struct {
    const char* name;
    Frames frames;  // the fight messages of each update, after fight 1's start
    std::vector<Calls> fed;
    bool given_up = false;  // the held fight is given up, told on screen and in the log
  } cases[] = {
      {"the next fight's round and end behind its start",
       {{fight(FightKind::End), fight(FightKind::Start, 2), fight(FightKind::Round), fight(FightKind::End)}},
       {{"feed end"}, {"feed round", "feed end"}}},
      {"the same, a frame apart",
       {{fight(FightKind::End)},
        {fight(FightKind::Start, 2)},
        {fight(FightKind::Round)},
        {fight(FightKind::End)}},
       {{"feed end"}, {"feed round", "feed end"}}},
      {"the next fight's first message",
       {{fight(FightKind::Round), fight(FightKind::End), fight(FightKind::Start, 2), fight(FightKind::Face)}},
       {{"feed round", "feed end"}, {"feed face"}}},
      {"a later start in its place, with what follows it",
       {{fight(FightKind::End), fight(FightKind::Start, 2), fight(FightKind::Round),
         fight(FightKind::Start, 3), fight(FightKind::End)}},
       {{"feed end"}, {"feed end"}}},
      // The end that came is kept whatever follows it: the rounds past it fill what room
      // is left and the rest is dropped, and the held fight still ends.
      {"a flood after the held fight's end",
       {{fight(FightKind::End), fight(FightKind::Start, 2), fight(FightKind::Round), fight(FightKind::End)},
        flood},
       {{"feed end"}, {"feed round", "feed end", rounds(room - 2)}}},
      {"a flood in the same frame as the held end, and more after",
       {[&] {
          std::vector<net::session::FightEntry> f{fight(FightKind::End), fight(FightKind::Start, 2),
                                                  fight(FightKind::End)};
          f.insert(f.end(), flood.begin(), flood.end());
          return f;
        }(),
        {fight(FightKind::Face), fight(FightKind::End)}},
       {{"feed end"}, {"feed end", rounds(room - 1)}}},
      // Past the bound before any end the held fight is given up whole: its later messages
      // (its end among them) neither feed the ended scene nor open a scene of half a fight;
      // the next start is a fight of its own again.
      {"a flood before the held fight's end",
       {{fight(FightKind::End)},
        {fight(FightKind::Start, 2)},
        flood,
        {fight(FightKind::End), fight(FightKind::Round)}},
       {{"feed end"}},
       true},
      {"a flood before the held fight's end, then the next fight",
       {{fight(FightKind::End), fight(FightKind::Start, 2)},
        flood,
        {fight(FightKind::End)},
        {fight(FightKind::Start, 3), fight(FightKind::Round), fight(FightKind::End)}},
       {{"feed end"}, {"feed round", "feed end"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fed.clear();
    test::LogCapture capture;
    const std::uint64_t said = w.sysmsg.seq;
    play_after_fight_one(w, c.frames, scenes);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(w.battle);
    ASSERT_EQ(fed.size(), c.fed.size());
    for (std::size_t i = 0; i < fed.size(); ++i) EXPECT_EQ(feeds(*fed[i]), c.fed[i]) << "scene " << i + 1;
    std::size_t logged = 0;
    for (const auto& line : capture.lines())
      logged += line.text.find("it is given up, not opened half kept") != std::string::npos;
    EXPECT_EQ(logged, c.given_up ? 1u : 0u);
    EXPECT_EQ(w.sysmsg.seq - said, c.given_up ? 1u : 0u);  // the fake scenes pay nothing
    EXPECT_FALSE(w.desks->fight.pending);
  }
}

// The same through the session's own reading of the server's frames: bursts of rounds
// behind a held fight's end, larger than the session or the held fight keep, still leave
// that fight its end, and its scene opens, plays and closes.
TEST_F(WorldFeedsTest, AFloodFromTheServerLeavesAHeldFightItsEnd) {
  std::vector<std::shared_ptr<Calls>> fed;
  std::vector<FakeBattle*> scenes;
  std::vector<std::uint32_t> opened;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    opened.push_back(bg);
    fed.push_back(std::make_shared<Calls>());
    auto scene = std::make_unique<FakeBattle>(fed.back());
    scenes.push_back(scene.get());
    return scene;
  };
  auto& w = entered();
  test::OfflineSession o;
  const auto end_body = test::u32s({1, 0, 0, 0, 0, 0, 0});
  const auto flood = [&] {
    for (std::uint32_t i = 0; i < 25000; ++i)
      o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_ROUND, test::u32s({100 + i, 0}));
  };
  const auto frame = [&] {
    link_->fights = o.s.poll_fight_events();
    w.update(0.01);
  };
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_START, test::u32s({1, 0}));
  frame();
  ASSERT_EQ(opened, (std::vector<std::uint32_t>{1}));
  // Fight 1 ends; fight 2 starts behind it, plays a round and ends; then the floods.
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_END, end_body);
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_START, test::u32s({2, 0}));
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_ROUND, test::u32s({1, 0}));
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_END, end_body);
  flood();
  frame();
  flood();
  frame();
  EXPECT_TRUE(w.desks->fight.pending);
  scenes.back()->done = true;
  frame();
  ASSERT_EQ(opened, (std::vector<std::uint32_t>{1, 2}));
  const Calls& second = *fed.back();
  ASSERT_GE(second.size(), 2u);
  EXPECT_EQ(second[0], "feed round");
  EXPECT_EQ(second[1], "feed end");
  EXPECT_LE(second.size(), net::session::FIGHT_EVENTS_MAX + 1);  // bounded (one update besides)
  scenes.back()->done = true;
  frame();
  EXPECT_FALSE(w.battle);
  EXPECT_FALSE(w.desks->fight.pending);
}

// A running fight's end followed, before the next frame, by watch marks past the session's
// cap: the scene is still told its end.
TEST_F(WorldFeedsTest, AFloodOfWatchMarksBehindTheEndLeavesTheSceneItsEnd) {
  std::vector<std::shared_ptr<Calls>> fed;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    fed.push_back(std::make_shared<Calls>());
    return std::make_unique<FakeBattle>(fed.back());
  };
  auto& w = entered();
  test::OfflineSession o;
  const auto frame = [&] {
    link_->fights = o.s.poll_fight_events();
    w.update(0.01);
  };
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_START, test::u32s({1, 0}));
  frame();
  ASSERT_EQ(fed.size(), 1u);
  o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_END, test::u32s({1, 0, 0, 0, 0, 0, 0}));
  for (std::size_t i = 0; i < net::session::FIGHT_EVENTS_MAX + 10; ++i)
    o.feed(net::session::OP_ACTION, net::session::SUB_FIGHT_WATCH, test::u32s({0}));
  frame();
  const Calls& first = *fed.front();
  EXPECT_NE(std::find(first.begin(), first.end(), "feed end"), first.end())
      << "the running fight is told its end";
}

// A fight the session gave up (its start found no room) is said on screen, once.
TEST_F(WorldFeedsTest, AFightTheSessionGaveUpIsSaidOnScreen) {
  auto& w = entered();
  const std::uint64_t said = w.sysmsg.seq;
  link_->given_up = 1;
  w.update(0.01);
  EXPECT_EQ(w.sysmsg.seq, said + 1);
  w.update(0.01);
  EXPECT_EQ(w.sysmsg.seq, said + 1);
}

// A watch mark that answers no watch or fight of ours seats us nowhere: it and the start
// behind it are dropped (said once), and a start that names our character is still ours.
TEST_F(WorldFeedsTest, AWatchNobodyAskedForIsDropped) {
  std::vector<std::string> opened;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool spectate,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    opened.push_back(std::to_string(bg) + (spectate ? " watched" : " fought"));
    auto scene = std::make_unique<FakeBattle>(calls_);
    scene->done = true;
    return scene;
  };
  auto& w = entered();
  const auto me = static_cast<std::uint32_t>(w.char_.id);
  const auto start = start_naming;
  using Frames = std::vector<std::vector<net::session::FightEntry>>;
  const struct {
    const char* name;
    Frames frames;
    std::vector<std::string> opened;
  } cases[] = {
      {"an asked watch", {{fight(FightKind::Watch, 0, true), start(5, me + 1)}}, {"5 watched"}},
      {"a watch nobody asked for", {{fight(FightKind::Watch, 0, true, false), start(5, me + 1)}}, {}},
      {"its start a frame later", {{fight(FightKind::Watch, 0, true, false)}, {start(5, me + 1)}}, {}},
      {"our own fight behind it", {{fight(FightKind::Watch, 0, true, false), start(6, me)}}, {"6 fought"}},
      {"taken back before its start",
       {{fight(FightKind::Watch, 0, true, false), fight(FightKind::Watch, 0, false), start(7, me + 1)}},
       {"7 fought"}},
      {"the next start after the dropped one",
       {{fight(FightKind::Watch, 0, true, false), start(5, me + 1), start(8, 0)}},
       {"8 fought"}},
  };
  test::LogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    for (const auto& frame : c.frames) {
      link_->fights = frame;
      w.update(0.01);
    }
    EXPECT_EQ(opened, c.opened);
    w.update(0.01);  // a finished scene closes
    ASSERT_FALSE(w.battle);
  }
  std::size_t said = 0;
  for (const auto& line : capture.lines())
    said += line.text.find("a watch mark came that no watch or fight was asked for") != std::string::npos;
  EXPECT_EQ(said, 1u);
}

// A watch mark makes a spectator's field of the start right behind it alone: never of a
// start that names our character, nor of one that comes after any other fight message.
TEST_F(WorldFeedsTest, AWatchMarkBelongsToTheStartRightBehindIt) {
  std::vector<std::string> opened;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool spectate,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    opened.push_back(std::to_string(bg) + (spectate ? " watched" : " fought"));
    auto scene = std::make_unique<FakeBattle>(calls_);
    scene->done = true;
    return scene;
  };
  const auto start = [](std::uint32_t head, std::uint32_t who, std::uint32_t type) {
    net::session::FightEntry e = fight(FightKind::Start, head);
    net::session::FightMember m;
    m.id = who;
    m.type = type;
    e.members.members.push_back(m);
    return e;
  };
  auto& w = entered();
  const auto me = static_cast<std::uint32_t>(w.char_.id);
  const std::uint32_t other = me + 1;
  using Frames = std::vector<std::vector<net::session::FightEntry>>;
  const struct {
    const char* name;
    Frames frames;  // the fight messages of each update
    std::string seen;
  } cases[] = {
      {"the watched fight",
       {{fight(FightKind::Watch, 0, true), start(5, other, proto::FIGHTER_CHARACTER)}},
       "5 watched"},
      {"the mark and its start a frame apart",
       {{fight(FightKind::Watch, 0, true)}, {start(5, other, proto::FIGHTER_CHARACTER)}},
       "5 watched"},
      {"our own fight behind the mark",
       {{fight(FightKind::Watch, 0, true), start(6, me, proto::FIGHTER_CHARACTER)}},
       "6 fought"},
      {"our own fight long after a stray mark",
       {{fight(FightKind::Watch, 0, true)}, {}, {}, {start(6, me, proto::FIGHTER_CHARACTER)}},
       "6 fought"},
      {"a monster sharing our id",
       {{fight(FightKind::Watch, 0, true), start(7, me, proto::FIGHTER_MONSTER)}},
       "7 watched"},
      {"another message between",
       {{fight(FightKind::Watch, 0, true), fight(FightKind::Face), start(8, other, 0)}},
       "8 fought"},
      {"the mark taken back",
       {{fight(FightKind::Watch, 0, true), fight(FightKind::Watch, 0, false), start(9, other, 0)}},
       "9 fought"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    for (const auto& frame : c.frames) {
      link_->fights = frame;
      w.update(0.01);
    }
    EXPECT_EQ(opened, std::vector<std::string>{c.seen});
    EXPECT_FALSE(w.desks->fight.watch_next);
    w.update(0.01);  // the finished scene closes
    ASSERT_FALSE(w.battle);
  }
}

// Our own fight never waits behind one we watch: its start ends the watch and opens at
// once, fought.
TEST_F(WorldFeedsTest, OurOwnFightEndsTheWatchAndOpensAtOnce) {
  std::vector<std::string> opened;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool spectate,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    opened.push_back(std::to_string(bg) + (spectate ? " watched" : " fought"));
    calls_->push_back("enter");
    return std::make_unique<FakeBattle>(calls_);
  };
  auto& w = entered();
  net::session::FightEntry ours = fight(FightKind::Start, 6);
  net::session::FightMember m;
  m.id = static_cast<std::uint32_t>(w.char_.id);
  m.type = proto::FIGHTER_CHARACTER;
  ours.members.members.push_back(m);
  link_->fights = {fight(FightKind::Watch, 0, true), fight(FightKind::Start, 5)};
  w.update(0.01);
  ASSERT_TRUE(w.battle);
  ASSERT_TRUE(w.desks->fight.watching);
  calls_->clear();
  link_->fights = {ours};
  w.update(0.01);
  EXPECT_EQ(opened, (std::vector<std::string>{"5 watched", "6 fought"}));
  EXPECT_FALSE(w.desks->fight.watching);
  EXPECT_FALSE(w.desks->fight.pending);
  EXPECT_EQ(*calls_, (Calls{"release spoils", "enter", "hold spoils", "battle update"}));
}

// A watch granted while we fight our own fight is dropped, never entered once ours is
// over; our party's next fight still waits for the scene to close.
TEST_F(WorldFeedsTest, AWatchStartDuringOurOwnFightIsDroppedNotEnteredLate) {
  std::vector<std::string> opened;
  std::vector<FakeBattle*> scenes;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t bg,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool spectate,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    opened.push_back(std::to_string(bg) + (spectate ? " watched" : " fought"));
    auto scene = std::make_unique<FakeBattle>(calls_);
    scenes.push_back(scene.get());
    return scene;
  };
  auto& w = entered();
  const auto start = [&](std::uint32_t head, std::uint32_t who) {
    net::session::FightEntry e = fight(FightKind::Start, head);
    net::session::FightMember m;
    m.id = who;
    m.type = proto::FIGHTER_CHARACTER;
    e.members.members.push_back(m);
    return e;
  };
  const auto me = static_cast<std::uint32_t>(w.char_.id);
  for (const bool party_next : {false, true}) {
    SCOPED_TRACE(party_next ? "with our party's next fight behind it" : "alone");
    opened.clear();
    link_->fights = {start(6, me)};
    w.update(0.01);
    ASSERT_TRUE(w.battle);
    link_->fights = {fight(FightKind::Watch, 0, true), start(5, me + 1)};
    if (party_next) link_->fights.push_back(start(7, me));
    w.update(0.01);
    EXPECT_EQ(w.desks->fight.pending.has_value(), party_next);
    scenes.back()->done = true;
    w.update(0.01);
    if (party_next) {
      scenes.back()->done = true;
      w.update(0.01);
    }
    EXPECT_EQ(opened, party_next ? (std::vector<std::string>{"6 fought", "7 fought"})
                                 : std::vector<std::string>{"6 fought"});
    EXPECT_FALSE(w.battle);
  }
}

TEST_F(WorldFeedsTest, WithoutABattleSceneAFightStartIsDropped) {
  auto& w = entered();
  test::LogCapture capture;
  link_->fights = {fight(FightKind::Start, 3), fight(FightKind::Round)};
  w.update(0.01);
  EXPECT_FALSE(w.battle);
  EXPECT_FALSE(called("hold spoils"));
  EXPECT_TRUE(capture.contains("this build has no battle scene", "ks2.world"));
}

// With no scene to take them, a fight's face notice stands as a box over the figure in
// the world, its away notice marks the figure until the fight ends, and the world is
// drawn anew every frame while either shows.
TEST_F(WorldFeedsTest, WithoutABattleSceneFaceAndAwayNoticesStandOverTheCharacter) {
  auto& w = entered();
  const std::uint32_t me = static_cast<std::uint32_t>(w.char_.id);
  auto notice = [](FightKind kind, std::uint32_t unit, std::uint32_t value) {
    net::session::FightEntry e = fight(kind);
    e.unit = {unit, value};
    return e;
  };
  link_->fights = {fight(FightKind::Start, 3), notice(FightKind::Face, me, 23),
                   notice(FightKind::Away, me, 1), notice(FightKind::Away, 77, 1)};
  w.update(0.01);
  EXPECT_TRUE(w.speech_boxes.layer.active(me));
  EXPECT_EQ(w.speech_boxes.away, (std::set<std::int64_t>{me, 77}));
  gfx::Surface field = gfx::make_surface({w.fw, w.fh}, false);
  w.draw_field(field.get());
  EXPECT_FALSE(w.still());
  int rim = 0;
  for (int y = 0; y < field->h; ++y) {
    for (int x = 0; x < field->w; ++x) rim += gfx::pixel(field.get(), x, y) == cw::bubbles::RIM;
  }
  // This character has no sheet: its dot wears no box (a sprite does, the scene's tests).
  ASSERT_FALSE(w.sprite && w.sprite->_current());
  EXPECT_EQ(rim, 0);

  link_->fights = {notice(FightKind::Away, 77, 0), fight(FightKind::End)};
  w.update(0.01);
  EXPECT_TRUE(w.speech_boxes.away.empty());
}

// A flood of face and away notices costs the log a line a minute, not the lines before it.
TEST_F(WorldFeedsTest, AFloodOfFaceAndAwayNoticesCostsTheLogALineAMinute) {
  auto& w = entered();
  double now = 1000.0;
  w.speech_boxes.clock = [&] { return now; };
  test::LogCapture log;
  const auto said = [&] {
    std::size_t n = 0;
    for (const auto& line : log.lines()) n += line.text.find("no fight scene") != std::string::npos ? 1 : 0;
    return n;
  };
  for (int minute = 0; minute < 3; ++minute) {
    for (std::uint32_t i = 0; i < 2000; ++i) {
      net::session::FightEntry e = fight(i % 2 ? FightKind::Away : FightKind::Face);
      e.unit = {1000 + i % 10, i % 3};
      link_->fights.push_back(e);
      if (i % 100 == 0) {
        w.update(0.01);
        now += 1.0;  // twenty seconds for each minute's two thousand
      }
    }
    w.update(0.01);
    now += 60.0;
  }
  EXPECT_EQ(said(), 3u);
  EXPECT_TRUE(log.contains("more face and away notices in the last minute"));
}

// Away marks for ever new units keep no more than one fight's fighters, lifting one makes
// room again, and a zone load lets the last zone's marks go.
TEST_F(WorldFeedsTest, AwayMarksForNewUnitsStayBounded) {
  auto& w = entered();
  auto away = [](std::uint32_t unit, std::uint32_t value) {
    net::session::FightEntry e = fight(FightKind::Away);
    e.unit = {unit, value};
    return e;
  };
  for (std::uint32_t unit = 1000; unit < 1000 + 4000; ++unit) link_->fights.push_back(away(unit, 1));
  w.update(0.01);
  EXPECT_EQ(w.speech_boxes.away.size(), MAX_AWAY_MARKS);
  link_->fights = {away(1000, 0), away(90000, 1), away(90001, 1)};
  w.update(0.01);
  EXPECT_EQ(w.speech_boxes.away.size(), MAX_AWAY_MARKS);
  EXPECT_TRUE(w.speech_boxes.away.contains(90000));
  EXPECT_FALSE(w.speech_boxes.away.contains(90001));
  ASSERT_TRUE(w._load_zone("Lair", {100.0, 100.0}));
  EXPECT_TRUE(w.speech_boxes.away.empty());
}

TEST_F(WorldFeedsTest, FireworksPlayUntilFinishedAndAZoneLoadEndsThem) {
  std::vector<std::tuple<std::uint32_t, double, double>> made;
  int draws = 0;
  firework_maker() = [&](App&, std::uint32_t bank, double x, double y) -> std::unique_ptr<WorldEffect> {
    made.emplace_back(bank, x, y);
    if (bank == 0) return nullptr;  // a bank with no effect
    return std::make_unique<CountedEffect>(3, &draws);
  };
  auto& w = entered();
  link_->fireworks = {{900, 10.0, 20.0}, {0, 1.0, 1.0}};
  w.update(0.01);
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(w.desks->effects.running.size(), 1u);
  // Drawn over the field, and a frame with an effect running is never a still one.
  gfx::Surface field = gfx::make_surface({w.fw, w.fh}, false);
  w.draw_field(field.get());
  EXPECT_EQ(draws, 1);
  EXPECT_FALSE(w.still());
  w.update(0.01);
  w.update(0.01);
  EXPECT_TRUE(w.desks->effects.running.empty());  // finished on its third frame

  link_->fireworks = {{900, 10.0, 20.0}};
  w.update(0.01);
  ASSERT_EQ(w.desks->effects.running.size(), 1u);
  ASSERT_TRUE(w._load_zone("Lair", {100.0, 100.0}));
  EXPECT_TRUE(w.desks->effects.running.empty());
}

TEST_F(WorldFeedsTest, GoldMovesChimeOnceAFrameAndNotDuringAFight) {
  struct Chimes : test::RecordingAudio {
    void play_effect(std::string_view name) override { played.emplace_back(name); }
    std::vector<std::string> played;
  };
  auto audio = std::make_unique<Chimes>();
  auto* chimes = audio.get();
  app_->audio = std::move(audio);
  auto& w = entered();
  link_->gold_moves = 3;
  w.update(0.01);
  EXPECT_EQ(chimes->played, (std::vector<std::string>{"money"}));
  w.update(0.01);
  EXPECT_EQ(chimes->played.size(), 1u);
  auto battle = std::make_unique<FakeBattle>(calls_);
  auto* b = battle.get();
  w.battle = std::move(battle);
  link_->gold_moves = 1;
  w.update(0.01);
  EXPECT_EQ(chimes->played.size(), 1u);  // the purse waits for the scene to go
  b->done = true;
  w.update(0.01);
  w.update(0.01);
  EXPECT_EQ(chimes->played.size(), 2u);
}

TEST_F(WorldFeedsTest, TheQuestSnapshotGoesIntoTheQuestLog) {
  auto& w = entered();
  w.update(0.01);  // the first frame acts on the party record (the preload wishes again)
  calls_->clear();
  net::session::QuestLog log;
  log[4] = {};
  log[9] = {};
  link_->quests = log;
  w.update(0.01);
  w.update(0.01);
  EXPECT_EQ(*calls_, (Calls{"sync 2"}));
}

}  // namespace
}  // namespace ks2::client::screens::world
