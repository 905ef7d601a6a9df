// The keys of a stored bag. A bag's key is a slot number written as decimal text without
// leading zeros, "0" to "95"; every lookup reads a key through `slot_of_key`, so an entry a
// damaged file keeps under another key ("07", "x", "200") is never taken for a slot.
//
// `settle_bag_keys` is the store's check of every bag when the file loads: an entry under
// a key that is no slot moves to the slot its number names when that one is free, else to
// the lowest free slot, else into the character's owed-item queue, whole (its state goes
// with it); nothing is dropped but a key that holds no record. It changes the document in
// place and logs (and answers) one warning line per entry moved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace ks2::server::accounts {

// The slot a stored bag key names: "0" to "95" exactly; nothing for any other text.
std::optional<std::int64_t> slot_of_key(std::string_view key);

// Every bag of the store's document under slot keys; the lines name each entry moved.
std::vector<std::string> settle_bag_keys(core::Json& state);

}  // namespace ks2::server::accounts
