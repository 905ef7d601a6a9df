// The English of the two sources that have no table: "ui", the words the client's own code
// draws, and "server", the words the server sends in English. Both are gathered by
// scanning the program's own C++ sources for every text literal that reads as words a
// player sees; "server" adds the announcement defaults and the lines of two data files.
//
// The scans run on the translators' side (tools/lang_scan); the running client never
// calls them.
//
// What a C++ source gives: every ordinary or u8 string literal (adjacent literals joined,
// escapes decoded, raw strings as written) whose value is UTF-8, and every format call
// (format, fmt::format, std::format, format_to, vformat ...) whose first argument is a
// literal, as a template key: the format string with each replacement field written as
// "{" + the slot name of its argument + "}". Left out, as words no player reads:
//   - literals inside a call named in _UI_SKIP_CALLS (logging, matching, text handling,
//     map access, files, byte records, art and sound, fonts, the command line, casts),
//     named by the plain function name or the last part of a member or scoped name;
//   - literals in brackets after an expression (a key: j["name"]);
//   - literals that are an operand of a comparison (==, !=, <, >, <=, >=, <=>);
//   - the key of a {"key", value} pair in a braced list that initialises a map or a JSON
//     object (a statement naming map, unordered_map, multimap, ordered_map, flat_map,
//     Json, json, ordered_json or object);
//   - a literal standing alone as a statement; literals of preprocessor lines, of
//     static_assert, attributes ([[...]]), asm, _Pragma and extern "C";
//   - the literal pieces and arguments of a format call (only its key counts).
// Within a file, lines are taken by bracket depth first (shallower first), then in source
// order, so a literal nearer the top of the file's structure keeps its place over a deeper
// one of the same text.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/lang/lang.h"

namespace ks2::rules::lang {

// English line -> the place it was first found ("client/ui/hud.cpp:12",
// "announcements.DEFAULTS:<key>", "data/announcements.json:<key>", ...).
using LineCatalogue = Table;

// The calls whose literals are never shown (a call is named by its function name, or the
// last part of a member or scoped name).
// clang-format off
inline constexpr std::string_view _UI_SKIP_CALLS[] = {
    // Logging (and the crash log's trace).
    "debug", "info", "warning", "warn", "error", "critical", "exception", "trace", "log",
    // Pattern matching.
    "compile", "search", "match", "fullmatch", "findall", "sub", "FullMatch", "PartialMatch", "Consume",
    "FindAndConsume", "Replace", "GlobalReplace", "RE2",
    // Text handling: separators, affixes, encodings.
    "join", "split", "split_ws", "strip", "lstrip", "rstrip", "replace", "replace_all", "startswith", "endswith",
    "starts_with", "ends_with", "encode", "decode", "find", "rfind", "find_first_of", "find_last_of",
    // Map access by key.
    "get", "pop", "setdefault", "at", "contains", "count", "erase", "value",
    // Files, paths and the environment.
    "open", "load", "glob", "with_suffix", "replace_extension", "Path", "path", "getenv", "read_file",
    "try_read_file", "read_json_file", "try_read_json_file", "write_atomic", "fopen", "ifstream", "ofstream",
    // Packed byte records.
    "pack", "unpack", "unpack_from",
    // Art and sound.
    "load_image", "load_sound", "sheet", "frame", "frame_anchored", "sound", "play", "IMG_Load", "Mix_LoadWAV",
    "Mix_LoadMUS",
    // Fonts: opening a TrueType font, the system font lookup by face name.
    "Font", "TTF_OpenFont", "match_font", "SysFont", "find_font",
    // Command line.
    "flag_value",
    // Reflection and typing; compile-time and tool-chain texts.
    "getattr", "setattr", "hasattr", "isinstance", "cast", "TypeVar", "dynamic_cast", "typeid", "static_assert",
    "asm", "__asm__", "_Pragma", "__attribute__", "__declspec",
};
// clang-format on
// The calls whose first argument, a literal, is a format string: a line template.
inline constexpr std::string_view FORMAT_CALLS[] = {"format",  "format_to", "format_to_n",
                                                    "vformat", "print",     "println"};
// The rules modules left out of the "server" scan: a file whose stem is one of these, or
// one of these followed by "_" (a module's further files, such as lang_scan).
inline constexpr std::array<std::string_view, 8> _SERVER_SKIP{
    "adminwire", "discordhook", "lang", "mail", "main", "network", "tlscert", "webapi",
};
// One ASCII letter, searched anywhere in a candidate's words: the pattern form of the
// letter test _ui_shown makes (a shown line needs one).
KS2_BY_DESIGN inline constexpr std::string_view _UI_LETTER = "[A-Za-z]";
// Source files the scans read.
inline constexpr std::array<std::string_view, 5> SOURCE_EXTENSIONS{".cpp", ".cc", ".cxx", ".h", ".hpp"};

// The folder the scans read sources from: the program's source tree. ROOT() unless set.
fs::path source_root();
void set_source_root(std::optional<fs::path> root);

// The "ui" catalogue: every source file under <root>/client at any depth, in path order
// (part by part), except files under a folder named "admin" and files whose stem is
// "zones". Throws DecodeError (naming the file) for a file that is not UTF-8 or does not
// lex, and the read's error for a file that cannot be read.
LineCatalogue _ui_english(const std::optional<fs::path>& root = std::nullopt);

// The folder of the server's side that the "server" scan leaves out: the host (listener,
// TLS, connection limits), which sends no words of its own.
inline constexpr std::string_view SERVER_HOST_FOLDER = "host";

// The "server" catalogue: the source files directly in <root>/rules, then those directly in
// each module folder under it (in path order; a folder is one module, named by the folder),
// then every source file under <root>/server at any depth (its request handlers in
// server/serve/handlers, the log-ins in server/auth, the world in server/world ...) but
// those under server/host, in path order; the modules of _SERVER_SKIP and stems starting
// "build_" or "test_" left out, a file that does not lex skipped. Then the announcement
// lines and the events' lines read from `data` (DATA() when none).
LineCatalogue _server_english(const std::optional<fs::path>& data = std::nullopt,
                              const std::optional<fs::path>& root = std::nullopt);

// Adds the shown lines of one source file to `out` (lines already there keep their
// place). The place is the file's path relative to `root`, "/" between parts, ":" and the
// line number where the literal begins. Throws as _ui_english does.
void _ui_scan(const fs::path& path, LineCatalogue& out, const fs::path& root);
// The same for source text held in memory, with `place` the path shown in the places.
void scan_source(std::string_view text, std::string_view place, LineCatalogue& out);

// Whether a candidate line reads as words a player sees.
bool _ui_shown(std::string_view s);
// The slot name of an embedded expression, given as its printed text: characters other
// than letters, digits, "_" and "." become "_", runs of "_" one, "_" stripped from both
// ends, "value" when nothing is left, cut to 40 characters.
std::string _ui_value_name(std::optional<std::string_view> expression);

// The announcement rules' default lines (key -> entry; an entry is a map whose "text" is
// the line, or the line itself). The chat rules register it; until they do, the
// announcement step of the "server" scan finds the rules not available and adds nothing.
using AnnouncementDefaults = std::vector<std::pair<std::string, core::Json>>;
void set_announcement_defaults(std::function<AnnouncementDefaults()> defaults);

}  // namespace ks2::rules::lang
