// Talking to an NPC in the world: a left press on a development NPC opens its start page
// over the field, the player stops, the box takes every click until it closes, a picked
// line follows its page link, and the gift line reports the gift over the link.
#include "client/screens/world/talk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "client/assets/vfs.h"
#include "client/gfx/shapes.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/manager.h"
#include "client/ui/panels/crafting/forge.h"
#include "client/ui/panels/guild/guild.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/text.h"
#include "client/world/npc_layer.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/forging/rules.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/resistance_rows.h"
#include "rules/guilds/wire.h"
#include "rules/items/catalog.h"
#include "rules/maps/zones.h"
#include "tests/support/cell_font.h"
#include "tests/support/golden.h"
#include "tests/support/hud_art.h"
#include "tests/support/item_tables.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::client::screens::world {
namespace {

namespace fs = std::filesystem;
namespace talk = client::world::talk;

struct RecordingLink : talk::TalkLink {
  explicit RecordingLink(std::vector<std::string>& calls) : calls(calls) {}
  bool connected() const override { return true; }
  void talk(std::int64_t id) override { calls.push_back("talk " + std::to_string(id)); }
  void give_item(std::int64_t type, std::int64_t qty) override {
    calls.push_back("give " + std::to_string(type) + "x" + std::to_string(qty));
  }
  void buy_gold_ingots(std::int64_t npc, std::int64_t count) override {
    calls.push_back("ingots " + std::to_string(npc) + "x" + std::to_string(count));
  }
  bool guild_request(std::int64_t action, std::int64_t arg, std::string_view) override {
    calls.push_back("guild " + std::to_string(action) + " " + std::to_string(arg));
    return true;
  }
  std::vector<std::string>& calls;
};

class WorldTalkTest : public ::testing::Test {
 protected:
  WorldTalkTest() {
    core::write_atomic(zones_file_, R"({"start_zone": "Amberfield", "labels": {"Map001": "Amberfield"}})",
                       {.sync = false});
    rules::zones::testing::reset();
    assets::vfs::testing::reset_root();
    ui::text::reset();
    client::world::dialog::testing::set_escape_held([] { return false; });
    const fs::path maps = rig_.user.tree() / "KS2 Installation" / "map";
    fs::create_directories(maps);
    test::MapWriter w;
    w.grid(16, 8, 100, 150).image_head(1600, 1200, 2, 2);
    for (int i = 0; i < 4; ++i) w.tile(test::tile_jpeg(60, 110 + 10 * i, 60));
    core::write_atomic(maps / "Map001.map", w.bytes(), {.sync = false});
    // The villagers' sheet, which the elder's (a sheet of his own) repeats: four stand
    // groups of one 24 x 48 figure standing on its feet.
    test::WorldSheet sheet;
    for (int g = 0; g < 4; ++g) sheet.frame("g" + std::to_string(g) + "_0", test::picture(24, 48, 12, 46));
    test::write_window_art(art_);
    for (std::int64_t file : {200, 204}) art_.write_raw(client::world::npc::world_sheet(file), sheet.bytes());
    app_ = test::make_kit_app(rig_, art_);
  }
  ~WorldTalkTest() override {
    screen_.reset();
    app_.reset();
    assets::vfs::testing::reset_root();
    rules::zones::testing::reset();
  }

  // The world at the elder's feet, with the development world's elder standing there.
  WorldScreen& entered() {
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                            std::pair{1000.0, 760.0});
    screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    screen_->talk = make_world_talk(*screen_, std::make_unique<RecordingLink>(calls_));
    screen_->on_enter();
    const auto defs = client::world::npc::_parse(core::Json{{"npcs", devkit::world::talk_npcs()}}.dump());
    elder_ = defs.at(0);
    screen_->npcs = std::make_unique<client::world::npc::NPCLayer>(
        *app_->assets->store(), client::world::npc::NPCList{elder_}, font_);
    return *screen_;
  }
  Point on_elder() {
    auto& n = *screen_->npcs->npcs.at(0);
    const auto r = n.screen_rect(screen_->cam_x, screen_->cam_y);
    return {static_cast<int>(r.x) + r.w / 2, static_cast<int>(r.y) + r.h / 2};
  }
  talk::NpcTalk& conversation() { return *screen_->talk->conversation; }
  Point on_line(int i) {
    const auto& r = conversation().pages().box()->_choice_rects.at(static_cast<std::size_t>(i));
    return {r.x + 6, r.y + 6};
  }
  void click(Point at) {
    screen_->handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, at));
    screen_->handle_event(test::mouse(EventType::MOUSEBUTTONUP, at));
  }
  gfx::Surface composed() {
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    gfx::Surface ui = gfx::make_surface({800, 600}, true);
    screen_->draw_field(field.get());
    screen_->draw_ui(ui.get());
    SDL_BlitSurface(ui.get(), nullptr, field.get(), nullptr);
    return field;
  }

  test::TempDir tmp_;
  fs::path zones_file_ = tmp_ / "zones.json";
  test::ScopedEnv zones_env_{"KS2_ZONES_PATH", zones_file_.string()};
  test::ScopedEnv pack_env_{"KS2_PACK_DIR", std::nullopt};
  test::KitArt art_;
  test::OfflineSession offline_;
  test::ShellRig rig_;
  std::unique_ptr<App> app_;
  std::unique_ptr<WorldScreen> screen_;
  std::shared_ptr<test::CellFont> font_ = std::make_shared<test::CellFont>(6, 12, 12, 10);
  client::world::npc::NPCRef elder_;
  std::vector<std::string> calls_;
};

