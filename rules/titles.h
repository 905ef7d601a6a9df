// The title table: the titles a character can earn and wear over its name, read from
// "titles.json" in the data folder (a test may point it at another file) and read again
// when the file changes, so a newly authored title shows without a restart. The title
// another player wears and the player's own titles arrive as title ids only; the lookups
// here turn an id into its name, its colour and the whole line worn over the head.
//
// The file: {"titles": [entry...], "tier_colors": {"<tier>": [r, g, b], ...}}. An entry
// has "id" (required), "name", "tier" (colour tier; 0, null and false: none),
// "guild_rank" (present: worn after the guild's name), "spouse" (true: worn after the
// spouse's name and "'s "); further keys ("graduations", "family", "feat", "ladder") stay
// in the entry for the other readers of the file. Integers are numbers (their integer
// part) or decimal text; a colour is a list of at least three channels 0..255, of which
// the first three are read. Anything else fails the whole file: the table reads as empty
// (logged once) until the file changes, and the tier colours of the last good read stay.
//
// Safe from any thread; the tables handed out are never changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/rank_colors.h"

namespace ks2::rules::titles {

using Rgb = rank_colors::Rgb;

inline constexpr std::string_view TITLES_FILE = "titles.json";
// The colour of a title without a tier colour, unless the caller passes another.
inline constexpr Rgb TITLE_COLOR{240, 208, 120};
// Least seconds of the monotonic clock between two looks at the file while a table is held.
inline constexpr double RECHECK_SECONDS = 1.0;

struct Table {
  // Title id -> the entry, its "name" in the language of the run. Of two entries with one
  // id the later wins.
  std::map<std::int64_t, core::Json> by_id;
  // Every id of `by_id` once, in the order of the file's entries (an id where it first
  // stands), for the readers that walk the table in the file's order.
  std::vector<std::int64_t> in_order;
  // Tier -> colour, as this read found them.
  std::map<std::int64_t, Rgb> tier_colors;
  // True for a table read from a file that parsed (false: the empty table).
  bool parsed = false;
};

// titles.json in the data folder (or the file a test set with testing::set_path): the
// design's `TITLES_PATH`.
std::filesystem::path titles_path();

// The table as the file stands, looked at no more than once per RECHECK_SECONDS while a
// table is held. Never null.
std::shared_ptr<const Table> all_titles();
// Forgets the table held: the next lookup reads the file at once.
void invalidate();

// How a title's English name is put into the language of the run: (title id, English)
// -> the name shown. Unset: the English. Setting it forgets the table held.
using Namer = std::function<std::string(std::int64_t title_id, std::string_view english)>;
void set_namer(Namer namer);

// The title's name; empty for 0 (without reading the table) and for an id not in it.
std::string title_name(std::int64_t title_id);
// The colour of the title's tier (tier 0 for an id not in the table, or a tier that does
// not read as an integer), from the tier colours of the last good read; `fallback` when
// they hold none for it.
Rgb title_color(std::int64_t title_id, Rgb fallback = TITLE_COLOR);
// The line worn over the head: "<guild> <name>" for a guild rank title worn with a guild
// name, "<spouse>'s <name>" for a spouse title worn with a spouse name, else the name;
// empty for 0 and for an id not in the table.
std::string title_line(std::int64_t title_id, std::string_view guild_name = {}, std::string_view spouse = {});

// The table of a file's bytes (the reader's parse; open to the fuzz target). Throws
// core::Error (or a JSON error) for anything that fails the file.
Table parse(std::string_view bytes);

namespace testing {
// Forgets the table, the tier colours in force and the namer.
void reset();
// Points the reader at `path` in place of the data folder's titles.json; nothing: back to
// the data folder. Forgets the table held.
void set_path(std::optional<std::filesystem::path> path);
}  // namespace testing

}  // namespace ks2::rules::titles
