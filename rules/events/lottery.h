// The Revude lottery and its answer. A ticket's tier is rolled first, on the lottery block's
// odds, and only then is a 3 x 3 grid of faces built that the one grid rule reads as exactly
// that tier; what the tier pays is drawn from the block's prize pools and named. The
// answer (0x07/0x47) carries the slot, the tier, the faces and that name to the client,
// whose reveal box claims the slot (0x07/0x49) when the last row is shown. A gamble
// (0x07/0x4A) is answered and claimed the same way under GAMBLE_SLOT.
//
// The rolls are the server's; the client only reads the answer. A claim is the client's
// word: the server pays only the roll it holds for the ticket that slot holds at the moment
// of the claim (or a gamble pending under GAMBLE_SLOT); a roll belongs to its ticket, not to
// the slot, so a ticket moved since is told and paid the roll it had.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/common/rng.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

inline constexpr int GRID = 3;
inline constexpr std::int64_t FACES_DEFAULT = 81;
// Tier -> chance when the block says nothing for it.
const std::map<std::int64_t, double>& TIER_ODDS_DEFAULT();

// Nine faces, row-major.
using Grid = std::vector<std::int64_t>;

// The first entry of the event table whose `lottery` block is set.
std::optional<Entry> lottery_event();
// Tier -> chance: the defaults with the block's readable `odds` laid over (a chance below
// 0 counts as 0). Throws TableError when the block or its `odds` is set but not an object.
std::map<std::int64_t, double> lottery_odds(const Entry& spec);
// How many faces a cell can show: `faces` (81 when unset), at least 2. Throws TableError
// for a value that does not read as a number, faces past the range a face can carry
// (2^32 - 1) cut to it.
std::int64_t lottery_faces(const Entry& spec);
// How many rows and columns hold one face (0 to 6).
int grid_lines(const Grid& cells);
// 3 nine alike, 2 two or more lines, 1 one line, 0 none (or not nine cells).
int grid_tier(const Grid& cells);
// One real; tier 3 wins on [0, p3), tier 2 on the next p2, tier 1 on the next p1; else 0.
int roll_tier(const std::map<std::int64_t, double>& odds, rng::Source* rng = nullptr);
// One candidate grid shaped for `tier` (draw order: the nine-cell fill, then the shape's).
Grid _grid_for(int tier, std::int64_t faces, rng::Source& rng);
// (tier, grid): the tier rolled on the odds unless given (then clamped to 0..3), and the
// first of up to 200 candidates that reads as it, else a 201st unchecked.
std::pair<int, Grid> roll_grid(const Entry& spec, rng::Source* rng = nullptr,
                               std::optional<std::int64_t> tier = {});
// The prizes the tier pays, copies of the table's entries: one from the tier's pool (an
// `egg` entry turned into one of `eggs`), then the extra egg of `egg_with`.
std::vector<core::Json> pick_prizes(const Entry& spec, std::int64_t tier, rng::Source* rng = nullptr);
// The labels joined with " and " ("?" for an entry without one).
std::string prize_label(const std::vector<core::Json>& prizes);

// ---- The answer ---------------------------------------------------------------------------

// The numbers and codes are the protocol's (proto/messages.def, proto/codes.h).
using proto::GAMBLE_SLOT;
using proto::LOTTERY_REFUSED;
using proto::OP_STATUS;
using proto::SUB_GAMBLE;
using proto::SUB_LOTTERY_CLAIM;
using proto::SUB_LOTTERY_RESULT;

struct Lottery {
  std::uint32_t slot = 0;
  std::uint32_t tier = 0;
  std::vector<std::uint32_t> faces;
  std::string label;
  friend bool operator==(const Lottery&, const Lottery&) = default;
};

// slot, tier, the count and the faces as u32, then the label as a short string (its first
// 255 bytes). Throws core::ValueError for a figure a u32 cannot carry; nothing is built.
core::Bytes lottery_body(std::int64_t slot, std::int64_t tier, const std::vector<std::int64_t>& cells,
                         std::string_view label);
// The answer; nothing for a body shorter than 12 bytes or than its faces need. A label cut
// short is taken as far as it goes, invalid UTF-8 read as U+FFFD.
std::optional<Lottery> parse_lottery(core::ByteView body);

}  // namespace ks2::rules::events
