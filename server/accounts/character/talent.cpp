/*
 * Changes the stored character's own record in place: a function takes a pointer to it from the
 * store, tests its refusals, writes the fields and saves by identity, so the writes have to come
 * before the save. Grants and spending meet in shared balances: `add_talent` feeds the talent that
 * `upgrade_skill` spends together with gold, and `grant_points` fills the pool that
 * `allocate_point` empties. A skill's level and its talent total sit in two separate objects of
 * the record, both keyed by the skill id as decimal text. `skill_invested` reconciles the two when
 * the total lags behind the level.
 */
#include "server/accounts/character/talent.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "rules/stats/stats.h"

namespace ks2::server::accounts {

namespace skills = rules::skills;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Reads one number out of a per-skill object. A missing object, a value that is not an object, a
// missing id and an entry that yields no integer all come back as 0, so callers cannot tell "never
// stored" from a stored 0 and apply their own floor.
std::int64_t entry_at(const Json& character, std::string_view object, std::int64_t skill_id) {
  const Json* o = field(character, object);
  if (!o || !o->is_object()) return 0;
  const Json* v = field(*o, std::to_string(skill_id));
  return v ? integer_of(*v).value_or(0) : 0;
}

// Adds `amount` to the balance, held within 0 and the top of the 64-bit range, and saves;
// the record, or null for no such character.
const Json* add_talent(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t amount) {
  // The sum saturates first and is floored at 0 after, so a negative amount takes talent away
  // without leaving a debt: a balance of 30 with -50 gives -20 and is stored as 0.
  Json* c = store.record(identity_hex, char_id);
  if (!c) return nullptr;
  (*c)[skills::TALENT_FIELD] =
      std::max<std::int64_t>(0, saturating_add(int_field(*c, skills::TALENT_FIELD), amount));
  store.save(identity_hex);
  // This points at the stored record, not at a copy, so both callers read the balance as it stands
  // after the clamp.
  return c;
}

}  // namespace

std::optional<Json> allocate_point(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::string_view stat, std::int64_t count) {
  const auto& attrs = rules::stats::ATTRS;
  // The name becomes a key in the record further down, so only the listed attributes get past
  // here; any other text would otherwise be stored as a new member.
  if (std::find(attrs.begin(), attrs.end(), stat) == attrs.end()) {
    logger()->warn("allocate_point: unknown stat {}", repr(stat));
    return std::nullopt;
  }
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // This has to be refused apart from the pool test, which a negative count would pass: with a
  // pool of 2 and a count of -3, 2 < -3 is false and 2 - (-3) would raise the pool to 5.
  if (count < 1) {
    logger()->warn("allocate_point: id={} tried to spend {} points -- refused", char_id, count);
    return std::nullopt;
  }
  const std::int64_t pool = int_field(*c, "unspent_points");
  if (pool < count) {
    logger()->warn("allocate_point: id={} has {} unspent points, tried to spend {}", char_id, pool, count);
    return std::nullopt;
  }
  // Read through `field` before the `[]` below, which inserts a null member when there is none.
  // Without an allocation object the attribute counts as 0.
  const Json* held = field(*c, "allocated");
  const std::int64_t spent = held && held->is_object() ? int_field(*held, stat) : 0;
  Json& allocated = (*c)["allocated"];
  // The first spend, or a value of the wrong type, starts a new object with every attribute at 0,
  // so the record lists them all and not just the one bought. With 5 unspent, 3 points into an
  // attribute at 2 leave it at 5 and the pool at 2.
  if (!allocated.is_object()) {
    allocated = Json::object();
    for (const std::string_view a : attrs) allocated[std::string(a)] = 0;
  }
  allocated[std::string(stat)] = saturating_add(spent, count);
  (*c)["unspent_points"] = pool - count;
  Json out = *c;
  store.save(identity_hex);
  return out;
}

std::int64_t talent_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.record(identity_hex, char_id);
  return c ? int_field(*c, skills::TALENT_FIELD) : 0;
}

