// What the development server has waiting for a character when it enters the world, and
// its answers to the friends and mail windows, kept for one connection:
//
// - the friend requests, answered through the friend rules over the friend store
//   (friends.h), and Sable's first friend message, posted into the store once;
// - two letters from Sable, the second carrying 5,000 gold and two Mails; opening,
//   taking (the Mails go to the bag), deleting (refused while an attachment is left)
//   and sending a letter (the Mail spent) answer with the post box and a result line;
// - beside them, the letters stored for the character in the mailbox (once the desk is
//   given the mailbox's operations), listed newest first under ids from STORED_LETTERS
//   up, opened, taken from and deleted through the mailbox and the character store.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "proto/qkframe.h"
#include "rules/friends/wire.h"
#include "rules/postbox_wire.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t WELCOME_LETTER_ID = 1;
inline constexpr std::uint32_t GIFT_LETTER_ID = 2;
inline constexpr std::uint32_t GIFT_GOLD = 5000;
// A stored letter's id on the wire is its mailbox id past this one, apart from the
// scripted letters' ids.
inline constexpr std::uint32_t STORED_LETTERS = 1'000'000;

class PostDesk {
 public:
  using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // slot -> (type, qty)
  // `me` is the character in play (its id and name), put in play on the core's friends.
  PostDesk(ServerCore& core, std::uint32_t me, std::string my_name);

  // The friend lists, pushed at entry.
  Reply lists() { return friends_.lists(); }
  // The mailbox push (fresh: the stored letters, then the scripted ones) and the
  // friend-mail push of the character's unread messages, Sable's first one posted before
  // it; the scripted letters are sent at `epoch` seconds.
  std::vector<Reply> entry_mail(std::uint32_t epoch);
  // What other characters' friend requests left waiting for this one.
  std::vector<Reply> tick() { return friends_.tick(); }
  FriendDesk& friends() { return friends_; }
  // Whether the frame is a friends or mail request this desk answers.
  static bool serves(const proto::QKFrame& f);
  // The answer to one request; `bag` is the character's bag (a taken item goes in, a sent
  // letter spends its Mail), `dump` the bag push that follows a change of it.
  std::vector<Reply> handle(const proto::QKFrame& f, Bag& bag,
                            const std::function<std::vector<Reply>()>& dump);

  // Posts a letter the character sends elsewhere (the character store and its mailbox):
  // nothing when it went, else the refusal the result line shows, with nothing changed.
  // Empty: the desk spends the Mail and the stack from `bag` itself.
  using Send = std::function<std::optional<std::string>(const rules::postbox::Sent& sent)>;
  Send send;

  // The mailbox's operations on the character's stored letters (mailbox ids): its box
  // newest first, the first opening, an attachment taken (nothing when it went, else the
  // result line) and a deletion (nothing: no such letter; false: it still holds something).
  struct Stored {
    std::function<std::vector<core::Json>()> box;
    std::function<void(std::int64_t letter)> open;
    std::function<std::optional<std::string>(std::int64_t letter, std::int64_t index)> take;
    std::function<std::optional<bool>(std::int64_t letter)> remove;
  };
  std::optional<Stored> stored;
  // The stored letters as the box lists them, under their wire ids.
  std::vector<core::Json> stored_letters() const;

 private:
  Reply box() const;
  std::vector<Reply> stored_request(const rules::postbox::BoxRequest& q,
                                    const std::function<std::vector<Reply>()>& dump);

  FriendDesk friends_;
  std::vector<core::Json> letters_;
};

}  // namespace ks2::devserver
