/*
 * Judges wanted names, and carries a rename or a deletion from the character store to the other
 * stores that copy the name. The character store always changes first, and the copies are told
 * only once that has worked. Each copy is told through tell, which logs a core::Error and goes on,
 * so the copies can lag behind the character store but do not undo its change. Deleting a guild's
 * head has one more step: the heir named by the guild store gets the new rank on its own character
 * record.
 */
#include "server/accounts/character/renames.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "rules/charnames.h"
#include "rules/deific/board.h"
#include "rules/friends/store.h"
#include "rules/gm.h"
#include "rules/guilds/characters.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace charnames = rules::charnames;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// One store told; a store that cannot take it now is logged and the others still are.
template <class F>
void tell(std::string_view what, std::int64_t char_id, F&& f) {
  try {
    // The result is only logged, so the callables may return any count that prints. Exceptions
    // that are not a core::Error pass through to the caller.
    const auto n = f();
    logger()->info("{} of character {}: {} copies", what, char_id, n);
  } catch (const core::Error& e) {
    logger()->error("{} of character {} could not be written now: {}", what, char_id, e.what());
  }
}

}  // namespace

namespace {

// Whether the character's quest log holds `quest_id` as done.
bool quest_done(const Json& c, std::int64_t quest_id) {
  const Json* quests = field(c, "quests");
  if (!quests || !quests->is_object()) return false;
  const auto e = quests->find(std::to_string(quest_id));
  return e != quests->end() && e->is_object() && text_field(*e, "state") == QUEST_DONE;
}

// The names in use, held old ones included, but `except`'s own. Read off the live
// records, of each only what names it (a registration's check copies no bag), and marking
// none: nothing changes, so the next save stays a partial pass.
std::vector<std::string> names_in_use(CharacterStore& store, std::optional<std::int64_t> except, double now) {
  Json records = Json::array();
  for (const auto& [identity, roster] : store.accounts_view().items()) {
    if (!roster.is_array()) continue;
    for (const Json& c : roster) {
      if (!c.is_object()) {
        // An entry that is no object goes on unchanged, leaving in_use to deal with it.
        records.push_back(c);
        continue;
      }
      Json names = Json::object();
      // The id goes along so that `except` can be matched, and "rename" for the old names still
      // held. A key the record lacks stays absent and does not become null.
      for (const char* key : {"id", "name", "rename"})
        if (const auto it = c.find(key); it != c.end()) names[key] = *it;
      records.push_back(std::move(names));
    }
  }
  return charnames::in_use(records, except, now);
}

}  // namespace

std::optional<std::string> new_name_refusal(CharacterStore& store, std::string_view name,
                                            std::optional<double> now) {
  // The cheap checks on the name itself come before the walk over every stored roster.
  if (auto why = charnames::refusal(name)) return why;
  // The names gms.json lists are the operator's to give, never the first comer's.
  if (rules::gm::listed_name(name)) return std::string(charnames::NOT_ALLOWED_LINE);
  // No id is excepted here, so the names of all stored characters count against the new one.
  if (charnames::taken(name, names_in_use(store, std::nullopt, now ? *now : store.now())))
    return std::string(charnames::TAKEN_LINE);
  return std::nullopt;
}

std::optional<std::string> rename_refusal(CharacterStore& store, std::string_view identity_hex,
                                          std::int64_t char_id, std::string_view name,
                                          std::optional<double> now) {
  const double t = now ? *now : store.now();
  const std::optional<Json> c = store.find_character(identity_hex, char_id);
  if (!c) return std::string(RENAME_NO_CHARACTER);
  // Compared in folded form and ahead of the taken check, which leaves out this character's own
  // names and so would not catch the match.
  if (charnames::fold(text_field(*c, "name")) == charnames::fold(name))
    return std::string(charnames::SAME_LINE);
  if (auto why = charnames::refusal(name)) return why;
  if (rules::gm::listed_name(name)) return std::string(charnames::NOT_ALLOWED_LINE);
  if (charnames::taken(name, names_in_use(store, char_id, t))) return std::string(charnames::TAKEN_LINE);
  // With 1 day left {s} is filled with nothing, with 2 it is filled with "s".
  if (const std::int64_t days = charnames::cooldown_left(*c, t); days > 0)
    return fmt::format(fmt::runtime(charnames::COOLDOWN_LINE), fmt::arg("days", days),
                       fmt::arg("s", days == 1 ? "" : "s"));
  if (!quest_done(*c, charnames::RENAME_QUEST)) return std::string(charnames::QUEST_LINE);
  // A purse holding exactly the price passes.
  if (int_field(*c, "gold") < charnames::RENAME_GOLD) return std::string(charnames::GOLD_LINE);
  return std::nullopt;
}

