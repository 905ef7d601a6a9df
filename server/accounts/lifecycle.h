// A character's life cycle in the store: creation with the one global id counter, the
// developer character of a developer account, renaming, deletion, and cutting the mentor
// links other records keep. These are store operations, not rules: the server's handlers
// check a request first and call them only for what they accept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/store.h"

namespace ks2::server::accounts {

// The new record, as stored. `char_id` (given only for the developer character's reserved
// id) is used unchanged and leaves `next_id` where it stands. Throws core::ValueError for a
// `char_id` without an integer reading; nothing is stored then.
Json create_character(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                      std::int64_t class_byte, std::int64_t gender_byte,
                      std::optional<Json> char_id = std::nullopt);
// Makes the developer character of a developer identity that has none (answering it), or
// puts a flagged one back to the developer level and rebirth (answering nothing). A name
// that another character holds is logged and nothing is made.
std::optional<Json> ensure_gm_character(CharacterStore& store, std::string_view identity_hex);
// The renamed record; `gold` is the price taken (the purse never goes below 0); `now` in
// epoch seconds (nothing: the clock).
std::optional<Json> rename_character(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::string_view new_name, std::int64_t gold = 0,
                                     std::optional<double> now = std::nullopt);
// The removed record.
std::optional<Json> delete_character(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id);
// Clears every `master` and `disciples` entry that names `char_id`; answers the changes.
std::int64_t forget_mentor_links(CharacterStore& store, std::int64_t char_id);

struct DroppedLinks {
  std::optional<Json> master;
  std::vector<Json> disciples;
};
// Cuts the character's own master and active disciples (graduated ones stay as history).
DroppedLinks drop_own_mentor_links(CharacterStore& store, std::string_view identity_hex,
                                   std::int64_t char_id);

}  // namespace ks2::server::accounts
