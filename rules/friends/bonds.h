// Friendship: a count of points that belongs to a pair of characters, kept in the pair's
// bond row of the friend store ("bonds"), and the marriages table beside it.
//
// - A message delivered either way earns the pair one point, at most FRIENDSHIP_DAILY a reset
//   day (the server day that turns at 05:00 US Eastern time); a fight fought together in a
//   party earns every friend pair FIGHT_POINTS; an item grants its amount. No grant leaves a
//   pair above FRIENDSHIP_MAX.
// - The level: 1 "Acquaintance" (0 to 99), 2 "Friend" (100 to 399), 3 "Best Friend" (400 and
//   more), 4 "Lover" (1000 and married).
// - `marry` and `divorce` only write the table: the marriage rules decide.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/friends/store.h"

namespace ks2::rules::friends {

inline constexpr std::int64_t FRIENDSHIP_DAILY = 10;
inline constexpr std::int64_t FIGHT_POINTS = 2;
inline constexpr std::int64_t FRIENDSHIP_MAX = 1000;
inline constexpr std::array<std::int64_t, 3> FRIENDSHIP_LEVELS{0, 100, 400};
inline constexpr std::int64_t LOVER = 4;
inline constexpr std::array<std::string_view, 4> TITLES{"Acquaintance", "Friend", "Best Friend", "Lover"};

// The level of a points count: LOVER when married at FRIENDSHIP_MAX, else how many of
// FRIENDSHIP_LEVELS the points reach (0 for a negative count).
std::int64_t friendship_level(std::int64_t points, bool is_married = false);
// The level's name; "Acquaintance" for any level outside 1 to 4.
std::string title(std::int64_t level);

std::int64_t friendship(FriendStore& store, std::int64_t a, std::int64_t b);
// Whether the pair is married, as a check of the marriage rules' writes reads it.
KS2_BY_DESIGN bool married(FriendStore& store, std::int64_t a, std::int64_t b);
std::optional<std::int64_t> spouse_of(FriendStore& store, std::int64_t char_id);
std::int64_t level_of(FriendStore& store, std::int64_t a, std::int64_t b);

// Records the pair's wedding at `now` (replacing one already there) and saves.
void marry(FriendStore& store, std::int64_t a, std::int64_t b, std::optional<double> now = std::nullopt);
// Ends the pair's marriage; the one-sided divorce (`keep_friendship` false) also removes the
// pair's bond row. False, with nothing changed, for a pair that is not married.
bool divorce(FriendStore& store, std::int64_t a, std::int64_t b, bool keep_friendship = true);

// Counts one delivered message in the document (its caller saves); the points after.
std::int64_t note_message(core::Json& doc, std::int64_t a, std::int64_t b,
                          std::optional<double> now = std::nullopt);
// Adds an item's points outside the daily limit and saves; the points after.
std::int64_t grant_points(FriendStore& store, std::int64_t a, std::int64_t b, std::int64_t points);
// Counts one fight for a party's members: every pair that is related (either lists the
// other) and where neither blocks the other gains FIGHT_POINTS. Saves once when any pair
// counted; returns how many did.
std::int64_t note_fight(FriendStore& store, std::vector<std::int64_t> char_ids);

}  // namespace ks2::rules::friends
