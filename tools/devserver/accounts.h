// The development account, registered at the first start of a state folder
// (`open_dev_account`) with the older saves.json read into the character store then. (The
// one connection an account may have is the server library's conversation's hold.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "server/serve/handlers/families.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The gold a development character starts with (its creation's).
inline constexpr std::uint32_t DEV_GOLD = 500;

// Where the older saved state is kept once the stores hold it.
inline constexpr std::string_view MIGRATED_SUFFIX = ".migrated";

// Registers the development account (verified, with dev_password()) when the account
// store has none, and then fills its roster: the characters of saves.json in the state
// folder when there is one (kept aside as saves.json.migrated afterwards), else the
// fresh state's characters. When the account exists but its password is no longer
// dev_password(), it is given that password. The second development account (Orrin's,
// for a second player) is opened the same way. Throws core::IoError when a store cannot be
// written.
void open_dev_account(ServerCore& core);

}  // namespace ks2::devserver
