// The small rules the battle's input, playback and drawing apply over a collection: the
// damage numbers' floor, the pet a remembered ward names, whether a pet can be changed
// in, the picker's opening row, the unit an event strikes, the middle of a cast's hits,
// the light of the running casts, a pet cast's skill row, a cast's scaled tint and the
// width of a line of coloured runs. Each is a pure function of its inputs.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/unit.h"
#include "rules/pets/record.h"
#include "rules/skills/row.h"

namespace ks2::client::world::battle::selection {

// The tallest digit's height; 20 with no digits (design name: digit_h).
int tallest_digit(const std::vector<SDL_Surface*>& digits);
// Where a damage number starts over a unit whose head is at `head_y`: never above the
// line that leaves a rising number clear of the banner.
int number_head(int head_y, const std::vector<SDL_Surface*>& digits);

// The living pet of `allies` a remembered ward "pet:<uid>:<name>" names (the low 16 bits
// of its id and its exact name); nothing when none does or the key is not such a ward.
Unit* ward_from_key(std::string_view key, const std::vector<Unit*>& allies);

// Whether any pet of the table is not retired (no table: none).
bool has_pets(const std::vector<rules::pets::Pet>* pets);

// The picker's row of the pet whose uid is `out_uid`; 0 when none is.
std::size_t change_picker_row(const std::vector<std::uint32_t>& row_uids, std::uint32_t out_uid);

using UnitLookup = std::function<Unit*(std::int64_t)>;
// The first unit named by the targets of the run's later events; nothing when none is.
Unit* run_target(const std::vector<net::session::FightEvent>& run, const UnitLookup& unit_by_id);
// The units the run's events strike that are not ours, in event order, repeats kept.
std::vector<Unit*> pet_targets(const std::vector<net::session::FightEvent>& run,
                               const UnitLookup& unit_by_id);

// The mean x of a cast's hit points; half the field width when there are none.
double hits_middle(const std::vector<std::pair<double, double>>& hits, int fw);

// The summed light the casts drew in their last frame.
template <class Casts>
double total_light(const Casts& casts) {
  double sum = 0.0;
  for (const auto& c : casts) sum += c->total_light();
  return sum;
}

// The first row of a pet's skill table for skill `sid`; nothing when there is none.
const rules::skills::SkillRow* pet_skill_row(const std::vector<rules::skills::SkillRow>& rows,
                                             std::int64_t sid);

// A cast's tint scaled by its strength and the field's dim: each of the first three
// components times `strength` x `dim`, cut toward zero and held to 0..255.
Rgb scaled_tint(const std::vector<double>& tint, double strength, double dim);

// The summed width of a line of runs (each with its `text`), measured by `width`.
template <class Runs, class Width>
std::int64_t runs_width(const Runs& runs, const Width& width) {
  std::int64_t sum = 0;
  for (const auto& run : runs) sum += width(run.text);
  return sum;
}

}  // namespace ks2::client::world::battle::selection
