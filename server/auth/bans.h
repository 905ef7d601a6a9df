// Account bans, deleting an account and the administrators' account lookups.
//
// A ban lives on the account record as `ban`: `until` (whole epoch seconds, 0 for a
// permanent ban), `reason`, `by`, `at`, and `via` on a ban that an address or device ban
// brought with it ("ip:<address>" or "pc:<part>" items joined by ","), so that lifting that
// ban can lift this one again. A ban that has run out stays stored until it is lifted or
// replaced. The ban texts a refused player reads all start from `ban_line`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/auth/accounts.h"
#include "server/auth/rules.h"

namespace ks2::server::auth {

// A ban's `until` as a whole number: 0 (permanent) when absent, false, null or not whole.
std::int64_t ban_until(const Json& ban);
// Whether the ban is for good (its `until` reads as 0).
bool banned_for_good(const Json& ban);
// Whether a stored ban object (an account, address or device ban) is in force at `now`:
// an object whose `until` is 0 or later than `now`.
bool ban_in_force(const Json& ban, double now);
// A ban reason as stored: the text trimmed, then cut to its first BAN_REASON_MAX characters.
std::string ban_reason(std::optional<std::string_view> reason);

// A new ban object made now: `until` (now + seconds, or 0 for nothing or 0), the stored
// reason, `by` as given and `at`.
Json new_ban(std::int64_t now, std::optional<std::int64_t> seconds, std::optional<std::string_view> reason,
             std::optional<std::string_view> by);

// The record's ban if it is in force at `now` (the clock's time when nothing), else nothing.
std::optional<Json> ban_of(const Json& record, double now);
std::optional<Json> ban_of(Accounts& a, const Json& record, std::optional<double> now = std::nullopt);
// "This account is banned until Mar 05 2027 9:10 PM EST. Reason: ..." (or "permanently."),
// the date and clock in the server's zone. It does not check that the ban is in force.
std::string ban_line(const Json& ban);
// The same line with its first "This account is banned" replaced by other first words.
std::string ban_line(const Json& ban, std::string_view first_words);

// Bans the account for `seconds` (nothing or 0: permanently), replacing any earlier ban
// whole; `via` marks a ban brought by an address or device ban. Saved at once (a failed
// save throws core::IoError). Nothing for no such account.
std::optional<Json> ban(Accounts& a, std::optional<std::string_view> name,
                        std::optional<std::int64_t> seconds, std::optional<std::string_view> reason,
                        std::optional<std::string_view> by, std::string_view via = {});
// Removes the account's ban, in force or not (saved only when there was one). Nothing for
// no such account.
std::optional<Json> unban(Accounts& a, std::optional<std::string_view> name);
// The stored names, sorted, of the accounts whose ban carries the `via` item (exactly).
std::vector<std::string> banned_via(Accounts& a, std::string_view via_part);
// Every account ban in force at `now` (the clock's time when nothing): each `name` first,
// then the ban's members, sorted by name.
std::vector<Json> account_bans(Accounts& a, std::optional<double> now = std::nullopt);
// The accounts under a permanent ban in force: roster keys in the store's order, names sorted.
std::vector<std::string> permanently_banned_keys(Accounts& a, std::optional<double> now = std::nullopt);
std::vector<std::string> permanently_banned_names(Accounts& a, std::optional<double> now = std::nullopt);
// Removes the account record with everything on it (the address and device ban tables
// stay); its roster key goes on the store's retired list, so that an account registered
// later under the name files its characters under another. Saved at once; nothing for no
// such account. Its characters stay: `delete_account_whole` (admin.h) deletes them too.
std::optional<Json> delete_account(Accounts& a, std::optional<std::string_view> name);
// The records whose name or e-mail contains the text (trimmed, any case), sorted by name
// in small letters; nothing for an empty text.
std::vector<Json> find_accounts(Accounts& a, std::optional<std::string_view> text);
// The first record whose roster key is exactly `identity_hex` (lower-case hex).
std::optional<Json> account_for_identity(Accounts& a, std::string_view identity_hex);

}  // namespace ks2::server::auth
