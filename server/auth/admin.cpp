/*
 * Decides who may use the administration messages, and deletes a banned account together with its
 * characters. The deletion checks everything that can refuse it before it changes anything, then
 * removes the characters and last of all the account record.
 */
#include "server/auth/admin.h"

#include <cstdlib>

#include "core/log.h"
#include "core/text.h"
#include "rules/gm.h"
#include "server/auth/accounts.h"
#include "server/auth/bans.h"
#include "server/auth/passwords.h"

namespace ks2::server::auth {

// Any one of the three grounds is enough; the identity is looked at only when neither setting has
// opened the gate.
bool admin_allowed(const LoginIdentity& identity) {
  const char* v = std::getenv("KS2_ADMIN");
  if (v && core::text::lower(core::text::strip(v)) == "open") return true;
  if (!enabled()) return true;
  return rules::gm::is_gm_identity(identity.hex());
}

AccountDeleted delete_account_whole(Accounts& a, accounts::CharacterStore& characters,
                                    const accounts::NameCopies& copies, std::string_view name,
                                    std::optional<double> now) {
  const std::optional<Json> record = get(a, name);
  if (!record) return {std::string(DELETE_NO_ACCOUNT), std::nullopt, {}};
  if (!ban_of(a, *record, now)) return {std::string(DELETE_NOT_BANNED), std::nullopt, {}};
  const std::string key = roster_key(*record);
  AccountDeleted done;
  for (const Json& c : characters.characters_for(key)) {
    const auto id = core::as_whole(core::member(c, "id"));
    // A character without a whole-number id cannot be named to delete_player and is passed over.
    if (!id) continue;
    if (const auto gone = accounts::delete_player(characters, copies, key, *id))
      done.characters.push_back(text_member(*gone, "name"));
  }
  // The record goes last: if a character's deletion throws, the account is still there to run the
  // deletion from again.
  done.record = delete_account(a, name);
  core::log::get("ks2.auth")
      ->warn("account {} deleted whole with {} character(s)", text_member(*record, "name"),
             done.characters.size());
  return done;
}

}  // namespace ks2::server::auth
