// The administration gate: who may use the administration messages (the item and pet
// grants, the level set and the figures message).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace ks2::server::auth
