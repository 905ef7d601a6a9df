// The account messages of one connection, answered through the account store: log-in by
// password (the hash on the hashing pool) or by saved token, the token a remembered
// log-in asks for, registration, and the address, device and account bans, each refused
// with the store's code and text. The development account is registered at the first
// start of a state folder (`open_dev_account`), and the older saves.json read into the
// character store then.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// Where the older saved state is kept once the stores hold it.
inline constexpr std::string_view MIGRATED_SUFFIX = ".migrated";

// Registers the development account (verified, with dev_password()) when the account
// store has none, and then fills its roster: the characters of saves.json in the state
// folder when there is one (kept aside as saves.json.migrated afterwards), else the
// fresh state's characters. When the account exists but its password is no longer
// dev_password(), it is given that password. Throws core::IoError when a store cannot be
// written.
void open_dev_account(ServerCore& core);

// The text of an accepted registration: the account is verified at once, so no code is
// asked for.
inline constexpr std::string_view REGISTERED_LINE =
    "Account created. No code is needed: log in with your password.";

// The account a connection logged in to.
struct Entry {
  std::string name;      // as stored
  std::string identity;  // the roster key its characters are filed under
  std::int64_t id = 0;
};

class AccountDoor {
 public:
  // `peer` is the connection's own address, as its socket reports it.
  AccountDoor(ServerCore& core, std::string peer) : core_(core), peer_(std::move(peer)) {}

  // The answer to a log-in (by token when `token`); `entered` holds the account when it
  // let the connection in. After MAX_FAILURES refused passwords the connection is locked:
  // every later log-in is refused without a hash until it reconnects. An account another
  // connection holds is refused as already logged in once the core's online wait has run
  // out; the account let in is held until this door is destroyed (the conversation ends).
  std::vector<Reply> log_in(core::ByteView body, bool token, std::optional<Entry>& entered);
  // The answer to a registration. A registered account is verified at once: the
  // development server sends no mail.
  std::vector<Reply> register_account(core::ByteView body);
  // The token a remembered log-in asks for, once after each log-in by password.
  std::vector<Reply> issue_token(const Entry& entry);
  const std::string& peer() const { return peer_; }

 private:
  // The refusal of a banned address or device, or nothing.
  std::optional<std::pair<int, std::string>> barred(const std::string& device);

  ServerCore& core_;
  std::string peer_;
  int failures_ = 0;                          // refused log-ins by password on this connection
  std::optional<OnlineAccounts::Hold> hold_;  // the account let in, while the connection lives
};

// The account ack body: code, account id, the text.
core::Bytes auth_ack(std::uint32_t code, std::uint32_t account, std::string_view text);

}  // namespace ks2::devserver
