/*
 * Decides whether two gems may be combined, rolls the outcome, names the item made, and turns a
 * resistance gem into a diamond of the same grade. combine runs combine_check first, then rolls
 * against success_rate if the grade needs stardust, and hands a win to combine_result with the
 * same random source. The overloads taking a Rules let one snapshot serve several questions; the
 * public ones fetch the current rules themselves.
 */
#include "rules/gems/combine.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "rules/gems/sockets.h"

namespace ks2::rules::gems {

std::optional<std::string_view> stardust_kind(std::optional<Int> item_type) {
  if (!item_type) return std::nullopt;
  if (is_perfect_stardust(*item_type)) return "perfect";
  if (*item_type == IMPERFECT_STARDUST) return "imperfect";
  if (*item_type == LEGENDARY_STARDUST) return "legendary";
  return std::nullopt;
}

namespace {

bool needs_stardust(Int grade, const Rules& r) {
  return grade > r.free_max_grade;
}

double success_rate(Int grade, std::optional<Int> stardust_type, const Rules& r) {
  if (!needs_stardust(grade, r)) return 1.0;
  const auto kind = stardust_kind(stardust_type);
  if (!kind) return 0.0;
  const auto it = r.stardust_rates.find(*kind);
  if (it == r.stardust_rates.end()) return 0.0;
  for (const Band& band : it->second) {
    if (grade <= band.to) return std::max(0.0, std::min(band.chance, 1.0));
  }
  return 0.0;
}

}  // namespace

bool needs_stardust(Int grade) {
  return needs_stardust(grade, *rules());
}

double success_rate(Int grade, std::optional<Int> stardust_type) {
  return success_rate(grade, stardust_type, *rules());
}

std::optional<std::string_view> combine_check(Int a_type, Int b_type, std::optional<Int> stardust_type,
                                              bool rookie) {
  const auto a = gem_info(a_type);
  const auto b = gem_info(b_type);
  if (!a || !b) return REFUSE_NOT_GEM;
  if (a->family != b->family) return REFUSE_FAMILY;
  if (a->grade != b->grade) return REFUSE_GRADE;
  const std::shared_ptr<const Rules> r = rules();
  if (a->grade >= r->max_grade) return REFUSE_MAX;
  if (rookie && a->grade > r->rookie_max_grade) return REFUSE_ROOKIE;
  // Checked before the grade's need, so a wrong item offered as stardust is refused even where
  // none is required; a real stardust passes there and changes nothing.
  if (stardust_type && !is_stardust(*stardust_type)) return REFUSE_NOT_STARDUST;
  if (!needs_stardust(a->grade, *r)) return std::nullopt;
  if (!stardust_type) return REFUSE_NO_STARDUST;
  if (success_rate(a->grade, stardust_type, *r) <= 0.0) return REFUSE_DUST_WEAK;
  return std::nullopt;
}

Int combine_result(Int a_type, Int b_type, rng::Source* rng) {
  const auto a = gem_info(a_type);
  const auto b = gem_info(b_type);
  if (!a || !b) throw core::ValueError("only two gems combine");
  Int kind = a->kind;
  // Equal kinds keep their kind without a draw. Different kinds draw from the whole family, so the
  // result may match neither gem; for diamonds the range spans both tables.
  if (a->kind != b->kind) {
    rng::Source& source = rng::or_default(rng);
    kind = a->family == "gem" ? source.randrange(GEM_KINDS_PER_GRADE)
                              : source.randrange(DIAMOND_KINDS_PER_GRADE + DIAMOND2_KINDS_PER_GRADE);
  }
  return item_for(a->family, kind, a->grade + 1);
}

Outcome combine(Int a_type, Int b_type, std::optional<Int> stardust_type, bool rookie, rng::Source* rng,
                std::optional<bool> force) {
  if (auto refusal = combine_check(a_type, b_type, stardust_type, rookie)) return {std::nullopt, refusal};
  rng::Source& source = rng::or_default(rng);
  const Int grade = gem_info(a_type)->grade;
  const std::shared_ptr<const Rules> r = rules();
  // Stands for grades that need no stardust: they win without a draw, and `force` is not
  // consulted.
  bool won = true;
  if (needs_stardust(grade, *r)) {
    won = force ? *force : source.random() < success_rate(grade, stardust_type, *r);
  }
  if (!won) return {};
  return {combine_result(a_type, b_type, &source), std::nullopt};
}

Outcome convert(Int gem_type, rng::Source* rng) {
  const auto info = gem_info(gem_type);
  if (!info || info->family != "gem") return {std::nullopt, REFUSE_NOT_GEM};
  const auto conv = std::find_if(CONVERSIONS.begin(), CONVERSIONS.end(),
                                 [&](const auto& c) { return c.first == info->colour; });
  if (conv == CONVERSIONS.end()) return {std::nullopt, REFUSE_NO_DIAMOND};
  rng::Source& source = rng::or_default(rng);
  std::vector<Int> kinds;
  for (std::size_t i = 0; i < DIAMOND_KINDS.size(); ++i)
    if (DIAMOND_KINDS[i].colour == conv->second) kinds.push_back(static_cast<Int>(i));
  // Second-table diamonds are numbered after the first table's, the joint numbering item_for
  // splits again. Without the offset they would name first-table diamonds.
  for (std::size_t i = 0; i < DIAMOND2_KINDS.size(); ++i)
    if (DIAMOND2_KINDS[i].colour == conv->second)
      kinds.push_back(DIAMOND_KINDS_PER_GRADE + static_cast<Int>(i));
  const Int kind = source.choice(kinds);
  return {item_for("diamond", kind, info->grade), std::nullopt};
}

}  // namespace ks2::rules::gems
