/*
 * Opens the listed developer accounts at a server's start and answers whether a roster key holds
 * developer rights. Both rest on the list and the stored mark together: a listed name alone gives
 * nothing. Opening makes a missing account, leaves an unmarked one alone and brings a marked one
 * to the configured password. Nothing is cached here, so list and records are read again at each
 * question.
 */
#include "server/auth/developers.h"

#include "core/log.h"
#include "core/text.h"
#include "rules/gm.h"
#include "server/auth/passwords.h"
#include "server/auth/rules.h"

namespace ks2::server::auth {

namespace {

bool marked(const Json& record) {
  // A missing member, or one that is not a boolean, counts as unmarked; the type is tested first
  // because get throws on another type.
  const auto it = record.find(DEVELOPER_FIELD);
  return it != record.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

bool is_developer(Accounts& a, std::string_view identity_hex) {
  if (identity_hex.empty()) return false;
  for (const std::string& name : *rules::gm::accounts()) {
    const std::optional<Json> record = get(a, name);
    if (record && marked(*record) && roster_key(*record) == identity_hex) return true;
  }
  return false;
}

std::string developer_email(std::string_view name) {
  // The .invalid top-level domain is reserved and never resolves, so mail to this address reaches
  // nobody.
  return key(name) + "@developers.invalid";
}

DeveloperOpened open_developer_account(Accounts& a, std::string_view name, std::string_view password) {
  const std::string shown = "'" + core::text::strip(name) + "'";
  if (!rules::gm::accounts()->contains(key(name)))
    return {false, "the account " + shown + " is not a developer account of gms.json"};
  if (!valid_password(password))
    return {false, "the developer password is refused: " + std::string(reason(REFUSE_PASSWORD).value_or(""))};
  const std::optional<Json> record = get(a, name);
  if (!record) {
    const Answer made = register_developer(a, name, developer_email(name), password);
    if (made.code != OK || !made.record)
      return {false, "the developer account " + shown +
                         " could not be made: " + std::string(reason(made.code).value_or(""))};
    return {true, "the developer account " + shown + " is made"};
  }
  // Without this test a player's account under a listed name would be given the developer password
  // below.
  if (!marked(*record))
    return {false, "an account " + shown +
                       " exists that this server did not make as a developer account: it holds no developer "
                       "rights; ban and delete it (devserver admin ban, then delete) to have the name made"};
  // A restart with an unchanged password ends here; set_password runs only when the stored one no
  // longer matches.
  if (check_password(*record, password)) return {true, "the developer account " + shown + " is ready"};
  const Answer set = set_password(a, name, password);
  if (set.code != OK)
    return {false, "the developer password is refused: " + std::string(reason(set.code).value_or(""))};
  return {true, "the developer account " + shown + " takes the new developer password"};
}

void open_developer_accounts(Accounts& a, std::string_view password, std::string_view password_setting) {
  const auto log = core::log::get("ks2.auth");
  const auto names = rules::gm::accounts();
  if (names->empty()) return;
  if (password.empty()) {
    log->info("no developer account is made: {} is not set", password_setting);
    return;
  }
  for (const std::string& name : *names) {
    const DeveloperOpened done = open_developer_account(a, name, password);
    if (done.ok)
      log->info("{}", done.line);
    else
      log->warn("{}", done.line);
  }
}

}  // namespace ks2::server::auth
