/*
 * Turns the zones file into lookups between map stems, zone names, exit strips and towns, and
 * joins them with fixed tables for arrivals, music and the game's strips. The first lookup that
 * needs the file reads, checks and indexes it through registry(); later ones reuse that result. A
 * file that fails to read or parse is logged and replaced by a one-map fallback, so lookups still
 * answer. Names shown to players pass through an optional display hook. One mutex guards the
 * registry's creation, the map folder listing and the hook.
 */
#include "rules/maps/zones.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"

namespace ks2::rules::zones {

// Stem, event id, then x and y. arrival_for scans from the top, so the first row of a pair wins:
// Map002 with event 1 gives the point (2136, 2132).
const std::vector<ArrivalRow> ZONE_ARRIVALS = {
    {"Map002", 1, 2136, 2132}, {"Map038", 1, 200, 1452},  {"Map039", 1, 1928, 1380},
    {"Map041", 1, 1960, 628},  {"Map042", 1, 1416, 572},  {"Map043", 1, 2072, 1748},
    {"Map044", 1, 1616, 752},  {"Map046", 1, 1112, 1788}, {"Map048", 1, 504, 2276},
    {"Map055", 1, 2248, 1060}, {"Map056", 1, 2200, 2452}, {"Map058", 1, 920, 2196},
    {"Map059", 1, 4072, 1924}, {"Map060", 1, 1416, 2148}, {"Map061", 1, 296, 908},
    {"Map062", 1, 776, 780},   {"Map064", 1, 1256, 468},  {"Map065", 1, 4248, 2092},
    {"Map068", 1, 648, 452},   {"Map074", 1, 888, 692},   {"Map085", 1, 1648, 2464},
    {"Map112", 1, 4400, 2644},
};

// Rows carry no destination; keep_links takes that from the zones file. Keep a map's strips side
// by side: their order becomes the order of zone_links(), and strips_text groups neighbours only.
// Ids may skip, as Map013 has 1 and 3.
const std::vector<StripKey> ZONE_LINK_STRIPS = {
    {"Map001", 1},  {"Map001", 2}, {"Map002", 1}, {"Map002", 2},  {"Map002", 3},  {"Map002", 4},
    {"Map002", 5},  {"Map002", 6}, {"Map002", 7}, {"Map002", 8},  {"Map002", 9},  {"Map002", 10},
    {"Map003", 1},  {"Map003", 2}, {"Map003", 3}, {"Map003", 4},  {"Map003", 5},  {"Map003", 6},
    {"Map003", 7},  {"Map003", 8}, {"Map003", 9}, {"Map003", 10}, {"Map003", 11}, {"Map003", 12},
    {"Map003", 13}, {"Map004", 1}, {"Map004", 2}, {"Map004", 3},  {"Map004", 4},  {"Map004", 5},
    {"Map005", 1},  {"Map005", 2}, {"Map005", 3}, {"Map005", 4},  {"Map005", 5},  {"Map006", 1},
    {"Map006", 2},  {"Map006", 3}, {"Map007", 1}, {"Map007", 2},  {"Map008", 1},  {"Map008", 2},
    {"Map009", 1},  {"Map009", 2}, {"Map010", 1}, {"Map010", 2},  {"Map010", 3},  {"Map011", 1},
    {"Map011", 2},  {"Map012", 1}, {"Map012", 2}, {"Map013", 1},  {"Map013", 3},  {"Map014", 1},
    {"Map014", 2},  {"Map015", 1}, {"Map015", 2}, {"Map016", 1},  {"Map016", 2},  {"Map017", 1},
    {"Map017", 2},  {"Map018", 1}, {"Map023", 1}, {"Map023", 2},  {"Map024", 1},  {"Map024", 2},
    {"Map025", 1},  {"Map025", 2}, {"Map026", 1}, {"Map030", 1},  {"Map030", 2},  {"Map031", 1},
    {"Map031", 2},  {"Map032", 1}, {"Map032", 2}, {"Map033", 1},  {"Map038", 1},  {"Map039", 1},
    {"Map040", 1},  {"Map041", 1}, {"Map042", 1}, {"Map043", 1},  {"Map044", 1},  {"Map046", 1},
    {"Map048", 1},  {"Map051", 1}, {"Map051", 2}, {"Map052", 1},  {"Map055", 1},  {"Map056", 1},
    {"Map058", 1},  {"Map059", 1}, {"Map060", 1}, {"Map061", 1},  {"Map062", 1},  {"Map064", 1},
    {"Map065", 1},  {"Map066", 1}, {"Map066", 2}, {"Map067", 1},  {"Map068", 1},  {"Map070", 1},
    {"Map070", 2},  {"Map071", 1}, {"Map071", 2}, {"Map072", 1},  {"Map072", 2},  {"Map073", 1},
    {"Map074", 1},  {"Map075", 1}, {"Map085", 1}, {"Map112", 1},  {"Map112", 2},  {"Map113", 1},
    {"Map113", 2},  {"Map113", 3}, {"Map114", 1}, {"Map114", 2},  {"Map115", 1},  {"Map321", 1},
};

// music_in takes the first row that lists the stem, so a map entered in two rows would get the
// upper one.
const std::vector<MusicRow> ZONE_MUSIC = {
    {"Mus002", {"Map002", "Map038", "Map039", "Map040", "Map041", "Map042", "Map043", "Map046", "Map048"}},
    {"Mus003",
     {"Map003", "Map044", "Map055", "Map056", "Map058", "Map059", "Map060", "Map061", "Map062", "Map064",
      "Map065", "Map085", "Map351"}},
    {"Mus006",
     {"Map004", "Map006", "Map007", "Map008", "Map009", "Map051", "Map052", "Map074", "Map076", "Map093",
      "Map095", "Map097", "Map112", "Map113", "Map114", "Map115"}},
    {"Mus007",
     {"Map005", "Map010", "Map011", "Map012", "Map013", "Map030", "Map031", "Map032", "Map033", "Map034",
      "Map035", "Map037", "Map066", "Map067", "Map068", "Map075", "Map320"}},
    {"Mus012", {"Map014", "Map015", "Map016", "Map017", "Map018"}},
    {"Mus013", {"Map023", "Map024", "Map025", "Map026", "Map070", "Map071", "Map072", "Map073"}},
    {"Mus016", {"Map001", "Map108", "Map321"}},
    {"Mus018", {"Map240", "Map250", "Map352"}},
};

// Looked up apart from ZONE_MUSIC, with no falling back to it: Map010 has Mus007 there and Mus020
// here, while Map038 has zone music but no battle music.
const std::vector<MusicRow> BATTLE_MUSIC = {
    {"Mus019",
     {"Map002", "Map003", "Map039", "Map040", "Map041", "Map042", "Map046", "Map056", "Map059", "Map061",
      "Map064", "Map065", "Map112", "Map113", "Map114", "Map115", "Map240", "Map250", "Map351", "Map352"}},
    {"Mus020", {"Map005", "Map010", "Map011", "Map013"}},
    {"Mus021",
     {"Map014", "Map015", "Map016", "Map017", "Map018", "Map023", "Map024", "Map025", "Map026", "Map070",
      "Map071", "Map072", "Map073"}},
    {"Mus022", {"Map004", "Map006", "Map007", "Map008", "Map009", "Map095"}},
    {"Mus023", {"Map001", "Map108", "Map321"}},
    {"Mus024", {"Map012", "Map030", "Map031", "Map032", "Map033", "Map075", "Map320"}},
};

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.zones");
}

