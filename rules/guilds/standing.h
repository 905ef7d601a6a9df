// A guild's standing beside its purse: its level (1 to 5, raised one step at a time by its
// head once the Guild EXP has reached the next threshold), its Guild EXP (a running total
// never spent), the members' Service Rate (earned with Guild EXP, spent at the Guild Shop),
// its War EXP, and its Reputation (the members' banked online hours).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "rules/guilds/membership.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

inline constexpr std::int64_t MAX_LEVEL = 5;
// Entry i is the Guild EXP at which level i + 1 stands.
inline constexpr std::array<std::int64_t, 5> LEVEL_EXP{0, 50'000, 100'000, 150'000, 200'000};

extern const std::string REFUSE_LEVEL_TOP;  // "The guild stands at its highest level."
// "The guild needs 12,345 more Guild EXP for level 3."
std::string refuse_level_exp(std::int64_t need, std::int64_t level);

// The stored level held to 1..MAX_LEVEL (absent, 0 or null read as 1).
std::int64_t level_of(const Guild& guild);
// The Guild EXP of the next level; 0 at the top.
std::int64_t exp_next(const Guild& guild);
// The head raises the guild one level once its Guild EXP reaches the next threshold.
Outcome raise_level(GuildStore& store, const Character& head);
// Adds Guild EXP, and as much lifetime Service Rate to the member; nothing for no guild or
// an amount of 0 or less.
std::optional<Guild> grant_exp(GuildStore& store, const Character& ch, std::int64_t amount);
// The member's spendable Service Rate (earned less spent), 0 or more.
std::int64_t service_balance(const Guild* guild, std::int64_t char_id);
// Pays `amount` of the member's Service Rate; false, changing nothing, when it cannot.
bool spend_service(GuildStore& store, std::int64_t guild_id, std::int64_t char_id, std::int64_t amount);
// A moderator sets the member's spendable Service Rate; the new balance, or nothing for no
// member.
std::optional<std::int64_t> gm_set_service(GuildStore& store, std::int64_t guild_id, std::int64_t char_id,
                                           std::int64_t balance);
std::optional<Guild> grant_war_exp(GuildStore& store, std::int64_t guild_id, std::int64_t amount);
std::optional<Guild> set_war_exp(GuildStore& store, std::int64_t guild_id, std::int64_t value);
// The Reputation in whole hours.
std::int64_t reputation_hours(const Guild& guild);
// Banks a member's online seconds on the guild and on its entry, and stamps `last_seen`.
void tick_online(GuildStore& store, const Character& ch, std::int64_t seconds,
                 std::optional<double> now = std::nullopt);
// Stamps the member's `last_seen` alone.
void mark_seen(GuildStore& store, const Character& ch, std::optional<double> now = std::nullopt);

}  // namespace ks2::rules::guilds
