// The weekly Kung Fu points board of counted duels, kept by the game server in one JSON
// store (pvp_board.json in the server's state folder):
//   {"week": "YYYY-MM-DD" | null, "rows": {"<char id>": row, ...}, "last": [king ...],
//    "owed": [king ...]}
// a row {"identity", "points", "beaten": {"<enemy id>": count}, "day", "name", "at"}, rows
// in the order they were first added (the ranking's last tie-break); a king entry
// {"place", "identity", "char_id", "name", "points", "week"}. A legacy top-level "wins" is
// dropped when the file is read.
//
// The store goes through rules/common/store: written whole through core::write_atomic
// after every change; a file that does not parse is logged and moved aside; a failed write
// reaches the caller as core::IoError with the change put back (refused: nothing of it is
// written by a later save).
// A file that parses but has the wrong shape (rows not an object, a row's points or
// beaten counts not a count, last or owed not lists of objects, week neither null nor text) is logged and
// left where it is, untouched, and every operation is refused with core::DecodeError until it is mended or
// removed.
//
// What the board is told comes from the server's own fight records: the winners, the
// beaten characters and their roles of a settled fight, never from what a client says.
//
// Lookups hand out copies; nothing refers into the stored document. Safe from any thread:
// each operation runs under the store's lock.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"

namespace ks2::rules::pvpboard {

namespace fs = std::filesystem;

inline constexpr std::string_view FILE_NAME = "pvp_board.json";

// The square of the home town in which a duel counts, map pixels, edges inside.
struct Arena {
  std::int64_t map, x0, y0, x1, y1;
};
inline constexpr Arena ARENA{3, 0, 0, 2400, 1650};

// Points by the times this winner has beaten the character today (0, 1, 2; nothing after).
inline constexpr std::array<std::int64_t, 3> LEAD_POINTS{24, 12, 6};
inline constexpr std::array<std::int64_t, 3> MEMBER_POINTS{6, 3, 1};

// Whether a duel started at `pos` on `map_no` counts (coordinates cut toward zero).
bool in_arena(std::optional<std::int64_t> map_no, std::optional<std::pair<double, double>> pos);
// The points for beating a character beaten `times_before` times already today.
std::int64_t points_for(std::int64_t times_before, bool lead);

// One character of the losing side: its id, and whether it led the side (or fought alone).
struct Beaten {
  std::int64_t enemy_id = 0;
  bool lead = false;
};

// A copy of one board row.
struct Row {
  std::int64_t char_id = 0;
  std::string identity;
  std::int64_t points = 0;
  std::string name;
  std::optional<double> at;
  friend bool operator==(const Row&, const Row&) = default;
};

// One of last week's kings, or an owed prize.
struct King {
  std::int64_t place = 0;
  std::string identity;
  std::int64_t char_id = 0;
  std::string name;
  std::int64_t points = 0;
  std::string week;
  core::Json to_json() const;
  friend bool operator==(const King&, const King&) = default;
};

// How many of the week's best become kings.
inline constexpr std::int64_t KINGS = 3;
// The item that stands for a prize piece when a king's bag is asked for room.
inline constexpr std::int64_t ROOM_PROBE = 9100;
extern const std::map<std::int64_t, std::string_view> PLACE_NAMES;

// A prize in the form of the character store's event-reward payout.
struct LootPool {
  std::vector<std::int64_t> aod;   // Armor of Dreams pluses offered
  std::vector<std::int64_t> holy;  // Holy Set tiers offered
};
struct LootRoll {
  double chance = 0.0;
  std::vector<LootPool> pools;
};
struct Prize {
  std::int64_t gold = 0, exp = 0, pet_exp = 0;
  std::vector<LootRoll> loot;
  core::Json to_json() const;
};
extern const std::map<std::int64_t, Prize> PRIZES;
// The prize of a place; an empty prize for any other place.
Prize prize(std::int64_t place);
// "10,000,000 gold, 5,000,000 exp, 5,000,000 pet exp and a random Armor of Dreams +1";
// the empty text for a place without a prize.
std::string prize_line(std::int64_t place);
// Whether handing the place's prize over needs a free bag slot (it holds an item).
bool needs_room(std::int64_t place);

class Board {
 public:
  // A board stored at `path`, written at once after each change. `write` tunes the atomic
  // write (tests make it fail).
  explicit Board(fs::path path, core::AtomicWriteOptions write = {});
  // What is wrong with a board file at `path` as a board reads it, or the empty text when
  // it reads or is not there. Throws core::IoError when it cannot be read just now.
  static std::string file_fault(const fs::path& path);

  // Forgets the held document; the next operation reads the file.
  KS2_TEST_SEAM void reload();
  // Renames the character's row and king entries; how many changed (written when any).
  std::int64_t rename_character(std::int64_t char_id, std::string_view new_name);
  // Drops the character's row and owed prizes (last week's kings stay); whether any went.
  bool forget_character(std::int64_t char_id);

  // The stored week key, nothing on a fresh board.
  KS2_TEST_SEAM std::optional<std::string> week();
  // Stamps the week on a board that has none.
  void roll_week(std::optional<double> now = std::nullopt);
  // Records one counted win of one winner over the losing side and returns the points it
  // earned; saved on every call. Ill-formed UTF-8 in the identity or name is stored with
  // U+FFFD in its place.
  std::int64_t score_win(std::string_view identity_hex, std::int64_t char_id, std::string_view name,
                         std::span<const Beaten> beaten, std::optional<double> now = std::nullopt);
  // The rows with points, most first; a tie to the earlier `at`, then to the older row.
  // The push and the week's close rank inside their own one read of the store.
  KS2_TEST_SEAM std::vector<Row> ranking();
  // (points, place from 1) of a character this week; (0, 0) when it is not on the board.
  KS2_TEST_SEAM std::pair<std::int64_t, std::int64_t> place_of(std::int64_t char_id);

  // Closes the week when `now` lies in a later week than the stored one: the top KINGS
  // become `last` and are added to `owed`, the rows clear, and the new kings are returned.
  // A moment in the stored week or an earlier one (a stale or stepped-back clock) changes
  // nothing, so a week is never closed twice and no prize is owed twice. A fresh board is
  // stamped with the current week.
  std::vector<King> turn(std::optional<double> now = std::nullopt);
  // Last week's kings.
  KS2_TEST_SEAM std::vector<King> last();
  // The prizes owed to a character, oldest first.
  std::vector<King> owed_for(std::int64_t char_id);
  // Claims an owed prize before it is handed over: removes every owed entry equal to
  // `entry` (same fields and values, whatever the key order in the file) and saves.
  // True when one was owed: only then may the caller pay it. A save that fails puts the
  // entry back and throws core::IoError, refusing the claim, so a prize is never paid
  // without being marked settled.
  bool settle_owed(const King& entry);

  // The board push (0x03/0xA3) for one character, or for a viewer without one.
  core::Bytes body(std::optional<std::int64_t> char_id, std::optional<double> now = std::nullopt);

  const fs::path& path() const { return store_.path(); }

 private:
  // The board's store: its read and edit are the design's `_load` and `_save`.
  store::Store store_;
};

}  // namespace ks2::rules::pvpboard