TEST_F(WorldTalkTest, ClickingADevelopmentNpcOpensItsConversation) {
  auto& w = entered();
  ASSERT_TRUE(w.map);
  w._set_target(1000.0, 1100.0);
  click(on_elder());
  EXPECT_EQ(calls_, (std::vector<std::string>{"talk 9001"}));
  ASSERT_TRUE(w.dialog);
  EXPECT_FALSE(w.target);  // the player stopped
  EXPECT_EQ(test::effect_audio(*app_).played, (std::vector<std::string>{"Button02"}));
  EXPECT_EQ(conversation().pages().labels().size(), 5u);  // its five choices, the gift window's among them
  // While the box is open the player does not walk and a click on the field walks nowhere.
  const auto before = std::pair{w.px, w.py};
  click({300, 100});
  for (int i = 0; i < 10; ++i) w.update(1.0 / 60);
  EXPECT_EQ((std::pair{w.px, w.py}), before);
  EXPECT_FALSE(w.target);
  EXPECT_TRUE(
      test::matches_golden(composed().get(), "world_talk_elder", {.channel = 16, .max_fraction = 0.01}));

  // The gift line reports the gift, shows its notice and opens the follow-up page.
  click(on_line(1));
  EXPECT_EQ(calls_, (std::vector<std::string>{"talk 9001", "give 1x2", "give 2x1"}));
  EXPECT_EQ(w.toast_.text(), "The elder hands you a small pouch.");
  EXPECT_EQ(conversation().pages().text_raw(), "Take good care of it.");
  // Its only line closes the box, and the field takes clicks again.
  click(on_line(0));
  EXPECT_FALSE(w.dialog);
  click({300, 100});
  EXPECT_TRUE(w.target);
}

TEST_F(WorldTalkTest, EscapeGoesToAnOpenBoxAndAZoneLoadClosesIt) {
  auto& w = entered();
  click(on_elder());
  ASSERT_TRUE(w.dialog);
  w.handle_event(test::key_down(SDLK_ESCAPE));
  EXPECT_FALSE(w.dialog);  // the last line, "Goodbye.", closes it
  EXPECT_FALSE(w.windows->is_open("exit"));
  click(on_elder());
  ASSERT_TRUE(w.dialog);
  ASSERT_TRUE(w._load_zone("Amberfield", {1000.0, 760.0}));
  EXPECT_FALSE(w.dialog);
}

// The same world with the HUD's art, so its toolbar has buttons to press.
class WorldTalkHudTest : public WorldTalkTest {
 protected:
  WorldTalkHudTest() {
    test::write_hud_art(art_);
    app_ = test::make_kit_app(rig_, art_);
  }
  // A point on the HUD button `name`, found through the HUD's own hit test.
  Point on_button(std::string_view name) {
    for (int y = 0; y < 600; y += 2)
      for (int x = 0; x < 800; x += 2)
        if (screen_->hud->hit({x, y}) == std::string(name)) return {x, y};
    ADD_FAILURE() << "no HUD button " << name;
    return {0, 0};
  }
};

