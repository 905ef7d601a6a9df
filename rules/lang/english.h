// The English of each source of translatable text: for one source, the catalogue of
// string id -> English text of every string of that source a player reads, read from the
// tables as they stand at the moment of the call. The ids are the keys of an overlay's
// by_id table and the English texts the keys of its by_text table.
//
// The names of NPCs, items, pets, titles and monsters and the maps' zone labels are the
// kept names: a language that does not translate names shows them in English. `kept`
// gives those; `english` gives every other string of a source, and with `names` puts the
// kept names in front of them. Nothing here is cached: every call reads its tables again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/lang/lang.h"

namespace ks2::rules::lang {

// string id -> English (or, for the "ui" and "server" sources, line -> line), in the order
// the entries were first put; putting an id again replaces its English in place.
using Catalogue = Table;

// The keys of a quest's own message lines, in the order they are gathered.
inline constexpr std::array<std::string_view, 8> _QUEST_LINES{
    "daily_line",      "line", "notice", "guard_line", "party_win_notice", "back_line", "event_closed_line",
    "event_done_line",
};

// The English catalogue of `source`, its tables read from `data` (DATA() when none).
// With `names`, the kept names of the source come first. Throws NotFoundError naming the
// source for a source outside SOURCES (before anything is read), and the read's own
// error (NotFoundError, IoError, DecodeError) for a table that is missing or not JSON.
Catalogue english(std::string_view source, const std::optional<fs::path>& data = std::nullopt,
                  bool names = false);

// The kept names of `source`; empty, without reading anything, for a source that has none
// (including a name outside SOURCES). Fails as english does for an unreadable table.
Catalogue kept(std::string_view source, const std::optional<fs::path>& data = std::nullopt);

// The parsed JSON of the file `name` in the folder `data`. Every failure to open, decode
// or parse is thrown to the caller.
core::Json _load(std::string_view name, const fs::path& data);

// Puts `text` under `sid` when it is a text holding a character other than white space
// (stored unchanged, not trimmed); anything else puts nothing.
void _put(Catalogue& out, std::string_view sid, const core::Json& text);

// The zone labels (map stem -> zone name) of ROOT()/tools/map/zone_labels.json; empty for
// a file that is missing, unreadable or not a JSON object.
core::Json _load_labels();

// The merged item catalog of the item rules: item type -> entry ("name", "desc"), in the
// catalog's own order. The item rules register how to build it; until they do, the
// catalogue is empty.
using ItemCatalog = std::vector<std::pair<std::int64_t, core::Json>>;
void set_item_catalog(std::function<ItemCatalog()> catalog);

}  // namespace ks2::rules::lang
