// The client's door to the overlay files: which overlay each source is read from, and
// the lookups the readers of the game's tables go through.
//
// A source is read from the program's own overlay file for the language of the run
// (data/lang/<code>/<source>.json beside the program) until the content sync hands over
// the server's copy with use_path; that copy then serves for the rest of the run. An
// English client gets every text back unchanged and opens no overlay file. A missing or
// damaged overlay reads as empty, so its texts show in English; nothing here raises or
// logs for it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.h"
#include "rules/items/catalog.h"
#include "rules/lang/lang.h"

namespace ks2::client::i18n {

namespace fs = std::filesystem;

// An item catalog entry, whose "name" and "desc" are shown to the player. Entries are
// shared and never changed once handed out.
using ItemEntry = rules::items::EntryPtr;
// The item catalog's display hook: (item type, entry found) -> the entry to hand out.
using ItemDisplay = rules::items::Display;
// The zone registry's display hook: (map stem, English label) -> the label to show.
using MapDisplay = std::function<std::string(std::string_view stem, std::string_view label)>;

// Reads the source's overlay from the synced copy at `path` from now on (the file is
// first read at the next lookup), empties the translated item cache, and tells the
// readers that translate this source at load to parse again.
void use_path(std::string_view source, const fs::path& path);

// The source's overlay: the one use_path put in place, else the program's own file for
// the language of the run, made at the first call.
rules::lang::Overlay& _overlay(std::string_view source);

// The overlay's line for the string id, else for the English, else the English.
std::string text(std::string_view source, std::string_view sid, std::string_view english);
// A name that came over the wire: translated by its English text only.
std::string named(std::string_view source, std::string_view name);
// A map's label: translated only in a language that translates names ("map.<stem>", else
// the English label).
std::string map_label(std::string_view stem, std::string_view label);
// An item catalog entry with its "name" and "desc" in the language: a copy made once per
// item type, overlay document and catalog entry, and handed out again while those stay.
// An entry whose name and description the overlay leaves as they are is handed back
// itself.
ItemEntry item(std::int64_t item_type, const ItemEntry& entry);

// In a client not in English, sets the item catalog's and the zone registry's display
// hooks to item and map_label. In English both stay unset.
void install();

// The folder of the overlays that come with the program, one subfolder per code.
fs::path own_lang_dir();

// Seams through which other parts of the client meet this layer; filled by them.
namespace hooks {

// How to set the item catalog's display hook (nothing: unset). install() calls it, and a
// setter registered after install() is called at once.
void set_item_display_target(std::function<void(ItemDisplay)> set);
// How to set the zone registry's display hook, in the same way.
void set_map_display_target(std::function<void(MapDisplay)> set);
// A reader that translates `source` while it parses its table (NPCs, quests, titles)
// registers how to drop what it parsed; use_path calls it for that source.
void on_overlay_replaced(std::string source, std::function<void()> drop);

}  // namespace hooks

namespace testing {

// Forgets every overlay, the item cache, the hooks' targets and the install.
void reset_lookups();
// How many item entries the cache holds, and how many overlays have been made.
std::size_t cached_items();
std::size_t overlays_made();

}  // namespace testing

}  // namespace ks2::client::i18n
