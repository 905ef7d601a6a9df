// Reading a piece's Holy lines: the one converter of a stored doc (lines_of) and the
// sequences read from it, the card labels, the Carnelian reroll and the Stone of
// Rainbow's strike, and the folding of worn lines into the wearer's figures.
//
// A stored line that is not [kind, key, value] with a value that reads as an integer is
// malformed: the labels refuse it (core::ValueError), the folds skip it and log it.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/holy/rules.h"

namespace ks2::rules::holy {

// A line's three fields as the rules read them: the kind as written (empty when it is no
// text), the key as text, the value cut to its integer part.
struct LineFields {
  std::string kind;
  std::string key;
  Int value = 0;
};
// Nothing for a malformed line.
std::optional<LineFields> read_line(const Json& line);

// ---- readers of a piece

// A new, complete lines doc of a bag entry (its "holy") or of a doc given directly,
// sharing nothing with it; anything else reads as the empty doc. "need" is kept only
// when it is one of the four stats, "rainbow" only when true.
Json lines_of(const Json& entry);
// Every line of the piece: Melee line, pair, white, born, rolled.
Json all_lines(const Json& lines);
struct OrangeLine {
  Json line;
  bool born = false;
};
// The orange block in card order, each line marked born or rolled: the rolled lines with
// each born line put at its slot entry's "at" place (design name: orange_lines, marked).
std::vector<OrangeLine> orange_block(const Json& lines, ItemType item_type);
// The same block as bare lines, the born marks left out.
KS2_BY_DESIGN Json orange_lines(const Json& lines, ItemType item_type);

// ---- the Carnelian roll and the Stone of Rainbow

// New rolled lines, one per position of the slot, from the pools the numbers open, or
// nothing (nothing drawn) for an item with no slot rules or numbers that name no band.
// `keep`: the lines that stay on the piece (white then born), or null.
std::optional<Json> reroll(ItemType item_type, std::span<const Int> numbers, rng::Source* rng = nullptr,
                           const Json* keep = nullptr);
// The ceiling of a rolled Neglect or Max value on a slot (null: the set's).
Int slot_neglect_cap(const SlotRules* spec);
// Brings a stored piece's rolled Neglect and Max values under its slot's ceiling, in the
// doc itself; true when a value was lowered. Nothing to do for an item with no slot rules.
bool cap_rolled(ItemType item_type, Json& lines);
bool rainbowed(const Json& lines);
// The doc a Stone of Rainbow leaves: every line struck but the Melee line; the stat kept.
Json rainbow_lines(const Json& lines);

// ---- bringing older stored pieces to the current rules (a maintenance pass; no flow of
// the game calls these)

// The rate keys a Holy weapon no longer carries.
inline constexpr std::array<std::string_view, 2> RESHAPE_KEYS{"hit", "dodge"};
// Re-draws every Hit or Dodge Rate bonus line of a Holy weapon (white, born, then rolled,
// by position) as one of the weapon's own buffs, then caps its rolled Neglect and Max
// values; one text a change ("rolled +12% Hit Rate -> +9% Critical Rate"). Empty for
// anything that is no Holy weapon, or for no lines. Throws core::ValueError when the
// weapon's buffs are all reshaped keys.
std::vector<std::string> reshape_weapon(ItemType item_type, Json& lines, rng::Source* rng = nullptr);
// Lowers the born Neglect and Max values of a doc to the born-line ceiling; true when one
// was lowered.
bool cap_fixed(Json& lines);

// ---- card labels

// "Neglect Ice 24", "Max Fire 30", "+15% Dodge Rate". Throws core::ValueError for a
// malformed line.
std::string line_label(const Json& line);
std::string carnelian_label(ItemType item_type);
std::string big_diamond_label(ItemType item_type);
// The text of the price of raising a Holy piece to `to_tier` (2 or 3). The forging rules
// install theirs at start-up; until then the built-in prices are told.
using UpgradeCostLabel = std::function<std::string(Int to_tier)>;
void set_upgrade_cost_label(UpgradeCostLabel label);

// ---- worn lines in combat figures

// Bonus key to the summed bonus lines of a worn map (slot name -> lines doc), keys in
// the order first met; a line whose key is no bonus key adds nothing.
Json bonus_of(const Json& worn_holy);
// Element to summed Neglect, respectively Max, points.
Json neglect_of(const Json& worn_holy);
Json max_of(const Json& worn_holy);
Int neglected(Int resist, Int neglect);
// The resistance a fight meets: Neglect off the raw figure, then held to RESIST_MAX.
Int after_neglect(Int raw, Int neglect);
double max_multiplier(Int points);

}  // namespace ks2::rules::holy
