/*
 * Spends a character's prize currency on a named pool and pays what the pool gives. redeem_roll
 * hands daily and guild war pools to their own claim functions; for the others decide settles
 * prize and cost from the pool's figures. Balance and bag room are checked next, and only then is
 * the cost taken, the chance rolled and the prize paid through the grant functions. The balance
 * helpers at the end share one clamped edit of the stored record.
 */
#include "server/accounts/prizes/redeem.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <variant>

#include "core/arith.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "rules/pets/pets.h"
#include "rules/pets/record.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/prizes/claims.h"
#include "server/accounts/prizes/pools.h"
#include "server/accounts/prizes/tolls.h"

namespace ks2::server::accounts {

namespace mentor = rules::mentor;
namespace seam = rules::items_seam;
namespace tv = rules::table_value;

namespace {

// The battle pet a pool pays: as `active_pet` reads it, a retired pet the record still
// names is none.
Json* paid_pet(Json& character) {
  Json* pet = battle_pet(character);
  return pet && !rules::pets::is_retired(*pet) ? pet : nullptr;
}

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

using Stacks = RedeemResult::Stacks;

// The balance passed in is the one the player is told, so a lost roll passes what is left after
// the cost.
RedeemResult refused(std::uint32_t reason, std::int64_t balance) {
  return {reason, mentor::PRIZE_NONE, 0, balance, {}};
}

// What the pool's figures decided, before the balance, the room and the roll.
struct Prize {
  std::uint32_t kind = mentor::PRIZE_NONE;
  std::int64_t paid = 0;  // gold, talent, exp, pet exp or intimacy
  // For a figure prize this is the amount again; for items it is one type out of the stacks.
  std::int64_t prize_id = 0;
  // In points of the pool's currency: the amount asked for by per-point and exp prizes, the pool's
  // fixed "cost" for the rest.
  std::int64_t cost = 0;
  Stacks stacks;
};
using Decision = std::variant<Prize, std::uint32_t>;  // the prize, or the refusal

std::int64_t at_least(std::int64_t v, std::int64_t low) {
  return std::max(v, low);
}

// The "chance" of a pool as a number within 0..1 (anything else 0).
double chance_of(const Json& pool) {
  // A missing, unreadable or infinite chance becomes 0, which leaves the pity count as the only
  // way to win.
  const auto it = pool.find("chance");
  if (it == pool.end()) return 0.0;
  const auto v = tv::real(*it, {});
  if (!v || !std::isfinite(*v)) return 0.0;
  return std::clamp(*v, 0.0, 1.0);
}

bool flag(const Json& pool, std::string_view key) {
  const auto it = pool.find(key);
  return it != pool.end() && tv::stored_integer(*it) != 0;
}

// The most any one draw loop may hand: everything beyond could never fit the bag, and the
// room check refuses it anyway.
std::int64_t draw_cap(const std::vector<std::int64_t>& types) {
  // The bag's slots times the largest stack among the types: with stacks of 99 and of 1 in the
  // pool, the cap is TOTAL_SLOTS x 99.
  std::int64_t cap = 1;
  for (const std::int64_t t : types)
    cap = std::max(cap, seam::is_stackable(t) ? at_least(seam::max_stack(t), 1) : 1);
  return core::checked_mul(seam::TOTAL_SLOTS, cap);
}

// `qty` draws from `types`, counted per type into `counts`; the first type drawn.
std::int64_t draw_items(const std::vector<std::int64_t>& types, std::int64_t qty, std::string_view pool_name,
                        std::map<std::int64_t, std::int64_t>& counts, rules::rng::Source& rng) {
  // Types must not be empty, as choice has to pick one; the callers test that first.
  const std::int64_t cap = draw_cap(types);
  if (qty > cap) {
    logger()->warn("redeem: pool {} draws {} items, more than a bag holds -- drawing {}", repr(pool_name),
                   qty, cap);
    qty = cap;
  }
  std::int64_t first = 0;
  for (std::int64_t i = 0; i < qty; ++i) {
    const std::int64_t t = rng.choice(types);
    if (i == 0) first = t;
    ++counts[t];
  }
  return first;
}

// The map's order carries over, so stacks stand in ascending type with one entry per type.
Stacks stacks_of(const std::map<std::int64_t, std::int64_t>& counts) {
  return {counts.begin(), counts.end()};
}

// Cost and steps of a per-point price: the refusal, or the number of steps bought.
std::variant<std::int64_t, std::uint32_t> steps_of(const Json& pool, std::int64_t cost) {
  // With a step of 10, a cost of 30 buys 3 steps and a cost of 25 is refused, since a remainder
  // would be points spent for nothing. A step missing or below 1 counts as 1.
  if (cost <= 0) return mentor::REDEEM_POINTS_SHORT;
  const std::int64_t step = at_least(tv::stored_member(pool, "step"), 1);
  if (cost % step != 0) return mentor::REDEEM_STEP;
  return cost / step;
}

// A product of a figure and a count, refused (logged) past 64 bits or below 0.
std::optional<std::int64_t> product(std::int64_t a, std::int64_t b, std::string_view pool_name) {
  // checked_mul reports overflow by throwing core::Error; that and a negative product end in the
  // same warning.
  try {
    const std::int64_t p = core::checked_mul(a, b);
    if (p >= 0) return p;
  } catch (const core::Error&) {
  }
  logger()->warn("redeem: pool {} prices {} x {}, out of range -- refused", repr(pool_name), a, b);
  return std::nullopt;
}

// The branches are tried in order and the first that fits returns, so a pool with both gold and
// talent pays gold. Nothing is charged here: the cost travels in the Prize, and redeem_roll checks
// it against the balance.
Decision decide(Json& c, const Json& pool, std::string_view pool_name, std::int64_t amount,
                const RedeemHooks& hooks, rules::rng::Source& rng) {
  const std::int64_t gold = tv::stored_member(pool, "gold");
  const std::int64_t talent = tv::stored_member(pool, "talent");
  const std::int64_t exp = tv::stored_member(pool, "exp");
  const std::int64_t pet_exp = tv::stored_member(pool, "pet_exp");
  const std::int64_t intimacy = tv::stored_member(pool, "intimacy");
  const std::int64_t fixed = at_least(tv::stored_member(pool, "cost"), 0);
  const bool per_point = flag(pool, "per_point");
  // A negative amount counts as 0, which the per-point and exp prizes refuse as too few points.
  const std::int64_t asked = at_least(amount, 0);

  // With a step of 10 and a figure of 500, asking for 30 pays 3 x 500 = 1500 and costs 30. A
  // product out of range is refused as if points were short.
  auto by_steps = [&](std::int64_t figure, std::uint32_t kind) -> Decision {
    const auto steps = steps_of(pool, asked);
    if (const auto* r = std::get_if<std::uint32_t>(&steps)) return *r;
    const auto paid = product(std::get<std::int64_t>(steps), figure, pool_name);
    if (!paid) return mentor::REDEEM_POINTS_SHORT;
    return Prize{kind, *paid, *paid, asked, {}};
  };

  // a. intimacy by the point
  if (per_point && intimacy > 0) {
    Decision d = by_steps(intimacy, mentor::PRIZE_INTIMACY);
    if (std::holds_alternative<std::uint32_t>(d)) return d;
    Json* pet = paid_pet(c);
    if (!pet) return mentor::REDEEM_NO_PET;
    // Comes before intimacy_of, so the room left is measured on the pet after this call.
    rules::pets::split_bond(*pet);
    const auto& p = std::get<Prize>(d);
    // Subtracting from the maximum avoids adding two large figures. An amount that only partly
    // fits is refused whole, so no points go to intimacy the pet cannot take.
    if (p.paid > rules::pets::MAX_INTIMACY - rules::pets::intimacy_of(*pet)) return mentor::REDEEM_FULL;
    return d;
  }
  // b. gold or talent by the point
  if (per_point && (gold > 0 || talent > 0))
    return gold > 0 ? by_steps(gold, mentor::PRIZE_GOLD) : by_steps(talent, mentor::PRIZE_TALENT);
  // c, d. fixed gold, fixed talent
  if (gold > 0) return Prize{mentor::PRIZE_GOLD, gold, gold, fixed, {}};
  // Fixed prizes ignore the amount asked for and cost the pool's "cost".
  if (talent > 0) return Prize{mentor::PRIZE_TALENT, talent, talent, fixed, {}};
  // e. exp by the point
  if (exp > 0 || pet_exp > 0) {
    // These pay by the point without a "per_point" flag and without steps: 20 points at 300 exp
    // pay 6000. When both figures are set, "exp" wins and no pet is needed.
    if (asked <= 0) return mentor::REDEEM_POINTS_SHORT;
    if (exp <= 0 && !paid_pet(c)) return mentor::REDEEM_NO_PET;
    const auto paid = product(asked, exp > 0 ? exp : pet_exp, pool_name);
    if (!paid) return mentor::REDEEM_POINTS_SHORT;
    return Prize{exp > 0 ? mentor::PRIZE_EXP : mentor::PRIZE_PET_EXP, *paid, *paid, asked, {}};
  }
  std::map<std::int64_t, std::int64_t> counts;
  // f. toll
  if (const auto it = pool.find("toll"); it != pool.end() && it->is_array() && !it->empty()) {
    if (const auto fault = toll_fault(*it)) {
      logger()->error("redeem: pool {} refused: {}", repr(pool_name), *fault);
      return mentor::REDEEM_POOL_EMPTY;
    }
    // Entries that give this character nothing are removed before the pick, so they cannot use up
    // one of the draws.
    Json kept = Json::array();
    for (const Json& e : *it)
      if (e.is_object() && !redeem_pool_items(c, e, &rng).empty()) kept.push_back(e);
    if (kept.empty()) return mentor::REDEEM_POOL_EMPTY;
    std::int64_t draws = tv::stored_member(pool, "draws");
    if (draws == 0) draws = mentor::TOLL_DRAWS;
    draws = at_least(draws, 1);
    for (const Json& entry : pick_toll_entries(kept, draws, &rng)) {
      // Resolved again for each pick; all picks add to the same counts, so a type drawn by two
      // entries ends in one stack.
      const auto types = redeem_pool_items(c, entry, &rng);
      if (types.empty()) continue;
      draw_items(types, at_least(tv::stored_member(entry, "qty"), 1), pool_name, counts, rng);
    }
    if (counts.empty()) return mentor::REDEEM_POOL_EMPTY;
    Stacks s = stacks_of(counts);
    // The stacks are sorted, so the id reported is the lowest type won, not the first drawn.
    const std::int64_t id = s.front().first;
    return Prize{mentor::PRIZE_ITEM, 0, id, fixed, std::move(s)};
  }
  // g. an item pool
  const auto types = redeem_pool_items(c, pool, &rng);
  if (types.empty()) return mentor::REDEEM_POOL_EMPTY;
  // Here the id reported is the first item drawn, even if a lower type was drawn later.
  const std::int64_t first =
      draw_items(types, at_least(tv::stored_member(pool, "qty"), 1), pool_name, counts, rng);
  return Prize{mentor::PRIZE_ITEM, 0, first, fixed, stacks_of(counts)};
}

std::string prize_text(const Stacks& stacks) {
  std::string out;
  for (const auto& [t, n] : stacks) {
    if (!out.empty()) out += ", ";
    const std::string name = seam::name(t);
    out += std::to_string(n) + " x " + std::to_string(t) + " " + (name.empty() ? "None" : repr(name));
  }
  return out;
}

}  // namespace

// The pointer leads into the character's record, so it must not be kept across calls that may move
// or change that record.
Json* battle_pet(Json& character) {
  const std::int64_t uid = tv::stored_member(character, "active_pet");
  if (uid == 0) return nullptr;
  return find_pet(character, uid);
}

// The number of losses in a row on this pool; only pools with a "pity" figure are counted.
std::int64_t redeem_tries(const Json& character, std::string_view pool_name) {
  const Json* tries = field(character, "redeem_tries");
  if (!tries || !tries->is_object()) return 0;
  return tv::stored_member(*tries, pool_name);
}

// The order matters: decide, balance and room may all refuse while the currency and the try count
// are still untouched. After that the cost is gone even when the roll is lost.
RedeemResult redeem_roll(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::string_view pool_name, std::int64_t amount, const RedeemHooks& hooks) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return refused(mentor::REDEEM_NO_POOL, 0);
  const auto pool = mentor::pool(pool_name);
  // Asked for before the pool itself is checked, so that even the refusal for an unknown pool
  // carries a balance.
  const std::string currency = mentor::currency_field(pool.get());
  const std::int64_t balance = tv::stored_member(*c, currency);
  if (!pool || !pool->is_object()) return refused(mentor::REDEEM_NO_POOL, balance);

