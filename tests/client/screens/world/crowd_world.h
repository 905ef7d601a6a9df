// A world screen on a plain 800 x 600 zone with real players and NPC layers, a recording
// cursor and a link that records the click modes' requests: the fixture of the hover
// pass, the click modes and the social answers.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/decoders.h"
#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/charsprite.h"
#include "client/world/mapfile.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "core/files.h"
#include "rules/maps/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::screens::world::crowd {

namespace fs = std::filesystem;
namespace cwp = ::ks2::client::world::players;
namespace cwn = ::ks2::client::world::npc;

inline constexpr std::int64_t ME = 77;

// Records every request of the click modes, in order ("apply 12", "trade 5" ...).
struct ModeLink : WorldLink {
  bool in_trade() const override { return trading; }
  bool in_party() const override { return line.has_value(); }
  std::optional<PartyLine> party() const override { return line; }
  bool friend_mail_waiting() const override { return mail; }
  bool guild_applicants_waiting() const override { return applicants; }
  bool party_applicants_waiting() const override { return party_applicants; }
  bool party_create() override { return sent("create"); }
  bool party_apply(std::int64_t id) override { return sent("apply " + std::to_string(id)); }
  bool trade_ask(std::int64_t id) override { return sent("trade " + std::to_string(id)); }
  bool challenge(std::int64_t id) override { return sent("challenge " + std::to_string(id)); }
  bool watch(std::int64_t id) override { return sent("watch " + std::to_string(id)); }
  bool friend_add(std::int64_t id) override { return sent("friend " + std::to_string(id)); }
  std::vector<net::session::FightEntry> take_fight_events() override { return std::exchange(fights, {}); }
  bool developer_account() const override { return developer; }
  std::uint32_t follow_target_id(std::uint32_t id) const override { return follow; }
  std::uint64_t party_version() const override { return line ? 1 : 0; }
  bool vendor_open() const override { return !stall.empty(); }
  std::string vendor_name() const override { return stall; }
  bool sent(std::string what) {
    requests.push_back(std::move(what));
    return true;
  }
  bool trading = false, mail = false, applicants = false, party_applicants = false, developer = false;
  std::uint32_t follow = 0;
  std::string stall;  // the own stall's name; empty while no stall is open
  std::optional<PartyLine> line;
  std::vector<std::string> requests;
  std::vector<net::session::FightEntry> fights;  // the fight messages of the next poll
};

// Map001: 800 x 600, 16 x 8 cells, all walkable.
inline std::string plain_zone() {
  test::MapWriter w;
  w.grid(16, 8, 50, 75);
  w.image_head(800, 600, 1, 1).tile(test::tile_jpeg(40, 120, 40));
  return w.bytes();
}

class CrowdWorld : public ::testing::Test {
 protected:
  CrowdWorld() {
    core::write_atomic(zones_file_,
                       R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest"}, "links": {}})",
                       {.sync = false});
    rules::zones::testing::reset();
    assets::vfs::testing::reset_root();
    cw::mapfile::testing::reset_winter_dir();
    cwn::testing::reset();
    const fs::path install = rig_.user.tree() / "KS2 Installation";
    fs::create_directories(install / "map");
    core::write_atomic(install / "map" / "Map001.map", plain_zone(), {.sync = false});
    saved_decoders_ = assets::loader::decoders();
    assets::register_decoders();
    test::WorldSheet icons;
    for (int n = 0; n < 18; ++n) icons.frame("i" + std::to_string(n), test::picture(4 + n, 10 + n, 2, 9 + n));
    kit_.write_raw(cwp::FLAG_SHEET, icons.bytes());
    // One figure for everybody: 16 x 30 pictures standing on (8, 29).
    test::WorldSheet figure;
    for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"})
      figure.run(g, 4, 2, 16, 30, 8, 29);
    kit_.write_raw(cwn::world_sheet(500), figure.bytes());
    test::write_window_art(kit_);  // the talk box's frames
    app_ = test::make_kit_app(rig_, kit_);
  }
  ~CrowdWorld() override {
    screen_.reset();
    app_.reset();
    assets::loader::set_decoders(saved_decoders_);
    cw::mapfile::testing::reset_winter_dir();
    cwn::testing::reset();
    assets::vfs::testing::reset_root();
    rules::zones::testing::reset();
  }

