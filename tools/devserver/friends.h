// The development world's own part of the friends (the requests themselves are the request
// layer's rows, server/serve/handlers/friends.cpp, on server/world/friends):
//
// - FriendBook, kept by the server core and reached only on its loop thread: the friend
//   store (friends.json in the server's state folder, the rules' own store), and the
//   older code's way to the players in play (server/world), who is online and what waits
//   for a character in play, all read from and left there.
// - The world's people on the friend store's cards (Sable, Tamsin and Grub, who are no
//   stored characters), and Sable seated among the players in play (she is always online;
//   what waits for her is dropped, she reads nothing).
// - At a character's first entry its tabs are given the world's people once (Sable its
//   buddy, Tamsin a guest, Grub blocked); after that its lists are what its requests left
//   them, across restarts. Sable's own beats (her add of the character, her first message)
//   go through the friend rules on the store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/friends/store.h"
#include "server/world/players.h"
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

class FriendBook {
 public:
  FriendBook(rules::friends::Settings settings, server::world::Players& players);

  rules::friends::FriendStore& store() { return store_; }

  // Whether the character is in play (Sable always is).
  bool online(std::int64_t char_id) const { return players_.in_play(char_id); }
  // Characters in play, lowest first.
  std::vector<std::int64_t> in_play() const { return players_.all(); }
  // Leaves a frame for a character in play; nothing is kept for one out of play.
  void push(std::int64_t char_id, Reply r);

 private:
  rules::friends::FriendStore store_;
  server::world::Players& players_;
};

// On the core's loop thread, at its start: the world's people on the friend store's cards
// and Sable in play.
void seat_world_people(ServerCore& core);

// The world's people on a character's tabs at its first entry (any thread); its lists and
// its unread messages are the server library's entry (server/serve/entry.h).
void seed_friends(ServerCore& core, std::int64_t me);
// Sable's first message to the character, posted once (unless it blocks her).
void visitor_welcome(ServerCore& core, std::int64_t me);
// Sable adds the character (its notice and fresh lists; nothing when she lists it already
// or it blocks her).
std::vector<Reply> visitor_befriends(ServerCore& core, std::int64_t me, std::string_view my_name);

}  // namespace ks2::devserver
