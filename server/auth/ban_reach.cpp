/*
 * Turns a ban or a deletion into account ids, each paired with its parting line. The two
 * record-based functions take the id straight from the record they are given, while the address
 * and device ones first collect names and pass them through add_named, which looks up each record.
 * Force checks and wording come from the ban functions, so a refused and a disconnected player can
 * read the same text.
 */
#include "server/auth/ban_reach.h"

#include <algorithm>

#include "server/auth/addresses.h"
#include "server/auth/bans.h"

namespace ks2::server::auth {
namespace {

// The stored accounts of `names`, each once, reached with `line`.
void add_named(Accounts& a, const std::vector<std::string>& names, const std::string& line,
               std::vector<Reached>& out) {
  for (const std::string& n : names) {
    const auto r = get(a, n);
    if (!r) continue;
    const std::int64_t id = int_member(*r, "id");
    // `out` is shared across calls for several devices, so an account found on two of them is
    // listed once.
    if (std::ranges::none_of(out, [id](const Reached& x) { return x.account == id; }))
      out.push_back({id, line});
  }
}

}  // namespace

std::vector<Reached> reached_by_ban(const Json& record, double now) {
  if (!record.contains("ban") || !ban_in_force(record.at("ban"), now)) return {};
  return {{int_member(record, "id"), ban_line(record.at("ban"))}};
}

std::vector<Reached> reached_by_deletion(const Json& record) {
  return {{int_member(record, "id"), ""}};
}

std::vector<Reached> reached_by_ip_ban(Accounts& a, std::string_view ip, const Json& ban, double now) {
  std::vector<Reached> out;
  if (ban_in_force(ban, now)) add_named(a, accounts_on_ip(a, ip), ip_ban_line(ban), out);
  return out;
}

std::vector<Reached> reached_by_device_ban(Accounts& a, const std::vector<DevicePair>& devices,
                                           const Json& ban, double now) {
  std::vector<Reached> out;
  if (!ban_in_force(ban, now)) return out;
  for (const DevicePair& d : devices) add_named(a, accounts_on_device(a, d), device_ban_line(ban), out);
  return out;
}

}  // namespace ks2::server::auth
