// What the development server has waiting for a character when it enters the world, and
// its answers to the friends window, kept for one connection:
//
// - the friend requests, answered through the friend rules over the friend store
//   (friends.h), and Sable's first friend message, posted into the store once;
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

#include "proto/qkframe.h"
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
  // `me` is the character in play (its id and name), put in play on the core's friends.
  PostDesk(ServerCore& core, std::uint32_t me, std::string my_name);

  // The friend lists, pushed at entry.
  Reply lists() { return friends_.lists(); }
  // The friend-mail push of the character's unread messages, Sable's first one posted
  // before it.
  Reply entry_mail();
  // What other characters' friend requests left waiting for this one.
  std::vector<Reply> tick() { return friends_.tick(); }
  FriendDesk& friends() { return friends_; }
  // Whether the frame is a friends request this desk answers.
  static bool serves(const proto::QKFrame& f) { return FriendDesk::serves(f); }
  std::vector<Reply> handle(const proto::QKFrame& f) { return friends_.handle(f); }

 private:
  FriendDesk friends_;
};

// Posts Sable's two letters from her stored character `sable` into `who`'s box unless its
// record says they went already; whether they were posted now.
bool post_entry_letters(ServerCore& core, rules::postbox::Postbox& box, const StoredCharacter& who,
                        const StoredCharacter& sable);

}  // namespace ks2::devserver