// Never returns, which lets parse_zone_data use a value right after the check that would have
// refused it.
[[noreturn]] void bad(const std::string& what) {
  throw core::DecodeError("zones.json: " + what);
}

// "Map" and at least three decimal digits, capital M: the key of every zone table.
bool is_stem(std::string_view s) {
  // The size is tested first so that begin() + 3 stays inside the text. "Map12" is too short;
  // "Map0012" passes and is a different key from "Map012".
  if (s.size() < 6 || s.substr(0, 3) != "Map") return false;
  return std::all_of(s.begin() + 3, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Names are folded the same way when build() stores them and when map_stem_for_zone() looks them
// up; changing one side alone would make names miss.
std::string key_of(std::string_view name) {
  return core::text::lower(core::text::strip(name));
}

// Filled by build() before it is published, then read without the lock, so it must not change
// afterwards.
struct Registry {
  // Keeps the labels, towns and links as parsed. Label order decides which map owns a shared name.
  ZoneData data;
  std::vector<Link> kept;                                    // the links the world has (zone_links)
  std::unordered_map<std::string, std::string> labels;       // stem -> label
  std::unordered_map<std::string, std::string> name_to_map;  // lower-cased name -> stem
  std::map<std::pair<std::string, int>, std::string> links;  // (stem, event) -> zone
};

// Not recursive: code holding it must not call registry(), display_label() or the hook, which may
// lock it again.
std::mutex g_mu;
std::unique_ptr<Registry> g_registry;
// The map folder's entries, lower-cased -> as the folder holds them; listed once.
// design name: _MAP_FILES
std::optional<std::unordered_map<std::string, std::string>> g_map_files;
// May be empty, in which case display_label() returns the plain label.
DisplayHook g_display;

// With no towns and no links, market_town() is empty and zone_links() has no entries.
ZoneData fallback_data() {
  ZoneData d;
  d.start_zone = std::string(DEFAULT_START_ZONE);
  d.labels = {{std::string(FALLBACK_MAP), std::string(DEFAULT_START_ZONE)}};
  return d;
}

// The zone file read, or its fallback when it does not read (the design's `_load_labels`).
ZoneData read_data() {
  // Resolved outside the try because the handler names the path in its log line.
  const fs::path path = zones_path();
  try {
    return parse_zone_data(core::read_file(path));
  } catch (const std::exception& e) {
    logger()->error("{} unreadable -- every zone is {} until it is mended: {}", path.string(),
                    DEFAULT_START_ZONE, e.what());
    return fallback_data();
  }
}

// "Map006 1, 2, 3; Map007 1" from (stem, event) pairs in order.
std::string strips_text(const std::vector<std::pair<std::string, int>>& strips) {
  std::string out;
  // Views a string inside the caller's vector, not a copy; this holds because the vector is not
  // changed during the loop.
  std::string_view last;
  for (const auto& [stem, event] : strips) {
    if (stem != last) {
      if (!out.empty()) out += "; ";
      out += stem + " ";
      last = stem;
    } else {
      out += ", ";
    }
    out += std::to_string(event);
  }
  return out;
}

// The links of the strips this world has: the game's strips first, then the world's own.
// The world has a map it labels or names exit strips of.
void keep_links(Registry& reg) {
  // emplace keeps the first zone given for a strip, so a repeated pair does not replace it.
  std::map<std::pair<std::string, int>, std::string> named;
  std::set<std::string> linked;
  for (const Link& link : reg.data.links) {
    named.emplace(std::pair{link.stem, link.event_id}, link.zone);
    linked.insert(link.stem);
  }
  std::set<std::pair<std::string, int>> game;
  std::vector<std::pair<std::string, int>> lacking, unnamed;
  for (const StripKey& strip : ZONE_LINK_STRIPS) {
    std::pair<std::string, int> key{std::string(strip.stem), strip.event_id};
    game.insert(key);
    const auto zone = named.find(key);
    // Take strip 2 of Map006: if the file links it, it is kept; if the file only labels Map006 or
    // links another of its strips, it is unnamed; if the file does neither, it is lacking. The
    // last two groups are only logged.
    if (zone != named.end())
      reg.kept.push_back({key.first, key.second, zone->second});
    else if (reg.labels.contains(key.first) || linked.contains(key.first))
      unnamed.push_back(std::move(key));
    else
      lacking.push_back(std::move(key));
  }
  // Links the game's table does not hold follow in file order. A link for Map013 event 2 lands
  // here, since the table has only 1 and 3 for that map.
  for (const Link& link : reg.data.links)
    if (!game.contains({link.stem, link.event_id})) reg.kept.push_back(link);
  if (!lacking.empty())
    logger()->info("{} exit strip(s) lead nowhere: this world lacks their maps: {}", lacking.size(),
                   strips_text(lacking));
  if (!unnamed.empty())
    logger()->info(
        "{} exit strip(s) of this world's maps lead nowhere: the zones file names no zone for them: {}",
        unnamed.size(), strips_text(unnamed));
}

// Labels are indexed before stems, and keep_links() runs once reg->labels is full, because it asks
// which maps have a label.
std::unique_ptr<Registry> build(ZoneData data) {
  auto reg = std::make_unique<Registry>();
  reg->data = std::move(data);
  auto borrows = [](const std::string& stem) { return borrowed_art(stem); };
  for (const auto& [stem, label] : reg->data.labels) {
    reg->labels.emplace(stem, label);
    std::string key = key_of(label);
    auto it = reg->name_to_map.find(key);
    // When maps share a name the first one owns it, except that a map with its own art takes it
    // from one that borrows. With A borrowing and B and C not, A is stored, B replaces it and C
    // changes nothing.
    if (it == reg->name_to_map.end()) {
      reg->name_to_map.emplace(key, stem);
    } else if (borrows(it->second) && !borrows(stem)) {
      it->second = stem;
    }
  }
  // A second pass lets a stem serve as a name too, in any case. Running after all labels, emplace
  // cannot displace a label that happens to be spelled like a stem.
  for (const auto& [stem, label] : reg->data.labels) {
    reg->name_to_map.emplace(core::text::lower(stem), stem);
  }
  keep_links(*reg);
  for (const Link& link : reg->kept) reg->links.emplace(std::pair{link.stem, link.event_id}, link.zone);
  return reg;
}

// The lock covers the check and the build, so two first callers cannot both build. The reference
// is used after the lock is released and stays good until testing::reset(). The result is kept
// even when it is the fallback.
const Registry& registry() {
  std::lock_guard lock(g_mu);
  if (!g_registry) g_registry = build(read_data());
  return *g_registry;
}

std::optional<std::string> music_in(const std::vector<MusicRow>& table, std::string_view stem) {
  for (const MusicRow& row : table) {
    if (std::find(row.stems.begin(), row.stems.end(), stem) != row.stems.end()) return std::string(row.music);
  }
  return std::nullopt;
}

}  // namespace

// The zone file, its labels among them.
ZoneData parse_zone_data(std::string_view text) {
  if (!core::text::valid_utf8(text)) bad("not UTF-8 text");
  core::Json doc = core::parse_json(text);
  if (!doc.is_object()) bad("the top level is not an object");
  ZoneData out;
  auto start = doc.find("start_zone");
  // The tests run in this order so that a missing or non-text value is never read as a string.
  // Only the blank test strips: the name is stored with its spaces.
  if (start == doc.end() || !start->is_string() || core::text::strip(start->get<std::string>()).empty()) {
    bad("\"start_zone\" is not a zone name");
  }
  out.start_zone = start->get<std::string>();
  // Optional: without the key the list stays empty, but a value of the wrong type refuses the
  // whole file. The order is kept because market_town() takes the first.
  if (auto towns = doc.find("towns"); towns != doc.end()) {
    if (!towns->is_array()) bad("\"towns\" is not a list");
    for (const auto& t : *towns) {
      if (!t.is_string()) bad("a town is not a name: " + t.dump());
      out.towns.push_back(t.get<std::string>());
    }
  }
  // Required, unlike towns and links, though an empty object is accepted.
  auto labels = doc.find("labels");
  if (labels == doc.end() || !labels->is_object()) bad("\"labels\" is not an object");
  for (const auto& [stem, label] : labels->items()) {
    if (!is_stem(stem)) bad("label key " + stem + " is not a map stem");
    if (!label.is_string()) bad("the label of " + stem + " is not a name");
    out.labels.emplace_back(stem, label.get<std::string>());
  }
  if (auto links = doc.find("links"); links != doc.end()) {
    if (!links->is_object()) bad("\"links\" is not an object");
    for (const auto& [stem, strips] : links->items()) {
      if (!is_stem(stem)) bad("link key " + stem + " is not a map stem");
      if (!strips.is_object()) bad("the links of " + stem + " are not an object");
      for (const auto& [event, zone] : strips.items()) {
        // Object keys are text in JSON, so the event id has to be converted. "0" and "256" are
        // refused, and the range makes the later cast to int lossless.
        auto id = table_value::integer_text(event);
        if (!id || *id < 1 || *id > 255)
          bad(fmt::format("link {}/{}: the event id is not 1..255", stem, event));
        if (!zone.is_string()) bad(fmt::format("link {}/{} does not name a zone", stem, event));
        out.links.push_back({stem, static_cast<int>(*id), zone.get<std::string>()});
      }
    }
  }
  return out;
}

fs::path zones_path() {
  // An empty variable counts as unset. A change after the registry is built has no effect on the
  // loaded data.
  const char* v = std::getenv("KS2_ZONES_PATH");
  if (v != nullptr && *v != '\0') return fs::path(v);
  return data_dir::file(ZONES_FILE);
}

const std::string& start_zone() {
  return registry().data.start_zone;
}

const std::vector<std::string>& towns() {
  return registry().data.towns;
}

std::optional<std::string> market_town() {
  const std::vector<std::string>& all = towns();
  if (all.empty()) return std::nullopt;
  return all.front();
}

const std::vector<std::pair<std::string, std::string>>& map_labels() {
  return registry().data.labels;
}

const std::vector<Link>& zone_links() {
  return registry().kept;
}

// Accepts a zone name or a stem, in any case. An unknown name gives FALLBACK_MAP, so the result
// alone cannot tell a miss from that map's own name.
std::string map_stem_for_zone(std::optional<std::string_view> zone_name) {
  const Registry& reg = registry();
  auto it = reg.name_to_map.find(key_of(zone_name.value_or("")));
  return it == reg.name_to_map.end() ? std::string(FALLBACK_MAP) : it->second;
}

// The comparison is case-sensitive, and a stem without a row is its own art.
std::string art_stem(std::string_view stem) {
  for (const ArtRow& row : MAP_ART) {
    if (row.stem == stem) return std::string(row.art);
  }
  return std::string(stem);
}

std::string map_file_name(std::string_view stem) {
  return art_stem(stem) + ".map";
}

bool borrowed_art(std::string_view stem) {
  return std::any_of(std::begin(MAP_ART), std::end(MAP_ART), [&](const ArtRow& r) { return r.stem == stem; });
}

fs::path map_dir() {
  const char* v = std::getenv("KS2_MAP_DIR");
  if (v != nullptr && *v != '\0') return fs::path(v);
  return data_dir::get().parent_path() / "KS2 Installation" / "map";
}

fs::path map_path(std::string_view stem) {
  const fs::path dir = map_dir();
  const std::string name = map_file_name(stem);
  std::lock_guard lock(g_mu);
  if (!g_map_files) {
    // Created before the listing, so a folder that cannot be listed leaves an empty table and is
    // neither tried nor warned about again. Files added later are not noticed.
    g_map_files.emplace();
    std::error_code ec;
    // The error_code forms report failure through ec instead of throwing; a failed open gives the
    // end iterator and the loop does not run.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::string entry = it->path().filename().string();
      (*g_map_files)[core::text::ascii_lower(entry)] = entry;
    }
    if (ec) logger()->warn("the map folder {} cannot be listed: {}", dir.string(), ec.message());
  }
  auto it = g_map_files->find(core::text::ascii_lower(name));
  // Gives the name as the folder spells it, which matters on case-sensitive file systems. Without
  // an entry the built name is used, so the path may not exist.
  return dir / (it == g_map_files->end() ? name : it->second);
}

