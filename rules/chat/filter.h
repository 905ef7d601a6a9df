// The word filter: does a chat line say a listed slur as a word of its own, does a
// character name hold one. The list is the tracked file (slurs.json) with the live list
// (slurs_live.json) of additions and removals laid over it; both are server-side files,
// so on a player's install nothing is listed and every text passes.
//
// Every question costs two file-status queries; the lists are read and the patterns
// compiled (RE2: linear time in the text, whatever the list) once per change of either
// file.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::chat {

// Stripped from both ends of a chat word (design name: _EDGE); SUFFIX is the design's _SUFFIX.
inline constexpr std::string_view EDGE_CHARS = ".,!?;:'\"()[]{}<>-_~*#^&+=/\\`";
inline constexpr std::string_view SUFFIX = "(?:e?s+|z+)?";
inline constexpr std::size_t PAIR_MIN = 6;
inline constexpr std::size_t NAME_SUBSTRING_MIN = 5;

// Does a chat line say a listed spelling as a word of its own (read past case, leet,
// stretched letters, a plural ending, letters typed apart and colour codes).
bool has_slur(std::string_view text);
// Does a character name hold a listed spelling.
bool name_has_slur(std::string_view name);

struct WordList {
  std::vector<std::string> tracked;  // the tracked file's spellings, longest first
  std::vector<std::string> added;    // live additions, reduced, code-point order
  std::vector<std::string> removed;  // live removals, reduced, code-point order
};
// What is listed, read afresh from both files.
WordList word_list();

// One chat word's letters: lower case, edge punctuation stripped, leet read, a-z kept.
std::string normalize(std::string_view word);
// The letters rule (the design's `_letters`): lower case, only a-z and the Chinese characters
// U+4E00-U+9FA5 kept.
std::string letters(std::string_view text);
bool hanzi(char32_t c);  // the design's `_hanzi`
// A reduced spelling's pattern: every letter may repeat, none may go.
KS2_TEST_SEAM std::string spelling_pattern(std::string_view reduced);
// The tracked file's spellings, reduced, without repeats, longest first. Throws
// core::DecodeError for a file of the wrong shape.
std::vector<std::string> spellings(const core::Json& tracked);
// The words a chat line is tested by: its words, its runs of single letters, and its
// neighbour pairs of PAIR_MIN letters or more.
std::vector<std::string> candidates(std::string_view text);

// ---- The live word list ----------------------------------------------------------

inline constexpr std::size_t LIVE_WORD_MIN = 4;
inline constexpr std::size_t LIVE_WORD_MIN_CJK = 2;
inline constexpr std::string_view LIVE_COMMENT =
    "The auto-mute's live words (root chat SLURS_LIVE_PATH), the admin client's Chat filter window; laid "
    "over "
    "data/slurs.json.";
inline constexpr std::string_view LIVE_TOO_SHORT =
    "A word needs 4 letters (or 2 Chinese characters) or more, or it catches ordinary chat.";

struct LiveLists {
  std::vector<std::string> added;
  std::vector<std::string> removed;
};
// The live file's lists as it holds them; empty for a missing, unreadable or non-JSON
// file. A file of another shape throws core::DecodeError.
LiveLists live();  // design name: _live
// Replaces the live file (atomically) and empties the filter's pattern cache.
void write_live(const std::set<std::string>& added, const std::set<std::string>& removed);
// The edits: nothing on success, or the refusal line. An edit over a live file that
// exists but cannot be read refuses with core::Error (and a log line) rather than
// rewrite it; edits from several threads or processes are serialised.
std::optional<std::string> add_live_word(std::string_view word);
std::optional<std::string> remove_live_word(std::string_view word);

// Empties the pattern cache so the next question rebuilds it.
void clear_slurs_cache();

}  // namespace ks2::rules::chat
