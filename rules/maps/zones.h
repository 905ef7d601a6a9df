// The zone registry: the one place that knows the game's zones both by name and by map.
// It turns a zone name (as the server's world frames, a saved location or a teleport
// name it) into the map stem of the zone's terrain file, finds the `.map` file, and says
// which maps draw another map's file, which music plays in a map and its fights, which
// zone each exit strip leads to, where the walker arrives, and how a map's name shows.
//
// The fixed tables are here (the exit strips of the game's maps among them); the
// name-valued content (the labels of the maps, the zone each exit strip leads to, the
// start zone and the towns) is the data file
// data/zones.json (KS2_ZONES_PATH overrides it), read once on first use; its format is
// described in data/zones.md. The client and the game server read the same file, so
// the names agree.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::zones {

namespace fs = std::filesystem;

inline constexpr std::string_view ZONES_FILE = "zones.json";
// The stem every unknown zone name resolves to.
inline constexpr std::string_view FALLBACK_MAP = "Map001";
// The start zone's name when the data file cannot be used.
inline constexpr std::string_view DEFAULT_START_ZONE = "Amberfield";

// ---- The fixed tables ----
struct ArtRow {
  std::string_view stem;
  std::string_view art;
};
// Maps drawn and walked from another map's file.
inline constexpr ArtRow MAP_ART[] = {
    {"Map320", "Map075"}, {"Map321", "Map108"}, {"Map351", "Map056"}, {"Map352", "Map240"}};

struct ArrivalRow {
  std::string_view stem;
  int event_id;
  double x;
  double y;
};
extern const std::vector<ArrivalRow> ZONE_ARRIVALS;

// The exit strips of the game's maps, by map stem and event id. The zone each leads to is
// the data file's (`links`); a strip it names no zone for leads nowhere.
struct StripKey {
  std::string_view stem;
  int event_id;
};
extern const std::vector<StripKey> ZONE_LINK_STRIPS;

struct MusicRow {
  std::string_view music;
  std::vector<std::string_view> stems;
};
extern const std::vector<MusicRow> ZONE_MUSIC;
extern const std::vector<MusicRow> BATTLE_MUSIC;

// ---- The data file ----
struct Link {
  std::string stem;
  int event_id = 0;
  std::string zone;
  friend bool operator==(const Link&, const Link&) = default;
};
struct ZoneData {
  std::string start_zone;
  std::vector<std::string> towns;
  // Map stem -> label, in the file's order (which decides shared labels).
  std::vector<std::pair<std::string, std::string>> labels;
  // The exit strips' destinations, in the file's order.
  std::vector<Link> links;
};
// Parses the data file's text. Throws core::DecodeError with what is wrong.
ZoneData parse_zone_data(std::string_view text);
// The data file's path: KS2_ZONES_PATH when set and not empty, else data/zones.json.
fs::path zones_path();

// ---- Queries ----
// The zone name characters start in.
const std::string& start_zone();
// The zone names of the game's towns.
const std::vector<std::string>& towns();
// The town whose market alone holds players' shops: the first of the towns (nothing when
// the table names no town, and then no shop opens anywhere).
std::optional<std::string> market_town();
// The labels in file order (the program asks by stem), and the exit links: each strip of
// ZONE_LINK_STRIPS the data file names a zone for, in that table's order, then the world's
// own strips (the data file's others), in file order. The load logs, in one line each, the
// strips skipped for a map this world lacks (one the data file neither labels nor names a
// strip of) and those of its maps the data file names no zone for.
KS2_TEST_SEAM const std::vector<std::pair<std::string, std::string>>& map_labels();
// design name: ZONE_LINKS
const std::vector<Link>& zone_links();

// The map stem of a zone name (nothing counts as empty); FALLBACK_MAP when unknown.
std::string map_stem_for_zone(std::optional<std::string_view> zone_name);
// The stem of the map whose file this map is drawn from (itself unless borrowed).
std::string art_stem(std::string_view stem);
// "<art stem>.map".
std::string map_file_name(std::string_view stem);
// True when the map draws another map's file (a key of MAP_ART).
bool borrowed_art(std::string_view stem);
// The map's file in the development map folder, whatever the case of its name on disk.
fs::path map_path(std::string_view stem);
// The development map folder: KS2_MAP_DIR when set and not empty, else
// "KS2 Installation/map" beside the data folder.
fs::path map_dir();
std::optional<std::string> music_for_map(std::string_view stem);
std::optional<std::string> battle_music_for_map(std::string_view stem);
// The map's label, or the stem itself when it has none.
std::string label_for_map(std::string_view stem);
// The label as shown: through the display hook when one is installed.
std::string display_label(std::string_view stem);
// The map's name as a quest line says it: a room of a town whose label does not name
// the town reads "<town> <label>" (joined as words in the shown language).
std::string place_for_map(std::string_view stem);
// The number in a map stem ("map059" -> 59); 0 when the text is not a map stem.
std::int64_t map_number(std::string_view stem);
// "Map" and the number zero-padded to three digits.
std::string stem_for_number(std::int64_t number);
// A zone name for a numeric map id, or nothing when there is no such zone here.
// `has_map(stem)` answers whether the map's terrain file exists.
std::optional<std::string> zone_name_for_map_number(
    std::int64_t number, const std::function<bool(std::string_view stem)>& has_map);
// The zone reached through that exit strip, or nothing.
std::optional<std::string> linked_zone(std::string_view stem, std::int64_t event_id);
// The arrival point that replaces the terrain file's own for that strip, or nothing.
std::optional<walkmap::Point> arrival_for(std::string_view stem, std::int64_t event_id);

// The display hook (the design's `DISPLAY`): (map stem, label) -> the label in the client's
// language. Set once at start-up by the language layer; an empty function removes it.
using DisplayHook = std::function<std::string(std::string_view stem, std::string_view label)>;
void set_display(DisplayHook hook);
// Whether a display hook is installed (the client runs in a language other than English).
bool has_display();

namespace testing {
// Forgets the loaded data, the map folder listing and the display hook.
void reset();
}  // namespace testing

}  // namespace ks2::rules::zones
