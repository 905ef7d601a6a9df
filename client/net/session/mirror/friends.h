// The mirror of friends and marriage (family 0x03's friend frames): the friend lists,
// notices, mail, info, search and history, marriage results and the wedding. Filled by
// friends.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/net/session/mirror/caps.h"
#include "rules/friends/wire.h"
#include "rules/marriage/wire.h"

namespace ks2::client::net::session {

// Friends and marriage, as the friend and marriage rules read their pushes.
using FriendEntry = rules::friends::Entry;
using FriendNotice = rules::friends::Notice;
using FriendMail = rules::friends::Message;
using FriendInfo = rules::friends::Info;
using FriendHistory = rules::friends::History;
using MarriageResult = rules::marriage::Result;

// A running wedding celebration: it ends at `until` (the session's monotonic clock, so a
// change of the wall clock neither ends nor stretches it).
struct Wedding {
  double until = 0;
  std::string a, b;
  friend bool operator==(const Wedding&, const Wedding&) = default;
};

struct FriendState {
  std::uint32_t friend_server = 1;
  std::vector<FriendEntry> friend_buddies;
  std::vector<FriendEntry> friend_guests;
  std::vector<FriendEntry> friend_blocked;
  PollList<FriendNotice> friend_notices;
  std::vector<FriendMail> friend_mail;  // unread, oldest first
  std::uint64_t friend_mail_version = 0;
  std::optional<FriendInfo> friend_info;
  std::uint64_t friend_info_version = 0;
  std::optional<FriendInfo> friend_search_result;  // nothing: nobody was found
  std::uint64_t friend_search_version = 0;
  std::optional<FriendHistory> friend_history;
  std::uint64_t friend_history_version = 0;
  PollList<MarriageResult> marriage_results;
  std::optional<Wedding> wedding;  // nothing: no celebration known
  std::uint32_t spouse_id = 0;     // 0: not married
  std::string spouse_name;

  std::vector<FriendNotice> poll_friend_notices() { return take_all(friend_notices); }
  std::vector<MarriageResult> poll_marriage_results() { return take_all(marriage_results); }
};

}  // namespace ks2::client::net::session

// The records that the rules read for the session's poll lists count their rows and texts
// (found beside their types by the capped lists).
namespace ks2::rules::friends {
inline std::size_t entry_bytes(const Notice& n) {
  return sizeof(n) + n.name.size();
}
}  // namespace ks2::rules::friends
namespace ks2::rules::marriage {
inline std::size_t entry_bytes(const Result& r) {
  return sizeof(r) + r.partner_name.size();
}
}  // namespace ks2::rules::marriage
