#include "server/auth/admin.h"

#include <cstdlib>

#include "core/text.h"
#include "rules/gm.h"
#include "server/auth/accounts.h"

namespace ks2::server::auth {

bool admin_allowed(const LoginIdentity& identity) {
  const char* v = std::getenv("KS2_ADMIN");
  if (v && core::text::lower(core::text::strip(v)) == "open") return true;
  if (!enabled()) return true;
  return rules::gm::is_gm_identity(identity.hex());
}

}  // namespace ks2::server::auth
