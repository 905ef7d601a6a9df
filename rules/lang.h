// The languages the game knows and the names of their overlay files, shared by the
// client and the game server.
//
// Only the codes, the sources and the overlay names live here so far; reading overlays
// and translating texts join this module with the language layer.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::rules::lang {

// The codes the game knows, in the order a language list shows them.
inline constexpr std::array<std::string_view, 3> LANGUAGES = {"en", "es", "zh"};
// The source language; it has no overlays.
inline constexpr std::string_view DEFAULT = "en";
// The sources of translatable text, in order.
inline constexpr std::array<std::string_view, 11> SOURCES = {
    "npcs", "quests", "items", "skills", "pets", "wednesday_questions", "ui", "server", "titles", "monsters", "maps"};

// A code the game knows: trimmed and lower-cased, DEFAULT for anything else.
std::string normalise(std::string_view code);
// "lang/<code>/<source>.json", the pieces as they come.
std::string overlay_name(std::string_view code, std::string_view source);
// The synced overlay names of one language, in SOURCES order; none for DEFAULT.
std::vector<std::string> overlay_names(std::string_view code);
// True exactly for the names overlay_names gives for a language other than DEFAULT.
bool is_overlay_name(std::string_view name);

}  // namespace ks2::rules::lang
