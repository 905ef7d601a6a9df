// The e-mail codes: CODE_DIGITS digits that verify an account's address or allow a new
// password. Each purpose keeps at most one entry on the record ("verify", "reset"): the
// code, the second it expires and the second it was sent (the resend cooldown runs from
// there); `wrong`, the wrong codes it took from addresses the account does not know
// (missing: 0), and `wrong_from`, those counted by address (`[address, count]` pairs, the
// newest last, at most CODE_PLACES_KEPT). The guard paces the address that sends a wrong
// code (guesses.h); past CODE_STRANGER_TRIES such codes from one address the entry takes no
// more tries from that address (each is answered as a wrong code) until a new code is
// drawn, while from every other address, and from one the account knows (one it logged in
// from lately, addresses.h `place_known`), the code still works: strangers' guesses spend a
// code only for the places that guessed.
// Each code asked for replaces the pending one, whose code then stops working.
// The record's `code_mails` lists the seconds codes were sent within the last hour: at most
// CODE_MAILS_AN_HOUR; `stranger_mails` those of them asked from a place and device the
// account does not know: at most CODE_MAILS_STRANGERS, so that the rest are always the
// owner's. The mail that spends either keeps the codes still good until the next may go.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "server/auth/passwords.h"

namespace ks2::server::auth {

// CODE_DIGITS decimal digits drawn uniformly from the secure source, zero-padded.
std::string make_code(SecureRandom& random);

// The record members listing the seconds the account's codes were sent within the hour:
// all of them, and those asked from places and devices the account does not know.
inline constexpr std::string_view CODE_MAILS_FIELD = "code_mails";
inline constexpr std::string_view STRANGER_MAILS_FIELD = "stranger_mails";
// A new entry under `field` of the account filed under `k`: (OK, code), or
// (REFUSE_COOLDOWN, nothing) within RESEND_COOLDOWN of the last one sent, or once
// CODE_MAILS_AN_HOUR went within the hour (or, asked from a place and device the account
// does not know, `known` false, once CODE_MAILS_STRANGERS of such asks went). Saved at
// once. A new entry counts no wrong codes.
std::pair<int, std::optional<std::string>> issue(Accounts& a, const std::string& k, std::string_view field,
                                                 bool known = true);
// Lifts the cooldown after the mail of a pending code failed: `sent` becomes 0 (saved) when
// it was set, and the mail no longer counts toward the hour's.
void unmark_sent(Accounts& a, std::optional<std::string_view> name, std::string_view field);
// The words of a REFUSE_COOLDOWN for the record at `now`: CODE_MAILS_LINE when the hour's
// mails are spent (for an ask that is not `known`, the strangers' share of them), else the
// code's own text.
inline constexpr std::string_view CODE_MAILS_LINE =
    "Too many codes were sent to this account within the hour. Please try again later.";
std::string cooldown_line(const Json& record, std::int64_t now, bool known = true);
// The words of an ask for a code mail refused by the budget of asks from places the
// account does not know (rules.h CODE_ASKS_*), `seconds` before a place comes back.
std::string code_asks_line(double seconds);
// Whether `code` (trimmed) is the record's pending code of `field`, not expired, compared in
// constant time. Changes nothing. Design name: _check.
bool check(const Json& record, std::string_view field, std::optional<std::string_view> code,
           std::int64_t now);
// The members of a code entry counting its wrong codes from addresses the account does not
// know: all of them, and by address.
inline constexpr std::string_view WRONG_FIELD = "wrong";
inline constexpr std::string_view WRONG_FROM_FIELD = "wrong_from";
// Whether the pending code of `field` takes no more tries from `address`: it took
// CODE_STRANGER_TRIES wrong codes from `address` and that is not one the account knows at
// `now`. Nothing for `address` (a caller with no connection, or a device the account
// knows) is never held.
bool code_spent_for(const Json& record, std::string_view field, std::optional<std::string_view> address,
                    std::int64_t now);

// (OK, code), (REFUSE_LOGIN | REFUSE_ALREADY | REFUSE_COOLDOWN, nothing); `known` as issue's.
std::pair<int, std::optional<std::string>> start_verify(Accounts& a, std::optional<std::string_view> name,
                                                        bool known = true);
// OK (verified now, or already), REFUSE_LOGIN or REFUSE_CODE. `address`, the connection's,
// counts a wrong code it sends when the account does not know it (saved at once).
int submit_verify(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> code,
                  std::optional<std::string_view> address = std::nullopt);
// The account a reset is asked for: found by name or else by e-mail, or nothing.
std::optional<Json> reset_account(Accounts& a, std::optional<std::string_view> identifier);
// The account found by name or else by e-mail, with the code to mail (nothing within the
// cooldown or past the hour's mails, `known` as issue's); (nothing, nothing) for no
// account, which the caller answers as for one.
std::pair<std::optional<Json>, std::optional<std::string>> start_reset(
    Accounts& a, std::optional<std::string_view> identifier, bool known = true);
// OK, REFUSE_CODE or REFUSE_PASSWORD; `hashed`, made beforehand, spares the hash; `address`
// as submit_verify's.
int submit_reset(Accounts& a, std::optional<std::string_view> name, std::optional<std::string_view> code,
                 std::optional<std::string_view> password, const std::optional<Hashed>& hashed = std::nullopt,
                 std::optional<std::string_view> address = std::nullopt);

}  // namespace ks2::server::auth
