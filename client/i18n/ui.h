// The drawn-line translation: one whole line of the client's own English (or of the
// server's English, such as a System line) put into the language of the run at the moment
// it is drawn or received.
//
// A line is looked up whole in the by_text tables of the "ui" and "server" overlays, then
// matched against their template keys ("Level {level}" for "Level 12"), longest pattern
// first; a template's translation is filled with the line's values, a value that is the
// English name of an item, skill, pet, monster, NPC, title or map going in translated. A
// line with no match comes back unchanged. An English client gets every line back
// untouched and no overlay is read. A line is never split: only whole lines translate.
//
// Runs on the main thread (drawing and the handling of received frames); the caches are
// plain state without a lock.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "rules/lang/templates.h"

namespace ks2::client::i18n {

// The sources whose names may fill a slot, in priority order.
inline constexpr std::array<std::string_view, 7> NAME_SOURCES{
    "items", "skills", "pets", "monsters", "npcs", "titles", "maps",
};
// The line cache is emptied whole when it holds more lines than this and a new one comes.
inline constexpr std::size_t LINE_CACHE_MAX = 4096;

// The line in the language of the run. Never fails for a missing or unreadable overlay.
// Lines longer than rules::lang::MAX_MATCH_BYTES are only looked up whole, and not kept
// in the line cache.
std::string ui(std::string_view s);

// English name -> translation, from the overlays of NAME_SOURCES (their by_text names,
// then the names their ".name" ids translate); rebuilt when one of those overlays hands
// out a new document. The map handed out is the cached one: read it, never keep it.
const rules::lang::KnownNames& _names();

namespace testing {

// Forgets the tables, the templates, the line cache and the known names.
void reset_ui();
// How many lines the line cache holds.
std::size_t cached_lines();
// How many times the tables and the known names have been built.
std::size_t table_builds();
std::size_t name_builds();

}  // namespace testing

}  // namespace ks2::client::i18n
