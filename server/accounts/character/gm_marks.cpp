/*
 * Takes the developer's mark off characters whose account is no developer account, in two passes.
 * The first only reads: it logs names found in the moderators' list and notes the accounts that
 * hold a marked character. The second fetches each noted roster for writing, clears the marks,
 * lowers the bars and saves the roster once.
 */
#include "server/accounts/character/gm_marks.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "rules/chat/moderators.h"
#include "rules/gm.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

std::string folded_name(const Json& c) {
  return core::text::lower(core::text::strip(text_field(c, "name")));
}

// The mark brought the developer's figures with it: a bar stored above the character's own
// maxima goes back to them.
void own_bars(const CharacterStore& store, Json& c) {
  const Maxima own = store.services().char_stats(c);
  // With an own maximum of 300, a stored 9000 becomes 300 and a stored 120 stays; a bar that is
  // missing or no number is left alone.
  for (const auto& [key, most] : {std::pair{"hp", own.max_hp}, std::pair{"mp", own.max_mp}}) {
    const Json* bar = field(c, key);
    if (bar && bar->is_number() && int_field(c, key) > most) c[key] = std::max<std::int64_t>(most, 0);
  }
}

}  // namespace

std::size_t clear_stranger_gm_marks(CharacterStore& store) {
  const std::set<std::string> moderators = rules::chat::gm_names();
  const auto log = core::log::get("ks2.accounts");
  // Identities are gathered first so that no roster is changed or saved while the view of all
  // accounts is being walked.
  std::vector<std::string> strangers;
  for (const auto& [identity, roster] : store.accounts_view().items()) {
    if (!roster.is_array() || store.services().is_gm_identity(identity)) continue;
    bool marked = false;
    for (const Json& c : roster) {
      marked = marked || rules::gm::is_gm_char(c);
      if (c.is_object() && moderators.contains(folded_name(c)))
        log->warn(
            "character {} ({}) of identity {}... is named in the moderators' list on no developer "
            "account: no rights given",
            int_field(c, "id"), log_safe(text_field(c, "name")), identity_prefix(identity));
    }
    if (marked) strangers.push_back(identity);
  }
  std::size_t cleared = 0;
  for (const std::string& identity : strangers) {
    Json* roster = store.roster(identity);
    if (!roster) continue;
    for (Json& c : *roster) {
      if (!rules::gm::is_gm_char(c)) continue;
      c.erase("gm");
      // The mark must be gone before this call, as the maxima are worked out from the record as it
      // stands.
      own_bars(store, c);
      ++cleared;
      log->warn(
          "character {} ({}) of identity {}... held the developer's mark on no developer account: "
          "cleared",
          int_field(c, "id"), log_safe(text_field(c, "name")), identity_prefix(identity));
    }
    store.save(identity);
  }
  return cleared;
}

}  // namespace ks2::server::accounts
