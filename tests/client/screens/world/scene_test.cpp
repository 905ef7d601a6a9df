// The world screen with its figures: the input routing table and its consumers, the
// hotkeys, the follow pet, the party formation, the crowd view, the field's drawing order,
// the player's own figure, the guild-war line, still frames and a golden picture of a zone
// with the player, NPCs, a pet, another player and labels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "client/assets/decoders.h"
#include "client/assets/vfs.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/shortcuts.h"
#include "client/ui/text.h"
#include "client/ui/window_types.h"
#include "client/world/charsprite.h"
#include "client/world/cover.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "client/world/shadow.h"
#include "client/world/shopbar.h"
#include "client/world/warteam.h"
#include "core/files.h"
#include "rules/guildwar/calendar.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "tests/support/golden.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/pixels.h"
#include "tests/support/probe_windows.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::screens::world {
namespace {

namespace fs = std::filesystem;
namespace cp = cw::players;
using test::ScopedEnv;

constexpr std::int64_t ME = 77;
constexpr std::int64_t FIGURE = 500;  // the player's and the other players' sheet
constexpr std::int64_t PET_SHEET = 501;
constexpr std::int64_t NPC_SHEET = 502;

// A link whose session fields are plain members.
// A fight that stands still: only its presence matters to the routing and drawing here.
struct StandingBattle : WorldBattle {
  void update(double) override {}
  bool finished() const override { return false; }
  void handle_event(const Event& e) override {
    if (seen) seen->push_back(e.type == EventType::KEYDOWN ? "key" : "other");
  }
  std::vector<std::string>* seen = nullptr;
};

struct SceneLink : WorldLink {
  bool vendor_open() const override { return vending; }
  std::string vendor_name() const override { return stall; }
  bool in_party() const override { return party_.has_value(); }
  std::int64_t shape_file() const override { return FIGURE; }
  double now() const override { return clock; }
  std::optional<FollowRow> follow_pet() const override { return pet; }
  std::optional<PartyLine> party() const override { return party_; }
  const cp::PresenceTable* presence() const override { return &table; }
  std::optional<WarLine> war() const override { return war_; }
  bool vending = false;
  std::string stall;
  double clock = 0.0;
  std::optional<FollowRow> pet;
  std::optional<PartyLine> party_;
  cp::PresenceTable table;
  std::optional<WarLine> war_;
};

// An open zone of w x h (one 800 x 600 tile).
std::string open_zone(int w, int h) {
  test::MapWriter m;
  m.grid(16, 8, static_cast<std::uint32_t>(w / 16), static_cast<std::uint32_t>(h / 8));
  m.image_head(w, h, 1, 1).tile(test::tile_jpeg(40, 120, 40));
  return m.bytes();
}

// A figure sheet: a four-facing stand and walk of w x h pictures standing on their foot.
std::string figure(int w, int h) {
  test::WorldSheet s;
  for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"})
    s.run(g, 4, 2, w, h, w / 2, h - 1);
  return s.bytes();
}

class WorldScene : public ::testing::Test {
 protected:
  WorldScene() {
    reset();
    core::write_atomic(zones_file_, R"({"start_zone": "Dawnrest",
      "labels": {"Map001": "Dawnrest", "Map250": "Battleground"}})",
                       {.sync = false});
    rules::zones::testing::reset();
    assets::vfs::testing::reset_root();
    const fs::path maps = rig_.user.tree() / "KS2 Installation" / "map";
    fs::create_directories(maps);
    core::write_atomic(maps / "Map001.map", open_zone(800, 600), {.sync = false});
    core::write_atomic(maps / "Map250.map", open_zone(800, 600), {.sync = false});
    // The markers: frame n of the icon sheet is (4 + n) x (10 + n), standing on its foot.
    test::WorldSheet icons;
    for (int n = 0; n < 18; ++n) icons.frame("i" + std::to_string(n), test::picture(4 + n, 10 + n, 2, 9 + n));
    art_.write(cp::FLAG_SHEET, icons.bytes());
    art_.write(cw::npc::world_sheet(FIGURE), figure(16, 30));
    art_.write(cw::npc::world_sheet(PET_SHEET), figure(10, 12));
    art_.write(cw::npc::world_sheet(NPC_SHEET), figure(20, 40));
    core::write_atomic(npcs_file_, R"({"npcs": [
      {"id": 1, "name": "Warden", "file": 502, "x": 300, "y": 300, "map": "Map001"},
      {"id": 2, "name": "Smith", "file": 502, "x": 520, "y": 260, "map": "Map001"}]})",
                       {.sync = false});
    cw::npc::set_npcs_path(npcs_file_);
    Services s = rig_.services();
    const auto root = art_.path();
    s.assets = [root] { return std::make_unique<test::FolderAssets>(root); };
    app_ = std::make_unique<App>(AppOptions{}, std::move(s));
  }
  ~WorldScene() override {
    screen_.reset();
    app_.reset();
    register_admin_editor(nullptr);
    assets::vfs::testing::reset_root();
    rules::zones::testing::reset();
    reset();
  }
  static void reset() {
    cw::npc::testing::reset();
    cw::shadow::testing::reset();
    cw::charsprite::testing::reset();
    cw::cover::testing::reset();
    cw::shopbar::testing::reset();
    cw::warteam::testing::reset();
  }

  WorldScreen& entered(std::string zone = "Dawnrest", std::pair<double, double> spawn = {400.0, 300.0}) {
    auto link = std::make_unique<SceneLink>();
    link_ = link.get();
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{ME, "Ayla", 2, 1, 30, 0}, zone, spawn,
                                            std::move(link));
    screen_->mouse_state = [this] { return std::pair{lmb_, std::pair{0, 0}}; };
    screen_->on_enter();
    return *screen_;
  }
  // A probe in the Stall window's place: it shows the shop of the seller it was opened for.
  struct StallProbe final : test::ProbeWindow, ui::SellerView {
    using test::ProbeWindow::ProbeWindow;
    void open_for(std::int64_t seller_id) override { seller = seller_id; }
    std::optional<std::int64_t> seller;
  };
  // The window manager of the probe windows "vendor", "worldmap", "exit", "note" and "stall".
  void probe_windows(WorldScreen& w) {
    static const ui::WindowTypes types = [] {
      auto entry = [](std::string_view key, Point pos) {
        return ui::WindowType{key, "Probe", false, true,
                              [key, pos](App& app, const ui::Character& c) -> std::unique_ptr<ui::Window> {
                                auto traits = test::probe_traits(key, pos);
                                auto log = std::make_shared<test::ProbeLog>();
                                if (key == "stall") return std::make_unique<StallProbe>(app, c, traits, log);
                                return std::make_unique<test::ProbeWindow>(app, c, traits, log);
                              }};
      };
      return ui::WindowTypes({entry("vendor", {40, 40}), entry("worldmap", {120, 100}),
                              entry("exit", {200, 160}), entry("note", {300, 60}),
                              entry("stall", {256, 108})});
    }();
    w.windows = std::make_unique<ui::WindowManager>(*app_, ui::Character{}, &w, types);
  }
  void frames(int n, double dt = 1.0 / 60) {
    for (int i = 0; i < n; ++i) screen_->update(dt);
  }
  gfx::Surface field() {
    gfx::Surface f = gfx::make_surface({800, 600}, false);
    screen_->draw_field(f.get());
    return f;
  }
  static cp::PresenceRef presence(std::int64_t id, std::int64_t x, std::int64_t y, std::int64_t party = 0) {
    auto p = std::make_shared<cp::Presence>();
    p->id = id;
    p->file = FIGURE;
    p->name = "P" + std::to_string(id);
    p->level = 20;
    p->x = x;
    p->y = y;
    p->party_id = party;
    p->in_party = party != 0;
    return p;
  }
  void put_players(std::vector<cp::PresenceRef> recs) {
    link_->table.players.clear();
    for (auto& r : recs) link_->table.players.emplace_back(r->id, r);
    ++link_->table.version;
  }

  test::TempDir tmp_;
  fs::path zones_file_ = tmp_ / "zones.json";
  fs::path npcs_file_ = tmp_ / "npcs.json";
  ScopedEnv zones_env_{"KS2_ZONES_PATH", zones_file_.string()};
  ScopedEnv pack_env_{"KS2_PACK_DIR", std::nullopt};
  test::ShellRig rig_;
  test::TempDir art_;
  std::unique_ptr<App> app_;
  SceneLink* link_ = nullptr;
  std::unique_ptr<WorldScreen> screen_;
  bool lmb_ = false;
};

