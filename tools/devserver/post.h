// What the development server has waiting for a character when it enters the world, and
// its answers to the friends and mail windows, kept for one connection:
//
// - the friend lists (Sable a buddy online, Tamsin a guest offline, Grub blocked), the
//   Status record and search answer of any of them, the pair's mail history, and every
//   friend request answered with the friend rules' notices and fresh lists;
// - two letters from Sable, the second carrying 5,000 gold and two Mails; opening,
//   taking (the Mails go to the bag), deleting (refused while an attachment is left)
//   and sending a letter (the Mail spent) answer with the post box and a result line;
// - beside them, the letters stored for the character in the mailbox (once the desk is
//   given the mailbox's operations), listed newest first under ids from STORED_LETTERS
//   up, opened, taken from and deleted through the mailbox and the character store;
// - one unread friend message from Sable.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/net/qkframe.h"
#include "core/json.h"
#include "rules/friends/wire.h"
#include "rules/postbox_wire.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t WELCOME_LETTER_ID = 1;
inline constexpr std::uint32_t GIFT_LETTER_ID = 2;
inline constexpr std::uint32_t WELCOME_MESSAGE_ID = 1;
inline constexpr std::uint32_t GUEST_ID = 1900011;
inline constexpr std::string_view GUEST_NAME = "Tamsin";
inline constexpr std::uint32_t BLOCKED_ID = 1900012;
inline constexpr std::string_view BLOCKED_NAME = "Grub";
inline constexpr std::uint32_t GIFT_GOLD = 5000;
// A stored letter's id on the wire is its mailbox id past this one, apart from the
// scripted letters' ids.
inline constexpr std::uint32_t STORED_LETTERS = 1'000'000;

// The mailbox push (fresh: `stored`, as stored_letters() lists them, then the scripted
// letters) and the friend-mail push, sent at `epoch` seconds.
std::vector<Reply> entry_mail(std::uint32_t epoch, std::vector<core::Json> stored = {});

class PostDesk {
 public:
  using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // slot -> (type, qty)
  // `me` is the character in play (its id and name).
  PostDesk(std::uint32_t me, std::string my_name);

  // The friend lists, pushed at entry.
  Reply lists() const;
  // Whether the frame is a friends or mail request this desk answers.
  static bool serves(const client::net::QKFrame& f);
  // The answer to one request; `bag` is the character's bag (a taken item goes in, a sent
  // letter spends its Mail), `dump` the bag push that follows a change of it.
  std::vector<Reply> handle(const client::net::QKFrame& f, Bag& bag, const std::function<std::vector<Reply>()>& dump);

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
  std::optional<rules::friends::Info> info(std::uint32_t id) const;
  Reply notice(std::int64_t code, std::uint32_t other, std::string_view name) const;
  Reply box() const;
  std::vector<Reply> stored_request(const rules::postbox::BoxRequest& q,
                                    const std::function<std::vector<Reply>()>& dump);

  std::uint32_t me_;
  std::string my_name_;
  std::vector<std::pair<rules::friends::Entry, std::uint32_t>> rows_;  // (row, kind)
  std::vector<core::Json> letters_;
  std::vector<rules::friends::HistoryRow> history_;
  std::uint32_t next_letter_ = 3;
};

}  // namespace ks2::devserver
