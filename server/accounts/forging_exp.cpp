/*
 * Changes and reads the forging figures of a character's record; the grant and the level reader
 * share balance_of, so both take a missing or unreadable balance as 0.
 */
#include "server/accounts/forging_exp.h"

#include <algorithm>

#include "core/log.h"
#include "rules/forging/rules.h"

namespace ks2::server::accounts {

namespace {

std::int64_t balance_of(const Json* character) {
  if (!character) return 0;
  const Json* v = field(*character, "forging_exp");
  return v ? integer_of(*v).value_or(0) : 0;
}

}  // namespace

std::optional<std::int64_t> grant_forging_exp(CharacterStore& store, ForgingTitleSync& titles,
                                              std::string_view identity_hex, std::int64_t char_id,
                                              std::int64_t amount) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // With a balance of 50 and an amount of -80 the sum is -30, so 0 is stored, while the log line
  // still shows the -80 asked for.
  const std::int64_t balance = std::max<std::int64_t>(0, saturating_add(balance_of(c), amount));
  (*c)["forging_exp"] = balance;
  // The sync is handed only the record, so the new balance must be in it by now; it does not save,
  // so the save follows.
  titles.sync_forging_title(*c);
  store.save(identity_hex);
  core::log::get("ks2.accounts")
      ->info("grant_forging_exp: id={} {:+d} -> {} (forging level {})", char_id, amount, balance,
             rules::forging::level_for_exp(balance));
  return balance;
}

std::string forging_type_of(const Json* character) {
  if (!character) return "";
  const Json* t = field(*character, "forging_type");
  if (!t || t->is_null()) return "";
  return t->is_string() ? t->get<std::string>() : text_field(*character, "forging_type");
}

std::int64_t forging_level_of(const Json* character) {
  return rules::forging::level_for_exp(balance_of(character));
}

}  // namespace ks2::server::accounts
