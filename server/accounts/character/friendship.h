// The friendship that items add between two characters: a bond item handed to the priest
// with its partner in the giver's party (the spouse for a lover's rose, any friend for a
// crystal ball), and a gift item given to a friend. The amounts are the item rules'; the
// points are the friend store's, added outside the daily message limit.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rules/friends/store.h"

namespace ks2::server::accounts {

// Whether the two count as friends for a friendship grant: either lists the other, and
// neither blocks the other.
bool friends_pair(rules::friends::FriendStore& friends, std::int64_t a, std::int64_t b);

// Whether an item is a bond item (its use is handing it to the priest).
bool bond_item(std::int64_t type);
// The partner a bond item of `type` is handed over for: among `beside` (the giver's party
// members in play beside it), its spouse for a lover's item, else the first friend of it;
// nothing for an item that is no bond item, or with no such partner there.
std::optional<std::int64_t> bond_partner(rules::friends::FriendStore& friends, std::int64_t giver,
                                         std::int64_t type, const std::vector<std::int64_t>& beside);
// `count` bond items of `type` handed over for the pair: the pair's points after.
std::int64_t note_bond(rules::friends::FriendStore& friends, std::int64_t giver, std::int64_t partner,
                       std::int64_t type, std::int64_t count);

// The gift items among `moved` ((item type, count) that went to `to`) add their friendship
// to the pair when the two are friends: the pair's points after, or nothing when no gift
// item moved or the two are no friends.
std::optional<std::int64_t> note_gifts(rules::friends::FriendStore& friends, std::int64_t giver,
                                       std::int64_t to,
                                       const std::vector<std::pair<std::int64_t, std::int64_t>>& moved);

}  // namespace ks2::server::accounts
