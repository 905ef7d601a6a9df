// The Deific weekly board: the points of the board week (the PvP board's week, from Sunday
// 12:00 AM server time), its ranking, and at the week's close the cut into three title
// tiers, last week's titled, the title holders and the prizes owed. One JSON store,
// deific_board.json in the server's state folder:
//   {"week": "YYYY-MM-DD" | null, "rows": {"<char id>": {"identity", "name", "points", "at"}},
//    "last": [{"tier", "name"}], "owed": [titled], "titled": [holder],
//    "titled_before": [holder]}
// titled {"tier", "identity", "char_id", "name", "points", "week"}, holder {"identity",
// "char_id", "tier"}; rows in the order characters got their first row of the week.
//
// The store goes through rules/common/store: written whole through core::write_atomic
// after every change; a file that does not parse or has the wrong shape is logged and kept
// aside, never read as empty and written over; one that cannot be opened for a moment
// refuses the operation with core::IoError; a failed write throws core::IoError and the
// change stays pending for the next write. The week only rolls forward. An owed prize is
// struck and saved before it is handed over: a failed save refuses the claim.
//
// Lookups hand out copies. Safe from any thread: each operation runs under the store's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/store.h"
#include "rules/pvpboard/board.h"
#include "rules/pvpboard/week.h"
#include "rules/pvpboard/wire.h"

namespace ks2::rules::deific {

namespace fs = std::filesystem;
using Int = std::int64_t;

inline constexpr std::string_view FILE_NAME = "deific_board.json";
// The board's own path (BOARD_PATH): KS2_DEIFIC_BOARD_PATH when set and not empty, else
// deific_board.json in the data folder. A server names its board in its state folder
// (FILE_NAME there, or the file the same variable names), so only a board opened on its
// own reads this.
inline constexpr std::string_view PATH_ENV = "KS2_DEIFIC_BOARD_PATH";
KS2_BY_DESIGN fs::path board_path();

// Tier 1 the Commanders, 2 the Berserkers, 3 the Humble Fighters; 0 no tier.
extern const std::map<Int, Int> TITLES;  // tier -> title id
extern const std::map<Int, std::string_view> TIER_NAMES;
extern const std::map<Int, double> TIER_SHARE;  // cumulative share of the ranked
inline constexpr double AOD_CHANCE = 0.0005;
inline constexpr std::size_t TOP_SHOWN = pvpboard::TOP_SHOWN;
inline constexpr Int ROOM_PROBE = 9100;

// The prize of a tier ({"gold", "contribution"[, "loot"]}), a copy, from the design's `PRIZES`
// table; {} for another number.
core::Json prize(Int tier);
// Whether the tier's prize may put an item into the bag (it has loot).
bool needs_room(Int tier);

// The tiers of places 1..count: Commanders to the top 1%, Berserkers to the top 10%,
// Humble Fighters to the top half, each tier at least one place while places are left.
std::vector<Int> tiers(Int count);

using Row = pvpboard::Row;

struct Titled {
  Int tier = 0;
  std::string identity;
  Int char_id = 0;
  std::string name;
  Int points = 0;
  std::string week;
  core::Json to_json() const;
  static Titled from_json(const core::Json& entry);
  friend bool operator==(const Titled&, const Titled&) = default;
};

struct Holder {
  std::string identity;
  Int char_id = 0;
  Int tier = 0;
  friend bool operator==(const Holder&, const Holder&) = default;
};

class Board {
 public:
  // With `keep_on_damage` a file that does not read refuses the board instead of being set
  // aside (store::Options): a server's, read at its start with `ranking`.
  explicit Board(fs::path path, core::AtomicWriteOptions write = {}, bool keep_on_damage = false);

  // Adds points (0 or less adds nothing but still notes the identity and name) and returns
  // the character's points this week. A fresh board takes the week of `now`.
  Int add_points(std::string_view identity_hex, Int char_id, std::string_view name, Int points,
                 std::optional<double> now = std::nullopt);
  // The rows with points, most first; a tie to the earlier `at`, then to the older row.
  std::vector<Row> ranking();
  // (points, place from 1); (0, 0) when not ranked.
  std::pair<Int, Int> place_of(Int char_id);
  // Closes the stored week when `now` lies in a later one and returns its titled, in
  // ranking order; nothing when the week has not turned (a fresh board is stamped with the
  // current week). A moment in the stored week or before it closes nothing.
  std::optional<std::vector<Titled>> turn(std::optional<double> now = std::nullopt);
  std::vector<Holder> titled();
  std::vector<Holder> titled_before();
  // Last week's titled as the close kept them: (tier, name), at most TOP_SHOWN.
  KS2_TEST_SEAM std::vector<std::pair<Int, std::string>> last();
  std::vector<Titled> owed_for(Int char_id);
  // Strikes every owed entry equal to `entry` (the same keys with equal values, in any
  // order) and saves, before the prize is handed over. True when one was owed: only then
  // may the caller pay. A failed save puts the entry back and throws core::IoError.
  bool settle_owed(const Titled& entry);
  bool forget_character(Int char_id);
  Int rename_character(Int char_id, std::string_view new_name);
  // The board push (0x03/0xA4) for a character, or for a viewer without one. Entries of
  // last week whose tier is not 1 to 3 are left out.
  core::Bytes body(std::optional<Int> char_id = std::nullopt, std::optional<double> now = std::nullopt);
  // Forgets the loaded document, for a harness that rewrote the file.
  KS2_TEST_SEAM void reload();
  const fs::path& path() const { return store_.path(); }

 private:
  // design name: _doc is this store's document; its read and edit are `_load` and `_save`
  store::Store store_;
};

using pvpboard::parse;
using pvpboard::seconds_left;
using pvpboard::week_key;

}  // namespace ks2::rules::deific
