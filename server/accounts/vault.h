// The vault: a character's own bank on its record ("bank": items in slots "0".."71", saved
// gold, the PIN) and its guild's bank on the guild record in the guild store, of the same
// shape with the guild's PIN and log.
//
// A piece (a type that does not stack, or an entry with state) moves whole with every
// field; a plain stack moves by count, onto the holder's plain stacks of its type first
// (ascending slot), then into the lowest free slots. Counts are held to the stack: 0 or
// less moves one, more than the stack moves the whole stack, never more; a stored stack
// of no count moves nothing.
//
// A guild-vault move touches two stores. Both change in the same call on the loop, and the
// giving side is written first (the bag or purse for a put or deposit, the guild store for
// a take or withdrawal), each write made at once; the receiving side changes only once the
// giving side is on disk, so a crash never doubles an item or gold. When the giving write
// fails the move is undone in memory and refused; when the receiving write fails its
// change stays pending and is written by its store's next save.
//
// Membership is judged from the character's own record against the guild's members: a
// guild the character is not in answers CODE_NOTHING.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

// The guild bank a move works on.
struct GuildVault {
  rules::guilds::GuildStore& store;
  std::int64_t guild_id = 0;
};

// The character's own vault record, made on first use (items {} and gold 0); no save.
Json& _bank(Json& character);
// A copy of the holder's vault record: the own vault, or the guild's bank when the
// character is a member of that guild; nothing for a guild it is not in (or no guild).
std::optional<Json> _vault_holder(const Json& character, const std::optional<GuildVault>& guild);

struct BankMoved {
  std::uint32_t code = 0;
  std::vector<std::int64_t> slots;  // the bag slots changed
};

BankMoved bank_put(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t bag_slot, std::int64_t qty,
                   const std::optional<GuildVault>& guild = std::nullopt);
BankMoved bank_take(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t vault_slot, std::int64_t qty,
                    const std::optional<GuildVault>& guild = std::nullopt);
// The administrative strike from the own vault: {"type", "qty"} struck, or nothing.
std::optional<Json> bank_remove(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t vault_slot, std::int64_t qty = 0);
std::uint32_t bank_sort(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        const std::optional<GuildVault>& guild = std::nullopt);
// Moves gold between the purse and the saving; a saving that would pass the 64-bit range
// is refused with CODE_NOTHING.
std::uint32_t bank_gold(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t amount, bool deposit,
                        const std::optional<GuildVault>& guild = std::nullopt);

}  // namespace ks2::server::accounts
