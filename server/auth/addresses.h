// Address bans and the address of each account's latest login.
//
// The store keeps `ip_bans`, a table from normalised address (trimmed, small letters) to a
// ban entry (`until`, `reason`, `by`, `at`), in insertion order; each account remembers
// `last_ip`, and `places`: the addresses it logged in from lately, newest first, each
// `{"ip", "last"}` (the Unix second of its latest log-in there, noted at most hourly), at
// most PLACES_MAX of them. An account stored without `places` knows its `last_ip` alone. The address a login
// is checked and noted under is the connection's own, never a field the client sends: the login side only
// takes a `PeerAddress`, which the connection code makes from its socket.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/auth/accounts.h"

namespace ks2::server::auth {

// A connection's network address as the socket reports it.
class PeerAddress {
 public:
  explicit PeerAddress(std::string_view text) : text_(text) {}
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// The most addresses an account's `places` keep.
inline constexpr std::size_t PLACES_MAX = 8;
// How long a place or device an account logged in from stays known to it: the guard's
// delays and the e-mail codes' count of strangers never hold a try from one (guesses.h).
inline constexpr std::int64_t KNOWN_SECONDS = 30 * 86'400;
// A repeated log-in from the account's newest place within this many seconds is not noted.
inline constexpr std::int64_t PLACE_NOTE_SECONDS = 3600;

// Trimmed and in small letters; nothing gives the empty text (design name: _ip).
std::string normal_ip(std::optional<std::string_view> ip);

// The address's ban entry if it is in force at `now` (the clock's time when nothing).
std::optional<Json> ip_ban_of(Accounts& a, const PeerAddress& ip, std::optional<double> now = std::nullopt);
// The account ban line with "This connection is banned" for its first words.
std::string ip_ban_line(const Json& ban);
// Bans an address (an administrator names it) for `seconds` (nothing or 0: permanently),
// replacing its entry in place. Saved at once; answers the stored entry.
Json ip_ban(Accounts& a, std::string_view ip, std::optional<std::int64_t> seconds,
            std::optional<std::string_view> reason, std::optional<std::string_view> by);
// Removes the address's entry, in force or not: whether there was one (saved only then).
bool ip_unban(Accounts& a, std::string_view ip);
// The bans in force, each `ip` first then the entry's members, newest `at` first.
std::vector<Json> ip_bans(Accounts& a, std::optional<double> now = std::nullopt);
// Notes the login's address on the account (`record` as fetched; found again by its name),
// through the delayed save and only when it changed: `last_ip`, and the address first in
// `places` (its `last` renewed when older than PLACE_NOTE_SECONDS).
void note_login(Accounts& a, const Json& record, const PeerAddress& ip);
// Notes the address in `places` alone (`last_ip` unchanged): the one an account was
// registered from, so that its owner is known there before his first log-in.
void note_place(Accounts& a, const Json& record, const PeerAddress& ip);
// Whether the account logged in from `ip` within KNOWN_SECONDS before `now`: a `places`
// row's time decides; an address with no row is known when it is the account's `last_ip`
// (a record stored before `places` were kept).
bool place_known(const Json& record, std::string_view ip, std::int64_t now);
// The stored names, sorted, of the accounts whose latest noted login came from the address.
std::vector<std::string> accounts_on_ip(Accounts& a, std::string_view ip);

}  // namespace ks2::server::auth