// A skill with no stored entry reads as 0 and is lifted to level 1, so an untouched skill needs
// nothing in the record.
std::int64_t skill_level(const Json& character, std::int64_t skill_id) {
  return std::max<std::int64_t>(1, entry_at(character, skills::SKILLS_FIELD, skill_id));
}

// Takes the larger of the stored total and the threshold of the current level. `set_skill_level`
// writes a level without touching the total, so a skill raised that way still upgrades from its
// new level and not from the old total.
std::int64_t skill_invested(const Json& character, std::int64_t skill_id) {
  return std::max(entry_at(character, skills::SKILL_TALENT_FIELD, skill_id),
                  skills::talent_threshold(skill_level(character, skill_id)));
}

Upgrade upgrade_skill(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t skill_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {UpgradeCode::unknown, std::nullopt};
  const skills::Levels loadout = skills::loadout(*c);
  // The rules' entry is looked up only for a skill in the character's loadout, so one outside it
  // and one the rules do not know end in the same `unknown` answer. That answer carries the
  // record, unlike the one for a missing character.
  const bool usable =
      std::any_of(loadout.begin(), loadout.end(), [&](const auto& entry) { return entry.first == skill_id; });
  const skills::SkillEntry entry = usable ? skills::get(skill_id) : nullptr;
  if (!entry) {
    logger()->warn("upgrade_skill: id={} cannot use skill {}", char_id, skill_id);
    return {UpgradeCode::unknown, *c};
  }
  const std::int64_t reborn = int_field(*c, "reborn");
  const std::int64_t cap = skills::skill_level_cap(reborn);
  std::int64_t invested = skill_invested(*c, skill_id);
  // The ceiling is tested on the level the total is worth, not on the stored level, and before any
  // price is worked out, so a finished skill answers `at_cap` even when the character could not
  // pay.
  if (skills::level_for_talent(invested, cap) >= cap) return {UpgradeCode::at_cap, *c};
  const std::int64_t rank = skills::rank_of(*entry);
  const auto [talent_cost, gold_cost] = skills::invest_step(rank, invested, reborn);
  const std::int64_t talent = int_field(*c, skills::TALENT_FIELD);
  // Both balances are tested before either is written, so a click short of gold costs no talent.
  // When both are short, the answer is `no_talent`.
  if (talent < talent_cost) return {UpgradeCode::no_talent, *c};
  const std::int64_t gold = int_field(*c, "gold");
  if (gold < gold_cost) return {UpgradeCode::no_gold, *c};
  (*c)[skills::TALENT_FIELD] = talent - talent_cost;
  (*c)["gold"] = gold - gold_cost;
  // The level is worked out again from the new total instead of being counted up by one, so it
  // follows the talent thresholds and stays consistent with the total stored beside it.
  invested = saturating_add(invested, talent_cost);
  const std::int64_t level = skills::level_for_talent(invested, cap);
  const std::string key = std::to_string(skill_id);
  // Writes the total and the level under the same key, each into its own object, which is created
  // if the record has none or holds something else there. Both go in before the one save.
  for (const auto& [object, value] :
       {std::pair{skills::SKILL_TALENT_FIELD, invested}, {skills::SKILLS_FIELD, level}}) {
    Json& o = (*c)[std::string(object)];
    if (!o.is_object()) o = Json::object();
    o[key] = value;
  }
  store.save(identity_hex);
  logger()->info("upgrade_skill: id={} {} {} +{} talent, {} gold -> {}/{}, level {}", char_id,
                 log_safe(text_field(*entry, "name")), rank, talent_cost, gold_cost, invested,
                 skills::talent_threshold(std::min(level + 1, cap)), level);
  return {UpgradeCode::ok, *c};
}

