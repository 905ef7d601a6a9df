// The world screen's entry, zone loading, the art prefetch and the camera.
#include <algorithm>
#include <cmath>

#include "client/assets/audio.h"
#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "client/screens/world/desks/answers.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/shell/transitions.h"
#include "client/ui/manager.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/namelabel.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"
#include "client/world/zones.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
auto logger() {
  return core::log::get("ks2.world");
}

// Null when the app has no assets object. _load_zone then makes no object layer, and
// _prefetch_rels falls back to the file system's own root.
assets::loader::AssetStore* store_of(App& app) {
  return app.assets ? app.assets->store() : nullptr;
}

// A snapshot taken by value: a later change to the character does not reach a record already
// handed to the window manager or the HUD. The id is narrowed to 32 bits.
net::session::Character roster_record(const PlayCharacter& c) {
  net::session::Character out;
  out.id = static_cast<std::uint32_t>(c.id);
  out.name = c.name;
  out.cls = c.cls;
  out.gender = c.gender;
  out.level = c.level;
  out.reborn = c.reborn;
  return out;
}

}  // namespace

// The fallback answers for every shape that cannot be read: settings or "flags" that are no
// object, a missing name, or a value that is neither boolean nor number. Numbers count as on
// unless zero, so 1 and 0.5 give true and 0 gives false.
bool settings_flag(const core::Json& settings, const char* name, bool fallback) {
  if (!settings.is_object()) return fallback;
  auto flags = settings.find("flags");
  if (flags == settings.end() || !flags->is_object()) return fallback;
  auto it = flags->find(name);
  if (it == flags->end()) return fallback;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) return it->get<double>() != 0.0;
  return fallback;
}

namespace {

// A zone read completely before anything of the screen changes.
struct LoadedZone {
  cw::mapfile::MapSurface map;
  // When this is empty, paths and mask stay empty too, since both are made from the grid.
  std::optional<rules::walkmap::WalkMap> walk;
  std::unique_ptr<rules::walkmap::PathWorker> paths;
  std::optional<cw::cover::CoverMask> mask;
  // Keeps its default value when the map's object block does not decode, and the zone is still
  // entered.
  rules::mapcontrol::Control control;
  std::unique_ptr<cw::objectlayer::ObjectLayer> objects;
};
}  // namespace

// Only open windows and a held HUD press end here. The map, sprite and HUD stay, so on_enter finds
// them and does not build them again.
void WorldScreen::on_leave() {
  if (windows) windows->close_all();
  if (hud) hud->cancel_press();
}

// Each part is built only if it is absent, while the requests to the link go out on every entry. A
// failed zone load does not stop the rest: the map stays empty and draw_ui shows load_error.
void WorldScreen::on_enter() {
  if (!map) {
    _load_zone(zone_name, {px, py});
    _say_unloadable_place();
  }
  if (!sprite) _build_sprite();
  if (!label) {
    // A label that cannot be drawn stays null, so the screen goes on without it and the next entry
    // tries again.
    try {
      label = std::make_shared<cw::namelabel::NameLabel>(char_.name, _rank());
    } catch (const std::exception& e) {
      logger()->warn("the player's name label cannot be drawn: {}", e.what());
    }
  }
  if (!windows) windows = std::make_unique<ui::WindowManager>(*app, roster_record(char_), this);
  if (!hud) {
    hud = make_world_hud(
        *app, roster_record(char_), [this](const std::string& key) { _hud_action(key); },
        [this](const std::string& line) { toast_.show(line); });
    hud->set_reborn(_reborn());
  }
  link->set_my_char_id(static_cast<std::uint32_t>(char_.id));
  if (app->chat) {
    // Under a dummy video driver (or in a build without the window) nothing opens; the
    // on-screen chat box still works.
    if (!app->chat->is_open() && !app->chat->open()) logger()->debug("the chat window did not open");
    app->chat->set_on_pm(
        [this](const std::string& name, std::uint32_t id) { world_chat.pm_target_set(name, id); });
  }
  if (!bank_flow) _make_bank_flow();
  if (!autopot) {
    // There may be no maker, and then autopot stays null. The key hook dereferences autopot, so it
    // is installed only once that exists, and a hook set earlier is kept.
    if (const auto& make = autopot_maker()) autopot = make();
    if (autopot && !hooks.autopot_key) hooks.autopot_key = [this] { return autopot->toggle(*app); };
  }
  if (!marker) marker = std::make_unique<cw::ClickMarker>(store_of(*app));
  _build_players();
  link->request_inventory();
  link->request_status();
  link->request_pets();
  link->set_allow_challenge(modes.allow_challenge());
  link->friend_settings(settings_flag(app->settings, "add_friend", true),
                        settings_flag(app->settings, "refuse_msg", false));
  link->request_skills();
  if (app->quest_log) app->quest_log->bind(static_cast<std::uint32_t>(char_.id));
  link->request_quests();
  // When the map was kept from an earlier visit, _load_zone has not run, so the camera is set
  // here.
  _update_camera();
}