std::optional<std::string> music_for_map(std::string_view stem) {
  return music_in(ZONE_MUSIC, stem);
}

std::optional<std::string> battle_music_for_map(std::string_view stem) {
  return music_in(BATTLE_MUSIC, stem);
}

// An unlabelled map returns its own stem; zone_name_for_map_number() relies on this to recognise
// one.
std::string label_for_map(std::string_view stem) {
  const Registry& reg = registry();
  auto it = reg.labels.find(std::string(stem));
  return it == reg.labels.end() ? std::string(stem) : it->second;
}

std::string display_label(std::string_view stem) {
  std::string label = label_for_map(stem);
  DisplayHook hook;
  {
    // The hook is copied under the lock and called after its release, so it can call back into
    // these lookups without a deadlock.
    std::lock_guard lock(g_mu);
    hook = g_display;
  }
  return hook ? hook(stem, label) : label;
}

// Puts the town before the label when the map's kept links all lead to that one town. A label
// "Inn" linked to the town "Oakton" is joined with it; "Oakton Inn" and "Mara's Shop" already say
// whose they are and stay alone.
std::string place_for_map(std::string_view stem) {
  const Registry& reg = registry();
  const std::string label = label_for_map(stem);
  // A set, so that several strips to the same zone count as one destination.
  std::set<std::string> dests;
  for (const Link& link : reg.kept) {
    if (link.stem == stem) dests.insert(link.zone);
  }
  if (dests.size() != 1) return display_label(stem);
  const std::string& town = *dests.begin();
  const bool is_town = std::find(reg.data.towns.begin(), reg.data.towns.end(), town) != reg.data.towns.end();
  if (!is_town || core::text::lower(label).find(core::text::lower(town)) != std::string::npos ||
      label.find("'s ") != std::string::npos) {
    return display_label(stem);
  }
  bool hooked;
  {
    // Only the hook's presence is read here; display_label() below takes the same lock, so it must
    // be free by then.
    std::lock_guard lock(g_mu);
    hooked = static_cast<bool>(g_display);
  }
  if (!hooked) return core::text::join_words(town, label);
  // The hook works from a stem, so the town is first turned into the map that owns its name.
  return core::text::join_words(display_label(map_stem_for_zone(town)), display_label(stem));
}