// While a talk box is open it keeps every key and click: the bag's hotkey and the
// toolbar's buttons open nothing, and the notice says why; once the box is closed they
// open their windows again.
TEST_F(WorldTalkHudTest, AnOpenTalkBoxHoldsTheBagAndSaysWhy) {
  auto& w = entered();
  ASSERT_TRUE(w.hud);
  const std::string bag_line = "Close the talk first (Goodbye or Escape), then open the bag.";
  const std::string toolbar_line = "Close the talk first (Goodbye or Escape), then use the toolbar.";
  struct Case {
    const char* what;
    std::function<void()> press;
    std::string line;
  };
  const Case cases[] = {
      {"Ctrl+E", [&] { w.handle_event(test::key_down(SDLK_e, "", KMOD_LCTRL)); }, bag_line},
      {"the chest", [&] { click(on_button("chest")); }, bag_line},
      {"the book", [&] { click(on_button("book")); }, toolbar_line},
  };
  for (const Case& c : cases) {
    click(on_elder());
    ASSERT_TRUE(w.dialog) << c.what;
    w.toast_.hide();
    c.press();
    EXPECT_TRUE(w.dialog) << c.what;
    EXPECT_FALSE(w.windows->is_open("inventory")) << c.what;
    EXPECT_TRUE(w.toast_.visible()) << c.what;
    EXPECT_EQ(w.toast_.text(), c.line) << c.what;
    w.handle_event(test::key_down(SDLK_ESCAPE));
    ASSERT_FALSE(w.dialog) << c.what;
  }
  // A press on the box itself is the box's own and says nothing.
  click(on_elder());
  w.toast_.hide();
  const SDL_Rect box = *w.hooks.dialog_rect();
  w.handle_event(test::mouse(EventType::MOUSEBUTTONDOWN, {box.x + 4, box.y + 4}));
  EXPECT_FALSE(w.toast_.visible());
  w.handle_event(test::key_down(SDLK_ESCAPE));
  ASSERT_FALSE(w.dialog);
  // The box closed: the same key opens the bag.
  w.handle_event(test::key_down(SDLK_e, "", KMOD_LCTRL));
  EXPECT_TRUE(w.windows->is_open("inventory"));
}

// A window's hover card stands over the talk box drawn after the windows, never cut at the
// box's edge, wherever beside the box the pointer hovers; over the box itself no card shows.
// A hover card of one colour, 80 x 80 around the pointer.
struct SquareCard final : ui::HoverCard {
  static constexpr gfx::Rgba INK{255, 0, 255, 255};
  void draw_at(SDL_Surface* surface, App&, Point p) const override {
    const SDL_Rect r{p.x - 40, p.y - 40, 80, 80};
    gfx::fill_rect(surface, r, INK);
  }
};

TEST_F(WorldTalkTest, AWindowsCardStandsOverTheTalkBox) {
  auto& w = entered();
  click(on_elder());
  ASSERT_TRUE(w.dialog);
  w.windows->open("worldmap");
  ASSERT_TRUE(w.windows->is_open("worldmap"));
  ASSERT_TRUE(w.dialog);
  w.windows->get("worldmap")->tooltip = std::make_shared<SquareCard>();
  const SDL_Rect box = *w.hooks.dialog_rect();
  Point pointer;
  w.windows->pointer = [&pointer] { return pointer; };
  struct Case {
    const char* where;
    Point pointer;
    Point over_box;  // a point of the box that the card covers
  };
  const int mid_x = box.x + box.w / 2, mid_y = box.y + box.h / 2;
  const Case cases[] = {
      {"below the bottom edge", {mid_x, box.y + box.h + 10}, {mid_x, box.y + box.h - 10}},
      {"above the top edge", {mid_x, box.y - 10}, {mid_x, box.y + 10}},
      {"left of the left edge", {box.x - 10, mid_y}, {box.x + 10, mid_y}},
      {"right of the right edge", {box.x + box.w + 10, mid_y}, {box.x + box.w - 10, mid_y}},
  };
  for (const Case& c : cases) {
    pointer = c.pointer;
    const gfx::Surface frame = composed();
    EXPECT_EQ(gfx::pixel(frame.get(), c.over_box.x, c.over_box.y), SquareCard::INK) << c.where;
  }
  // Over the box the pointer hovers no window: a card held from before is not drawn.
  pointer = {mid_x, mid_y};
  const gfx::Surface frame = composed();
  EXPECT_NE(gfx::pixel(frame.get(), mid_x, mid_y), SquareCard::INK);
}

// A fight that stands still and draws nothing.
struct StillFight final : WorldBattle {
  void update(double) override {}
  bool finished() const override { return false; }
};