// Reads the whole zone into a local LoadedZone, then moves it into the screen. False means reading
// threw and the old zone, its map and the player's spot are untouched; true means the new zone is
// in place.
bool WorldScreen::_load_zone(const std::string& name, std::pair<double, double> spawn) {
  const std::string stem = rules::zones::map_stem_for_zone(name);
  const assets::vfs::ArtPath path = cw::zones::map_file_for_zone(name);
  LoadedZone z;
  try {
    // Asked for ahead of load_map, so that the terrain file is already on its way when it is read.
    _prefetch_zone(path, stem);
    z.map = cw::mapfile::load_map(path);
    z.walk = cw::zones::load_walkmap(path);
    if (z.walk) {
      z.mask = cw::cover::load_cover(stem, *z.walk);
      // The regions are labelled now, with the load, not by the first click; the worker
      // gets its own copy with the labels, for searches too long for a frame.
      (void)z.walk->component(0, 0);
      z.paths = std::make_unique<rules::walkmap::PathWorker>(*z.walk);
      // Set after the worker took its copy, so the click limit binds the searches made on the
      // screen's own grid and not those of the worker.
      z.walk->set_limits(CLICK_SEARCH);
      z.walk->reserve_search();
    }
    // Only a decode error is forgiven here. Any other exception from load_control reaches the
    // outer catch and the zone is refused.
    try {
      z.control = cw::zones::load_control(path);
    } catch (const core::DecodeError& e) {
      // The picture and the walk grid read: the zone is entered bare rather than locked.
      logger()->warn(
          "zone \"{}\" ({}) has no objects, sounds or exits: its map's object block is damaged -- {}", name,
          stem, e.what());
    }
    std::vector<std::string> rels;
    std::vector<cw::objectlayer::Placement> placements;
    for (const auto& p : z.control.placements) {
      rels.push_back(p.rel());
      placements.push_back({p.asset, p.x, p.y});
    }
    _prefetch_rels(rels);
    if (auto* store = store_of(*app)) {
      z.objects = std::make_unique<cw::objectlayer::ObjectLayer>(*store, placements);
    }
  } catch (const std::exception& e) {
    // Nothing of the screen has changed: the old zone (if any) stays on screen.
    logger()->error("zone \"{}\" ({}) cannot be loaded: {}", name, stem, e.what());
    const std::string file = "map/" + rules::zones::map_file_name(rules::zones::art_stem(stem));
    // Chooses the wording only: whatever exception was caught, a file that exists is reported as
    // damaged or unreadable. With a zone on screen the player gets a toast; without one the text
    // goes to load_error, which draw_ui shows in place of the world.
    const bool missing = !path.exists();
    if (map) {
      toast_.show("Cannot enter " + name + (missing ? ": its map is missing." : ": its map is damaged."));
    } else {
      load_error = no_zone_line(name, (missing ? "its map file " + file + " is missing"
                                               : "its map file " + file + " cannot be read"));
    }
    return false;
  }

  // Commit: everything below only moves what was read.
  zone_name = name;
  map_stem = stem;
  map = std::move(z.map);
  // Both values belong to the map just replaced, so they are cleared before the season art is
  // applied to the new one.
  _winter_art = false;
  _map_season.reset();
  _apply_season_art();
  _paths = std::move(z.paths);  // the old zone's worker stops its search and ends
  walk = std::move(z.walk);
  cover = cw::cover::CoverLayer(std::move(z.mask));
  objects = std::move(z.objects);
  load_error.clear();
  _close_dialog();
  desks->answers.drop_held_pages(true);
  // The control block is read in place and never moved out of z, so its ambients are still there
  // for the audio step below.
  desks->exits.zone_loaded(z.control.exits);

  // Needs the new map and walk grid in place, as it clamps and snaps against them. It also follows
  // the exits' zone_loaded, so the latch it sets is the one that stands.
  place_player(spawn);

  // The target and the held button refer to a spot in the old zone; kept, they would steer the
  // player across the new one.
  _clear_target();
  _mouse_held = false;
  for (auto& layer : layers) layer->zone_loaded(map_stem);
  _zone_actors_loaded();
  _rebuild_spawns();
  link->forget_players();
  if (marker) marker->active = false;
  desks->effects.running.clear();
  speech_boxes.zone_loaded();
  _last_sent.reset();
  _update_camera();

  if (auto* audio = app->audio ? app->audio->layer() : nullptr) {
    std::vector<audio::Emitter> ambients;
    for (const auto& a : z.control.ambients) ambients.push_back({a.stem(), double(a.x), double(a.y)});
    const auto music = _zone_music();
    audio->enter_zone(music ? std::optional<std::string_view>(*music) : std::nullopt, ambients);
    // Uses the spot place_player settled on, which may differ from the spawn asked for.
    audio->update_listener(px, py);
  }
  save_location(true);
  desks->fight.want_preload();
  logger()->info("entered {} ({}) at ({}, {})", zone_name, map_stem, px, py);
  return true;
}