// ---- Routing ----------------------------------------------------------------------------------

TEST(WorldRouting, TheTableOffersEachEventToItsConsumersInOrder) {
  using S = Stage;
  struct Row {
    InputState state;
    InputKind kind;
    std::vector<Stage> stages;
  };
  const Row rows[] = {
      {InputState::World,
       InputKind::ButtonDown,
       {S::Editor, S::Chat, S::Windows, S::Hud, S::Whisper, S::Field}},
      {InputState::World, InputKind::ButtonUp, {S::Editor, S::Release, S::Windows, S::Hud}},
      {InputState::World,
       InputKind::KeyDown,
       {S::Editor, S::FunctionKeys, S::Chat, S::WorldKeys, S::Windows, S::Hud}},
      {InputState::World, InputKind::Motion, {S::Editor, S::Pointer, S::Windows, S::Hud}},
      {InputState::Battle,
       InputKind::KeyDown,
       {S::Editor, S::FunctionKeys, S::BattleChat, S::Windows, S::WindowKeys, S::BattleFriends, S::Battle}},
      {InputState::Battle,
       InputKind::Motion,
       {S::Editor, S::Pointer, S::Windows, S::BattleFriends, S::Battle}},
      {InputState::Talk, InputKind::ButtonDown, {S::Editor, S::Talk}},
      {InputState::ClickMode, InputKind::KeyDown, {S::Editor, S::FunctionKeys, S::ClickMode}},
      // During the dissolve only the function keys, the chat line and Escape work.
      {InputState::Dissolve, InputKind::ButtonDown, {S::Editor, S::Chat}},
      {InputState::Dissolve, InputKind::KeyDown, {S::Editor, S::FunctionKeys, S::Chat, S::WorldKeys}},
      {InputState::Dissolve, InputKind::Text, {S::Editor}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(route(r.state, r.kind), r.stages) << int(r.state) << " " << int(r.kind);
  }
}

TEST(WorldRouting, HotkeysIgnoreShiftAndRefuseAltGr) {
  struct Case {
    std::int32_t key;
    std::uint16_t mod;
    std::optional<std::string_view> action;
  };
  const Case cases[] = {
      {SDLK_t, KMOD_LCTRL, "trade"},
      {SDLK_t, KMOD_RCTRL | KMOD_LSHIFT, "trade"},
      {SDLK_g, KMOD_LCTRL, "give"},
      {SDLK_e, KMOD_RCTRL, "inventory"},
      {SDLK_t, KMOD_LALT, "party"},
      {SDLK_t, KMOD_LALT | KMOD_LSHIFT, "party"},
      {SDLK_t, KMOD_LCTRL | KMOD_LALT, std::nullopt},  // AltGr on Windows keyboards
      {SDLK_t, KMOD_RALT, std::nullopt},               // AltGr on Linux keyboards
      {SDLK_t, KMOD_LCTRL | KMOD_RALT, std::nullopt},
      {SDLK_t, KMOD_MODE, std::nullopt},
      {SDLK_t, KMOD_LALT | KMOD_MODE, std::nullopt},
      {SDLK_x, KMOD_LCTRL, std::nullopt},
      {SDLK_t, 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(_hotkey(test::key_down(c.key, "", c.mod)), c.action) << c.key << " " << c.mod;
}

TEST_F(WorldScene, FunctionKeysActInEveryStateAndTheCrowdViewOutlivesTheScreen) {
  auto& w = entered();
  std::vector<std::string> battle;
  auto standing = std::make_unique<StandingBattle>();
  standing->seen = &battle;
  w.battle = std::move(standing);
  w.handle_event(test::key_down(SDLK_F11));
  EXPECT_EQ(w.crowd_view(), cp::CROWD_SPRITES);
  EXPECT_EQ(w.toast()->text(), "Crowd view: other players' sprites hidden.");
  EXPECT_TRUE(battle.empty());
  // Tab during a fight goes to the battle, not to the world map.
  probe_windows(w);
  w.handle_event(test::key_down(SDLK_TAB));
  EXPECT_FALSE(w.windows->is_open("worldmap"));
  EXPECT_EQ(battle, std::vector<std::string>{"key"});
  w.battle.reset();
  w.handle_event(test::key_down(SDLK_F11));
  w.handle_event(test::key_down(SDLK_F11));
  EXPECT_EQ(w.crowd_view(), cp::CROWD_DEFAULT);
  EXPECT_EQ(w.toast()->text(), "Crowd view off: all players shown.");
  w.handle_event(test::key_down(SDLK_F11));
  auto& again = entered();
  EXPECT_EQ(again.crowd_view(), cp::CROWD_SPRITES);
  ASSERT_TRUE(again.players);
  EXPECT_EQ(again.players->crowd, cp::CROWD_SPRITES);
  // F2 without an automatic potion rule is an ordinary key.
  again.handle_event(test::key_down(SDLK_F2));
  EXPECT_EQ(app_->crowd_view, cp::CROWD_SPRITES);
}

TEST_F(WorldScene, F12AttachesTheEditorOnlyWhenOneIsRegistered) {
  auto& w = entered();
  app_->admin_enabled = true;
  int closed = 0;
  w.hooks.close_dialog = [&] { ++closed; };
  // No editor in this build: nothing happens, nothing breaks.
  w.handle_event(test::key_down(SDLK_F12));
  EXPECT_FALSE(w.admin);
  EXPECT_FALSE(app_->admin_active);
  EXPECT_EQ(closed, 0);
  struct Editor : AdminEditor {
    bool request_exit() override { return exits++ > 0; }
    bool handle_event(const Event& e) override { return e.type == EventType::MOUSEBUTTONDOWN; }
    bool wants_keyboard() const override { return typing; }
    int exits = 0;
    bool typing = false;
  };
  register_admin_editor([](App&, WorldScreen&) { return std::make_unique<Editor>(); });
  w.handle_event(test::key_down(SDLK_F12));
  ASSERT_TRUE(w.admin);
  EXPECT_TRUE(app_->admin_active);
  EXPECT_EQ(closed, 1);
  // The editor takes the clicks it wants before the field does.
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 300}));
  EXPECT_FALSE(w.target);
  // While it holds the keyboard the character stands, its walk kept for after.
  auto& editor = static_cast<Editor&>(*w.admin);
  w.path = {{w.px + 100.0, w.py}};
  editor.typing = true;
  const double x = w.px;
  EXPECT_EQ(w._step_player_tick(), Step::Stood);
  EXPECT_EQ(w.px, x);
  EXPECT_EQ(w.path.size(), 1u);
  editor.typing = false;
  EXPECT_EQ(w._step_player_tick(), Step::Moved);
  EXPECT_GT(w.px, x);
  w.path.clear();
  // The first exit request is refused (unsaved work), the second detaches it.
  w.handle_event(test::key_down(SDLK_F12));
  EXPECT_TRUE(w.admin);
  w.handle_event(test::key_down(SDLK_F12));
  EXPECT_FALSE(w.admin);
  EXPECT_FALSE(app_->admin_active);
  ASSERT_TRUE(w.npcs);  // built again from the table
  EXPECT_EQ(closed, 3);
}