// A window's hover card stands over the notice box drawn after the windows, in the world,
// in a fight, and over the line of a zone that could not be entered alike.
TEST_F(WorldTalkTest, AWindowsCardStandsOverTheNotice) {
  auto& w = entered();
  w.windows->open("worldmap");
  ASSERT_TRUE(w.windows->is_open("worldmap"));
  w.windows->get("worldmap")->tooltip = std::make_shared<SquareCard>();
  Point pointer;
  w.windows->pointer = [&pointer] { return pointer; };
  for (const std::string_view where : {"in the world", "in a fight", "without a zone"}) {
    SCOPED_TRACE(where);
    if (where == "in a fight") w.battle = std::make_unique<StillFight>();
    if (where == "without a zone") {
      w.battle.reset();
      w.map.reset();
      w.load_error = "Amberfield cannot be entered.";
    }
    w.toast_.show("Obtained 5000 Gold!");
    gfx::Surface scratch = gfx::make_surface({800, 600}, true);
    w._draw_toast(scratch.get());  // lays the box out off the open windows
    const SDL_Rect box = *w.toast_.box();
    pointer = {box.x + box.w / 2, box.y + box.h / 2};
    const gfx::Surface frame = composed();
    EXPECT_EQ(gfx::pixel(frame.get(), pointer.x, pointer.y), SquareCard::INK);
  }
}

// The fight bag's card, which the fight leaves for the screen to draw last, stands over the
// notice and over the world's windows drawn after the fight's layer.
TEST_F(WorldTalkTest, AFightsCardStandsOverTheNoticeAndTheWindows) {
  struct CardFight final : WorldBattle {
    void update(double) override {}
    bool finished() const override { return false; }
    void draw_tip(SDL_Surface* surface) override {
      gfx::fill_rect(surface, {at.x - 40, at.y - 40, 80, 80}, SquareCard::INK);
    }
    Point at;
  };
  auto& w = entered();
  w.windows->open("worldmap");
  ASSERT_TRUE(w.windows->is_open("worldmap"));
  auto fight = std::make_unique<CardFight>();
  CardFight& card = *fight;
  w.battle = std::move(fight);
  w.toast_.show("Obtained 5000 Gold!");
  gfx::Surface scratch = gfx::make_surface({800, 600}, true);
  w._draw_toast(scratch.get());  // lays the box out off the open windows
  const SDL_Rect box = *w.toast_.box();
  const SDL_Rect window = w.windows->get("worldmap")->rect.sdl();
  for (const Point at : {Point{box.x + box.w / 2, box.y + box.h / 2}, Point{window.x + 60, window.y + 60}}) {
    card.at = at;
    const gfx::Surface frame = composed();
    EXPECT_EQ(gfx::pixel(frame.get(), at.x, at.y), SquareCard::INK) << at.x << "," << at.y;
  }
}

// The development world's guild clerk: each service line opens its own box at the clerk.
TEST_F(WorldTalkTest, TheGuildClerksLinesOpenTheirBoxes) {
  auto& w = entered();
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", devkit::world::talk_npcs()}}.dump());
  const auto at = std::ranges::find_if(defs, [](const auto& d) { return d->npc_id == 9003; });
  ASSERT_NE(at, defs.end());
  const client::world::npc::NPCRef& clerk = *at;
  const std::pair<int, std::string_view> lines[] = {
      {0, "guildname"}, {1, "joinguild"}, {2, "guilddonate"}, {3, "rename"}, {4, "bankamount"}};
  for (const auto& [line, key] : lines) {
    SCOPED_TRACE(key);
    conversation()._open_dialog(clerk);
    ASSERT_TRUE(conversation().open());
    conversation()._dialog_picked(line);
    EXPECT_FALSE(conversation().open());
    EXPECT_TRUE(w.windows->is_open(key));
    if (key != "bankamount") w.windows->close(key);
  }
  // The gold ingots: the count goes to the clerk.
  auto& ingots = dynamic_cast<ui::panels::BankAmountWindow&>(*w.windows->get("bankamount"));
  EXPECT_EQ(ingots.prompt, "Gold Ingots at 250,000 each: how many?");
  w.windows->handle_event(test::key_down('3', "3"));
  w.windows->handle_event(test::key_down(SDLK_RETURN));
  EXPECT_EQ(calls_.back(), "ingots 9003x3");
  EXPECT_EQ(dynamic_cast<ui::panels::GuildNameWindow&>(*w.windows->get("guildname")).npc_id, 9003);
  EXPECT_EQ(dynamic_cast<ui::panels::GuildDonateWindow&>(*w.windows->get("guilddonate")).npc_id, 9003);
  EXPECT_EQ(dynamic_cast<ui::panels::JoinGuildWindow&>(*w.windows->get("joinguild")).npc_name, "Clerk Odile");
}

