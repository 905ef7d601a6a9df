// Password hashes, registration, the administration tool's operations, and the roster key
// under which an account's characters are filed (login by password: server/auth/hasher).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"
#include "server/auth/accounts.h"
#include "server/auth/rules.h"

namespace ks2::server::auth {

// A refusal code with the record it concerns (a copy), or nothing.
struct Answer {
  int code = OK;
  std::optional<Json> record;
  // The words of a refusal that says more than its code's text (empty: the code's own).
  std::string line = {};
};

// The refusal of an e-mail address another account holds, to the player who registers with
// it (code REFUSE_EMAIL): the operator's refusal in the same words, without the holder.
inline constexpr std::string_view EMAIL_HELD_LINE =
    "That e-mail address is another account's; give it another.";
// Whether an account other than the one of `name` holds `email` (compared as the store's
// search does, trimmed and in lower case): one that lapsed unverified holds nothing.
bool email_held(Accounts& a, std::string_view name, std::string_view email);

// A fresh salt and the hash of a password with it.
struct Hashed {
  std::string salt;  // raw bytes
  std::string hash;  // 64 lower-case hex digits
};

// PBKDF2-HMAC-SHA256 of the password's UTF-8 bytes: 32 bytes as lower-case hex.
std::string hash_password(std::string_view password, std::string_view salt, int iterations = ITERATIONS);
// Whether `password` (nothing: the empty text) is the record's: false for missing or
// malformed `salt`/`hash`, or an iteration count below 1 or above ITERATIONS_CAP.
bool check_password(const Json& record, std::optional<std::string_view> password);
// The record member that keeps the roster key of an account registered under the name of
// a deleted one, and the store's list of the roster keys of deleted accounts.
inline constexpr std::string_view ROSTER_FIELD = "roster";
inline constexpr std::string_view RETIRED_ROSTERS = "retired_rosters";
// The key the account's characters are filed under: its `roster` member when it has one,
// else the lower-case hex of the login identity blob derived from the record's name.
std::string roster_key(const Json& record);
// A fresh SALT_BYTES salt from `random` and its hash at `iterations`.
Hashed new_hash(SecureRandom& random, std::string_view password, int iterations);

// The first refusal of a registration (name, taken, e-mail, password, an e-mail address
// another account holds: EMAIL_HELD_LINE), or nothing. A name the developer or moderator
// lists hold (rules/gm `listed_name`) is taken: only the server makes those accounts
// (`register_developer`).
std::optional<Answer> register_refusal(Accounts& a, std::string_view name, std::string_view email,
                                       std::optional<std::string_view> password);
// The record member that marks an account the server itself made as a developer account:
// a developer's rights need it (server/auth/developers).
inline constexpr std::string_view DEVELOPER_FIELD = "developer";
// Registers a developer account, verified and marked with DEVELOPER_FIELD, under a listed
// name; every other check of a registration stands.
Answer register_developer(Accounts& a, std::string_view name, std::string_view email,
                          std::string_view password);
// An account never verified lapses a day after it was made (its codes last half an hour,
// each resend included): a registration of its name then takes the name, and the old
// account goes, so that no name is held for good by an address nobody reads.
inline constexpr std::int64_t UNVERIFIED_LAPSE = 86'400;
// Registers an account: (OK, record) or (refusal, nothing). `hashed`, made beforehand,
// spares the hash; every check runs again here; a name held by a lapsed account is free.
Answer register_account(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::string_view> email, std::optional<std::string_view> password,
                        bool verified = false, const std::optional<Hashed>& hashed = std::nullopt);
// Login by name and password on the caller's thread: (OK, record), (REFUSE_UNVERIFIED,
// record) or (REFUSE_LOGIN, nothing); an unknown name costs one stand-in hash, as a wrong
// password does. The server's log-in hashes on the pool instead (authenticate_async,
// server/auth/hasher.h), so nothing here calls it.
KS2_BY_DESIGN Answer authenticate(Accounts& a, std::optional<std::string_view> name,
                                  std::optional<std::string_view> password);
// Marks the account verified (saved when it was not); nothing for no such account.
std::optional<Json> verify(Accounts& a, std::optional<std::string_view> name);
// A new salt and hash, and every saved login dropped.
Answer set_password(Accounts& a, std::optional<std::string_view> name,
                    std::optional<std::string_view> password);
Answer set_email(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email);
// The operator's change of an account's address: one address opens one account's codes, so
// an address another account holds is refused (REFUSE_TAKEN, with the holder's record);
// otherwise set_email.
Answer give_email(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> email);

// Whether a text from a client is short enough to be looked at at all.
bool client_text_ok(std::optional<std::string_view> s);
// The stored password fields of a new hash, and the emptied saved logins.
void store_hash(Json& record, const Hashed& h, int iterations);

}  // namespace ks2::server::auth
