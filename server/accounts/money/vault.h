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
// A guild-vault move touches two stores. Both change in the same call on the loop, each
// write made at once: the bag or purse first, with a note of the crossing, then the guild
// store with its token (store_crossings.h), then the note goes. A kill between the two writes
// is settled at the next start: the bag or purse is put back as it was unless the guild's
// bank holds the move, so a crash never doubles or loses an item or gold. When the first
// write fails the move is undone in memory and refused; when the guild's write fails its
// change stays pending and is written by its store's next save, but for a guild store that
// puts a change it could not write back (a server's, store::PassCommit) the bag or purse is
// put back and the move is refused.
//
// Membership is judged from the character's own record against the guild's members: a
// guild the character is not in answers CODE_NOTHING.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "server/accounts/store/store.h"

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
KS2_TEST_SEAM std::optional<Json> _vault_holder(const Json& character,
                                                const std::optional<GuildVault>& guild);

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
// The administrative strike from the character's own vault, for good (nothing goes to the
// bag): the whole entry without a `qty` (or for a piece with state), else at most `qty` of
// the stack; {"type", "qty"} struck, or nothing for no such character or an empty slot.
// The operator's `devserver admin vault-strike`.
std::optional<Json> bank_remove(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t vault_slot, std::int64_t qty = 0);
std::uint32_t bank_sort(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        const std::optional<GuildVault>& guild = std::nullopt);
// Moves gold between the purse and the saving; a saving that would pass the 64-bit range
// is refused with CODE_NOTHING.
std::uint32_t bank_gold(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t amount, bool deposit,
                        const std::optional<GuildVault>& guild = std::nullopt);

// ---- the visit of the character's own Vault

// An open visit is held on the vault record ("bank"."visit": the map it was opened on and
// the clock's second at which it ends, rules/bank's VISIT_SECONDS after its opening), so no
// connection keeps it: the Vault's moves are served only while it stands, on its map.
enum class Visit : std::uint8_t {
  OPEN,     // it stands: the move may go on
  NONE,     // no visit was opened (or it was closed)
  EXPIRED,  // its time ran out
  MOVED,    // the move comes from another map than the one it was opened on
};
// Opens a visit on `map` at `now` (the clock's seconds), replacing any; saves. False for a
// missing character.
bool open_vault_visit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t map, double now);
// Ends the visit; saves when there was one.
void close_vault_visit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// Whether the visit stands for a request made on `map` at `now`; one that ran out or was
// left is ended (and saved) and answered as such, once: after it, NONE.
Visit vault_visit(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t map, double now);
// Whether the record holds an open visit (the state push's FLAG_OPEN); no clock is read.
bool vault_visit_held(const Json& character);

// ---- the visit of a guild's bank

// The guild the character is a member of, judged from its own record against the guild's
// members; nothing out of a guild (or one that no longer lists it).
std::optional<std::int64_t> bank_guild_of(rules::guilds::GuildStore& guilds, const Json& character);

// A guild's bank is visited by one member at a time. The visit is held on the guild's bank
// record ("bank"."visit": the member holding it, the map it was opened on and the clock's
// second at which it ends, rules/bank's GUILD_VISIT_SECONDS after its opening), so no
// connection keeps it. False (CODE_IN_USE) while another member's visit stands; one of
// another member that ran out is replaced. False for no such guild.
bool open_guild_visit(rules::guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member,
                      std::int64_t map, double now);
// Whether another member's visit stands at `now`.
bool guild_visit_taken(rules::guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member,
                       double now);
// Ends the member's visit (another member's stays).
void close_guild_visit(rules::guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member);
// Whether the member's visit stands for a request made on `map` at `now`; one that ran out
// or was left is ended and answered as such, once: after it, NONE.
Visit guild_visit(rules::guilds::GuildStore& guilds, std::int64_t guild_id, std::int64_t member,
                  std::int64_t map, double now);
// Whether the guild record holds an open visit of the member (the state push's FLAG_OPEN).
bool guild_visit_held(const Json& guild_record, std::int64_t member);

}  // namespace ks2::server::accounts