  // Null, false and empty text count as no daily pool. Daily and guild war pools return from their
  // own functions, so the cost, chance and pity below do not apply to them.
  if (const auto it = pool->find("daily"); it != pool->end() && !it->is_null() && *it != false && *it != "") {
    const std::string what = it->is_string() ? it->get<std::string>() : it->dump();
    if (hooks.daily_blessing) return hooks.daily_blessing(identity_hex, char_id, what, balance);
    return daily_blessing(store, identity_hex, char_id, what, balance);
  }
  if (flag(*pool, "guild_war")) {
    if (hooks.claim_war_reward) return hooks.claim_war_reward(identity_hex, char_id, balance);
    return claim_war_reward(store, identity_hex, char_id, balance);
  }

  rules::rng::Source& rng = rules::rng::or_default(store.services().rng);
  Decision d = decide(*c, *pool, pool_name, amount, hooks, rng);
  if (const auto* r = std::get_if<std::uint32_t>(&d)) return refused(*r, balance);
  Prize p = std::move(std::get<Prize>(d));

  if (balance < p.cost) {
    logger()->info("redeem: id={} has {} {}, pool {} costs {} -- refused", char_id, balance, currency,
                   repr(pool_name), p.cost);
    return refused(mentor::REDEEM_POINTS_SHORT, balance);
  }
  // Only item prizes have stacks. The room is tested before the chance is rolled, so a full bag is
  // refused without costing anything, and the answer still names the prize that would not fit.
  if (!p.stacks.empty() && !bag_room_for((*c)["inventory"], p.stacks, open_slots(store, c)))
    return {mentor::REDEEM_NO_ROOM, p.kind, p.prize_id, balance, {}};