TEST_F(WorldScene, EscapeClosesTheChatMenusThenTheTopWindowThenOpensTheExitMenu) {
  auto& w = entered();
  probe_windows(w);
  bool menu = true;
  w.hooks.chat_escape = [&] { return std::exchange(menu, false); };
  w.windows->open("note");
  w.windows->open("worldmap");
  w.handle_event(test::key_down(SDLK_ESCAPE));
  EXPECT_TRUE(w.windows->is_open("worldmap"));
  w.handle_event(test::key_down(SDLK_ESCAPE));
  EXPECT_FALSE(w.windows->is_open("worldmap"));
  EXPECT_TRUE(w.windows->is_open("note"));
  w.handle_event(test::key_down(SDLK_ESCAPE));
  w.handle_event(test::key_down(SDLK_ESCAPE));
  EXPECT_TRUE(w.windows->is_open("exit"));
}

TEST_F(WorldScene, ClicksGoToTheClickModeTheShopPlateTheNPCsOrTheGround) {
  auto& w = entered();
  probe_windows(w);
  std::vector<std::string> got;
  w.hooks.mode_event[1] = [&](const Event&) { got.push_back("give"); };
  w.hooks.mode_event[2] = [&](const Event&) { got.push_back("trade"); };
  w.hooks.open_dialog = [&](cw::npc::WorldNPC& n) { got.push_back("talk " + n.d->name); };
  w.hooks.whisper = [&](cp::RemotePlayer& p) { got.push_back("whisper " + p.name()); };
  // Give and trade both on: the first in order gets it, and nothing walks.
  w.modes.give = w.modes.trade = true;
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 400}));
  EXPECT_EQ(got, std::vector<std::string>{"give"});
  w.modes.give = w.modes.trade = false;
  // A right click on bare ground does nothing; on another player it picks the whisper target.
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 400}, std::nullopt));
  Event right = test::mouse(EventType::MOUSEBUTTONDOWN, {600, 400});
  right.button = SDL_BUTTON_RIGHT;
  got.clear();
  w._clear_target();
  w.handle_event(right);
  EXPECT_TRUE(got.empty());
  put_players({presence(5, 650, 450)});
  frames(1);
  right.pos = Point{650, 440};
  w.handle_event(right);
  EXPECT_EQ(got, std::vector<std::string>{"whisper P5"});
  // A member who is not the leader talks to an NPC it clicks, and walks where it clicks
  // the ground: nobody follows a leader until the follow rule exists.
  link_->party_ = PartyLine{{9, ME}, 9};
  got.clear();
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {300, 290}));
  EXPECT_EQ(got, std::vector<std::string>{"talk Warden"});
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {100, 500}));
  EXPECT_TRUE(w.target);
  w.handle_event(test::mouse(EventType::MOUSEBUTTONUP, {100, 500}));
  w._clear_target();
  link_->party_.reset();
  // The player's own shop plate opens the stall window and never walks.
  link_->vending = true;
  link_->stall = "Tea";
  field();
  ASSERT_TRUE(w._own_shop_rect);
  const SDL_Rect r = *w._own_shop_rect;
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {r.x + r.w / 2, r.y + r.h / 2}));
  EXPECT_TRUE(w.windows->is_open("vendor"));
  EXPECT_FALSE(w.target);
  // Elsewhere a minding shopkeeper is told why it does not walk.
  w.windows->close("vendor");
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {100, 500}));
  EXPECT_FALSE(w.target);
  EXPECT_EQ(w.toast()->text(), "Not while minding a shop.");
  link_->vending = false;
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {100, 500}));
  ASSERT_TRUE(w.target);
  EXPECT_TRUE(w._mouse_held);
  // Releasing over a window still ends hold-to-walk.
  w.windows->open("note");
  w.handle_event(test::mouse(EventType::MOUSEBUTTONUP, {310, 70}));
  EXPECT_FALSE(w._mouse_held);
}

TEST_F(WorldScene, AnotherPlayersShopPlateOpensItsStallAndNeverWalks) {
  auto& w = entered();
  probe_windows(w);
  auto seller = std::make_shared<cp::Presence>(*presence(5, 650, 450));
  seller->shop = "Tea House";
  put_players({seller});
  frames(1);
  field();
  ASSERT_TRUE(w.players);
  const auto it = std::find_if(w.players->players.begin(), w.players->players.end(),
                               [](const auto& e) { return e.first == 5; });
  ASSERT_NE(it, w.players->players.end());
  const cp::RemotePlayer* p = it->second.get();
  ASSERT_TRUE(p->shop_rect);
  const SDL_Rect r = *p->shop_rect;
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {r.x + r.w / 2, r.y + r.h / 2}));
  EXPECT_TRUE(w.windows->is_open("stall"));
  EXPECT_EQ(dynamic_cast<StallProbe&>(*w.windows->get("stall")).seller, std::optional<std::int64_t>(5));
  EXPECT_FALSE(w.target);
}

TEST_F(WorldScene, AHotkeyWhileAWindowTypesDoesNothingAndNeverReachesTheWindow) {
  auto& w = entered();
  probe_windows(w);
  w.windows->open("note");
  auto& note = test::probe(*w.windows, "note");
  note.wants = true;
  w.handle_event(test::key_down(SDLK_e, "", KMOD_LCTRL));
  EXPECT_EQ(note.key_events, 0);
  EXPECT_FALSE(w.windows->is_open("inventory"));
  // A plain letter is the window's.
  w.handle_event(test::key_down(SDLK_e, "e"));
  EXPECT_EQ(note.key_events, 1);
}

TEST_F(WorldScene, HidingOtherPlayersClearsTheHoverAndShowingThemAgainLeavesIt) {
  auto& w = entered();
  put_players({presence(5, 500, 350)});
  frames(1);
  ASSERT_TRUE(w.players && w.players->get(5));
  w.players->set_hover(w.players->get(5));
  EXPECT_EQ(w.cycle_crowd_view(), cp::CROWD_SPRITES);
  EXPECT_FALSE(w.players->get(5)->hovered);
  EXPECT_EQ(w.cycle_crowd_view(), cp::CROWD_ALONE);
  EXPECT_EQ(w.cycle_crowd_view(), cp::CROWD_DEFAULT);
  w.players->set_hover(w.players->get(5));
  w.cycle_crowd_view();
  w.cycle_crowd_view();
  w.players->set_hover(w.players->get(5));
  EXPECT_EQ(w.cycle_crowd_view(), cp::CROWD_DEFAULT);
  EXPECT_TRUE(w.players->get(5)->hovered);
}