// Returns 0 for text that is no map stem. Looser than is_stem(): "map6" gives 6, and "Map042" runs
// 0, 4, 42.
std::int64_t map_number(std::string_view stem) {
  if (stem.size() < 3 || !core::text::iequals_ascii(stem.substr(0, 3), "map")) return 0;
  std::string_view digits = stem.substr(3);
  // More digits than a 64-bit number holds name no map of this game.
  if (digits.empty() || digits.size() > 18) return 0;
  std::int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Pads to three digits and never cuts: 6 gives "Map006" and 1234 gives "Map1234". Meant for
// numbers from 0 up.
std::string stem_for_number(std::int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return "Map" + digits;
}

std::optional<std::string> zone_name_for_map_number(
    std::int64_t number, const std::function<bool(std::string_view stem)>& has_map) {
  if (number <= 0) return std::nullopt;
  const std::string stem = stem_for_number(number);
  std::string name = label_for_map(stem);
  if (name == stem) return std::nullopt;
  // Called without a test for emptiness, so the caller must pass a real function; an empty
  // std::function throws.
  if (!has_map(stem)) return std::nullopt;
  // A shared name may lead to another map. If Map006 and Map007 are both "Cave" and Map006 owns
  // the name, 7 gives "Map007", which map_stem_for_zone() also understands.
  if (map_stem_for_zone(name) != stem) return stem;
  return name;
}

std::optional<std::string> linked_zone(std::string_view stem, std::int64_t event_id) {
  // Checked before narrowing: 4294967297 would otherwise become 1 and find another strip's link.
  if (event_id < INT32_MIN || event_id > INT32_MAX) return std::nullopt;
  const Registry& reg = registry();
  auto it = reg.links.find({std::string(stem), static_cast<int>(event_id)});
  if (it == reg.links.end()) return std::nullopt;
  return it->second;
}

std::optional<walkmap::Point> arrival_for(std::string_view stem, std::int64_t event_id) {
  for (const ArrivalRow& row : ZONE_ARRIVALS) {
    if (row.stem == stem && row.event_id == event_id) return walkmap::Point{row.x, row.y};
  }
  return std::nullopt;
}

void set_display(DisplayHook hook) {
  std::lock_guard lock(g_mu);
  g_display = std::move(hook);
}

bool has_display() {
  std::lock_guard lock(g_mu);
  return static_cast<bool>(g_display);
}

namespace testing {
// References handed out earlier by start_zone(), towns(), map_labels() and zone_links() dangle
// after this, so nothing may still be using them.
void reset() {
  std::lock_guard lock(g_mu);
  g_registry.reset();
  g_map_files.reset();
  g_display = nullptr;
}
}  // namespace testing

}  // namespace ks2::rules::zones
