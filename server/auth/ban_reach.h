// Whom an operator's ban or deletion reaches among the players in play: the accounts whose
// connections end, each with the line it is told first (empty: closed without a line). A
// ban that is not in force (already run out) reaches nobody; an address or device ban
// reaches the accounts whose latest log-in came from there. Which of them are in play is
// the caller's to know.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/auth/accounts.h"
#include "server/auth/devices.h"

namespace ks2::server::auth {

struct Reached {
  std::int64_t account = 0;
  std::string line;
};

// `record` is the account's record as the ban or the deletion left it.
std::vector<Reached> reached_by_ban(const Json& record, double now);
std::vector<Reached> reached_by_deletion(const Json& record);
std::vector<Reached> reached_by_ip_ban(Accounts& a, std::string_view ip, const Json& ban, double now);
std::vector<Reached> reached_by_device_ban(Accounts& a, const std::vector<DevicePair>& devices,
                                           const Json& ban, double now);

}  // namespace ks2::server::auth