  // Character 77 at (400, 300) with the camera at (0, 0), an empty players layer, the
  // NPC layer of `npcs` (none when empty) and the own figure.
  WorldScreen& make(const std::vector<std::tuple<std::int64_t, std::string, int, int>>& npcs = {}) {
    auto link = std::make_unique<ModeLink>();
    link_ = link.get();
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{ME, name_, 2, 1, 30, 0}, std::nullopt,
                                            std::pair{400.0, 300.0}, std::move(link));
    screen_->mouse_state = [this] { return std::pair{false, std::pair{pointer_.x, pointer_.y}}; };
    screen_->on_enter();
    screen_->cam_x = screen_->cam_y = 0;
    screen_->players = std::make_unique<cwp::PlayerLayer>(store_);
    screen_->sprite = std::make_shared<cw::charsprite::CharacterSprite>(store_, 500);
    if (!npcs.empty()) {
      cwn::NPCList defs;
      for (const auto& [id, name, x, y] : npcs) {
        auto d = std::make_shared<cwn::NPCDef>();
        d->npc_id = id;
        d->name = name;
        d->file = 500;
        d->x = x;
        d->y = y;
        defs.push_back(d);
      }
      screen_->npcs = std::make_unique<cwn::NPCLayer>(store_, defs);
    }
    return *screen_;
  }
  // Another player standing (and drawn) on (x, y), minding the stall `shop` when it is named,
  // followed by the pet `pet` (the figures' sheet) when that is named.
  cwp::RemotePlayer* put(std::int64_t id, const std::string& name, int x, int y, bool leader = false,
                         bool member = false, bool fighting = false, const std::string& shop = {},
                         const std::string& pet = {}) {
    auto rec = std::make_shared<cwp::Presence>();
    rec->id = id;
    rec->file = 500;
    rec->name = name;
    rec->x = x;
    rec->y = y;
    rec->is_leader = leader;
    rec->in_party = member;
    rec->in_battle = fighting;
    rec->shop = shop;
    if (!pet.empty()) {
      rec->pet_file = 500;
      rec->pet_name = pet;
    }
    table_.players.emplace_back(id, rec);
    ++table_.version;
    screen_->players->sync(table_);
    return screen_->players->get(id);
  }
  // Another player minding the stall `shop`, standing on (x, y).
  cwp::RemotePlayer* put_seller(std::int64_t id, const std::string& name, const std::string& shop, int x,
                                int y) {
    return put(id, name, x, y, false, false, false, shop);
  }
  // Draws the players once, so that pennants have their rectangles.
  void draw_players() {
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    for (auto& e : screen_->players->entries(0, 0, nullptr, std::pair{800, 600})) e.second(field.get());
  }
  cwp::RemotePlayer* lit() const {
    for (auto& [id, p] : screen_->players->players)
      if (p->hovered) return p.get();
    return nullptr;
  }
  const std::vector<std::string>& effects() const { return test::effect_audio(*app_).played; }
  std::string pointer() const { return rig_.probe->cursor ? rig_.probe->cursor->pointer : "?"; }
  static Event press(int x, int y, int button = SDL_BUTTON_LEFT) {
    Event e;
    e.type = EventType::MOUSEBUTTONDOWN;
    e.button = button;
    e.pos = Point{x, y};
    return e;
  }
  static Event motion(int x, int y) {
    Event e;
    e.type = EventType::MOUSEMOTION;
    e.pos = Point{x, y};
    return e;
  }
  static Event key(std::int32_t k, std::uint16_t mod = 0) {
    Event e;
    e.type = EventType::KEYDOWN;
    e.key = k;
    e.mod = mod;
    return e;
  }

  test::TempDir tmp_;
  fs::path zones_file_ = tmp_ / "zones.json";
  test::ScopedEnv zones_env_{"KS2_ZONES_PATH", zones_file_.string()};
  test::ScopedEnv pack_env_{"KS2_PACK_DIR", std::nullopt};
  test::ScopedEnv winter_env_{"KS2_WINTER_DIR", (tmp_ / "winter").string()};
  test::ShellRig rig_;
  assets::loader::Decoders saved_decoders_;
  test::KitArt kit_;
  assets::loader::AssetStore store_{assets::vfs::ArtPath(kit_.root()), assets::sheet_and_cursor_decoders()};
  cwp::PresenceTable table_;
  std::unique_ptr<App> app_;
  ModeLink* link_ = nullptr;
  std::unique_ptr<WorldScreen> screen_;
  Point pointer_{0, 0};  // the live pointer, in window pixels
  std::string name_ = "Ayla";
};

}  // namespace ks2::client::screens::world::crowd
