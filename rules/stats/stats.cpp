// Levels, reborns, attribute points, race weights, reborn paths and derived stats.
#include "rules/stats/stats.h"

#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "rules/common/table_value.h"

namespace ks2::rules::stats {

namespace {

constexpr Int clamp(Int x, Int lo, Int hi) {
  return std::max(lo, std::min(x, hi));
}

// Gives 0 to 7 only for a pick that went through _pick; it does no clamping itself, and its result
// indexes tables directly.
constexpr std::size_t pick_index(const Pick& p) {
  return static_cast<std::size_t>(p.cls * 2 + p.gender);
}

// The integer a record's value stands for, as int() reads it: a number (fraction dropped
// toward zero), a boolean (0 or 1) or decimal integer text with optional blanks and sign.
Int record_int(const core::Json& v) {
  if (auto i = table_value::integer_part(v, {.booleans = true})) return *i;
  throw core::ValueError("not an integer: " + v.dump());
}

// The record's value under `key` as an integer, 0 when absent or false-like ("x or 0").
Int record_int_or0(const core::Json& record, std::string_view key) {
  if (!record.is_object()) return 0;
  auto it = record.find(std::string(key));
  // Only an absent or false-like value is forgiven. Any other value that does not read as an
  // integer still throws from record_int.
  if (it == record.end() || !core::truthy(*it)) return 0;
  return record_int(*it);
}

}  // namespace

BonusMap::BonusMap(std::initializer_list<value_type> entries) {
  // A key listed twice keeps its last value; the entries are assigned, not summed.
  for (const auto& [key, value] : entries) (*this)[key] = value;
}

std::optional<double> BonusMap::find(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

// A missing key is appended with 0.0, so even reading through this operator adds an entry; find
// leaves the map as it is. Use the reference before inserting another key, since growing entries_
// may move what it points to.
double& BonusMap::operator[](std::string_view key) {
  for (auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return entries_.emplace_back(std::string(key), 0.0).second;
}

double bonus_value(const BonusMap& bonus, std::string_view key) {
  return bonus.find(key).value_or(0.0);
}

Int bonus_int(const BonusMap& bonus, std::string_view key) {
  return core::trunc_to<Int>(bonus_value(bonus, key));
}

// ---------------------------------------------------------------------------------------
// Levels, reborns, point allowance and sprite numbers

Int level_cap(Int reborn) {
  return LEVEL_CAP[static_cast<std::size_t>(clamp(reborn, 0, MAX_REBORN))];
}

bool can_level_up(Int level, Int reborn) {
  // At the cap this turns false just as can_reborn turns true, except at MAX_REBORN, where both
  // are false and progress ends.
  return level < level_cap(reborn);
}

bool can_reborn(Int level, Int reborn) {
  return reborn < MAX_REBORN && level >= level_cap(reborn);
}

Int reborn_start_level(Int reborn) {
  // The table starts at tier 1, hence the shift by one. A reborn of 0 or less reads the entry of
  // tier 1, so callers must handle tier 0 themselves, as point_allowance does.
  return REBORN_START_LEVEL[static_cast<std::size_t>(clamp(reborn, 1, MAX_REBORN) - 1)];
}

Int reborn_bonus_points(Int reborn) {
  return REBORN_BONUS_POINTS[static_cast<std::size_t>(clamp(reborn, 1, MAX_REBORN) - 1)];
}

Int point_allowance(Int level, Int reborn) {
  Int r = clamp(reborn, 0, MAX_REBORN);
  // Tier 0 earns points for each level. Later tiers get their bonus plus points only for levels
  // above their start: 3 levels above it add 3 times FREE_POINTS_PER_LEVEL, and a level below it
  // adds nothing.
  if (r == 0) return core::checked_mul(std::max<Int>(0, level), FREE_POINTS_PER_LEVEL);
  return reborn_bonus_points(r) +
         core::checked_mul(std::max<Int>(0, level - reborn_start_level(r)), FREE_POINTS_PER_LEVEL);
}

Attributes total_attributes(Int /*class_byte*/, Int level, const Allocation& allocated) {
  // The level itself is the base of each attribute: at level 50 with 20 points in one attribute,
  // that one is 70 and the others 50.
  Int raw = std::max<Int>(1, level);
  Attributes out;
  for (std::size_t i = 0; i < ATTRS.size(); ++i) {
    auto it = allocated.find(ATTRS[i]);
    out.values[i] = core::checked_add(raw, it == allocated.end() ? 0 : it->second);
  }
  return out;
}

Int mp_floor_at(double top, Int level) {
  // Level 160 gives a share of 1 and so the top figure itself; level 80 gives one half raised to
  // MP_FLOOR_POWER. Levels above 160 are not held back.
  double share = static_cast<double>(std::max<Int>(1, level)) / 160.0;
  return core::round_to<Int>(top * std::pow(share, MP_FLOOR_POWER));
}

Int mp_floor(Int class_byte, Int level) {
  double top = (class_byte >= 0 && class_byte < static_cast<Int>(MP_FLOOR_TOP.size()))
                   ? MP_FLOOR_TOP[static_cast<std::size_t>(class_byte)]
                   : MP_FLOOR_TOP[0];
  return mp_floor_at(top, level);
}

Int sprite_file(Int class_byte, Int gender_byte, Int reborn) {
  // Class 2, gender 1 gives 6 before the reborn step. Only the reborn is clamped here, so class
  // and gender must arrive in range.
  Int base = class_byte * 2 + gender_byte + 1;
  return base + SPRITE_REBORN_STEP * clamp(reborn, 0, SPRITE_REBORN_TIERS);
}

// ---------------------------------------------------------------------------------------
// Race weights, reborn paths and picks

Pick _pick(Int class_byte, Int gender_byte) {
  return {clamp(class_byte, 0, 3), clamp(gender_byte, 0, 1)};
}

Weights race_weights(Int class_byte, Int gender_byte, Int reborn, std::optional<Pick> prev_pick) {
  Pick me = _pick(class_byte, gender_byte);
  Int tier = clamp(reborn, 0, MAX_REBORN);
  const Weights& base = RACE_BASE[pick_index(me)];
  // A reborn character without a known previous pick is treated as having stayed with its present
  // one. At tier 0 a pick that was passed in is still used, scaled by the tier 0 entry of
  // TIER_SCALE.
  if (tier != 0 && !prev_pick) prev_pick = me;
  Weights grant{};
  if (prev_pick) grant = PICK_GRANT[pick_index(_pick(prev_pick->cls, prev_pick->gender))];
  double scale = TIER_SCALE[static_cast<std::size_t>(tier)];
  Weights out;
  for (std::size_t i = 0; i < ATTRS.size(); ++i) {
    double sum = base.values[i] + scale * grant.values[i];
    out.values[i] = (WEIGHT_BASELINE * sum) * GROWTH_SCALE.values[i];
  }
  return out;
}

Weights _weighted_attributes(Int class_byte, Int level, const Allocation& allocated, Int gender_byte,
                             Int reborn, std::optional<Pick> prev_pick) {
  Weights w = race_weights(class_byte, gender_byte, reborn, prev_pick);
  Attributes raw = total_attributes(class_byte, level, allocated);
  Weights out;
  for (std::size_t i = 0; i < ATTRS.size(); ++i) {
    out.values[i] = static_cast<double>(raw.values[i]) * w.values[i];
  }
  return out;
}

std::vector<Pick> path_of(const core::Json& record) {
  std::vector<Pick> path;
  const core::Json* stored = nullptr;
  if (record.is_object()) {
    auto it = record.find("path");
    if (it != record.end() && !it->is_null()) stored = &*it;
  }
  // The path holds one pick per tier, tier 0 included, so reborn 2 needs three entries. The count
  // is at least 1, which keeps path.back() below valid.
  auto tiers = static_cast<std::size_t>(clamp(record_int_or0(record, "reborn"), 0, MAX_REBORN) + 1);
  Pick me = _pick(record_int_or0(record, "class"), record_int_or0(record, "gender"));
  if (stored != nullptr && core::truthy(*stored)) {
    if (!stored->is_array()) throw core::ValueError("a stored path is not a list");
    for (const auto& entry : *stored) {
      if (!entry.is_array() || entry.size() != 2) {
        throw core::ValueError("a stored path entry is not a (class, gender) pair: " + entry.dump());
      }
      path.push_back(_pick(record_int(entry[0]), record_int(entry[1])));
    }
    // Surplus entries are cut from the end, so the oldest picks survive.
    if (path.size() > tiers) path.resize(tiers);
  }
  while (path.size() < tiers) {
    // A short path is filled at the front with copies of its oldest pick: one stored pick A at
    // reborn 2 becomes A, A, A, and the last then gives way to the present pick. With nothing
    // stored, every entry is the present pick.
    path.insert(path.begin(), path.empty() ? me : path.front());
  }
  // The record's own class and gender overrule whatever the stored path says about the current
  // tier.
  path.back() = me;
  return path;
}

std::optional<Pick> prev_pick_of(const core::Json& record) {
  std::vector<Pick> path = path_of(record);
  if (path.size() >= 2) return path[path.size() - 2];
  return std::nullopt;
}

Int pick_code(Int class_byte, Int gender_byte) {
  Pick p = _pick(class_byte, gender_byte);
  return p.cls * 2 + p.gender + 1;
}

std::optional<Pick> pick_from_code(Int code) {
  if (code < 1 || code > 8) return std::nullopt;
  // Reverses pick_code: 6 becomes 5, which splits into class 2 and gender 1.
  return Pick{(code - 1) / 2, (code - 1) % 2};
}

// ---------------------------------------------------------------------------------------
// Derived stats

Int _pct(Int total, const BonusMap& g, std::string_view key) {
  Int pct = bonus_int(g, key);
  if (pct == 0) return total;
  // The percentage is floored, not cut toward zero: 105 with 10 percent gains 10 and gives 115,
  // while 105 with -10 percent loses 11 and gives 94.
  return core::checked_add(total, core::floor_div<Int>(core::checked_mul(total, pct), 100));
}

Stats compute_stats(Int class_byte, Int level, Int reborn, const Allocation& allocated, const BonusMap& gear,
                    Int gender, std::optional<Pick> prev_pick) {
  const BonusMap& g = gear;

  // Gear attributes are added to a copy, so they are weighted just like allocated points. The
  // untouched allocation is needed again for the reference Mana below.
  Allocation work = allocated;
  for (std::string_view key : ATTRS) {
    double add = bonus_value(g, key);
    if (add == 0.0) continue;
    auto it = work.find(key);
    Int present = it == work.end() ? 0 : it->second;
    work[std::string(key)] = core::checked_add(present, core::trunc_to<Int>(add));
  }

  Weights weighted = _weighted_attributes(class_byte, level, work, gender, reborn, prev_pick);
  Attributes shown = total_attributes(class_byte, level, work);
  double sta_weight = race_weights(class_byte, gender, reborn, prev_pick)["vit"];
  Int floor = mp_floor(class_byte, level);

  // Strength adds to health by way of vitality, so the sum takes the vitality weight. That is why
  // the unweighted totals are used here, while the other figures start from weighted ones.
  double raw_hp =
      static_cast<double>(HP_BASE) +
      ((((static_cast<double>(shown["vit"]) + STR_TO_STA * static_cast<double>(shown["str"])) * sta_weight) *
        static_cast<double>(HP_PER_VIT)) *
       HP_SCALE);
  double raw_mp = static_cast<double>(30 + floor) + weighted["int"] * MP_PER_INT;
  double raw_atk = 5.0 + weighted["str"] * ATK_PER_STR;
  double raw_spd = static_cast<double>(SPD_BASE) + weighted["dex"] * SPD_PER_DEX;

  auto figure = [&](double raw, std::string_view flat, std::string_view pct) {
    // Rounding comes first, then the flat bonus, then the percentage, which therefore raises the
    // flat part too: 100.6 with 10 flat and 10 percent goes 101, 111, 122.
    Int total = core::checked_add(core::round_to<Int>(raw), bonus_int(g, flat));
    return _pct(total, g, pct);
  };

  // The reference Mana bar: no Intellect allocated and no gear at all.
  Allocation without_int = allocated;
  // Erasing the allocation leaves the part of Intellect that comes from the level. Starting from
  // `allocated` instead of `work` is what keeps gear out.
  without_int.erase(std::string("int"));
  double ref_int = _weighted_attributes(class_byte, level, without_int, gender, reborn, prev_pick)["int"];

  Stats out;
  out.level = std::max<Int>(1, level);
  // Reported as passed in, although the weights above use it clamped to 0..MAX_REBORN.
  out.reborn = reborn;
  // A maximum of 0 or less would leave a character that can never stand or cast: a
  // percent bonus of -100 or below (or a large negative flat bonus) bottoms out at 1.
  out.max_hp = std::max<Int>(1, figure(raw_hp, "hp", "hp_pct"));
  out.max_mp = std::max<Int>(1, figure(raw_mp, "mp", "mp_pct"));
  out.mp_floor = floor;
  out.mp_ref = core::round_to<Int>(static_cast<double>(30 + floor) + ref_int * MP_PER_INT);
  out.atk = figure(raw_atk, "atk", "atk_pct");
  out.spd = figure(raw_spd, "spd", "spd_pct");
  // Defense comes from gear alone, with no share from level, class or attributes and no percent
  // bonus.
  out.def = bonus_int(g, "def");
  out.gear = g;
  out.growth = (class_byte >= 0 && class_byte < static_cast<Int>(CLASS_GROWTH.size()))
                   ? CLASS_GROWTH[static_cast<std::size_t>(class_byte)]
                   : CLASS_GROWTH[0];
  return out;
}

}  // namespace ks2::rules::stats