// The development world's forger: his plain craft line opens the Forge on every race line,
// titled "Forge"; his race-line craft opens it on that line, titled with the line.
TEST_F(WorldTalkTest, TheForgersLinesOpenTheForgeOnEveryLineOrOne) {
  auto& w = entered();
  namespace dw = devkit::world;
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", dw::detail::crafting_npcs()}}.dump());
  const auto at =
      std::ranges::find_if(defs, [](const auto& d) { return d->npc_id == dw::detail::DEV_FORGER; });
  ASSERT_NE(at, defs.end());
  rig_.probe->session->real_session = &offline_.s;
  offline_.s.forging.type_code = rules::forging::type_code("weapon");
  struct Case {
    int line;
    bool one_line;
    std::string_view title;
  };
  const Case cases[] = {{0, false, "Forge"}, {1, true, "Female Mage Weapon"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    conversation()._open_dialog(*at);
    ASSERT_TRUE(conversation().open());
    conversation()._dialog_picked(c.line);
    ASSERT_TRUE(w.windows->is_open("forge"));
    const auto& forge = dynamic_cast<ui::panels::ForgeWindow&>(*w.windows->get("forge"));
    EXPECT_EQ(forge.line.has_value(), c.one_line);
    EXPECT_EQ(forge.title(), c.title);
    w.windows->close("forge");
  }
}

// The development world's guard heals: the sparkle stands over the player in the zone's
// running effects.
TEST_F(WorldTalkTest, TheGuardsHealShowsTheSparkleOverThePlayer) {
  struct Spark : WorldEffect {
    void update(double) override {}
    bool finished() const override { return false; }
    void draw(SDL_Surface*, int, int) override {}
  };
  std::vector<std::pair<double, double>> sparks;
  heal_maker() = [&](App&, double x, double y) {
    sparks.emplace_back(x, y);
    return std::make_unique<Spark>();
  };
  auto& w = entered();
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", devkit::world::talk_npcs()}}.dump());
  const auto at = std::ranges::find_if(defs, [](const auto& d) { return d->npc_id == 9002; });
  ASSERT_NE(at, defs.end());
  conversation()._open_dialog(*at);
  ASSERT_TRUE(conversation().open());
  conversation()._dialog_picked(0);  // "Heal me."
  heal_maker() = nullptr;
  EXPECT_EQ(sparks, (std::vector<std::pair<double, double>>{{w.px, w.py}}));
  EXPECT_EQ(w.desks->effects.running.size(), 1u);
}

// The development world's Secretary raises the guild's level for its head (the rules judge
// who may).
TEST_F(WorldTalkTest, TheSecretaryAsksForTheGuildsNextLevel) {
  entered();
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", devkit::world::talk_npcs()}}.dump());
  const auto at = std::ranges::find_if(defs, [](const auto& d) { return d->npc_id == 9007; });
  ASSERT_NE(at, defs.end());
  conversation()._open_dialog(*at);
  ASSERT_TRUE(conversation().open());
  conversation()._dialog_picked(1);
  ASSERT_FALSE(calls_.empty());
  EXPECT_EQ(calls_.back(), "guild " + std::to_string(rules::guilds::ACTION_RAISE_LEVEL) + " 0");
}

// The development world's headquarters: its door asks for the headquarters, and each god's
// figure sends a Major or a Minor blessing of its own first row.
TEST_F(WorldTalkTest, TheHeadquartersDoorAndTheGodsFiguresSendTheirRequests) {
  entered();
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", devkit::world::talk_npcs()}}.dump());
  const auto by_id = [&](std::int64_t id) {
    const auto at = std::ranges::find_if(defs, [&](const auto& d) { return d->npc_id == id; });
    EXPECT_NE(at, defs.end()) << id;
    return *at;
  };
  namespace guilds = rules::guilds;
  conversation()._open_dialog(by_id(devkit::world::HQ_DOOR_NPC));
  conversation()._dialog_picked(0);
  EXPECT_EQ(calls_.back(), "guild " + std::to_string(guilds::ACTION_ENTER_HQ) + " 0");
  for (const guilds::God& god : guilds::GODS) {
    SCOPED_TRACE(god.name);
    const auto row = static_cast<std::int64_t>(*guilds::row_index(god.rows[0]));
    for (const std::int64_t slot : {guilds::MAJOR, guilds::MINOR}) {
      conversation()._open_dialog(by_id(god.hq_npc));
      ASSERT_TRUE(conversation().open());
      conversation()._dialog_picked(slot == guilds::MAJOR ? 0 : 1);  // to the slot's page
      conversation()._dialog_picked(0);                              // its first row
      EXPECT_EQ(calls_.back(),
                "guild " + std::to_string(guilds::ACTION_BLESS) + " " + std::to_string((slot << 16) | row));
    }
  }
}

// The development world's pages that read the session: the Gold Mine's guide counts down
// the day's shift, the steward states the battle pet's bond and the silence's fee, the forger
// the trade's figures, and the envoy and the gossip the two weekly boards.
TEST_F(WorldTalkTest, PagesFillTheSessionsFigures) {
  entered();
  namespace dw = devkit::world;
  core::Json all = dw::talk_npcs();
  for (core::Json& n : dw::detail::crafting_npcs()) all.push_back(std::move(n));
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", all}}.dump());
  rig_.probe->session->real_session = &offline_.s;
  net::Session& session = offline_.s;
  session.events["gold_mine"] =
      net::session::EventRecord{dw::detail::DEV_GOLD_MINE_EVENT, true, 5430, 0, "", session.clock()};
  session.mute.offenses = 2;
  session.mute.fee = 150000;
  struct Page {
    std::int64_t npc;
    std::string node;  // empty: the page the NPC opens with
    std::string_view shown;
  };
  const Page pages[] = {
      {dw::detail::DEV_GOLD_MINE_GUIDE, "", "Today's shift ends in 1:30 hours."},
      {dw::detail::DEV_STEWARD_NPC, "", "top of its road. You have no pet set to Battle."},
      {dw::detail::DEV_STEWARD_NPC, "silence",
       "your 2nd silence. It may be paid off in none, for 150,000 gold."},
      {dw::detail::DEV_FORGER, "", "You are no trade, forging level 1, with 0 Forging EXP ("},
      {dw::DEIFIC_ENVOY, "board", "No one has served the gods yet this week.\nYou have not served the gods"},
      {154, "kung_fu", "Nobody has won here yet this week.\nYou have no points here this week."},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.npc);
    const auto at = std::ranges::find_if(defs, [&](const auto& d) { return d->npc_id == p.npc; });
    ASSERT_NE(at, defs.end());
    if (p.node.empty()) {
      conversation()._open_dialog(*at);
    } else {
      conversation()._open_node(*at, p.node);
    }
    ASSERT_TRUE(conversation().open());
    const std::string filled = conversation()._expand_records(conversation().pages().text_raw());
    EXPECT_NE(filled.find(p.shown), std::string::npos) << filled;
    EXPECT_EQ(filled.find('{'), std::string::npos) << filled;
  }
}

