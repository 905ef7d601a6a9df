// A player's rename and deletion across the stores that keep a copy of a character's name:
// the name rules' checks of a wanted name (its shape, the names in use and the old names
// still held after a rename, the cooldown since the last rename) and of what a rename needs
// (the rename quest done, the price in the purse), the character store's rename and its
// price, and then the friend store, the guild store, the mailbox, the Kung Fu board and the
// Deific board told, so that no list, roster, letter or board shows the old name. A
// deletion tells the same stores to forget the character.
//
// On the loop's thread, like every operation of the character store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::rules::friends {
class FriendStore;
}
namespace ks2::rules::guilds {
class GuildStore;
}
namespace ks2::rules::postbox {
class Postbox;
}
namespace ks2::rules::pvpboard {
class Board;
}
namespace ks2::rules::deific {
class Board;
}

namespace ks2::server::accounts {

// The stores beside the character store that keep a copy of a character's name; one left
// empty is a store this server does not keep.
struct NameCopies {
  rules::friends::FriendStore* friends = nullptr;
  rules::guilds::GuildStore* guilds = nullptr;
  rules::postbox::Postbox* postbox = nullptr;
  rules::pvpboard::Board* kung_fu = nullptr;
  rules::deific::Board* deific = nullptr;
};

inline constexpr std::string_view RENAME_NO_CHARACTER = "No such character.";

// Why a new character may not be called `name` (the name rules' line), or nothing: a name
// of the wrong shape or a reserved one, a name gms.json lists (rules/gm `listed_name`), a
// name a character holds, or an old name still held
// for its former owner. `now` in epoch seconds (nothing: the store's clock).
std::optional<std::string> new_name_refusal(CharacterStore& store, std::string_view name,
                                            std::optional<double> now = std::nullopt);

// Why the character may not take `name` now (the name rules' line), or nothing: a name of
// the wrong shape, a reserved or listed one, its own name, a name another character holds or an old
// name still held for its former owner, a rename inside the cooldown, the rename quest not
// done, or a stored purse short of the price. `now` in epoch seconds (nothing: the store's
// clock).
std::optional<std::string> rename_refusal(CharacterStore& store, std::string_view identity_hex,
                                          std::int64_t char_id, std::string_view name,
                                          std::optional<double> now = std::nullopt);

struct Renamed {
  std::optional<std::string> refusal;  // nothing: renamed
  std::string old_name;
};
// Renames the character when rename_refusal lets it, taking the price from the stored
// purse, then tells every store of `copies`. A refusal changes nothing anywhere.
Renamed rename_player(CharacterStore& store, const NameCopies& copies, std::string_view identity_hex,
                      std::int64_t char_id, std::string_view name, std::optional<double> now = std::nullopt);

// Deletes the character, cuts the mentor links other records keep to it and has every
// store of `copies` forget it; the removed record, or nothing when there was none.
std::optional<Json> delete_player(CharacterStore& store, const NameCopies& copies,
                                  std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
