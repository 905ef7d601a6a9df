// Experience tables, curves and the experience tuning file.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <optional>

#include "core/arith.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/stats/stats.h"

namespace ks2::rules::stats {

using table_value::integer_text;

namespace {

constexpr Int clamp(Int x, Int lo, Int hi) {
  return std::max(lo, std::min(x, hi));
}

// The nearest integer (half to even), held inside the 64-bit range; a figure that is not
// a number at all reads 0. Tuning factors are free numbers, so a product may leave the
// range; the rules then give the extreme instead of failing.
Int round_held(double x) {
  if (std::isnan(x)) return 0;
  constexpr double two63 = 9223372036854775808.0;
  double r = core::round_half_even(x);
  if (r >= two63) return std::numeric_limits<Int>::max();
  if (r < -two63) return std::numeric_limits<Int>::min();
  return static_cast<Int>(r);
}

// Straight lines between points, flat beyond both ends. The level differences are
// formed exactly before they become reals.
double interpolate(std::span<const CurvePoint> points, Int lv) {
  if (lv <= points.front().level) return points.front().factor;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const CurvePoint& p0 = points[i];
    const CurvePoint& p1 = points[i + 1];
    if (lv <= p1.level) {
      auto offset = static_cast<double>(static_cast<__int128>(lv) - p0.level);
      auto span = static_cast<double>(static_cast<__int128>(p1.level) - p0.level);
      return p0.factor + ((p1.factor - p0.factor) * offset) / span;
    }
  }
  return points.back().factor;
}

// ---- reading the tuning file

[[noreturn]] void bad(const std::string& what) {
  throw core::DecodeError("exp_scale.json: " + what);
}

double factor_of(const core::Json& v) {
  if (auto d = table_value::real(v)) return *d;
  bad("not a factor: " + v.dump());
}

// A level as int() reads it, numeric text included: a fraction is cut toward zero.
Int level_of(const core::Json& v) {
  if (auto i = table_value::integer_part(v, {.real_text = true})) return *i;
  bad("not a level: " + v.dump());
}

Curve curve_of(const core::Json& member, std::string_view name) {
  Curve curve;
  if (!core::truthy(member)) return curve;
  if (!member.is_object()) bad(std::string(name) + " is not an object");
  for (const auto& [tier_name, points] : member.items()) {
    auto tier = integer_text(tier_name);
    if (!tier) bad(std::string(name) + ": not a tier: " + tier_name);
    if (!points.is_array()) bad(std::string(name) + ": the points of a tier are not a list");
    Points out;
    out.reserve(points.size());
    for (const auto& point : points) {
      if (!point.is_array() || point.size() != 2) bad(std::string(name) + ": a point is not [level, factor]");
      out.push_back({level_of(point[0]), factor_of(point[1])});
    }
    std::sort(out.begin(), out.end(), [](const CurvePoint& a, const CurvePoint& b) {
      return a.level != b.level ? a.level < b.level : a.factor < b.factor;
    });
    curve[*tier] = std::move(out);
  }
  return curve;
}

// ---- the cache

// The wild boost in force: that of the last read of the file, which a file gone missing
// leaves standing (its curves read empty meanwhile), and a file that does not read sets
// back to 1.0. Never read: 1.0.
struct BoostInForce {
  std::mutex mu;
  double value = 1.0;
};

BoostInForce& boost_in_force() {
  static BoostInForce slot;
  return slot;
}

void set_boost_in_force(double value) {
  BoostInForce& slot = boost_in_force();
  std::lock_guard lock(slot.mu);
  slot.value = value;
}

// The tables of the tuning file as it stands: read again whenever its stamp moved. A
// missing or unreadable file gives empty tables (every curve at its default); only the
// boost tells the two apart (see BoostInForce).
// design name: _exp_scale_cache
table_file::TableFile<ExpScaleTables>& exp_scale_table() {
  static table_file::TableFile<ExpScaleTables> table(
      {.name = std::string(EXP_SCALE_FILE),
       .logger = "ks2.stats",
       .path_version = data_dir::generation,  // asked for at every experience figure
       .max_bytes = EXP_SCALE_MAX_BYTES,
       .unreadable =
           [](const std::string& why, bool) {
             core::log::get("ks2.stats")->error("{} unreadable: {}", EXP_SCALE_FILE, why);
             set_boost_in_force(1.0);
           }},
      [] { return exp_scale_path(); }, [](std::string_view bytes) { return parse_exp_scale(bytes); });
  return table;
}

// One look at the file: its tables and the boost in force with them.
struct Current {
  std::shared_ptr<const ExpScaleTables> tables;
  double boost = 1.0;
};

Current current() {
  Current out{exp_scale_table().get()};
  BoostInForce& slot = boost_in_force();
  std::lock_guard lock(slot.mu);
  // A read of the file always carries a boost; the table of a missing file carries none.
  if (out.tables->wild_boost) slot.value = *out.tables->wild_boost;
  out.boost = slot.value;
  return out;
}

std::shared_ptr<const ExpScaleTables> current_tables() {
  return current().tables;
}

const Curve& select_curve(const ExpScaleTables& tables, std::string_view name) {
  static const Curve none;
  if (name == "rebirth_cost") return tables.rebirth_cost;
  const Curve& named = name == "reborn" ? tables.reborn : name == "quest" ? tables.quest : none;
  if (!named.empty()) return named;
  return tables.reborn;
}

std::span<const CurvePoint> tier_points(const Curve& curve, Int tier) {
  auto it = curve.find(tier);
  if (it == curve.end()) return {};
  return it->second;
}

// KS2_EXP_CURVE=off (any case, not trimmed) runs everything at its authored figures.
bool curves_off() {
  const char* v = std::getenv("KS2_EXP_CURVE");
  return v != nullptr && core::text::ascii_lower(v) == "off";
}

}  // namespace