// The item mall's count: the amount box asks how many and buys that many; a purchase
// record that cannot be bought opens nothing.
TEST_F(WorldTalkTest, TheMallCountBuysThatMany) {
  namespace ns = net::session;
  // The mall's "others" tab (tab 2) sells item 9001 for Gold Ingots.
  fs::create_directories(tmp_ / "data");
  core::write_atomic(
      tmp_ / "data" / "items.json",
      core::Json{{"items", core::Json::array({test::ItemTablesTest::entry(9001, "Sword")})}}.dump(),
      {.sync = false});
  core::write_atomic(
      tmp_ / "data" / "mall.json",
      core::Json{{"tabs", {{"others", core::Json::array({{{"type", 9001}, {"gold", 5}}})}}}}.dump(),
      {.sync = false});
  rules::items::testing::reset();
  rules::data_dir::set(tmp_ / "data");
  struct Restore {
    ~Restore() {
      rules::data_dir::reset();
      rules::items::testing::reset();
    }
  } restore;
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  auto& w = entered();
  rig_.probe->session->real_session = &rec.session();  // after the entry's own requests
  screen_->talk->host->ask_mall_count(core::Json{{"tab", 2}, {"type", "sword"}, {"currency", 1}});
  EXPECT_FALSE(w.windows->is_open("bankamount"));
  screen_->talk->host->ask_mall_count(core::Json{{"tab", 2}, {"type", 9001}, {"currency", 1}});
  ASSERT_TRUE(w.windows->is_open("bankamount"));
  EXPECT_EQ(dynamic_cast<ui::panels::BankAmountWindow&>(*w.windows->get("bankamount")).prompt, "How many?");
  w.windows->handle_event(test::key_down('4', "4"));
  w.windows->handle_event(test::key_down(SDLK_RETURN));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_STATUS, ns::SUB_MALL_BUY));
  EXPECT_EQ(got[0].body, test::u32s({2, 9001, 4, 1}));
}

