/*
 * Changes the level, experience, gold and reputation of stored characters, and the level and
 * experience of their pets. Each change finds the record in the store, works on it in place and
 * saves; a missing character or pet gives an empty answer. Characters and pets share set_level and
 * take_exp, with a Curve supplying the costs and point allowances that differ. Where a level is
 * set or gained through experience, the new level is written before the maxima are asked for,
 * because these are worked out from the record.
 */
#include "server/accounts/character/growth.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "core/error.h"
#include "core/log.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "rules/stats/stats.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/pets/selectors.h"

namespace ks2::server::accounts {

namespace stats = rules::stats;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Fills both bars, whatever they held; used after a level is gained or set.
void refill(Json& record, const Maxima& full) {
  record["hp"] = full.max_hp;
  record["mp"] = full.max_mp;
}

// Caps the bars at maxima that may have shrunk, without healing: with a maximum of 200, 350
// becomes 200 and 90 stays 90. A missing bar counts as full.
void lower_to(Json& record, const Maxima& full) {
  record["hp"] = std::min(int_field(record, "hp", full.max_hp), full.max_hp);
  record["mp"] = std::min(int_field(record, "mp", full.max_mp), full.max_mp);
}

// How the character forms and the pet forms differ.
struct Curve {
  // Experience needed to go from `level` to the next one.
  std::function<std::int64_t(std::int64_t level)> exp_to_next;
  // All the free points a record of that level may have had in total, spent or not.
  std::function<std::int64_t(std::int64_t level)> allowance;
};

// The rebirth count is captured by value, so a curve stays usable while the record changes, but
// must be built again if the count does.
Curve character_curve(std::int64_t reborn) {
  return {[reborn](std::int64_t level) { return stats::exp_to_next(level, reborn); },
          [reborn](std::int64_t level) { return stats::point_allowance(level, reborn); }};
}

Curve pet_curve(const Json& pet) {
  const std::int64_t reborn = rules::pets::reborn_of(pet);
  return {[reborn](std::int64_t level) { return rules::pets::exp_to_next(level, reborn); },
          [reborn](std::int64_t level) { return rules::pets::point_allowance(level, reborn); }};
}

void set_level(Json& record, std::int64_t level, std::int64_t ceiling, const Curve& curve) {
  // The ceiling is raised to at least 1 first, since a clamp needs its upper bound no lower than
  // its lower one. With a ceiling of 80, an order for 200 gives 80 and one for -3 gives 1.
  record["level"] = std::clamp<std::int64_t>(level, 1, std::max<std::int64_t>(ceiling, 1));
  record["exp"] = 0;
  // Reads back the level just clamped, not the one asked for. Points already allocated stay where
  // they are: an allowance of 60 with 45 allocated leaves 15 unspent, and with 70 allocated leaves
  // 0.
  record["unspent_points"] =
      std::max<std::int64_t>(0, curve.allowance(int_field(record, "level", 1)) - allocated_points(record));
}

// Walks levels down while experience is below 0; each level taken back takes its points.
void take_exp(Json& record, std::int64_t amount, const Curve& curve) {
  // `amount` is negative here, as both callers send 0 and above down the grant path.
  std::int64_t exp = saturating_add(int_field(record, "exp"), amount);
  std::int64_t level = int_field(record, "level", 1);
  std::int64_t unspent = int_field(record, "unspent_points");
  while (exp < 0 && level > 1) {
    // The level drops before its cost is looked up, because the cost to give back is that of the
    // step from the lower level. At level 5 with 30 experience, taking 50 leaves -20; if level 4
    // costs 100, the record ends at level 4 with 80.
    --level;
    exp = saturating_add(exp, curve.exp_to_next(level));
    // Only unspent points can be taken back, so a record that has allocated them all keeps its
    // attributes.
    unspent = std::max<std::int64_t>(0, unspent - stats::FREE_POINTS_PER_LEVEL);
  }
  record["level"] = level;
  // Still negative only when level 1 was reached with a debt left over, which is dropped.
  record["exp"] = std::max<std::int64_t>(0, exp);
  record["unspent_points"] = unspent;
}

std::optional<std::int64_t> bounded_grant(CharacterStore& store, std::string_view identity_hex,
                                          std::int64_t char_id, std::string_view key, std::int64_t amount,
                                          std::int64_t cap) {
  return store.edit(identity_hex, char_id, [&](Json& c) {
    // The sum saturates before it is clamped, so a huge grant ends at the cap instead of wrapping
    // round. A balance of 30 with an amount of -50 ends at 0, and the new balance is returned, not
    // the change.
    const std::int64_t now = std::clamp<std::int64_t>(saturating_add(int_field(c, key), amount), 0, cap);
    c[std::string(key)] = now;
    return now;
  });
}

}  // namespace

