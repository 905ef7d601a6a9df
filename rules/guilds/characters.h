// The guild store's copies of characters follow the character store: a renamed character
// is renamed in every guild, a deleted one leaves every applicant list and its guild's
// roster (its donation balance kept as any leaver's; a head who leaves members behind is
// followed by the highest-ranked of them, as Leader; the last member's going disbands).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;

// Rewrites every copy of the character's name (founder, leader, member, applicant,
// departed) in every guild; how many copies were written.
std::int64_t rename_character(GuildStore& store, std::int64_t char_id, std::string_view new_name);

struct Forgotten {
  std::optional<Guild> guild;        // the guild it was a member of (a copy taken before any erase)
  std::optional<std::int64_t> heir;  // the new head, when the deleted character led others
  bool disbanded = false;
};
Forgotten forget_character(GuildStore& store, std::int64_t char_id);

// Brings the member's roster entry (and the founder and leader copies) in line with the
// name its character record carries; whether anything changed.
bool sync_name(GuildStore& store, const Character& ch);

// The members' ids in stored order.
std::vector<std::int64_t> member_ids(const Guild& guild);

}  // namespace ks2::rules::guilds
