/*
 * Works in two passes: the first only reads and collects the accounts to clear, the second edits
 * and saves them, so nothing changes in the accounts while they are being walked.
 */
#include "server/accounts/gm_marks.h"

#include <string>
#include <vector>

#include "core/log.h"
#include "rules/gm.h"
#include "server/accounts/record.h"

namespace ks2::server::accounts {

std::size_t clear_stranger_gm_marks(CharacterStore& store) {
  std::vector<std::string> strangers;
  for (const auto& [identity, roster] : store.accounts_view().items()) {
    if (!roster.is_array() || store.services().is_gm_identity(identity)) continue;
    for (const Json& c : roster)
      if (rules::gm::is_gm_char(c)) {
        strangers.push_back(identity);
        // One marked character is enough to list the account, so it is listed once; with two
        // marked of three, the second pass clears both, adds 2 to the count and saves once.
        break;
      }
  }
  std::size_t cleared = 0;
  for (const std::string& identity : strangers) {
    Json* roster = store.roster(identity);
    if (!roster) continue;
    for (Json& c : *roster) {
      if (!rules::gm::is_gm_char(c)) continue;
      c.erase("gm");
      ++cleared;
      core::log::get("ks2.accounts")
          ->warn(
              "character {} ({}) of identity {}... held the developer's mark on no developer account: "
              "cleared",
              int_field(c, "id"), log_safe(text_field(c, "name")), identity_prefix(identity));
    }
    store.save(identity);
  }
  return cleared;
}

}  // namespace ks2::server::accounts