// The talk link's requests over a real session, as the scripted server receives them.
TEST(TalkRequests, ByteForByte) {
  namespace ns = net::session;
  test::RequestRecorder rec(8);
  ASSERT_TRUE(rec.ready());
  test::ShellRig rig;
  auto app = rig.make_app();
  rig.probe->session->real_session = &rec.session();
  rec.session().zadud_hint = "old hint";
  auto link = session_talk_link(*app);
  link->talk(9001);
  EXPECT_EQ(rec.session().zadud_hint, "");
  EXPECT_TRUE(link->guild_request(24, 2, "ab"));
  link->give_item(5, 0);
  link->quit_quest(12);
  link->trade_answer(55, 1);
  link->marry(7);
  link->request_unmute(7);
  link->request_pet_defile(1, 14, 0);
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_QUEST, ns::SUB_TALK));
  EXPECT_EQ(got[0].body, test::u32s({9001}));
  EXPECT_EQ(got[1].key(), std::make_pair(ns::OP_GUILD, ns::SUB_GUILD_REQUEST));
  EXPECT_EQ(got[1].body, test::cat({test::u32s({24, 2}), test::text_bytes("ab"), core::Bytes(1, 0)}));
  EXPECT_EQ(got[2].key(), std::make_pair(ns::OP_QUEST, ns::SUB_GIVE_ITEM));
  EXPECT_EQ(got[2].body, test::u32s({5, 1}));
  EXPECT_EQ(got[3].key(), std::make_pair(ns::OP_QUEST, ns::SUB_QUEST_QUIT));
  EXPECT_EQ(got[3].body, test::u32s({12}));
  EXPECT_EQ(got[4].key(), std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ANSWER));
  EXPECT_EQ(got[4].body, test::u32s({55, 1}));
  EXPECT_EQ(got[5].key(), std::make_pair(ns::OP_WORLD, ns::SUB_MARRY));
  EXPECT_EQ(got[5].body, test::u32s({7}));
  EXPECT_EQ(got[6].key(), std::make_pair(ns::OP_QUEST, ns::SUB_UNMUTE_REQUEST));
  EXPECT_EQ(got[6].body, test::u32s({7}));
  EXPECT_EQ(got[7].key(), std::make_pair(ns::OP_STATUS_TABLE, ns::SUB_DEFILE));
  EXPECT_EQ(got[7].body, test::u32s({0, 1, 14, 0}));
}

// The end of the guard's practice fight opens his page for its outcome: a win his page for
// a win, a defeat and an escape his page for a fight not won, which reads true for both;
// one who fled (the party may fight on without him) is told he got away beside it.
struct EndedBattle : WorldBattle {
  explicit EndedBattle(std::uint32_t mode) { end.mode = mode; }
  void update(double) override {}
  bool finished() const override { return true; }
  void feed(const net::session::FightEntry&) override {}
  std::optional<std::int64_t> result_mode() const override { return end.mode; }
  std::optional<net::session::FightEnd> end_record() const override { return end; }
  net::session::FightEnd end;
};

TEST_F(WorldTalkTest, AFightsEndOpensTheGuardsPageForItsOutcomeAndTheLostOneForAnEscape) {
  auto& w = entered();
  const auto defs = client::world::npc::_parse(core::Json{{"npcs", devkit::world::talk_npcs()}}.dump());
  const auto at = std::ranges::find_if(defs, [](const auto& d) { return d->npc_id == 9002; });
  ASSERT_NE(at, defs.end());
  std::uint32_t mode = 0;
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t,
                       const std::vector<net::session::FightMember>&, gfx::Surface, WorldHud*, bool,
                       cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    return std::make_unique<EndedBattle>(mode);
  };
  const std::string won = "Well fought!", not_won = "No win for you this time.";
  const struct {
    std::uint32_t mode;
    const std::string& page;
    bool escaped;
  } cases[] = {{1, won, false}, {2, not_won, false}, {3, not_won, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    mode = c.mode;
    w.toast_.hide();
    conversation().answers().fight_ctx().hold(
        talk::FightContext{*at, 1, std::nullopt, core::Json("won"), core::Json("lost")});
    w.desks->fight.enter(net::session::FightMembers{}, false);
    ASSERT_TRUE(w.battle);
    w.update(1.0 / 60);
    ASSERT_FALSE(w.battle);
    EXPECT_FALSE(conversation().answers().fight_ctx());
    ASSERT_TRUE(w.dialog);
    EXPECT_EQ(conversation().pages().text_raw(), c.page);
    EXPECT_EQ(w.toast_.visible() && w.toast_.text() == FightDesk::ESCAPED_LINE, c.escaped);
    conversation()._close_dialog();
  }
  battle_maker() = nullptr;
}

}  // namespace
}  // namespace ks2::client::screens::world

