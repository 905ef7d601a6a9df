// The characters of the account a connection logged in to, as the character store holds
// them: what the world reads of one character and its saved spot, written through the
// store's set_location. The list, creation, choice and deletion are the request layer's
// (server/serve/handlers/roster.cpp). Every call runs on the core's loop and answers copies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "server/accounts/character/roster.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/roster.h"

namespace ks2::devserver {

// The record member that marks the account's spare, the one character a deletion takes
// (the character store's mark: server/accounts/character/roster.h).
inline constexpr std::string_view SPARE_FIELD = server::accounts::SPARE_FIELD;

// A stored record of `identity`'s roster as the development server's conversations read it,
// at the spot the store saved for it (a character without one stands at the spawn); nothing
// for a record without an id or a name. On the loop's thread.
std::optional<Hero> stored_hero(server::accounts::CharacterStore& characters, std::string_view identity,
                                const core::Json& record);

class CharacterDesk {
 public:
  CharacterDesk(ServerCore& core, std::string identity) : core_(core), identity_(std::move(identity)) {}

  const std::string& identity() const { return identity_; }
  std::vector<Hero> heroes();
  std::optional<Hero> hero(std::uint32_t id);

  // Saves the spot; false for no such character.
  bool save_spot(std::uint32_t id, std::int64_t map, std::int64_t x, std::int64_t y);

 private:
  ServerCore& core_;
  std::string identity_;
};

// The development account's character `id`, or nothing (tests and tools, with no
// conversation open).
std::optional<Hero> dev_character(ServerCore& core, std::uint32_t id);
// The development account's characters, in the roster's order.
std::vector<Hero> dev_characters(ServerCore& core);
// The roster key the development account's characters are filed under (empty before the
// account is open). On the loop's thread.
std::string dev_identity(ServerCore& core);
// Whether `identity` is the roster key of one of the two development accounts (`dev` and
// `dev2`), whose characters are handed what shows the world's crafts (the forger's trade
// and level, the development titles). A player's own account is not one. On the loop's
// thread.
bool development_identity(ServerCore& core, std::string_view identity);
// Saves where the development account's character `id` stands; false for no such character.
bool place_dev_character(ServerCore& core, std::uint32_t id, std::uint32_t map, std::uint32_t x,
                         std::uint32_t y);

}  // namespace ks2::devserver
