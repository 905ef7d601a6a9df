// A character's life cycle in the store: creation with the one global id counter, the
// developer character of a developer account, renaming, deletion, and cutting the mentor
// links other records keep. These are store operations, not rules: the server's handlers
// check a request first and call them only for what they accept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// A new character's starting kit, handed once (a development world's or an operator's):
// slot -> (item type, count) for the bag and the Vault, the purse when set, the Vault's gold
// and the Redeem Points.
struct StartingKit {
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> bag;
  std::optional<std::int64_t> gold;
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> vault;
  std::int64_t saved = 0;
  std::int64_t redeem_points = 0;
};
// The live record of the stored character, marked with the once-only member `mark` (true:
// a gift handed once, the starting kit, pets, titles ..., or a world's own mark); null for
// a missing character or one marked already, nothing changed then. Saves nothing: the caller's operation
// does. A reference into the record lasts as long as one call of the store.
Json* mark_once(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::string_view mark);
// The same, saved: whether the character was marked now.
bool mark_handed(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::string_view mark);

// The record member that marks a character given its starting kit.
inline constexpr std::string_view KIT_FIELD = "dev_kit";
// Writes `kit` into the stored character once: its bag, purse (within the cap), Vault and
// Redeem Points are the kit's from then on (stacks outside a bag's or the Vault's slots or of
// no count are left out). False for a missing character or one given its kit already.
bool hand_starting_kit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       const StartingKit& kit);

// The new record, as stored. `char_id` (given only for the developer character's reserved
// id) is used unchanged and leaves `next_id` where it stands. Throws core::ValueError for a
// `char_id` without an integer reading; nothing is stored then.
Json create_character(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                      std::int64_t class_byte, std::int64_t gender_byte,
                      std::optional<Json> char_id = std::nullopt);
// A character a world seats in an account under a reserved id (a development world's, or
// one carried over from an older save): made as `create_character` makes one under that id,
// at `level` (1 at least; the record's level alone: a seat is no climb, its points and bars
// stay a new character's) with `gold` in its purse (within the cap), and the one id counter
// moved past the id so that no character made later meets it. The record, as stored.
Json seat_character(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                    std::int64_t class_byte, std::int64_t gender_byte, std::int64_t char_id,
                    std::int64_t level, std::int64_t gold);
// Makes the developer character of a developer identity that has none (answering it), or
// puts a flagged one back to the developer level and rebirth (answering nothing). A name
// that another character holds is logged and nothing is made.
std::optional<Json> ensure_gm_character(CharacterStore& store, std::string_view identity_hex);
// Whether the stored character filed under `identity_hex` is a Game Moderator: only on a
// developer identity (the store's `is_gm_identity`, an account the operator made), and
// there the developer character (its `gm` mark) or one the moderators' names list holds
// (rules/chat `is_gm`). A character of any other account is none, whatever its record or
// name.
bool is_moderator(const CharacterStore& store, std::string_view identity_hex, const Json& character);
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
// What a ban for good does to the account's characters (the roster `identity_hex`): each
// drops its own Master and active Disciples and loses every entry another record keeps of
// it. The names of the characters that had a bond, in roster order.
std::vector<std::string> cut_banned_mentor_bonds(CharacterStore& store, std::string_view identity_hex);

}  // namespace ks2::server::accounts
