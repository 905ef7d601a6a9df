// A guild's gold: donations into its purse (each also raising the donor's balance, the
// roster's Contribute), and the daily upkeep: each reset day 1% of every donation balance,
// rounded up, comes off that balance, and the sum of the cuts off the purse. A purse under
// 500,000 after two charges running disbands the guild.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

inline constexpr std::int64_t UPKEEP_FLOOR = 500'000;
// The share of a balance one reset day takes, as whole basis points (1% = 100).
inline constexpr double DONOR_DAILY_SHARE = 0.01;

extern const std::string REFUSE_DONATE_AMOUNT;  // "Donate at least one gold."
extern const std::string REFUSE_DONATE_GOLD;    // "You do not have that much gold."

// The reset day of a moment (seconds since the epoch; now when nothing): the server
// clock's date less 5 hours, "2026-09-09".
std::string day_key(std::optional<double> now = std::nullopt);
// What one reset day takes off a balance: 1% rounded up, at most the balance; 0 for 0 or
// less. Exact for every 64-bit balance.
std::int64_t donor_cut(std::int64_t balance);

struct DonateOutcome {
  std::optional<Guild> guild;
  std::string refusal;
  bool ok() const { return guild.has_value(); }
};
// Puts `amount` gold into the character's guild's purse and onto its donation balance.
// Never takes the gold off the character: the caller does, after a success. With
// `from_purse` false (a Hero Medal) the character's purse is neither tested nor charged.
DonateOutcome donate(GuildStore& store, const Character& ch, std::int64_t amount, bool from_purse = true);

bool below_floor(const Guild& guild);

// One donation balance: a member's, or a former member's kept by the guild.
struct Balance {
  std::int64_t id = 0;
  std::string name;
  std::int64_t contribute = 0;
  bool departed = false;
  friend bool operator==(const Balance&, const Balance&) = default;
};
// The members' balances in stored order, then the departed ones.
std::vector<Balance> balances(const Guild& guild);
// What the next charge takes: the sum of the cuts of every balance.
std::int64_t daily_cost(const Guild& guild);

struct UpkeepCharge {
  std::int64_t taken = 0;  // the sum of the cuts, also when the purse did not cover it
  bool warn = false;       // the purse is under the floor after the charge
  bool disbanded = false;  // under the floor two charges running: the guild left the store
  friend bool operator==(const UpkeepCharge&, const UpkeepCharge&) = default;
};
// Charges the guild's upkeep for reset day `day`, once: a day equal to or earlier than the
// last one charged charges nothing (an earlier day is logged, so a clock stepping back
// never charges twice). The caller reads `member_ids` first, to strip them on a disbanding.
UpkeepCharge charge_upkeep(GuildStore& store, std::int64_t guild_id, const std::string& day);

}  // namespace ks2::rules::guilds
