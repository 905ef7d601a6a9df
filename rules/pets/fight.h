// A pet's fight figures and its resistance page: what the battle engine builds the battle
// pet's unit from (the swing figures and the resist map), and the two columns of rows the
// pet resistance window and the pet card show. Every reader starts from the species entry
// (its "combat" and "resist" maps) and adds the pet's own lines: the lines of the stones
// it carries and the Defiler's Major and Minor picks, summed by key.
//
// The readers throw core::ValueError on a data error (a "combat" or "resist" entry that is
// not a map, a figure that is not a number); a caller that draws asks shown_rows, which
// logs the error and gives nothing to show. Any thread may call them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/pets/crystals.h"
#include "rules/pets/pets.h"

namespace ks2::rules::pets {

// The ceiling of every capped fight figure and of every resistance of a pet.
inline constexpr Int PET_FIGURE_CAP = 90;

// Line key -> figure, in first-seen order.
using Lines = std::vector<std::pair<std::string, Int>>;

// The figures a pet fights with. `gear_dodge` comes on top of the base dodge; each reflect
// is (rate, damage).
struct FightFigures {
  Int hit_rate = 0;
  Int gear_dodge = 0;
  Int crit_rate = 0, crit_dmg = 0;
  Int berserk_rate = 0, berserk_dmg = 0;
  Int combo_rate = 0, combo_count = 0;
  Int counter_rate = 0, counter_dmg = 0;
  Int pierce_rate = 0, pierce_dmg = 0;
  std::pair<Int, Int> reflect_physical{0, 0};
  std::pair<Int, Int> reflect_magic{0, 0};
  friend bool operator==(const FightFigures&, const FightFigures&) = default;
};

// One row of the resistance page: its label and its value text.
struct PageRow {
  std::string label;
  std::string value;
  friend bool operator==(const PageRow&, const PageRow&) = default;
};
struct ResistancePage {
  std::vector<PageRow> combat;    // thirteen rows, then "Crystals" when a pet is given
  std::vector<PageRow> elements;  // one row per element
  friend bool operator==(const ResistancePage&, const ResistancePage&) = default;
};

// The smaller of PET_FIGURE_CAP and `v` (no floor).
Int _cap(Int v);
// The pet's own lines: its stones' lines, then the Defiler's picks added by key. A null
// pet has none.
Lines _extras(const Json* pet);

FightFigures swing_figures(const Json* spec, const Json* pet = nullptr);
// Resistance key -> value: the species' "resist" map in its order, then the keys only the
// pet's resistance lines bring.
Lines pet_resists(const Json* spec, const Json* pet = nullptr);
ResistancePage resistance_rows(const Json* spec, const Json* pet = nullptr);
// The page for a caller that draws: a data error is logged and gives nothing to show.
std::optional<ResistancePage> shown_rows(const Json* spec, const Json* pet = nullptr);

// The Defiler's Major and Minor picks of a pet, summed by key; until the Defiler rules set
// it, no pet has picks. Passing nothing restores that.
using DefilerBonus = std::function<Lines(const Json* pet)>;
void set_defiler_bonus(DefilerBonus bonus_of);

}  // namespace ks2::rules::pets