// Also takes talent away when `amount` is negative. The log shows the amount asked for beside the
// resulting balance, so the two need not add up when the clamp has cut in.
std::optional<std::int64_t> grant_talent(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t amount) {
  const Json* c = add_talent(store, identity_hex, char_id, amount);
  if (!c) return std::nullopt;
  const std::int64_t now = int_field(*c, skills::TALENT_FIELD);
  logger()->info("grant_talent: id={} {} -> {}", char_id, signed_text(amount), now);
  return now;
}

std::optional<Json> admin_grant_talent(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t amount) {
  const Json* c = add_talent(store, identity_hex, char_id, amount);
  if (!c) return std::nullopt;
  // The amount asked for, not the change made (a take larger than the balance stops at 0).
  core::log::audit(logger())->warn("ADMIN grant_talent: id={} {} -> {}", char_id, signed_text(amount),
                                   int_field(*c, skills::TALENT_FIELD));
  return *c;
}

std::optional<Json> grant_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                 std::int64_t amount) {
  Json* c = store.record(identity_hex, char_id);
  // Unlike talent, points can only be added here: zero and negative amounts are refused without a
  // log line, and a sum past the 64-bit range stays at its top.
  if (!c || amount < 1) return std::nullopt;
  const std::int64_t now = saturating_add(int_field(*c, "unspent_points"), amount);
  (*c)["unspent_points"] = now;
  Json out = *c;
  store.save(identity_hex);
  logger()->info("grant_points: id={} +{} -> {}", char_id, amount, now);
  return out;
}

std::optional<Json> set_skill_level(CharacterStore& store, std::string_view identity_hex,
                                    std::int64_t char_id, std::int64_t skill_id, std::int64_t level) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const skills::Levels loadout = skills::loadout(*c);
  const bool usable =
      std::any_of(loadout.begin(), loadout.end(), [&](const auto& entry) { return entry.first == skill_id; });
  // The ceiling depends on the character's rebirths, so the same level can be refused for one
  // character and accepted for another.
  const std::int64_t cap = skills::skill_level_cap(int_field(*c, "reborn"));
  if (!usable || level < 1 || level > cap) {
    logger()->warn("set_skill_level: id={} skill {} level {} refused ({})", char_id, skill_id, level,
                   usable ? "out of range" : "not in the loadout");
    return std::nullopt;
  }
  // Only the level is written: no talent or gold is charged and the talent total stays as it was.
  Json& levels = (*c)[std::string(skills::SKILLS_FIELD)];
  if (!levels.is_object()) levels = Json::object();
  levels[std::to_string(skill_id)] = level;
  Json out = *c;
  store.save(identity_hex);
  logger()->info("set_skill_level: id={} skill {} -> level {}", char_id, skill_id, level);
  return out;
}

namespace {

// The tier set, logged as an administrator's change or not.
std::optional<Json> put_skill_tier(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t tier, bool admin) {
  // Shared body of the two public forms. The flag alters only the log's wording and level, so both
  // apply the same refusals and write the same field.
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  if (tier != skills::TIER_BASE && tier != skills::TIER_TRAINER && tier != skills::TIER_DROW) {
    logger()->warn("{}set_skill_tier: id={} bad tier {}", admin ? "admin_" : "", char_id, tier);
    return std::nullopt;
  }
  (*c)[std::string(skills::TIER_FIELD)] = tier;
  // Counted after the tier is written, so the number logged is the loadout under the new tier and
  // not the one before.
  const std::size_t open = skills::loadout(*c).size();
  Json out = *c;
  store.save(identity_hex);
  core::log::audit(logger())->log(admin ? spdlog::level::warn : spdlog::level::info,
                                  "{}set_skill_tier: id={} -> tier {} ({} skills)", admin ? "ADMIN " : "",
                                  char_id, tier, open);
  return out;
}

}  // namespace

std::optional<Json> set_skill_tier(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t tier) {
  return put_skill_tier(store, identity_hex, char_id, tier, false);
}

std::optional<Json> admin_set_skill_tier(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t tier) {
  return put_skill_tier(store, identity_hex, char_id, tier, true);
}

}  // namespace ks2::server::accounts
