// What the development server has waiting for a character when it enters the world:
//
// - the world's people put on its friend tabs at its first entry and Sable's first friend
//   message posted once (friends.h), before the server library's conversation tells its
//   lists and unread messages; the friend requests themselves are the request layer's
//   (server/serve/handlers/friends.cpp);
// - two letters from Sable, the second carrying GIFT_GOLD and two Mails, posted into the
//   character's stored box at its first entry only (a mark on its record says they went),
//   so that their gold and Mails are paid once whatever the log-ins.
//
// The letters themselves (the box, open, take, delete and send) are the request layer's
// (server/serve/handlers/post.cpp), on the stored mailbox.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/postbox.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t GIFT_GOLD = 5000;
// The record member that says Sable's letters went into the character's box.
inline constexpr std::string_view LETTERS_POSTED_FIELD = "dev_letters_posted";

class PostDesk {
 public:
  // `me` is the character in play (its id and name); the world's people go on its tabs at
  // its first entry.
  PostDesk(ServerCore& core, std::uint32_t me, std::string my_name);

  // Sable's first message posted (before the friend messages are told at an entry, by the
  // server library's conversation).
  void welcome() { visitor_welcome(core_, me_); }
  // Sable adds the character as a friend.
  std::vector<Reply> added_by_visitor() { return visitor_befriends(core_, me_, my_name_); }

 private:
  ServerCore& core_;
  std::uint32_t me_;
  std::string my_name_;
};

// Posts Sable's two letters from her stored character `sable` into `who`'s box unless its
// record says they went already; whether they were posted now.
bool post_entry_letters(ServerCore& core, rules::postbox::Postbox& box, const StoredCharacter& who,
                        const StoredCharacter& sable);

}  // namespace ks2::devserver
