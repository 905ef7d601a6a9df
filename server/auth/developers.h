// The developer accounts: the names gms.json lists (rules/gm), which no player may register,
// made by the server itself and marked so on their records. A developer's rights (the
// administration messages, the developer character, the calendar's and the moderators'
// orders) go only to an account the server made so: a stored account that merely bears a
// listed name, as one registered before the names were held, has none.
#pragma once

#include <string>
#include <string_view>

#include "server/auth/accounts.h"

namespace ks2::server::auth {

// Whether the roster key `identity_hex` is that of a developer account: a listed name's
// account marked with DEVELOPER_FIELD, filed under that key.
bool is_developer(Accounts& a, std::string_view identity_hex);

// The e-mail address a developer account the server makes is given.
std::string developer_email(std::string_view name);

// How the making of a developer account went: `line` says what was done or why not.
struct DeveloperOpened {
  bool ok = false;
  std::string line;
};
// Makes the developer account `name` (a listed name) with `password`, verified and marked;
// one the server made before takes `password` when it is no longer its own. A name that is
// not listed, a password the rules refuse, or an account under the name that the server
// did not make (registered before the names were held: it is left as it is, with no rights;
// ban and delete it to free the name) is refused.
DeveloperOpened open_developer_account(Accounts& a, std::string_view name, std::string_view password);
// Every listed developer account opened so at a server's start, each line logged; an empty
// password makes none (logged once, with how to have them made).
void open_developer_accounts(Accounts& a, std::string_view password, std::string_view password_setting);

}  // namespace ks2::server::auth
