// The quest reward payout: one rewards block paid to a stored character, kind by kind in a
// fixed order (fixed items, loot, gold, the character's and the battle pet's exp, Forging
// EXP, forging ore, the skill tier, Redeem Points, contribution, a title, Deific points,
// talent, Guild EXP), answering what was granted.
//
// The whole block is read and checked before anything is paid: a key whose value does not
// read as its kind's number (or shape) is logged and skipped, so a payout never stops half
// way after a completion. Sums held in 64 bits stop at the limit instead of wrapping.
//
// The exp step: a base (authored, or a share of a level), scaled by level, varied by one
// roll (1.0 for a streak quest), run through the quest curve unless flat, raised by the
// quest's bonus and the streak's lift, doubled by the quest double-exp effect, zeroed past
// the block's cut-off; the pet's figure takes the same road and is then held to at least
// 1.25 times the character's bonused figure.
//
// Guild EXP changes the guild store beside the character store: both change in the same
// loop turn and are flushed together, the character store (the giving side) first.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/pets/exp_seam.h"
#include "server/accounts/quests/contribution_seam.h"
#include "server/accounts/quests/round_seam.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

using ItemPairs = std::vector<std::pair<std::int64_t, std::int64_t>>;

struct RewardResult {
  std::int64_t exp = 0, levels = 0, level = 0, gold = 0, balance = 0;
  ItemPairs items;
  std::vector<std::int64_t> slots;
  std::int64_t skill_tier = 0, pet_exp = 0, pet_levels = 0, pet_level = 0, pet_uid = 0;
  std::int64_t forging_exp = 0, forging_balance = 0, redeem_points = 0, points_balance = 0;
  std::int64_t contribution = 0, contribution_balance = 0, talent = 0, talent_balance = 0, title = 0;
  std::int64_t guild_exp = 0, guild_id = 0, deific_points = 0, deific_total = 0;
  ItemPairs rare;
  // Only when their kind was paid.
  std::optional<ItemPairs> waiting;
  std::optional<std::int64_t> queued, lost, streak, streak_pct, forging_levels, forging_level;

  // The receipt record: the 26 keys, then those of the optional members that are set.
  Json to_json() const;
};

// The neighbours the payout pays through. A member left empty pays nothing of its kind
// (logged once per payout that names the kind).
struct PayoutNeighbours {
  ContributionGrant* contribution = nullptr;
  QuestRounds* rounds = nullptr;
  PetExpGrant* pet_exp = nullptr;
  // The week's Deific board: (identity, char id, name, points) -> the character's points.
  std::function<std::int64_t(std::string_view, std::int64_t, std::string_view, std::int64_t)> deific_points;
  // Guild EXP for the character's guild: the guild's id, or nothing out of a guild.
  std::function<std::optional<std::int64_t>(const Json& character, std::int64_t amount)> guild_exp;
  // Writes the guild store's pending change; throws core::IoError when the write fails.
  std::function<void()> flush_guilds;
};

// `rewards` with every key that does not read as its kind dropped, each logged at warning;
// the keys the payout does not know are kept as they are.
Json checked_block(const Json& rewards, std::int64_t char_id, std::int64_t quest_id);

RewardResult pay_rewards(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                         std::int64_t char_id, std::int64_t quest_id, const Json& rewards);
// The completed quest's block (member_rewards for a member, a picked target's own laid over).
RewardResult grant_rewards(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                           std::int64_t char_id, std::int64_t quest_id, const Json& pick = nullptr,
                           bool member = false);
// The completed quest's once-only party loot, rolled once for the members who completed it
// together (stored identity, char id; a lone character alone) and paid to the one drawn:
// that member's index and receipt, or nothing when the block has no such roll.
std::optional<std::pair<std::size_t, RewardResult>> grant_party_loot(
    CharacterStore& store, const std::vector<std::pair<std::string, std::int64_t>>& members,
    std::int64_t quest_id);
// One rolled delivery of an errand quest.
RewardResult grant_delivery(CharacterStore& store, const PayoutNeighbours& with,
                            std::string_view identity_hex, std::int64_t char_id, std::int64_t quest_id);

}  // namespace ks2::server::accounts