TEST_F(WorldScene, DuringTheDissolveClicksAndHotkeysAreDroppedButEscapeWorks) {
  auto& w = entered();
  probe_windows(w);
  w.desks->exits.begin_change("Dawnrest", {200.0, 200.0});
  ASSERT_TRUE(w.wipe);
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {600, 400}));
  EXPECT_FALSE(w.target);
  w.handle_event(test::key_down(SDLK_TAB));
  EXPECT_FALSE(w.windows->is_open("worldmap"));
  w.handle_event(test::key_down(SDLK_ESCAPE));
  EXPECT_TRUE(w.windows->is_open("exit"));
}

// ---- Follow pet, formation, crowd view -------------------------------------------------------------

// A place is the member's position in the list, at least 1, wherever the leader stands in
// it: with the leader third, the first two members both stand one gap back.
TEST(WorldFormation, PlacesCountTheMembersPositionInTheList) {
  struct Case {
    std::vector<std::int64_t> ids;
    std::int64_t leader, member;
    std::optional<int> slot;
  };
  const Case cases[] = {
      {{1, 2, 3}, 1, 2, 1},  {{1, 2, 3}, 1, 3, 2},  {{2, 3, 1}, 1, 2, 1},
      {{2, 3, 1}, 1, 3, 1},  {{2, 1, 3}, 1, 3, 2},  {{2, 1, 3}, 1, 2, 1},
      {{1, 2, 3}, 1, 1, {}}, {{1, 2, 3}, 1, 9, {}}, {{4, 5, 1, 6}, 1, 6, 3},
  };
  for (const auto& c : cases) EXPECT_EQ(formation_slot(c.ids, c.leader, c.member), c.slot) << c.member;
}

TEST_F(WorldScene, MembersTakeTheirPlacesAlongTheLeadersPath) {
  auto& w = entered();
  // The character leads and has walked east: its path runs back west.
  link_->party_ = PartyLine{{8, 9, ME}, ME};
  for (int x = 100; x <= 400; x += 5) w.pet_trail.push(x, 300.0);
  put_players({presence(8, 350, 300, 1), presence(9, 100, 560, 1)});
  frames(1);
  auto* a = w.players->get(8);
  auto* b = w.players->get(9);
  ASSERT_TRUE(a && b);
  a->hold = b->hold = 1.0;
  w._formation_targets();
  // Both members listed before the leader take the first place, 40 back.
  EXPECT_DOUBLE_EQ(a->tx, 360.0);
  EXPECT_DOUBLE_EQ(a->hold, 0.0);
  // 9's report lies farther than 200 from its place: it is shown where it is.
  EXPECT_DOUBLE_EQ(b->tx, 100.0);
  EXPECT_DOUBLE_EQ(b->hold, 1.0);
  b->tx = 300.0;
  b->ty = 400.0;  // 100 from its place
  w._formation_targets();
  EXPECT_DOUBLE_EQ(b->tx, 360.0);
  EXPECT_DOUBLE_EQ(b->ty, 300.0);
}

TEST_F(WorldScene, AFlaggedPetWalksOutAndFollowsAtItsGap) {
  auto& w = entered();
  link_->pet = FollowRow{11, 1, PET_SHEET, "Pip", 1.0, 0};
  frames(1);
  ASSERT_TRUE(w.pet);
  EXPECT_EQ(w.pet->x, w.px);  // it starts on the character's own point
  EXPECT_EQ(w.pet_trail.points().size(), cw::petfollow::TRAIL_POINTS / 2 + 1);
  const auto first = w.pet;
  frames(120);
  EXPECT_EQ(w.pet, first);  // the same uid keeps the sprite
  EXPECT_NEAR(std::hypot(w.pet->x - w.px, w.pet->y - w.py), cw::petfollow::FOLLOW_GAP, 1.0);
  // Standing still adds nothing to the trail.
  const auto points = w.pet_trail.points();
  frames(30);
  EXPECT_EQ(w.pet_trail.points(), points);
  // A zone arrival puts it at once on its station, 90 back along the seeded run.
  w._load_zone("Dawnrest", {600.0, 300.0});
  EXPECT_NEAR(std::hypot(w.pet->x - 600.0, w.pet->y - 300.0), cw::petfollow::FOLLOW_GAP, 1e-6);
  // Another pet replaces it; none drops it and its trail; a sheet that cannot be read
  // leaves none and is not tried again.
  link_->pet = FollowRow{12, 1, PET_SHEET, "Bo", 1.0, 0};
  frames(1);
  EXPECT_NE(w.pet, first);
  link_->pet.reset();
  frames(1);
  EXPECT_FALSE(w.pet);
  EXPECT_TRUE(w.pet_trail.points().empty());
  link_->pet = FollowRow{13, 1, 999, "Ghost", 1.0, 0};
  frames(2);
  EXPECT_FALSE(w.pet);
  EXPECT_EQ(w._pet_uid, 13);
}

// ---- Drawing ------------------------------------------------------------------------------------

// A follow pet standing on an NPC's point: the NPC's name moves off the pet's name.
TEST_F(WorldScene, AnNpcsNameKeepsClearOfTheFollowPetsName) {
  auto& w = entered();
  link_->pet = FollowRow{11, 1, PET_SHEET, "Pip", 1.0, 0};
  frames(1);
  ASSERT_TRUE(w.pet);
  ASSERT_TRUE(w.npcs && !w.npcs->npcs.empty());
  cw::npc::WorldNPC& warden = *w.npcs->npcs.front();
  w.pet->place(static_cast<double>(warden.d->x), static_cast<double>(warden.d->y));
  const gfx::Surface f = field();
  const auto& c = w.pet->label.composed();
  ASSERT_TRUE(c.surface);
  const SDL_Rect pet_name{static_cast<int>(warden.d->x) + c.x - w.cam_x,
                          static_cast<int>(warden.d->y) + c.y - w.cam_y, c.surface->w, c.surface->h};
  const auto npc_name = warden.label_drawn_box(f.get(), w.cam_x, w.cam_y);
  ASSERT_TRUE(npc_name);
  EXPECT_FALSE(SDL_HasIntersection(&pet_name, &*npc_name))
      << npc_name->x << "," << npc_name->y << " against " << pet_name.x << "," << pet_name.y;
}

// An actor at a ground y that writes down, when drawn, whether the player's dot was on the
// field already.
struct Probe : WorldLayer {
  explicit Probe(std::vector<std::pair<double, bool>>& log, std::vector<double> ys)
      : log(log), ys(std::move(ys)) {}
  void entries(std::vector<DrawEntry>& out, int cam_x, int cam_y, cw::cover::CoverLayer&) override {
    for (double y : ys) {
      out.push_back({y, [this, y, cam_x, cam_y](SDL_Surface* s) {
                       log.emplace_back(y, gfx::pixel(s, dot_x - cam_x, dot_y - cam_y) == PLAYER_DOT);
                     }});
    }
  }
  std::vector<std::pair<double, bool>>& log;
  std::vector<double> ys;
  int dot_x = 0, dot_y = 0;
};

