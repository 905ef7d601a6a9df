// The development account, registered at the first start of a state folder
// (`open_dev_account`) with the older saves.json read into the character store then, and
// the hold of the one connection an account may have (`AccountDoor`).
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

// The one connection an account may have, held by the conversation that logged in to it
// (the log-in itself is the request layer's, server/serve/handlers/door.cpp).
class AccountDoor {
 public:
  // `peer` is the connection's own address, as its socket reports it.
  AccountDoor(ServerCore& core, std::string peer) : core_(core), peer_(std::move(peer)) {}

  // Takes the hold of `account`, let go when this door is destroyed (the conversation
  // ends) or another account is held; false when another connection holds it still once
  // the core's online wait has run out (a client that has just quit ends first).
  bool hold(std::int64_t account);
  const std::string& peer() const { return peer_; }

 private:
  ServerCore& core_;
  std::string peer_;
  std::optional<OnlineAccounts::Hold> hold_;  // the account let in, while the connection lives
};

}  // namespace ks2::devserver
