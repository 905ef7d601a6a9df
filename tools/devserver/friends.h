// The characters' friends on the friend store (friends.json in the server's state folder,
// the rules' own store), worked by the friend rules of rules/friends:
//
// - FriendBook, kept by the server core and reached only on its loop thread: the store,
//   the characters a live connection has in play (online; Sable, the development world's
//   second player, is always online), and what another character's request left waiting
//   for a character in play (a notice, fresh lists, its unread messages).
// - FriendDesk, one per conversation in the world: the friend requests of its character
//   answered through the rules over the store. A request naming a character that neither
//   the development world nor the character store knows is refused with "No such
//   character.", as is one that would list oneself, pass the full list, reach a
//   character that blocks the asker, or add a stranger the asker does not meet (not in
//   play on its map, nor found by its search); every refusal changes nothing.
//
// At a character's first entry the development world's own people are put on its tabs
// once (Sable its buddy, Tamsin a guest, Grub blocked); after that its lists are what its
// requests left them, across restarts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "proto/qkframe.h"
#include "rules/friends/store.h"
#include "rules/friends/wire.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

class ServerCore;

inline constexpr std::string_view FRIENDS_FILE = "friends.json";
inline constexpr std::uint32_t GUEST_ID = 1900011;
inline constexpr std::string_view GUEST_NAME = "Tamsin";
inline constexpr std::uint32_t BLOCKED_ID = 1900012;
inline constexpr std::string_view BLOCKED_NAME = "Grub";
// What Sable writes to a character she has not written to before.
inline constexpr std::string_view WELCOME_TEXT = "Meet me at the gate!";

// A character a friend request can name, as the Status check record shows it.
struct Friend {
  std::int64_t id = 0;
  std::string name;
  std::uint32_t level = 0, reborn = 0, cls = 0, gender = 0, title = 0;
  std::string guild;
};

// On the core's loop thread: the character of `id`, or of the whole `name` when `id` is 0
// (the development world's people first, then the character store); nothing when neither
// knows it.
std::optional<Friend> find_person(ServerCore& core, std::uint32_t id, std::string_view name = {});
// Whether `to` takes a friend message or a whisper from `from`: it neither blocks `from`
// nor refuses messages in its settings.
bool takes_messages(rules::friends::FriendStore& store, std::int64_t to, std::int64_t from);

class FriendBook {
 public:
  explicit FriendBook(rules::friends::Settings settings);

  rules::friends::FriendStore& store() { return store_; }

  // A conversation's character came into play, or left it; true when that made it online
  // (or offline): the first desk of it, or its last.
  bool enter(std::int64_t char_id);
  bool leave(std::int64_t char_id);
  bool online(std::int64_t char_id) const;
  // Characters in play, lowest first.
  std::vector<std::int64_t> in_play() const;

  // Frames waiting for a character in play; nothing is kept for one out of play (its
  // lists and messages are read from the store at its next entry).
  void push(std::int64_t char_id, Reply r);
  std::vector<Reply> take(std::int64_t char_id);

 private:
  rules::friends::FriendStore store_;
  std::map<std::int64_t, int> in_play_;  // desks of each character in play
  std::map<std::int64_t, std::vector<Reply>> waiting_;
};

class FriendDesk {
 public:
  // Puts `me` in play (on the core's loop thread) and, at its first entry, the development
  // world's people on its tabs.
  FriendDesk(ServerCore& core, std::uint32_t me, std::string my_name);
  // Takes `me` out of play. Never throws.
  ~FriendDesk();
  FriendDesk(const FriendDesk&) = delete;
  FriendDesk& operator=(const FriendDesk&) = delete;

  // Whether the frame is a friend request.
  static bool serves(const proto::QKFrame& f);
  // The answer to one friend request; the frames it leaves for others wait in the book.
  std::vector<Reply> handle(const proto::QKFrame& f);

  // The character's three tabs, and its unread messages.
  Reply lists();
  Reply mail();
  // What others' requests left waiting for the character.
  std::vector<Reply> tick();

  // Sable's beats: she adds the character (its notice and fresh lists; nothing when she
  // lists it already or it blocks her), and writes to it once, unless it blocks her.
  std::vector<Reply> added_by_visitor();
  void welcome();

 private:
  std::vector<Reply> add(std::uint32_t other);
  std::vector<Reply> remove(std::uint32_t other);
  std::vector<Reply> block(std::uint32_t other, bool on);
  std::vector<Reply> send(std::uint32_t to, const std::string& text);
  std::optional<rules::friends::Info> info(std::uint32_t other);
  std::optional<Friend> find(std::uint32_t id, std::string_view name = {});
  Reply notice(std::int64_t code, std::uint32_t other, std::string_view name) const;
  // Fresh lists for every other character in play whose tabs show `me`, and to those
  // that list it the line of its coming online (`came`) or going offline.
  void tell_related(bool came);
  Reply lists_of(std::int64_t char_id);
  // Whether the asker may add a stranger: Sable, a character in play on the asker's map
  // (as the characters last saved their spots), or one the Search window found.
  bool meets(std::uint32_t other);

  ServerCore& core_;
  std::uint32_t me_;
  std::string my_name_;
  std::set<std::uint32_t> found_;  // characters this conversation's searches found
};

}  // namespace ks2::devserver
