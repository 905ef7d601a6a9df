/*
 * Answers small questions for the battle scene by scanning collections the caller owns. Lookups
 * that return a pointer stop at the first match and give null on a miss, while those that return a
 * number fall back to a usable default. The returned pointers refer to the caller's own units and
 * rows, so they last no longer than those do.
 */
#include "client/world/battle/selection.h"

#include <algorithm>
#include <cmath>

#include "client/world/battle/clocks.h"

namespace ks2::client::world::battle::selection {

int tallest_digit(const std::vector<SDL_Surface*>& digits) {
  int tallest = 0;
  bool any = false;
  for (SDL_Surface* d : digits) {
    if (!d) continue;
    any = true;
    tallest = std::max(tallest, d->h);
  }
  // The fallback depends on having met a real surface, so a list holding only null entries also
  // gives 20.
  return any ? tallest : 20;
}

int number_head(int head_y, const std::vector<SDL_Surface*>& digits) {
  const double floor = NUMBER_TOP + NUMBER_RISE_T * NUMBER_RISE_SPEED + tallest_digit(digits) + 6;
  // Screen y grows downward, so taking the larger value pushes a high head down to the floor line
  // and leaves lower heads alone.
  return std::max(head_y, static_cast<int>(std::trunc(floor)));
}

Unit* ward_from_key(std::string_view key, const std::vector<Unit*>& allies) {
  constexpr std::string_view PREFIX = "pet:";
  if (!key.starts_with(PREFIX)) return nullptr;
  const std::string_view rest = key.substr(PREFIX.size());
  const std::size_t cut = rest.find(':');
  // Only the first colon separates, so "pet:12:Rex:2" gives uid 12 and the name "Rex:2".
  if (cut == std::string_view::npos) return nullptr;
  const std::string_view uid_text = rest.substr(0, cut);
  const std::string_view name = rest.substr(cut + 1);
  // Eighteen digits stay below the 64-bit limit, so the sum built below cannot overflow.
  if (uid_text.empty() || uid_text.size() > 18) return nullptr;
  std::int64_t uid = 0;
  for (char c : uid_text) {
    if (c < '0' || c > '9') return nullptr;
    uid = uid * 10 + (c - '0');
  }
  for (Unit* u : allies) {
    if (u->is_pet() && !u->dead && static_cast<std::int64_t>(u->id & 0xFFFFu) == uid && u->name == name)
      return u;
  }
  return nullptr;
}

bool has_pets(const std::vector<rules::pets::Pet>* pets) {
  if (!pets) return false;
  return std::any_of(pets->begin(), pets->end(), [](const rules::pets::Pet& p) { return !p.retired(); });
}

std::size_t change_picker_row(const std::vector<std::uint32_t>& row_uids, std::uint32_t out_uid) {
  for (std::size_t i = 0; i < row_uids.size(); ++i) {
    if (row_uids[i] == out_uid) return i;
  }
  return 0;
}

Unit* run_target(const std::vector<net::session::FightEvent>& run, const UnitLookup& unit_by_id) {
  // Starts at the second event, so a run of one event or none yields null.
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (Unit* u = unit_by_id(run[i].tgt)) return u;
  }
  return nullptr;
}

std::vector<Unit*> pet_targets(const std::vector<net::session::FightEvent>& run,
                               const UnitLookup& unit_by_id) {
  std::vector<Unit*> out;
  for (const auto& e : run) {
    Unit* u = unit_by_id(e.tgt);
    if (u && !u->is_ally()) out.push_back(u);
  }
  return out;
}

double hits_middle(const std::vector<std::pair<double, double>>& hits, int fw) {
  if (hits.empty()) return fw / 2.0;
  double sum = 0.0;
  for (const auto& p : hits) sum += p.first;
  return sum / static_cast<double>(hits.size());
}

const rules::skills::SkillRow* pet_skill_row(const std::vector<rules::skills::SkillRow>& rows,
                                             std::int64_t sid) {
  for (const auto& r : rows) {
    if (static_cast<std::int64_t>(r.id) == sid) return &r;
  }
  return nullptr;
}

Rgb scaled_tint(const std::vector<double>& tint, double strength, double dim) {
  const double k = strength * dim;
  int ch[3] = {0, 0, 0};
  for (std::size_t i = 0; i < 3 && i < tint.size(); ++i) {
    const double v = tint[i] * k;
    // Must come before the cast, since converting NaN to int is undefined; NaN fails the
    // comparison and becomes 0.
    if (!std::isfinite(v)) {
      ch[i] = v > 0 ? 255 : 0;
      continue;
    }
    ch[i] = static_cast<int>(std::clamp(std::trunc(v), 0.0, 255.0));
  }
  return Rgb{ch[0], ch[1], ch[2]};
}

}  // namespace ks2::client::world::battle::selection