std::filesystem::path exp_scale_path() {
  return data_dir::file(EXP_SCALE_FILE);
}

ExpScaleTables parse_exp_scale(std::string_view text) {
  if (!core::text::valid_utf8(text)) bad("not UTF-8 text");
  try {
    core::Json doc = core::parse_json(text);
    if (!doc.is_object()) bad("the top level is not an object");
    ExpScaleTables tables;
    auto member = [&](const char* name) -> const core::Json& {
      static const core::Json absent;
      auto it = doc.find(name);
      return it == doc.end() ? absent : *it;
    };
    tables.reborn = curve_of(member("reborn"), "reborn");
    tables.quest = curve_of(member("quest"), "quest");
    tables.rebirth_cost = curve_of(member("rebirth_cost"), "rebirth_cost");
    auto boost = doc.find("wild_boost");
    tables.wild_boost = boost == doc.end() ? 1.0 : factor_of(*boost);
    return tables;
  } catch (const core::DecodeError&) {
    throw;
  } catch (const std::exception& e) {
    bad(e.what());
  }
}

double table_raise(Int level, std::span<const CurvePoint> points) {
  Int lv = clamp(level, 1, 160);
  if (points.empty()) points = EXP_TABLE_RAISE;
  return interpolate(points, lv);
}

double reborn_exp_factor(Int level, Int reborn) {
  double m = 1.0;
  for (const RebornExpRow& row : REBORN_EXP_SCALE) {
    if (reborn >= row.tier && level < row.below_level) m = m * row.factor;
  }
  if (REBORN_COST && reborn > 0) {
    auto tables = current_tables();
    auto points = tier_points(tables->rebirth_cost, std::min(reborn, MAX_REBORN));
    if (!points.empty() && points.front().level <= level && level <= points.back().level) {
      m = m * _curve_at(points, level);
    }
  }
  return m;
}

Int exp_to_next(Int level, Int reborn) {
  Int lv = clamp(level, 1, 160);
  double x = static_cast<double>(EXP_TABLE[static_cast<std::size_t>(lv)]) * table_raise(lv) *
             reborn_exp_factor(level, reborn);
  return round_held(x);
}

Curve _exp_scale_table(std::string_view curve) {
  return select_curve(*current_tables(), curve);
}

double _curve_at(std::span<const CurvePoint> points, Int level) {
  if (points.empty()) return 1.0;
  return interpolate(points, level);
}

double wild_boost() {
  return current().boost;
}

double exp_scale(Int level, Int reborn, bool boost) {
  if (curves_off()) return 1.0;
  Int tier = clamp(reborn, 0, MAX_REBORN);
  const Current now = current();
  double c = _curve_at(tier_points(select_curve(*now.tables, "reborn"), tier), level);
  return boost ? c * now.boost : c;
}

double quest_scale(Int level, Int reborn) {
  if (curves_off()) return 1.0;
  Int tier = clamp(reborn, 0, MAX_REBORN);
  auto tables = current_tables();
  return _curve_at(tier_points(select_curve(*tables, "quest"), tier), level);
}

Int scaled_exp_for(Int exp, Int level, Int reborn, bool quest) {
  if (exp <= 0) return exp;
  double f = quest ? quest_scale(level, reborn) : exp_scale(level, reborn, true);
  return std::max<Int>(1, round_held(static_cast<double>(exp) * f));
}

Int pet_exp_for(Int char_exp, Int pet_exp) {
  if (char_exp > 0) return std::max(pet_exp, round_held(static_cast<double>(char_exp) * PET_EXP_FACTOR));
  return pet_exp;
}

Int pet_catch_up(Int pet_exp, Int char_level, Int pet_level) {
  double ratio = static_cast<double>(char_level) / static_cast<double>(std::max<Int>(1, pet_level));
  ratio = std::max(1.0, std::min(PET_CATCH_UP_MAX, ratio));
  return round_held(static_cast<double>(pet_exp) * ratio);
}

namespace testing {

void reset_exp_scale_cache() {
  exp_scale_table().invalidate();
  set_boost_in_force(1.0);
}

}  // namespace testing

}  // namespace ks2::rules::stats