  // Every figure holds: from here on nothing is refused.
  const std::int64_t left = balance - p.cost;
  (*c)[currency] = left;
  const double chance = chance_of(*pool);
  const std::int64_t pity = at_least(tv::stored_member(*pool, "pity"), 0);
  std::int64_t tries = 0;
  if (pity > 0) {
    // The current try is counted before the roll: with a pity of 10 and nine losses stored, tries
    // becomes 10 and this roll wins whatever the dice say.
    tries = saturating_add(redeem_tries(*c, pool_name), 1);
    Json& map = (*c)["redeem_tries"];
    if (!map.is_object()) map = Json::object();
    map[std::string(pool_name)] = tries;
  }
  // The random number stands first, so one is drawn even when the guarantee alone would decide.
  const bool won = rng.random() < chance || (pity > 0 && tries >= pity);
  if (!won) {
    // A loss must be saved too: it took the cost and moved the count towards the guarantee.
    store.save(identity_hex);
    logger()->info(
        "redeem: id={} spent {} {} on pool {} and won nothing ({} left){}", char_id, p.cost, currency,
        repr(pool_name), left,
        pity > 0 ? " -- try " + std::to_string(tries) + " of " + std::to_string(pity) : std::string());
    return refused(mentor::REDEEM_NO_LUCK, left);
  }
  if (pity > 0) {
    logger()->info("redeem: id={} pool {} won on try {} of {}{}", char_id, repr(pool_name), tries, pity,
                   tries >= pity ? " (the guarantee)" : "");
    (*c)["redeem_tries"][std::string(pool_name)] = 0;
  }
  // The cost and the cleared count are stored before any grant runs, so they do not depend on a
  // grant saving them.
  store.save(identity_hex);
  // The pet's uid and name before any writer runs: the record may move.
  std::int64_t pet_uid = 0;
  std::string pet_name = "None";
  // No pet is normal for gold, talent, exp and items; the uid then stays 0. For pet prizes decide
  // has already required one.
  if (const Json* pet = paid_pet(*c)) {
    pet_uid = tv::stored_member(*pet, "uid");
    if (const Json* n = field(*pet, "name"); n && n->is_string()) pet_name = repr(n->get<std::string>());
  }
  const std::string head = "redeem: id=" + std::to_string(char_id) + " spent " + std::to_string(p.cost) +
                           " " + currency + " on pool " + repr(pool_name);
  // Every case in braces of its own: clang 14 destroys the temporaries of a full-expression
  // that holds a consteval call (fmt's format strings) at the end of the enclosing block, so
  // a later case of a block shared with others would destroy what it never made.
  switch (p.kind) {
    case mentor::PRIZE_GOLD: {
      grant_gold(store, identity_hex, char_id, p.paid);
      core::log::audit(logger())->info("{} and won {} gold ({} left)", head, p.paid, left);
      break;
    }
    case mentor::PRIZE_TALENT: {
      grant_talent(store, identity_hex, char_id, p.paid);
      core::log::audit(logger())->info("{} and won {} talent ({} left)", head, p.paid, left);
      break;
    }
    case mentor::PRIZE_EXP: {
      const auto g = grant_exp(store, identity_hex, char_id, p.paid);
      core::log::audit(logger())->info("{} for {} exp, {} level(s) ({} left)", head, p.paid,
                                       g ? g->levels : 0, left);
      break;
    }
    case mentor::PRIZE_PET_EXP: {
      const auto g = grant_pet_exp(store, identity_hex, char_id, pet_uid, p.paid);
      core::log::audit(logger())->info("{} for {} pet exp to {}, {} level(s) ({} left)", head, p.paid,
                                       pet_name, g ? g->levels : 0, left);
      break;
    }
    case mentor::PRIZE_INTIMACY: {
      // The hook, when set, replaces the store's own writer, as with the two claims above.
      const auto pet = hooks.grant_pet_intimacy
                           ? hooks.grant_pet_intimacy(identity_hex, char_id, pet_uid, p.paid)
                           : grant_pet_intimacy(store, identity_hex, char_id, pet_uid, p.paid);
      logger()->info("{} for {} intimacy to {}, now {} ({} left)", head, p.paid, pet_name,
                     pet ? rules::pets::intimacy_of(*pet) : 0, left);
      break;
    }
    default: {
      for (const auto& [t, n] : p.stacks) add_item(store, identity_hex, char_id, t, n);
      logger()->info("{} and won {} ({} left)", head, prize_text(p.stacks), left);
      break;
    }
  }
  // Read afresh, since the grants ran after the pointer above was taken and may have changed this
  // very balance; the computed rest stands in if the record is gone.
  const Json* after = store.record(identity_hex, char_id);
  return {mentor::REDEEM_OK, p.kind, p.prize_id, after ? tv::stored_member(*after, currency) : left,
          p.kind == mentor::PRIZE_ITEM ? std::move(p.stacks) : Stacks{}};
}

