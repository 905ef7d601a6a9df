// The two pools of redeem.json that are claims, not tries: the account's Daily Blessings
// (the day's God's Chests, or the keys a Day 7 left waiting) and the character's weekly
// Guild War reward. Both answer the redeem result with the balance handed in as the points
// left, and cost nothing.
//
// A claim checks the bag and every figure first, then records the claim in its own store
// (saved at once, before anything is handed), hands the reward to the character, and
// commits the character's record with the claim's audit line written before it: a crash
// never lets a reward be claimed twice. A claim store that cannot be read or written
// refuses the claim, nothing handed; a record or line that cannot be kept refuses it too,
// the hand-out put back and the claim taken back off its store.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/prizes/redeem.h"

namespace ks2::server::accounts {

// `what` "keys" claims the waiting keys, anything else the day's chests. The claim is dated
// `day_key` / `epoch`, or the store's clock.
RedeemResult daily_blessing(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::string_view what, std::int64_t balance,
                            std::optional<std::string_view> day_key = std::nullopt,
                            std::optional<double> epoch = std::nullopt);
// This war week's reward of the character, dated `epoch` or the war's clock.
RedeemResult claim_war_reward(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t balance, std::optional<double> epoch = std::nullopt);

}  // namespace ks2::server::accounts