// Whoever stands lower is drawn later. On one ground line another player goes under the
// player's own figure (a player sharing a spot with another sees itself on top), while
// any other actor there (an NPC, a creature, the pet) keeps its place over it.
TEST_F(WorldScene, ActorsAreDrawnByGroundYAndOnlyOtherPlayersGoUnderThePlayer) {
  auto& w = entered();
  w.sprite.reset();  // the dot marks when the player was drawn
  std::vector<std::pair<double, bool>> log;
  auto probe = std::make_unique<Probe>(log, std::vector<double>{w.py + 1, w.py, w.py - 1});
  probe->dot_x = static_cast<int>(w.px);
  probe->dot_y = static_cast<int>(w.py);
  w.layers.push_back(std::move(probe));
  field();
  const std::vector<std::pair<double, bool>> want{{w.py - 1, false}, {w.py, true}, {w.py + 1, true}};
  EXPECT_EQ(log, want);
  // Another player on the player's very spot is drawn first: the dot stays on top.
  put_players({presence(5, static_cast<std::int64_t>(w.px), static_cast<std::int64_t>(w.py))});
  frames(1);
  ASSERT_TRUE(w.players && w.players->get(5));
  const gfx::Surface f = field();
  EXPECT_EQ(gfx::pixel(f.get(), static_cast<int>(w.px) - w.cam_x, static_cast<int>(w.py) - w.cam_y),
            PLAYER_DOT);
}

TEST_F(WorldScene, TheCrowdViewHidesThePlayersOwnPetOnlyAtItsLastStep) {
  auto& w = entered();
  link_->pet = FollowRow{11, 1, PET_SHEET, "Pip", 1.0, 0};
  frames(90);
  ASSERT_TRUE(w.pet);
  const int x = static_cast<int>(w.pet->x) - w.cam_x, y = static_cast<int>(w.pet->y) - w.cam_y - 6;
  const gfx::Rgba ground = gfx::pixel(field().get(), 700, 500);
  EXPECT_NE(gfx::pixel(field().get(), x, y), ground);
  w.cycle_crowd_view();
  EXPECT_NE(gfx::pixel(field().get(), x, y), ground);
  w.cycle_crowd_view();
  EXPECT_EQ(gfx::pixel(field().get(), x, y), ground);
}