std::optional<Json> level_up_character(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const std::int64_t level = int_field(*c, "level", 1);
  const std::int64_t reborn = int_field(*c, "reborn");
  // The cap depends on the rebirth count, so both values are needed.
  if (!stats::can_level_up(level, reborn)) {
    logger()->warn("level_up_character: id={} already at level cap (level={} reborn={})", char_id, level,
                   reborn);
    return std::nullopt;
  }
  (*c)["level"] = level + 1;
  (*c)["unspent_points"] = int_field(*c, "unspent_points") + stats::FREE_POINTS_PER_LEVEL;
  Json out = *c;
  store.save(identity_hex);
  return out;
}

std::optional<ExpGain> grant_exp(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                 std::int64_t amount) {
  const std::optional<std::int64_t> gained = grant_exp_levels(store, identity_hex, char_id, amount);
  if (!gained) return std::nullopt;
  // A gain was returned, so the character exists and the lookup can be dereferenced.
  return ExpGain{*store.peek(identity_hex, char_id), *gained};
}

std::optional<std::int64_t> grant_exp_levels(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t amount) {
  return store.edit(identity_hex, char_id, [&](Json& c) {
    std::int64_t exp = saturating_add(int_field(c, "exp"), std::max<std::int64_t>(amount, 0));
    std::int64_t level = int_field(c, "level", 1);
    const std::int64_t reborn = int_field(c, "reborn");
    std::int64_t unspent = int_field(c, "unspent_points");
    std::int64_t gained = 0;
    // The cost is looked up anew for each level. If levels 1 and 2 cost 100 and 150, a level 1
    // character with 260 experience reaches level 3 with 10 left, a gain of 2.
    while (stats::can_level_up(level, reborn) && exp >= stats::exp_to_next(level, reborn)) {
      exp -= stats::exp_to_next(level, reborn);
      ++level;
      unspent += stats::FREE_POINTS_PER_LEVEL;
      ++gained;
    }
    // Keeps a capped character's bar just under full: if the next level would cost 500, experience
    // stops at 499.
    if (!stats::can_level_up(level, reborn)) exp = std::min(exp, stats::exp_to_next(level, reborn) - 1);
    c["exp"] = exp;
    c["level"] = level;
    c["unspent_points"] = unspent;
    if (gained > 0) {
      // Bars are filled only when a level was gained; a grant that stays within the level leaves
      // them as they are.
      refill(c, store.services().char_stats(c));
      logger()->info("grant_exp: id={} gained {} level(s) -> level {} ({} exp into next)", char_id, gained,
                     level, exp);
    }
    return gained;
  });
}

std::optional<Json> admin_set_level(CharacterStore& store, std::string_view identity_hex,
                                    std::int64_t char_id, std::int64_t level) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const std::int64_t reborn = int_field(*c, "reborn");
  // The cap follows the character's rebirth count, which this order leaves unchanged. The
  // experience goes back to 0.
  set_level(*c, level, stats::level_cap(reborn), character_curve(reborn));
  refill(*c, store.services().char_stats(*c));
  Json out = *c;
  store.save(identity_hex);
  core::log::audit(logger())->warn("ADMIN set_level: id={} -> level {} ({} unspent points)", char_id,
                                   int_field(out, "level"), int_field(out, "unspent_points"));
  return out;
}

std::optional<Json> admin_adjust_exp(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::int64_t amount) {
  if (amount >= 0) {
    std::optional<ExpGain> g = grant_exp(store, identity_hex, char_id, amount);
    if (!g) return std::nullopt;
    return std::move(g->record);
  }
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  take_exp(*c, amount, character_curve(int_field(*c, "reborn")));
  // The level may have dropped, and the maxima with it, so the bars are held to the new ones.
  lower_to(*c, store.services().char_stats(*c));
  Json out = *c;
  store.save(identity_hex);
  core::log::audit(logger())->warn("ADMIN adjust_exp: id={} {} -> level {} ({} exp)", char_id,
                                   signed_text(amount), int_field(out, "level"), int_field(out, "exp"));
  return out;
}