Renamed rename_player(CharacterStore& store, const NameCopies& copies, std::string_view identity_hex,
                      std::int64_t char_id, std::string_view name, std::optional<double> now) {
  // The time is fixed once, so the check and the stored rename go by the same moment.
  const double t = now ? *now : store.now();
  if (auto why = rename_refusal(store, identity_hex, char_id, name, t)) {
    logger()->info("rename of character {} to '{}' refused: {}", char_id, name, *why);
    return {std::move(why), {}};
  }
  const std::optional<Json> before = store.find_character(identity_hex, char_id);
  // Read before the rename, since afterwards the record holds the new name.
  const std::string old = before ? text_field(*before, "name") : std::string();
  // When the character store does not make the rename, this returns before any copy is told of the
  // new name.
  if (!rename_character(store, identity_hex, char_id, name, charnames::RENAME_GOLD, t))
    return {std::string(RENAME_NO_CHARACTER), {}};
  if (copies.friends)
    tell("the friend store's rename", char_id,
         [&] { return rules::friends::rename_character(*copies.friends, char_id, name); });
  if (copies.guilds)
    tell("the guild store's rename", char_id,
         [&] { return rules::guilds::rename_character(*copies.guilds, char_id, name); });
  if (copies.postbox)
    tell("the mailbox's rename", char_id, [&] { return copies.postbox->rename_character(char_id, name); });
  if (copies.kung_fu)
    tell("the Kung Fu board's rename", char_id,
         [&] { return copies.kung_fu->rename_character(char_id, name); });
  if (copies.deific)
    tell("the Deific board's rename", char_id,
         [&] { return copies.deific->rename_character(char_id, name); });
  // Success is answered even when a copy could not be written; that failure shows in the log
  // alone.
  return {std::nullopt, old};
}

std::optional<Json> delete_player(CharacterStore& store, const NameCopies& copies,
                                  std::string_view identity_hex, std::int64_t char_id) {
  std::optional<Json> gone = delete_character(store, identity_hex, char_id);
  // With no such character, nothing was removed, and neither the mentor links nor the copies are
  // touched.
  if (!gone) return gone;
  forget_mentor_links(store, char_id);
  if (copies.friends)
    tell("the friend store's forgetting", char_id,
         [&] { return rules::friends::forget_character(*copies.friends, char_id).size(); });
  if (copies.guilds) {
    // Declared outside the callable because tell hands nothing back, and the heir step below needs
    // the guild and the heir.
    rules::guilds::Forgotten forgotten;
    tell("the guild store's forgetting", char_id, [&] {
      forgotten = rules::guilds::forget_character(*copies.guilds, char_id);
      return forgotten.guild ? 1 : 0;
    });
    // The heir of a head who left members behind now heads the guild: its record takes the
    // rank and its title, as every change of membership does on the character's side.
    if (forgotten.heir && forgotten.guild) {
      // The heir's rank is taken from the guild's own member entry. Its identity comes from a
      // lookup by id, as the heir may belong to another identity than the deleted character.
      const auto heir =
          std::ranges::find(forgotten.guild->members, *forgotten.heir, &rules::guilds::MemberEntry::id);
      const auto found = store.find_character_by_id(Json(*forgotten.heir));
      // The order of the tests matters: end() is ruled out before heir->rank is read, and
      // set_guild runs last. A missing member entry or record skips the step without a log line;
      // only a false answer from set_guild is warned of.
      if (heir != forgotten.guild->members.end() && found &&
          !set_guild(store, found->identity, *forgotten.heir, forgotten.guild->id, heir->rank))
        logger()->warn("the heir {} of guild {} was not given its rank", *forgotten.heir,
                       forgotten.guild->id);
    }
  }
  if (copies.postbox)
    tell("the mailbox's forgetting", char_id, [&] { return copies.postbox->forget_character(char_id); });
  if (copies.kung_fu)
    tell("the Kung Fu board's forgetting", char_id,
         [&] { return copies.kung_fu->forget_character(char_id) ? 1 : 0; });
  if (copies.deific)
    tell("the Deific board's forgetting", char_id,
         [&] { return copies.deific->forget_character(char_id) ? 1 : 0; });
  // The removed record is returned as delete_character gave it, even when a copy could not be
  // told.
  return gone;
}

}  // namespace ks2::server::accounts