TEST_F(WorldScene, ATerrainSmallerThanTheFieldLeavesBlackNotTheLastFrame) {
  // A large window: the field is wider and taller than the 800 x 600 zone.
  app_->field_size = {1600, 1200};
  auto& w = entered();
  ASSERT_EQ(w.map->width, 800);
  gfx::Surface f = gfx::make_surface({1600, 1200}, false);
  SDL_FillRect(f.get(), nullptr, SDL_MapRGBA(f->format, 255, 255, 255, 255));
  w.draw_field(f.get());
  EXPECT_EQ(gfx::pixel(f.get(), 1000, 100), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(f.get(), 100, 900), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(f.get(), 1599, 1199), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_NE(gfx::pixel(f.get(), 20, 20), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_NE(gfx::pixel(f.get(), 799, 599), (gfx::Rgba{0, 0, 0, 255}));
}

TEST_F(WorldScene, TheInterfaceShowsOnlyTheNoticeInAClickModeAndNothingInTheDissolve) {
  auto& w = entered();
  int chats = 0;
  w.hooks.draw_chat = [&](SDL_Surface*, bool) { ++chats; };
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  w.draw_ui(ui.get());
  EXPECT_EQ(chats, 1);
  w.modes.flag = true;
  w.toast_.show("Pick a leader.");
  w.draw_ui(ui.get());
  EXPECT_EQ(chats, 1);
  w.modes.flag = false;
  w.desks->exits.begin_change("Dawnrest", {200.0, 200.0});
  gfx::Surface clear = gfx::make_surface({800, 600}, true);
  w.draw_ui(clear.get());
  EXPECT_EQ(chats, 1);
  for (int y = 0; y < 600; y += 20) {
    for (int x = 0; x < 800; x += 20) ASSERT_EQ(gfx::pixel(clear.get(), x, y).a, 0) << x << "," << y;
  }
}

TEST_F(WorldScene, ThePlayerWithoutASheetIsARedDotAndWithOneWearsItsPennantAndPlate) {
  auto& w = entered();
  auto sprite = w.sprite;
  ASSERT_TRUE(sprite);
  w.sprite.reset();
  link_->vending = true;
  w.px = 100.7;
  w.py = 200.2;
  w.cam_x = 40;
  w.cam_y = 0;
  gfx::Surface f = gfx::make_surface({800, 600}, false);
  w._draw_player(f.get());
  EXPECT_EQ(gfx::pixel(f.get(), 60, 200), PLAYER_DOT);
  EXPECT_EQ(gfx::pixel(f.get(), 70, 200), PLAYER_DOT);
  EXPECT_NE(gfx::pixel(f.get(), 71, 200), PLAYER_DOT);
  EXPECT_FALSE(w._own_shop_rect);  // no plate without a sprite
  // Nor a speech box: a line said now leaves the field above the dot as it was.
  const gfx::Surface before = gfx::copy_surface(f.get());
  w.speech_boxes.layer.say(ME, "Well met, traveller");
  w._draw_player(f.get());
  for (int y = 0; y < 190; y += 2) {
    for (int x = 0; x < 200; x += 2)
      ASSERT_EQ(gfx::pixel(f.get(), x, y), gfx::pixel(before.get(), x, y)) << x << "," << y;
  }
  // With the sheet, leading a party, minding a stall: the plate stands over the pennant.
  w.sprite = sprite;
  link_->party_ = PartyLine{{ME, 5}, ME};
  link_->stall = "Tea";
  w._draw_player(f.get());
  ASSERT_TRUE(w._own_shop_rect);
  const int foot = sprite->stand_top(200) - w.players->flag.height() - cp::FLAG_LIFT;
  const SDL_Rect expect = cw::shopbar::draw(gfx::make_surface({800, 600}, false).get(), 60, foot, "Tea");
  EXPECT_EQ(w._own_shop_rect->y, expect.y);
  EXPECT_EQ(w._own_shop_rect->x, expect.x);
  // A member that does not lead: the plate stands on the sprite's steady top.
  link_->party_ = PartyLine{{5, ME}, 5};
  w._draw_player(f.get());
  EXPECT_EQ(w._own_shop_rect->y + w._own_shop_rect->h,
            cw::shopbar::draw(f.get(), 60, sprite->stand_top(200), "Tea").y + w._own_shop_rect->h);
  // Closing the stall takes the plate away.
  link_->vending = false;
  w._draw_player(f.get());
  EXPECT_FALSE(w._own_shop_rect);
}

// The own speech box lies under the leader's pennant and the stall's plate: the frame of a
// leader with both is the frame without the pennant and the plate, with them drawn over it.
TEST_F(WorldScene, TheOwnSpeechBoxLiesUnderThePennantAndThePlate) {
  auto& w = entered();
  ASSERT_TRUE(w.sprite && w.players);
  w.px = 100.0;
  w.py = 200.0;
  w.cam_x = 0;
  w.cam_y = 0;
  link_->stall = "Tea";
  w.speech_boxes.layer.say(ME, "Well met, traveller, and well met again");
  link_->party_ = PartyLine{{ME, 5}, ME};
  link_->vending = true;
  gfx::Surface leading = gfx::make_surface({800, 600}, false);
  w._draw_player(leading.get());
  link_->party_ = PartyLine{{5, ME}, 5};
  link_->vending = false;
  gfx::Surface under = gfx::make_surface({800, 600}, false);
  w._draw_player(under.get());
  EXPECT_FALSE(gfx::same_pixels(leading.get(), under.get()));
  w.players->flag.draw(under.get(), 100, w.sprite->top(200));
  const int foot = w.sprite->stand_top(200) - w.players->flag.height() - cp::FLAG_LIFT;
  cw::shopbar::draw(under.get(), 100, foot, "Tea");
  EXPECT_TRUE(gfx::same_pixels(leading.get(), under.get()));
}

TEST_F(WorldScene, TheLabelTurnsRedUnderTheFlagCursorOnly) {
  auto& w = entered();
  ASSERT_TRUE(w.label);
  gfx::Surface f = gfx::make_surface({800, 600}, false);
  w.modes.self_hovered = true;
  w._draw_player(f.get());
  EXPECT_NE(w.label->colors().first, cp::HOVER_LABEL);
  w.modes.flag = true;
  w._draw_player(f.get());
  EXPECT_EQ(w.label->colors(), std::pair(cp::HOVER_LABEL, cp::HOVER_LABEL));
  w.modes.self_hovered = false;
  w._draw_player(f.get());
  EXPECT_EQ(w.label->colors().first, cw::namelabel::reborn_color(0));
}

// ---- Guild-war line -------------------------------------------------------------------------------

TEST(WorldWar, TheClockCountsDownInMinutesAndSeconds) {
  struct Case {
    std::int64_t phase, left;
    const char* text;
  };
  const Case cases[] = {
      {rules::guildwar::PHASE_BATTLE, 239, "  Time left 3:59"},
      {rules::guildwar::PHASE_PREP, 600, "  The war begins in 10:00"},
      {rules::guildwar::PHASE_BATTLE, 59, "  Time left 0:59"},
      {rules::guildwar::PHASE_BATTLE, 0, "  Time left 0:00"},
      {rules::guildwar::PHASE_BATTLE, -5, "  Time left 0:00"},
      {rules::guildwar::PHASE_NONE, 300, "  The round is over"},
      {7, 300, "  The round is over"},
  };
  for (const auto& c : cases) EXPECT_EQ(war_clock(c.phase, c.left), c.text) << c.left;
}

TEST_F(WorldScene, TheWarLineShowsOnTheBattlegroundOnly) {
  auto& w = entered("Battleground");
  link_->war_ = WarLine{rules::guildwar::PHASE_BATTLE, 1, 245, 3, 2, false, "Oaks", "Pines", 100.0};
  link_->clock = 105.5;
  ASSERT_TRUE(w.war_line.line());
  EXPECT_EQ(w.war_line.line()->first, "Oaks 3 : 2 Pines  Time left 3:59");
  link_->war_->carrying = true;
  EXPECT_EQ(w.war_line.line()->first, "Oaks 3 : 2 Pines  Time left 3:59  -- you hold a point!");
  // The plate is centred and as wide as its line.
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  w.war_line.draw(ui.get());
  const int width = ui::text::text_width(w.war_line.line()->first) + WAR_PLATE_PAD;
  const int left = (800 - width) / 2;
  EXPECT_GT(gfx::pixel(ui.get(), left, WAR_PLATE_TOP).a, 0);
  EXPECT_EQ(gfx::pixel(ui.get(), left - 1, WAR_PLATE_TOP).a, 0);
  EXPECT_EQ(gfx::pixel(ui.get(), left, WAR_PLATE_TOP - 1).a, 0);
  EXPECT_EQ(gfx::pixel(ui.get(), left, WAR_PLATE_TOP + WAR_PLATE_H).a, 0);
  auto& elsewhere = entered();
  link_->war_ = WarLine{rules::guildwar::PHASE_BATTLE, 1, 245, 3, 2, false, "Oaks", "Pines", 100.0};
  EXPECT_FALSE(elsewhere.war_line.line());
}

// ---- Still frames --------------------------------------------------------------------------------

// The shell wakes a still world when its next change is due. Other players standing about
// (a party leader's pennant among them) are waited for like the NPCs, not every movement
// tick, and nothing the frame shows changes before the time the world said (or else within
// the coming tick, which shows what changed since), but for a stand shown at most
// STAND_LATE after its step, with the others due by then.
TEST_F(WorldScene, StandingPlayersAreWaitedForAndNothingShowsBeforeItsTime) {
  auto& w = entered();
  auto leader = std::make_shared<cp::Presence>(*presence(6, 300, 250, 1));
  leader->is_leader = true;
  put_players({presence(5, 500, 350), leader});
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  const auto draw = [&] {
    field();
    w.draw_ui(ui.get());
  };
  for (int i = 0; i < 200 && !w.still(); ++i) {
    draw();
    frames(1);
  }
  ASSERT_TRUE(w.still());
  int wakes = 0;
  constexpr double STEP = 1.0 / 240, SECONDS = 3.0;
  for (double t = 0.0; t < SECONDS; ++wakes) {
    const std::optional<double> due = w.next_change();
    ASSERT_TRUE(due);
    double left = std::max(*due, STEP);
    for (; left > STEP; left -= STEP, t += STEP) {
      w.update(STEP);
      ASSERT_TRUE(w.still() || *due <= MOVE_TICK + 1e-9 || left <= STAND_LATE + STEP + 1e-9)
          << "changed " << left << " s before the time said, at " << t;
    }
    w.update(left + 1e-9);  // a hair past the time said: the sum of the steps rounds
    t += left;
    if (!w.still()) draw();
  }
  EXPECT_LT(wakes, 0.8 * SECONDS / MOVE_TICK) << "woken on (nearly) every movement tick";
  // One walking may come onto the field on any tick.
  put_players({presence(5, 520, 350), leader});
  frames(1);
  draw();
  ASSERT_TRUE(w.next_change());
  EXPECT_LE(*w.next_change(), MOVE_TICK);
}

TEST_F(WorldScene, AStillWorldStaysStillAndEveryChangeIsSeen) {
  auto& w = entered();
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  auto draw = [&] {
    field();
    w.draw_ui(ui.get());
  };
  auto settle = [&] {
    for (int i = 0; i < 200; ++i) {
      frames(1);
      if (w.still()) return true;
      draw();
    }
    return false;
  };
  EXPECT_FALSE(w.still());  // never drawn yet
  draw();
  // A HUD whose key the test moves.
  struct KeyHud : WorldHud {
    std::optional<std::string> look() override { return key; }
    std::optional<std::string> key = "a";
  };
  auto hud = std::make_unique<KeyHud>();
  KeyHud* keyed = hud.get();
  w.hud = std::move(hud);
  ASSERT_TRUE(settle());
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"the camera", [&] { ++w.cam_x; }},
      {"the player's point", [&] { w.py += 1.0; }},
      {"a walk", [&] { w._set_target(w.px + 200, w.py); }},
      {"the marker", [&] { w.marker->press(w.px + 50, w.py); }},
      {"a notice", [&] { w.toast_.show("Hello"); }},
      {"the notice going away", [&] { w.toast_.hide(); }},
      {"the crowd view", [&] { w.cycle_crowd_view(); }},
      {"an open window", [&] { w.windows->open("status"); }},
      {"a click mode", [&] { w.modes.give = !w.modes.give; }},
      {"another player arriving", [&] { put_players({presence(5, 500, 350)}); }},
      {"a follow pet", [&] { link_->pet = FollowRow{11, 1, PET_SHEET, "Pip", 1.0, 0}; }},
      {"an NPC's stand frame", [&] { w.npcs->npcs[0]->_tick += 40; }},
      {"the HUD", [&] { keyed->key = *keyed->key + "b"; }},
      {"a HUD that cannot tell", [&] { keyed->key.reset(); }},
      {"the dissolve",
       [&] {
         w.desks->exits.begin_change("Dawnrest", {300.0, 300.0});
       }},
  };
  for (const auto& c : changes) {
    ASSERT_TRUE(settle()) << "before " << c.what;
    c.make();
    frames(2);  // at least one movement tick
    EXPECT_FALSE(w.still()) << c.what;
    draw();
    if (!keyed->key) keyed->key = "a";
    if (w.windows->any_open()) w.windows->close_all();
  }
  // A talk box tells nothing of its page or its rows: it is drawn every frame it is up.
  ASSERT_TRUE(settle());
  w.hooks.draw_dialog = [](SDL_Surface*) {};
  w.dialog = true;
  EXPECT_FALSE(w.still());
  draw();
  EXPECT_FALSE(w.still());
  w.dialog = false;
  // A ticker line scrolls for many seconds; a fight draws every frame.
  ASSERT_TRUE(settle());
  w.ticker.start("The fair opens at noon.");
  frames(1);
  EXPECT_FALSE(w.still());
  w.battle = std::make_unique<StandingBattle>();
  EXPECT_FALSE(w.still());
}

