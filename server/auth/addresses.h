// Address bans and the address of each account's latest login.
//
// The store keeps `ip_bans`, a table from normalised address (trimmed, small letters) to a
// ban entry (`until`, `reason`, `by`, `at`), in insertion order; each account remembers
// `last_ip`. The address a login is checked and noted under is the connection's own, never
// a field the client sends: the login side only takes a `PeerAddress`, which the connection
// code makes from its socket.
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
// through the delayed save and only when it changed.
void note_login(Accounts& a, const Json& record, const PeerAddress& ip);
// The stored names, sorted, of the accounts whose latest noted login came from the address.
std::vector<std::string> accounts_on_ip(Accounts& a, std::string_view ip);

}  // namespace ks2::server::auth
