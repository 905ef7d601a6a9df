// The Holy Set's draws: the roll window of a Carnelian roll, value ranges and line draws,
// a fresh piece's white and born lines, the Melee line, the drawn pair and the stat
// requirement, and the lines owed to pieces stored under older rules.
//
// Every draw takes the caller's random source (nothing: the calling thread's own) and
// makes its draws in a fixed order, so a seeded or scripted source repeats a piece
// exactly. The rules are read when a draw runs (rules.h); no draw fails on a bad rules
// file, since the file's reader leaves out what cannot be drawn.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rules/common/rng.h"
#include "rules/holy/rules.h"

namespace ks2::rules::holy {

// ---- values and lines

// The share of a range a roll draws in, for the roll's Carnelian numbers: the rules'
// "low" window unless one number is Perfect; then from "perfect_low" toward "high" by
// the share of high numbers among all those given.
Window roll_window(std::span<const Int> numbers);

// The quality of a draw: the whole range, a window, or a window named in the rules.
using Quality = std::variant<std::monostate, Window, std::string>;

// A new line [kind, key, value] of the category. Its value's range is the rules' range of
// the key, else of the category, else "default", else [8, 20], a "combo_count" range held
// to LINE_COMBO_COUNT_MAX, narrowed to the quality's window; a reversed range gives its low
// end. A Neglect or Max value is held under `cap` (else the rules' "neglect_max") and takes
// the top of its range at the rules' top odds.
Json draw_line(std::string_view category, std::string_view key, const Quality& quality, rng::Source& rng,
               std::optional<Int> cap = std::nullopt);

// ---- a fresh piece

// The lines doc of a fresh Holy piece ("base", "fixed", an empty "rolled", and "melee"
// and "need" when drawn), or nothing for an item that is no Holy piece or whose slot has
// no rules.
// A born Neglect or Max line whose entry names no range draws in the rules' "fixed_ranges"
// of its category, each end held under "fixed_neglect_max".
std::optional<Json> new_lines(ItemType item_type, rng::Source* rng = nullptr);

// ---- Melee line, drawn pair and stat requirement

// The catalog row's Melee range of a piece of gear (a reversed range collapses onto its
// low end), or nothing. A row whose "melee" does not read is logged and has none.
std::optional<Range> melee_range(ItemType item_type);
Json draw_melee(ItemType item_type, rng::Source* rng = nullptr);
struct PairSpec {
  std::vector<std::string> keys;
  Int value = 0;
};
std::optional<PairSpec> pair_spec(ItemType item_type);
Json draw_pair(ItemType item_type, rng::Source* rng = nullptr);
// Gives a bag entry the pair of the piece it becomes (`item_type`), or takes its pair off.
void redraw_pair(ItemType item_type, Json& entry, rng::Source* rng = nullptr);
std::vector<std::string_view> need_choices(ItemType item_type);
std::optional<std::string> draw_need(ItemType item_type, rng::Source* rng = nullptr);
// The stat a piece's figure is counted in, from a bag entry or a lines doc; nothing for
// a piece with no figure.
std::optional<std::string> need_of(ItemType item_type, const Json& lines);
// A fresh piece's lines doc whatever the piece, or nothing for a piece that carries none.
std::optional<Json> birth_lines(ItemType item_type, rng::Source* rng = nullptr);

// ---- lines owed to older pieces

// Each draws what the piece is owed and does not hold into holder[key] (a new doc when
// that is no record), on the thread's own source; true when something was drawn.
bool ensure_melee(ItemType item_type, Json& holder, std::string_view key = "holy");
bool ensure_pair(ItemType item_type, Json& holder, std::string_view key = "holy");
bool ensure_need(ItemType item_type, Json& holder, std::string_view key = "holy", bool worn = false);
bool ensure_lines(ItemType item_type, Json& holder, std::string_view key = "holy", bool worn = false);
bool owes_lines(ItemType item_type);
// Draws the born lines of a Holy piece whose doc has no "fixed" at all, on the thread's own
// source; true when drawn. Throws core::ValueError for a Holy piece with no doc (null).
bool ensure_fixed(ItemType item_type, Json& lines);

}  // namespace ks2::rules::holy
