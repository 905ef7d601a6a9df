// The administration gate: who may use the administration messages (the item and pet
// grants, the level set and the figures message); and an account deleted whole, its
// characters with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "server/accounts/character/renames.h"
#include "server/auth/accounts.h"

namespace ks2::server::auth {

// The identity a connection logged in under (the lower-case hex of its login identity
// blob), as the connection holds it after the login. The gate takes only this, never an
// identity named in the administration message itself.
class LoginIdentity {
 public:
  explicit LoginIdentity(std::string_view hex) : hex_(hex) {}
  const std::string& hex() const { return hex_; }

 private:
  std::string hex_;
};

// True when KS2_ADMIN (read at each call, trimmed, any case) is "open", when logins are off
// on this server, or when the connection logged in under a developer account's identity.
bool admin_allowed(const LoginIdentity& identity);

inline constexpr std::string_view DELETE_NO_ACCOUNT = "There is no such account.";
inline constexpr std::string_view DELETE_NOT_BANNED = "The account is not banned: ban it before deleting it.";

struct AccountDeleted {
  std::optional<std::string> refusal;   // nothing: deleted
  std::optional<Json> record;           // the removed account record
  std::vector<std::string> characters;  // the names of the characters deleted with it
};
// Deletes an account under a ban in force at `now` (epoch seconds; nothing: the store's
// clock) with everything of it: each character filed under its roster key, the stores of
// `copies` told to forget it as a player's own deletion does, then the account record,
// whose roster key stays retired so that a name registered again files elsewhere. An
// account that is missing or not banned is refused and nothing changes.
AccountDeleted delete_account_whole(Accounts& a, accounts::CharacterStore& characters,
                                    const accounts::NameCopies& copies, std::string_view name,
                                    std::optional<double> now = std::nullopt);

}  // namespace ks2::server::auth
