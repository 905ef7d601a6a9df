// An account's roster as the character choice reads and changes it: the character list's
// body, a new character asked for (the name rules and the roster's room checked before it
// is made) and the one deletion a player may ask for, of the character in play when its
// record is marked as free to go. Every operation runs on the store's loop thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "server/accounts/character/renames.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The rows of a roster: a create past them is refused.
inline constexpr std::size_t ROSTER_ROWS = 5;
inline constexpr std::string_view ROSTER_FULL_LINE = "There is no room for another character.";
// The record member that marks a character free to be deleted by its player.
inline constexpr std::string_view SPARE_FIELD = "dev_spare";

// The character list's body (0x03/0x07) of the roster filed under `identity_hex`, its
// developer character made first when it is a developer's: a u32 count, then a 28-byte row
// for each character (id, the 12-byte name field, class, gender, level, the pick code).
core::Bytes roster_body(CharacterStore& store, std::string_view identity_hex);

// The new character, or the line of its refusal: a class or gender the game does not
// have, a name the name rules refuse or one in use (an old name still held counts), or a
// roster with no room.
struct Created {
  std::optional<Json> record;
  std::string refusal;
};
Created create_from_roster(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                           std::int64_t class_byte, std::int64_t gender_byte);

// Whether the stored record may be deleted by its player: only one marked free to go.
bool may_delete(const Json& record);
// Deletes the character when its record may go, the stores that keep its name told to
// forget it (`delete_player`); the removed record, or nothing when it is not there or may
// not go.
std::optional<Json> delete_by_player(CharacterStore& store, const NameCopies& copies,
                                     std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
