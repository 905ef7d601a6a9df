/*
 * Works on a copy of the rewards block and returns it with the experience figures settled. The
 * order matters: luck scales the loot, the share keys are taken out and turned into whole figures,
 * these are added to the block's own exp and pet_exp, and the curve comes last. A flat block has
 * its shares curved before the addition instead, so that no figure passes the curve twice.
 */
#include "rules/events/rewards.h"

#include <cmath>

#include "rules/common/seasonal.h"
#include "rules/events/detail.h"
#include "rules/stats/stats.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// A whole-number figure: `fallback` when unset.
std::int64_t figure(const Json& v, std::int64_t fallback, std::string_view what) {
  // Null, "" and 0 all give the fallback; only a value that is set and does not read throws.
  if (!core::truthy(v)) return fallback;
  const auto n = read_int(v);
  if (!n) throw TableError(std::string(what) + " does not read as a whole number: " + literal(v));
  return *n;
}

double share_of(const Json& v, std::string_view what) {
  if (!core::truthy(v)) return 0.0;
  const auto r = read_real(v);
  if (!r) throw TableError(std::string(what) + " does not read as a number: " + literal(v));
  return *r;
}

// need x share, to the nearest whole number, a half to the even neighbour.
std::int64_t part(std::int64_t need, double share) {
  // Under the default rounding mode 5 x 0.5 = 2.5 gives 2, and 7 x 0.5 = 3.5 gives 4.
  const double v = std::nearbyint(static_cast<double>(need) * share);
  // Written as a negated range so that NaN fails it too; the bounds lie just inside the 64-bit
  // limits, which keeps the cast below defined.
  if (!(v > -9.2e18 && v < 9.2e18)) throw TableError("an experience share is out of range");
  return static_cast<std::int64_t>(v);
}

// a + b, refused when it leaves the 64-bit range.
std::int64_t sum(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) throw TableError("an experience figure is out of range");
  return out;
}

// Pops `key` from the block: its value, or nothing when absent.
std::optional<Json> take(Json& block, const char* key) {
  const auto it = block.find(key);
  if (it == block.end()) return std::nullopt;
  // Moved out before the erase, which invalidates the iterator.
  Json v = std::move(*it);
  block.erase(it);
  return v;
}

}  // namespace

Json scaled_rewards(const Entry& spec, const Json& character, const std::optional<Json>& rewards,
                    std::optional<double> now) {
  if (!character.is_object()) throw TableError("a character record is not an object");
  // A block handed in replaces the event's own entirely, even when it is empty; the two are not
  // merged.
  const Json& source = rewards ? *rewards : core::member(spec, "rewards");
  if (core::truthy(source) && !source.is_object())
    throw TableError(detail::where(spec) + ": a rewards block is not an object");
  Json block = core::truthy(source) ? source : Json::object();

  if (is_set(spec, "luck") && core::truthy(core::member(block, "loot")) && seasonal::lucky(character, now)) {
    block["loot"] = seasonal::scale_loot(block["loot"], seasonal::LUCK_MULT);
  }

  // An absent level is 1, while one that is present but null or 0 is 0.
  const std::int64_t level = character.contains("level") ? figure(character["level"], 0, "level") : 1;
  const std::int64_t reborn = figure(core::member(character, "reborn"), 0, "reborn");
  const bool flat = core::truthy(core::member(block, "flat_exp"));

  if (block.contains("exp_share") || block.contains("pet_exp_share")) {
    // share_reborn changes only the experience to next level that the shares are measured against;
    // the curve further down still uses the character's own reborn.
    const auto share_reborn = take(block, "share_reborn");
    const std::int64_t r =
        share_reborn && !share_reborn->is_null() ? figure(*share_reborn, 0, "share_reborn") : reborn;
    const std::int64_t need = stats::exp_to_next(level, r);
    const auto exp_share_v = take(block, "exp_share");
    const double exp_share = exp_share_v ? share_of(*exp_share_v, "exp_share") : 0.0;
    const auto pet_share_v = take(block, "pet_exp_share");
    // The pet follows exp_share only when pet_exp_share is absent; a written 0 or null gives the
    // pet no share.
    const double pet_share = pet_share_v ? share_of(*pet_share_v, "pet_exp_share") : exp_share;
    std::int64_t share = part(need, exp_share);
    std::int64_t pet_part = part(need, pet_share);
    // With a need of 5000, exp 100 and exp_share 0.1, the share is 500: a flat block pays 100 +
    // curve(500), any other block curve(600).
    if (flat) {
      if (share != 0) share = stats::scaled_exp_for(share, level, reborn);
      if (pet_part != 0) pet_part = stats::scaled_exp_for(pet_part, level, reborn);
    }
    block["exp"] = sum(figure(core::member(block, "exp"), 0, "exp"), share);
    block["pet_exp"] = sum(figure(core::member(block, "pet_exp"), 0, "pet_exp"), pet_part);
  }

  if (!flat) {
    for (const char* key : {"exp", "pet_exp"}) {
      // Unset figures are left alone, so a block without exp or pet_exp does not gain the key
      // here.
      const Json& v = core::member(block, key);
      if (core::truthy(v)) block[key] = stats::scaled_exp_for(figure(v, 0, key), level, reborn);
    }
  }
  return block;
}

}  // namespace ks2::rules::events