TEST_F(WorldScene, AFigureSteppingOffTheFieldLeavesTheWorldStill) {
  core::write_atomic(npcs_file_, R"({"npcs": [
    {"id": 1, "name": "Warden", "file": 502, "x": 300, "y": 300, "map": "Map001"},
    {"id": 3, "name": "Hermit", "file": 502, "x": 3000, "y": 2400, "map": "Map001"}]})",
                     {.sync = false});
  auto& w = entered();
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  const auto settle = [&] {
    for (int i = 0; i < 200; ++i) {
      frames(1);
      if (w.still()) return true;
      field();
      w.draw_ui(ui.get());
    }
    return false;
  };
  ASSERT_EQ(w.npcs->npcs.size(), 2u);
  ASSERT_TRUE(settle());
  w.npcs->npcs[1]->_tick += 40;  // the hermit, far off the field
  EXPECT_TRUE(w.still());
  w.npcs->npcs[0]->_tick += 40;  // the warden, on it
  EXPECT_FALSE(w.still());
}

TEST_F(WorldScene, TheInterfaceNamesOnlyTheHudPiecesThatChanged) {
  auto& w = entered();
  // A HUD with one piece of its own whose key the test moves, and a key of the rest.
  struct PartHud : WorldHud {
    std::optional<std::string> look() override { return steady + "|" + piece; }
    std::optional<std::string> steady_look() override { return steady; }
    std::vector<UiPart> parts() override { return {{SDL_Rect{10, 20, 30, 40}, piece}}; }
    std::string steady = "a", piece = "-";
  };
  auto hud = std::make_unique<PartHud>();
  PartHud* keyed = hud.get();
  w.hud = std::move(hud);
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  const auto draw = [&] {
    field();
    w.draw_ui(ui.get());
  };
  const auto named = [](const std::optional<std::vector<SDL_Rect>>& areas) {
    std::string out;
    if (!areas) return std::string("nothing");
    for (const SDL_Rect& a : *areas)
      out += std::to_string(a.x) + "," + std::to_string(a.y) + "," + std::to_string(a.w) + "," +
             std::to_string(a.h) + " ";
    return out;
  };
  draw();
  EXPECT_EQ(named(w.ui_damage()), "");
  EXPECT_FALSE(w.interface_beside_damage());
  keyed->piece = "L";  // the piece blinks: only it is drawn again, beside the field's steps
  EXPECT_TRUE(w.interface_beside_damage());
  EXPECT_EQ(named(w.ui_damage()), "10,20,30,40 ");
  draw();
  EXPECT_EQ(named(w.ui_damage()), "");
  keyed->steady = "b";  // the rest changed: all of it
  EXPECT_EQ(named(w.ui_damage()), "0,0,800,600 ");
  draw();
  w.toast_.show("Hello");  // the notice is the rest's
  EXPECT_EQ(named(w.ui_damage()), "0,0,800,600 ");
  draw();
  w.windows->open("status");  // a window cannot tell
  EXPECT_EQ(named(w.ui_damage()), "nothing");
  w.windows->close_all();
}

// A figure whose stand and walk frames grow and shift from one step to the next, so that
// a part drawn in the wrong place, or left over from an earlier step, shows.
std::string stepping_figure() {
  test::WorldSheet s;
  for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"}) {
    for (int i = 0; i < 4; ++i) {
      const int w = 12 + 6 * i, h = 24 + 8 * i;
      s.frame(g + std::to_string(2 * i), test::picture(w, h, w / 2 - 2 * i, h - 1 - i));
    }
  }
  return s.bytes();
}

TEST_F(WorldScene, AnimationStepsDrawnInPartsMatchTheWholeField) {
  for (const std::int64_t sheet : {FIGURE, PET_SHEET, NPC_SHEET})
    art_.write(cw::npc::world_sheet(sheet), stepping_figure());
  // The player stands just below the Warden and another player beside both, then walks
  // past: their boxes overlap, so parts are drawn in depth order over each other.
  auto& w = entered("Dawnrest", {305.0, 318.0});
  link_->pet = FollowRow{11, 1, PET_SHEET, "Pip", 1.0, 0};
  put_players({presence(5, 318, 310)});
  frames(30);
  gfx::Surface parts = field();
  gfx::Surface whole = gfx::make_surface({800, 600}, false);
  int in_parts = 0;
  for (int step = 0; step < 180; ++step) {
    if (step == 20) put_players({presence(5, 380, 345)});    // the other player walks past the player
    if (step == 60) link_->party_ = PartyLine{{ME, 5}, ME};  // the pennant rides on the frame's top
    if (step == 90) {  // the other player leads and walks off alone, its pennant stepping
      auto leader = std::make_shared<cp::Presence>(*presence(5, 460, 420));
      leader->is_leader = true;
      put_players({leader});
      link_->party_ = PartyLine{{5, ME}, 5};
    }
    if (step >= 120 && step % 10 == 0) {  // a stall below the Warden: its plate rides over him
      auto stall = std::make_shared<cp::Presence>(*presence(6, 300, 330 + 2 * (step - 120)));
      stall->shop = "Curios";
      put_players({stall});
    }
    frames(1, 1.0 / 24);
    if (const auto areas = w.field_damage(parts.get())) {
      w.draw_field_areas(parts.get(), *areas);
      ++in_parts;
    } else {
      w.draw_field(parts.get());
    }
    w._draw_world(whole.get());
    ASSERT_TRUE(test::same_pixels(parts.get(), whole.get())) << "step " << step;
  }
  EXPECT_GT(in_parts, 140);
  // A draw elsewhere (a snapshot) leaves nothing to mend on the first surface.
  w.draw_field(whole.get());
  EXPECT_FALSE(w.field_damage(parts.get()));
}

