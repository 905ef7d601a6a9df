// The words of every System line the game server says to everyone online (and of the
// friends' online and offline lines): the owner's texts in data/announcements.json,
// re-read whenever the file's modification time moves, over the default wording of
// each line; and the ticker block of the same file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::announcements {

// A line's values: name to text, in the order the caller gives them.
using Values = std::vector<std::pair<std::string, std::string>>;

struct Row {
  std::string key;
  std::string group;  // the editing tool's heading; also decides the speaker
  std::string label;  // the editing tool's description of when the line goes out
  std::string text;   // the default wording
  Values values;      // each value the line's callers pass, with a sample for the preview
};

// The 101 default rows, in table order (the order of `lines` in a saved file).
const std::vector<Row>& DEFAULTS();
// The row of a key, or nothing.
const Row* default_row(std::string_view key);

inline constexpr std::string_view ANNOUNCER = "Guild Announcer";
inline constexpr std::array<std::string_view, 2> ANNOUNCER_GROUPS = {"Guild Announcer",
                                                                     "Guild War Announcer"};

// data/announcements.json in the rules library's data folder; KS2_ANNOUNCEMENTS_PATH,
// when set and not empty, moves it (read at every call).
std::filesystem::path path();

// The owner's texts by key: empty when the file is missing or unreadable. Shared and
// read-only.
using TextMap = std::map<std::string, std::string>;
std::shared_ptr<const TextMap> texts();
// The line's unfilled text: the file's, else the default, else "" (with a warning).
std::string text_of(std::string_view key);
// Fills the {name} fields; "{{" and "}}" stand for braces; a field not passed stays as
// written (the design's value map that answers a missing name in braces, _Keep); a text whose braces cannot
// be read goes back exactly as written.
std::string fill(std::string_view text, const Values& values);
// fill(text_of(key), values): the announcement itself.
std::string line(std::string_view key, const Values& values = {});
// ANNOUNCER for a key of an announcer group, nothing for a System line.
std::optional<std::string> speaker(std::string_view key);

// The editing tool's preview: `text` (or text_of(key)) filled with the key's samples.
KS2_BY_DESIGN std::string sample(std::string_view key, const std::optional<std::string>& text = std::nullopt);
// The sort key of a line key in a saved file: the default rows' order, other keys after
// them by name (design name: _order).
KS2_BY_DESIGN std::pair<std::size_t, std::string> order(std::string_view key);

// The editing tool's writer: rewrites the file with the `_comment` texts, every default
// key, the file's own texts and `edits` laid over them, and the ticker block carried
// over. A file that exists but cannot be read is not overwritten: the save is refused
// with core::Error and logged.
KS2_BY_DESIGN void save(const Values& edits);

// Carries the owner's opening lines of an event entry (its `announce` and the `line` of
// its `announce_before`) over a build tool's rewrite of the entry.
KS2_BY_DESIGN core::Json keep_lines(const core::Json& old_entry, core::Json new_entry);

// Hands the default rows to the translators' catalogue of server lines
// (rules::lang::set_announcement_defaults), so that its "server" scan holds them. Called
// by every program that builds that catalogue.
void offer_defaults_to_translators();

// ---- The ticker ------------------------------------------------------------------

inline constexpr std::int64_t TICKER_EVERY = 180;
inline constexpr std::int64_t TICKER_MIN = 20;

struct Ticker {
  std::vector<std::string> lines;
  std::int64_t every = TICKER_EVERY;
  friend bool operator==(const Ticker&, const Ticker&) = default;
};
// The ticker's lines and interval (a fresh copy).
Ticker ticker();
// The authors' writer: rewrites the ticker block (`every_seconds`, then the lines that hold
// more than white space) and keeps everything else in the file as it stands. `every` is a
// number or a text holding one (raised to TICKER_MIN); anything else throws
// core::ValueError. A file that exists but cannot be read is not overwritten: refused with
// core::Error and logged.
KS2_BY_DESIGN void save_ticker(const std::vector<std::string>& lines, const core::Json& every);

namespace testing {
// Empties both read caches.
void reset_caches();
}  // namespace testing

}  // namespace ks2::rules::announcements