// Silent when the location was given, when the server holds none, or when its map number is zero
// or less. The held values are map number, x and y, in that order.
void WorldScreen::_say_unloadable_place() {
  if (location.given) return;
  const auto held = link->server_location();
  if (!held || (*held)[0] <= 0) return;
  // The server holds the character on a map this client has no zone for: the start zone
  // stands in, and its spot is not saved over the server's until the player walks.
  const std::string line = "The zone of map " + std::to_string((*held)[0]) +
                           " could not be loaded; you stand in " + zone_name + " until you move.";
  static const core::log::PeerLog unloadable("ks2.world", "unloadable places");
  unloadable.warn(
      "the server holds {} on map {} at ({}, {}), which this client cannot load; showing {} without saving "
      "its spot",
      char_.name, (*held)[0], (*held)[1], (*held)[2], zone_name);
  toast_.show(line);
}

// Clamps the spawn to the map, then moves it to the nearest walkable spot if it is blocked. On a
// map 800 wide, x 900 becomes 799 and x -5 becomes 0. If no walkable spot is found the clamped one
// stands. The map must be loaded.
void WorldScreen::place_player(std::pair<double, double> spawn) {
  px = std::max(0.0, std::min(spawn.first, double(map->width - 1)));
  py = std::max(0.0, std::min(spawn.second, double(map->height - 1)));
  if (walk && !walk->is_walkable(px, py)) {
    if (auto spot = walk->nearest_walkable(px, py)) {
      px = spot->x;
      py = spot->y;
    }
  }
  // Tested on the final spot, after clamping and snapping; without a walk grid the latch is off.
  desks->exits.latched = walk && walk->event_at(px, py) != 0;
}

void WorldScreen::_prefetch_zone(const assets::vfs::ArtPath& path, const std::string& stem) {
  if (!assets::vfs::packed()) return;
  // The terrain file first, then the sheets of the NPCs the zone is about to stand.
  std::vector<std::string> rels;
  // Failing to list the NPCs costs only their sheets: the partial list is dropped and the terrain
  // file is still fetched. The stem is passed in because map_stem still names the old zone at this
  // point.
  try {
    const auto live = _live_events();
    for (const auto& def : cw::npc::npcs_for_map(stem, link->season_flags(), &live))
      rels.push_back(def->rel());
  } catch (const std::exception& e) {
    logger()->warn("the NPCs of {} are not prefetched: {}", stem, e.what());
    rels.clear();
  }
  _prefetch_rels(rels, {path});
}

// The nodes are queued ahead of the rels, which are first joined to the art root. Does nothing
// when the art is not packed.
void WorldScreen::_prefetch_rels(const std::vector<std::string>& rels,
                                 const std::vector<assets::vfs::ArtPath>& nodes) {
  if (!assets::vfs::packed()) return;
  std::vector<assets::vfs::ArtPath> all(nodes);
  auto* store = store_of(*app);
  const assets::vfs::ArtPath root = store ? store->install() : assets::vfs::root();
  for (const auto& rel : rels) all.push_back(root / rel);
  assets::vfs::prefetch(all);
}

// Centres the view on the player and stops it at the map's edges. With fw 800 and a map 2000 wide,
// px 1000 gives 600, px 1900 gives 1200 instead of 1500, and px 100 gives 0. A map smaller than
// the view pins the camera to 0. Call it after px, py or the map changes.
void WorldScreen::_update_camera() {
  if (!map) return;
  const int max_x = std::max(0, map->width - fw);
  const int max_y = std::max(0, map->height - fh);
  cam_x = static_cast<int>(std::max(0.0, std::min(px - core::floor_div(fw, 2), double(max_x))));
  cam_y = static_cast<int>(std::max(0.0, std::min(py - core::floor_div(fh, 2), double(max_y))));
}

// Without a walk grid the default cell size is used, so the HUD still has a coordinate to show.
std::pair<std::int64_t, std::int64_t> WorldScreen::tile_coord() const {
  const int cw = walk ? walk->cell_w() : DEFAULT_CELL_W;
  const int ch = walk ? walk->cell_h() : DEFAULT_CELL_H;
  const auto cell = rules::walkmap::cell_at(px, py, cw, ch);
  return {cell.c, cell.r};
}

}  // namespace ks2::client::screens::world