// An NPC whose stand frames are all one size and differ only in a small patch near the
// top (its breath), each step's patch in another colour.
std::string breathing_figure() {
  test::WorldSheet s;
  for (const char* g : {"sne", "ssw", "snw", "sse"}) {
    for (int i = 0; i < 4; ++i) {
      test::BlockSpec b;
      b.width = 20;
      b.height = 40;
      b.anchor_x = 10;
      b.anchor_y = 39;
      std::vector<test::Pixel> px(20 * 40, test::Pixel{{5, 255}});
      for (int y = 2; y < 6; ++y) {
        for (int x = 8; x < 12; ++x) px[static_cast<std::size_t>(y * 20 + x)] = test::Pixel{{6 + i, 255}};
      }
      b.stream = test::encode_stream(20, 40, px);
      s.frame(g + std::to_string(2 * i), test::image_block(b));
    }
  }
  return s.bytes();
}

TEST_F(WorldScene, AnNpcSteppingInPlaceIsDrawnAgainOnlyWhereItsFramesDiffer) {
  art_.write(cw::npc::world_sheet(NPC_SHEET), breathing_figure());
  auto& w = entered();
  frames(30);
  gfx::Surface parts = field();
  gfx::Surface whole = gfx::make_surface({800, 600}, false);
  ASSERT_TRUE(w.npcs && !w.npcs->npcs.empty());
  const cw::npc::ScreenRect r = w.npcs->npcs.front()->screen_rect(w.cam_x, w.cam_y);
  const SDL_Rect warden{static_cast<int>(r.x), static_cast<int>(r.y), r.w, r.h};
  int narrow = 0;
  for (int step = 0; step < 60; ++step) {
    frames(1, 1.0 / 24);
    if (const auto areas = w.field_damage(parts.get())) {
      for (const SDL_Rect& a : *areas) {
        if (SDL_HasIntersection(&a, &warden) != SDL_TRUE) continue;
        // The band of rows the patch lies in (frames are compared 16 rows at a time) and
        // the outline a look may add around it: not the whole frame.
        EXPECT_LE(a.h, 16 + 2 * 4) << "step " << step;
        EXPECT_LT(a.h, warden.h) << "step " << step;
        ++narrow;
      }
      w.draw_field_areas(parts.get(), *areas);
    } else {
      w.draw_field(parts.get());
    }
    w._draw_world(whole.get());
    ASSERT_TRUE(test::same_pixels(parts.get(), whole.get())) << "step " << step;
  }
  EXPECT_GT(narrow, 0);
}

// A zone of cols x rows terrain tiles whose pixels all differ from their neighbours', so that
// a field moved by the wrong amount, or a part of it left behind, shows.
std::string patterned_zone(int cols, int rows) {
  test::MapWriter m;
  m.grid(16, 8, static_cast<std::uint32_t>(cols * 800 / 16), static_cast<std::uint32_t>(rows * 600 / 8));
  m.image_head(static_cast<std::uint32_t>(cols * 800), static_cast<std::uint32_t>(rows * 600),
               static_cast<std::uint32_t>(cols), static_cast<std::uint32_t>(rows));
  for (int t = 0; t < cols * rows; ++t) {
    gfx::Surface tile = gfx::make_surface({800, 600}, false);
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        gfx::set_pixel(tile.get(), x, y,
                       {static_cast<std::uint8_t>(x * 5 + t * 60), static_cast<std::uint8_t>(y * 3 + x / 7),
                        static_cast<std::uint8_t>((x ^ y) * 7)});
      }
    }
    m.tile(test::encode_jpeg(tile.get(), 95));
  }
  return m.bytes();
}

TEST_F(WorldScene, AScrolledFrameIsTheSameViewDrawnWhole) {
  // The shell's passes while the camera moves: the frame it shows moved, and drawn again only
  // where the field came into view, where figures moved and where the notice stands.
  core::write_atomic(rig_.user.tree() / "KS2 Installation" / "map" / "Map001.map", patterned_zone(3, 3),
                     {.sync = false});
  // The shell of the offline world, which holds no connection to lose.
  Services services = rig_.services();
  services.assets = [root = art_.path()] { return std::make_unique<test::FolderAssets>(root); };
  app_ = std::make_unique<App>(AppOptions{.boot_world = true}, std::move(services));
  auto& w = entered("Dawnrest", {500.0, 400.0});
  frames(30);
  w.toast_.show("Hello");
  app_->active = std::shared_ptr<WorldScreen>(std::move(screen_));
  const auto pass = [&] {
    app_->_screen_due = 0.0;
    app_->frame(1.0 / 60);
  };
  pass();
  pass();
  // Small, diagonal, back, larger than the field (the NPCs still near enough to be drawn),
  // then to the zone's far corner (where no NPC is: the field is drawn whole), along it,
  // where the camera stops short of the player's step and then stands while the player
  // walks on, and back.
  const std::vector<std::pair<double, double>> spots{{503, 400},   {503, 398},   {530, 440},   {470, 371},
                                                     {1270, 980},  {2000, 1500}, {1990, 1490}, {2005, 1503},
                                                     {2030, 1530}, {2100, 1600}, {1270, 980},  {1260, 975}};
  gfx::Surface whole = gfx::make_surface({800, 600}, false);
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  int scrolled = 0;
  for (std::size_t i = 0; i < spots.size(); ++i) {
    w.px = spots[i].first;
    w.py = spots[i].second;
    w._update_camera();
    if (w.field_scroll(app_->screen.get())) ++scrolled;
    pass();
    w._draw_world(whole.get(), nullptr, true);
    gfx::fill(ui.get(), {0, 0, 0, 0});
    w.draw_ui(ui.get());
    gfx::blit_blend(ui.get(), whole.get());
    ASSERT_TRUE(test::same_pixels(app_->screen.get(), whole.get())) << "move " << i;
  }
  EXPECT_EQ(scrolled, 8);
}

// ---- Golden ---------------------------------------------------------------------------------------

TEST_F(WorldScene, GoldenZoneWithPlayerNPCsPetAndAnotherPlayer) {
  auto& w = entered();
  link_->pet = FollowRow{11, 1, PET_SHEET, "Pip", 1.0, 0};
  put_players({presence(5, 460, 380)});
  link_->party_ = PartyLine{{ME, 5}, ME};
  frames(90);
  gfx::Surface f = field();
  gfx::Surface ui = gfx::make_surface({800, 600}, true);
  w.draw_ui(ui.get());
  SDL_BlitSurface(ui.get(), nullptr, f.get(), nullptr);
  EXPECT_TRUE(test::matches_golden(f.get(), "world_scene", {.channel = 16, .max_fraction = 0.01}));
}

}  // namespace
}  // namespace ks2::client::screens::world