namespace {

// Adds `amount` to a balance member, kept within 0 and BALANCE_CAP, and saves; the new
// balance.
std::optional<std::int64_t> add_balance(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, std::string_view key, std::int64_t amount) {
  // A negative amount takes away, but not below 0: a balance of 30 with -50 ends at 0. The sum
  // saturates before the clamp, so a huge amount ends at BALANCE_CAP instead of wrapping.
  return store.edit(identity_hex, char_id, [&](Json& c) {
    const std::int64_t now =
        std::clamp<std::int64_t>(saturating_add(tv::stored_member(c, key), amount), 0, BALANCE_CAP);
    c[std::string(key)] = now;
    return now;
  });
}

}  // namespace

std::optional<std::int64_t> grant_contribution(CharacterStore& store, std::string_view identity_hex,
                                               std::int64_t char_id, std::int64_t amount) {
  const auto now = add_balance(store, identity_hex, char_id, "contribution", amount);
  if (now) logger()->info("contribution: id={} {} -> {}", char_id, signed_text(amount), *now);
  return now;
}

std::optional<std::int64_t> StoreContribution::grant_contribution(std::string_view identity_hex,
                                                                  std::int64_t char_id, std::int64_t amount) {
  // The namespace is spelled out because the plain name would find this member function first.
  return accounts::grant_contribution(store_, identity_hex, char_id, amount);
}

// Writes no log line of its own, unlike grant_contribution.
std::optional<std::int64_t> admin_grant_redeem(CharacterStore& store, std::string_view identity_hex,
                                               std::int64_t char_id, std::int64_t amount) {
  return add_balance(store, identity_hex, char_id, "redeem_points", amount);
}

}  // namespace ks2::server::accounts
