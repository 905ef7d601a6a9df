/*
 * Turns items handed over between characters into friendship points. The item rules say what a
 * type is worth and the friend store holds the bonds, so nothing is kept here. For a bond item,
 * bond_partner picks whom it counts for and note_bond adds the points. note_bond tests neither
 * friendship nor marriage itself, so its partner should come from bond_partner; note_gifts does
 * its own friendship test.
 */
#include "server/accounts/character/friendship.h"

#include <algorithm>
#include <variant>

#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/items/bond.h"
#include "rules/items/effects.h"

namespace ks2::server::accounts {

namespace friends = rules::friends;
namespace items = rules::items;

namespace {

// The bond item's amount, or nothing for any other item.
std::optional<items::BondPoints> bond_of(std::int64_t type) {
  const items::UseEffectPtr e = items::use_effect(type);
  if (!e || e->effect != items::EFFECT_BOND_ITEM) return std::nullopt;
  if (const auto* b = std::get_if<items::BondPoints>(&e->amount)) return *b;
  return std::nullopt;
}

std::int64_t gift_value(std::int64_t type) {
  for (const auto& [gift, points] : items::GIFT_POINTS)
    if (gift == type) return points;
  // 0 marks a type that is no gift, so it adds nothing to a sum.
  return 0;
}

}  // namespace

bool bond_item(std::int64_t type) {
  return bond_of(type).has_value();
}

bool friends_pair(friends::FriendStore& store, std::int64_t a, std::int64_t b) {
  return a != b && friends::relation(store, a, b) != friends::NONE && !friends::blocked_either(store, a, b);
}

std::optional<std::int64_t> bond_partner(friends::FriendStore& store, std::int64_t giver, std::int64_t type,
                                         const std::vector<std::int64_t>& beside) {
  const std::optional<items::BondPoints> bond = bond_of(type);
  if (!bond) return std::nullopt;
  const std::optional<std::int64_t> spouse = bond->lover ? friends::spouse_of(store, giver) : std::nullopt;
  for (const std::int64_t other : beside) {
    // An unmarried giver has an empty spouse, which equals no id, so a lover's item then finds no
    // partner.
    if (bond->lover ? spouse == other : friends_pair(store, giver, other)) return other;
  }
  return std::nullopt;
}

std::int64_t note_bond(friends::FriendStore& store, std::int64_t giver, std::int64_t partner,
                       std::int64_t type, std::int64_t count) {
  const std::optional<items::BondPoints> bond = bond_of(type);
  // No pair holds more than the cap, so a count past it adds nothing more.
  const std::int64_t n = std::clamp<std::int64_t>(count, 0, friends::FRIENDSHIP_MAX);
  // A type that is no bond item still reaches the store, as a grant of 0 points.
  const std::int64_t points = bond ? bond->points * n : 0;
  return friends::grant_points(store, giver, partner, points);
}

std::optional<std::int64_t> note_gifts(friends::FriendStore& store, std::int64_t giver, std::int64_t to,
                                       const std::vector<std::pair<std::int64_t, std::int64_t>>& moved) {
  std::int64_t points = 0;
  // The cap is applied after each stack, so a long list cannot run the sum up: with a cap of 100,
  // stacks worth 80 and 50 give 100.
  for (const auto& [type, count] : moved)
    points = std::min(points + gift_value(type) * std::clamp<std::int64_t>(count, 0, friends::FRIENDSHIP_MAX),
                      friends::FRIENDSHIP_MAX);
  if (points <= 0 || !friends_pair(store, giver, to)) return std::nullopt;
  return friends::grant_points(store, giver, to, points);
}

}  // namespace ks2::server::accounts
