// Friend messages: each character's box of unread messages ("mail", at most MAX_MAIL, oldest
// first) and each pair's history ("history", at most HISTORY_MAX, both ways mixed), and the
// lines that tell a player a buddy came online or went offline.
//
// The server checks a message before `post` (related pair, no "refuse_msg", no block);
// `post` itself checks nothing. Message texts are cleaned by `clean_text` (wire.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/friends/store.h"
#include "rules/friends/wire.h"

namespace ks2::rules::friends {

inline constexpr std::size_t MAX_MAIL = 50;
inline constexpr std::size_t HISTORY_MAX = 50;

// Stores a message for `to_id`, unread, in the pair's history too, counts it for the pair's
// friendship and saves once; the stored row.
Message post(FriendStore& store, std::int64_t to_id, std::int64_t from_id, std::string_view from_name,
             std::string_view text, std::optional<double> now = std::nullopt);
// The character's unread messages, oldest first.
std::vector<Message> unread(FriendStore& store, std::int64_t char_id);
// Takes the message out of the character's box; false when it was not there.
bool mark_read(FriendStore& store, std::int64_t char_id, std::int64_t mail_id);
// The pair's history as `me` may read it: without `other`'s lines while `me` blocks it.
std::vector<HistoryRow> history(FriendStore& store, std::int64_t me, std::int64_t other);

// "friend_online" / "friend_offline" with the level's name and the friend's name.
std::string online_line(std::int64_t level, std::string_view name);
std::string offline_line(std::int64_t level, std::string_view name);

}  // namespace ks2::rules::friends
