// The Varuze Ziruzar's and the Contribution Exchange's tries at a named pool, on the
// store's side: a try spends Redeem Points or Contribution and a win pays items drawn from
// the pool, gold, talent, exp, battle-pet exp or battle-pet intimacy. The pools are the
// data of redeem.json (rules/mentor/pools.h).
//
// A try checks every figure first (the character, the pool, the price and what it buys,
// the balance, the bag's room for every stack drawn) and only then moves anything: a
// refusal changes nothing and saves nothing. Prices and prizes are multiplied with
// core::checked_mul; a product past 64 bits is refused before anything moves. Draw loops
// over a pool's "qty" stop at what the bag could ever hold, with a warning.
//
// The two pools that are claims (the daily chests and keys, the guild-war reward) go to
// server/accounts/prizes/claims.h unless a RedeemHooks member stands in. The battle pet's
// intimacy goes to the stored pets' grant_pet_intimacy (server/accounts/pets/pets.h) unless
// RedeemHooks::grant_pet_intimacy stands in.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/quests/contribution_seam.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The answer of every try: a reason (rules::mentor REDEEM_*), the prize kind (PRIZE_*),
// the prize id, the balance of the pool's currency after the try, and the stacks a win put
// in the bag (ascending item type).
struct RedeemResult {
  using Stacks = std::vector<std::pair<std::int64_t, std::int64_t>>;
  std::uint32_t reason = 0;
  std::uint32_t kind = 0;
  std::int64_t prize = 0;
  std::int64_t points_left = 0;
  Stacks stacks;
  friend bool operator==(const RedeemResult&, const RedeemResult&) = default;
};

struct RedeemHooks {
  // A pool carrying "daily": the claim of the day's chests or keys (`what`).
  std::function<RedeemResult(std::string_view identity_hex, std::int64_t char_id, std::string_view what,
                             std::int64_t balance)>
      daily_blessing;
  // A pool carrying "guild_war": the guild-war reward claim.
  std::function<RedeemResult(std::string_view identity_hex, std::int64_t char_id, std::int64_t balance)>
      claim_war_reward;
  // Adds intimacy to the pet `uid` of the character and saves; the pet after, or nothing.
  // Left empty: the stored pets' own grant_pet_intimacy.
  std::function<std::optional<Json>(std::string_view identity_hex, std::int64_t char_id, std::int64_t uid,
                                    std::int64_t amount)>
      grant_pet_intimacy;
};

// One try at `pool_name`; `amount` is what a per-point or exp pool is asked to spend.
RedeemResult redeem_roll(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::string_view pool_name, std::int64_t amount = 0, const RedeemHooks& hooks = {});
// The record's tries at the pool since its last win there; 0 when it never tried.
std::int64_t redeem_tries(const Json& character, std::string_view pool_name);
// The new Contribution balance (kept within 0 and BALANCE_CAP), saved and logged; nothing
// for no character.
std::optional<std::int64_t> grant_contribution(CharacterStore& store, std::string_view identity_hex,
                                               std::int64_t char_id, std::int64_t amount);
// grant_contribution behind the quest payout's contribution seam.
class StoreContribution final : public ContributionGrant {
 public:
  explicit StoreContribution(CharacterStore& store) : store_(store) {}
  std::optional<std::int64_t> grant_contribution(std::string_view identity_hex, std::int64_t char_id,
                                                 std::int64_t amount) override;

 private:
  CharacterStore& store_;
};
// The administrator's Redeem Points change: the new balance (within 0 and BALANCE_CAP), saved;
// nothing for no character.
std::optional<std::int64_t> admin_grant_redeem(CharacterStore& store, std::string_view identity_hex,
                                               std::int64_t char_id, std::int64_t amount);

// The battle pet ("active_pet" uid found among the character's pets), or null.
Json* battle_pet(Json& character);

}  // namespace ks2::server::accounts