std::optional<ExpGain> grant_pet_exp(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::int64_t uid, std::int64_t amount) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Json* pet = find_pet(*c, uid);
  if (!pet) return std::nullopt;
  // The ceiling is worked out with the owner's record as well as the pet's, unlike a character's
  // cap.
  const std::int64_t ceiling = pet_level_ceiling(store, *c, *pet);
  const Curve curve = pet_curve(*pet);
  std::int64_t exp = saturating_add(int_field(*pet, "exp"), std::max<std::int64_t>(amount, 0));
  std::int64_t level = int_field(*pet, "level", 1);
  std::int64_t unspent = int_field(*pet, "unspent_points");
  std::int64_t gained = 0;
  // The ceiling stops the climb but not the experience, which is kept whole. If the ceiling later
  // rises, the next grant, even one of 0, can turn what is stored into several levels.
  while (level < ceiling && exp >= curve.exp_to_next(level)) {
    exp -= curve.exp_to_next(level);
    ++level;
    unspent += stats::FREE_POINTS_PER_LEVEL;
    ++gained;
  }
  (*pet)["exp"] = exp;
  (*pet)["level"] = level;
  (*pet)["unspent_points"] = unspent;
  if (gained > 0) {
    refill(*pet, store.services().pet_stats(*pet));
    logger()->info("grant_pet_exp: char={} pet={} gained {} level(s) -> {}", char_id, uid, gained, level);
  }
  ExpGain out{*pet, gained};
  store.save(identity_hex);
  return out;
}

std::optional<Json> admin_set_pet_level(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, std::int64_t uid, std::int64_t level) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Json* pet = find_pet(*c, uid);
  if (!pet) return std::nullopt;
  // Clamped to the same ceiling that grant_pet_exp climbs to, so an order cannot lift a pet past
  // it.
  set_level(*pet, level, pet_level_ceiling(store, *c, *pet), pet_curve(*pet));
  refill(*pet, store.services().pet_stats(*pet));
  Json out = *pet;
  store.save(identity_hex);
  core::log::audit(logger())->warn("ADMIN set_pet_level: char={} pet={} -> level {}", char_id, uid,
                                   int_field(out, "level"));
  return out;
}

std::optional<Json> admin_adjust_pet_exp(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t uid, std::int64_t amount) {
  if (amount >= 0) {
    std::optional<ExpGain> g = grant_pet_exp(store, identity_hex, char_id, uid, amount);
    if (!g) return std::nullopt;
    return std::move(g->record);
  }
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Json* pet = find_pet(*c, uid);
  if (!pet) return std::nullopt;
  take_exp(*pet, amount, pet_curve(*pet));
  lower_to(*pet, store.services().pet_stats(*pet));
  Json out = *pet;
  store.save(identity_hex);
  core::log::audit(logger())->warn("ADMIN adjust_pet_exp: char={} pet={} {} -> level {}", char_id, uid,
                                   signed_text(amount), int_field(out, "level"));
  return out;
}

std::int64_t gold_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.record(identity_hex, char_id);
  return c ? int_field(*c, "gold") : 0;
}

std::optional<std::int64_t> grant_gold(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t amount) {
  return bounded_grant(store, identity_hex, char_id, "gold", amount, GOLD_CAP);
}

Outcome try_spend_gold(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t amount) {
  // A negative spend would add gold, so it is thrown back as a caller's error before the record is
  // looked up.
  if (amount < 0) throw core::ValueError("a spend of gold must be 0 or more, not " + std::to_string(amount));
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  const std::int64_t purse = int_field(*c, "gold");
  // A purse exactly equal to the price is enough. The refusal carries the unchanged record, which
  // sets it apart from a missing character, where both members are empty.
  if (purse < amount) return {*c, std::string(REFUSE_NO_GOLD)};
  (*c)["gold"] = purse - amount;
  Json out = *c;
  store.save(identity_hex);
  return {std::move(out), std::nullopt};
}

std::optional<std::int64_t> grant_reputation(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t amount) {
  return bounded_grant(store, identity_hex, char_id, "reputation", amount, REPUTATION_CAP);
}

}  // namespace ks2::server::accounts
