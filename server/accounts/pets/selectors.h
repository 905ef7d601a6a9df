// The small walks the pet operations of the store take over a character: its pets by uid,
// the pets each clean-up rule changed, a pet's allocated points, and the bag's slot numbers
// in numeric order. Each walk reads its sequence once, from the start, in list order.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The first pet of "pets" whose "uid" read as an integer (0 when absent) is `uid`; null for none.
Json* pet_by_uid(Json& character, std::int64_t uid);
const Json* pet_by_uid(const Json& character, std::int64_t uid);
// How many pets `rule` (which changes a pet in place and answers whether it did) changed;
// every pet is passed to it.
std::int64_t pets_changed(Json& character, const std::function<bool(Json&)>& rule);
// The sum of the "allocated" values of a pet or a character, each read as an integer (0
// without any).
std::int64_t allocated_points(const Json& pet);
// The bag's slot numbers in ascending numeric order ("9" before "10").
std::vector<std::int64_t> bag_slot_numbers(const Json& inv);

// The pet clean-ups: every pet through the bond split, then every pet through the growth
// re-map, then every pet through the name restore; saves and logs when any changed. The sum
// of the three counts; 0 for a missing character.
std::int64_t normalise_pets(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The lowest slot holding a blank Magical Stone with a count above 0.
std::optional<std::int64_t> find_blank_stone(const Json& character);

}  // namespace ks2::server::accounts