namespace ks2::client::screens::world {
namespace {

// The world screen as the program builds it (its own links, no stand-in handed in): what
// the player's label and the talk read comes from the session. The guide's gold-mine line
// sends the event's request with the id the event state gave, and the priest's divorce
// lines show only to a married character.
TEST_F(WorldTalkTest, TheProgramsLinksAnswerFromTheSession) {
  namespace ns = net::session;
  namespace dw = devkit::world;
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                          std::pair{1000.0, 760.0});
  rig_.probe->session->real_session = &rec.session();
  ns::Session& s = rec.session();
  WorldLink& link = *screen_->link;
  talk::TalkLink& said = *screen_->talk->link;
  // Nothing pushed yet: no guild, no spouse, no event.
  EXPECT_EQ(link.guild_name(), "");
  EXPECT_EQ(link.spouse_name(), "");
  EXPECT_EQ(said.spouse_id(), 0);
  EXPECT_FALSE(said.event_state("gold_mine"));

  s.guild.emplace();
  s.guild->id = 4;
  s.guild->name = "Amberwatch";
  s.spouse_id = 9105;
  s.spouse_name = "Mira";
  s.events["gold_mine"] =
      ns::EventRecord{.id = 7, .live = true, .seconds = 600, .map = 12, .label = "Gold Mine"};
  EXPECT_EQ(link.guild_name(), "Amberwatch");
  EXPECT_EQ(link.spouse_name(), "Mira");
  EXPECT_EQ(said.spouse_id(), 9105);
  const auto mine = said.event_state("gold_mine");
  ASSERT_TRUE(mine);
  EXPECT_EQ(mine->at("id"), 7);
  EXPECT_FALSE(said.event_state("ashes_pit"));

  const auto defs = client::world::npc::_parse(
      core::Json{{"npcs", core::Json::array({dw::hunt_npcs()[1], dw::answer_npcs()[4]})}}.dump());
  const auto named = [&](std::string_view name) {
    return std::ranges::find_if(defs, [&](const auto& d) { return d->name == name; });
  };
  const auto labelled = [&](std::string_view words) {
    const auto& labels = conversation().pages().labels();
    const auto at = std::ranges::find_if(
        labels, [&](const std::string& l) { return l.find(words) != std::string::npos; });
    return at == labels.end() ? -1 : static_cast<int>(at - labels.begin());
  };
  // The priest: the divorce lines for the married character, none once unmarried.
  const auto priest = named("Ruzero Duzezuz");
  ASSERT_NE(priest, defs.end());
  conversation()._open_node(*priest, "desk");
  EXPECT_GE(labelled("We part as friends."), 0);
  EXPECT_GE(labelled("I end my marriage alone."), 0);
  conversation()._close_dialog();
  s.spouse_id = 0;
  conversation()._open_node(*priest, "desk");
  EXPECT_EQ(labelled("We part as friends."), -1);
  conversation()._close_dialog();

  // The guide: the gold-mine line asks to enter event 7.
  const auto guide = named("Gold Mine Guide");
  ASSERT_NE(guide, defs.end());
  conversation()._open_node(*guide, "shaft");
  const int line = labelled("Take me to the Gold Mine.");
  ASSERT_GE(line, 0);
  conversation()._dialog_picked(line);
  EXPECT_FALSE(conversation().open());
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_WORLD, ns::SUB_EVENT_REQUEST));
  EXPECT_EQ(got[0].body, test::u32s({7, static_cast<std::uint32_t>(talk::EVENT_ENTER)}));

  // An event the session does not know: the player is told, on screen and in the log.
  s.events.clear();
  test::LogCapture log;
  conversation()._open_node(*guide, "shaft");
  conversation()._dialog_picked(labelled("Take me to the Gold Mine."));
  EXPECT_EQ(rec.frames().size(), 1u) << "nothing more is sent";
  EXPECT_TRUE(log.contains("talk notice: That event is unknown.", "ks2.world.talk"));
}

}  // namespace
}  // namespace ks2::client::screens::world
