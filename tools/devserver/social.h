// Sable's social side in the development world: some time after entry she adds the
// character as a friend (through the friend store: `befriend`); a duel challenge aimed at
// her is answered (she cannot be challenged), and the end of a practice fight pushes a
// Magical Crystal's roll for the battle pet, whose pick (add, save or discard) is
// acknowledged in plain words.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

class SocialDesk {
 public:
  // `friend_at`: when Sable adds the character (nothing: never).
  explicit SocialDesk(std::optional<Clock::time_point> friend_at) : friend_at_(friend_at) {}

  // Sable's add of the character, run once when it is due: what it answers is pushed.
  std::function<std::vector<Reply>()> befriend;

  // Whether the frame is a duel challenge or a crystal pick.
  static bool serves(const proto::QKFrame& f);
  std::vector<Reply> handle(const proto::QKFrame& f);
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return friend_at_; }
  // A practice fight ended: the crystal's roll, once per fight.
  std::vector<Reply> fight_over();

 private:
  std::optional<Clock::time_point> friend_at_;
  bool rolled_ = false;  // a roll waits for its pick
};

}  // namespace ks2::devserver
