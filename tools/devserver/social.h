// Sable's social side in the development world: some time after entry she adds the
// character as a friend (through the friend store: `befriend`), and the end of a practice
// fight brings a Magical Crystal's roll for the battle pet.
//
// The crystal is the world's Magical Crystal 3 (DEV_CRYSTAL): the fight's end hands one to
// the stored bag and uses it there, all through the character store's own operations
// (add_item, roll_kept_crystal), and a roll not yet picked is kept on the stored
// character, so the next entry offers its box again (the request layer's `crystal_entry`). The pick
// (add, save or discard) is the request layer's stone row (server/serve/handlers/stones.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "proto/qkframe.h"
#include "server/accounts/pets.h"
#include "tools/devserver/core.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The world's Magical Crystal 3 (tools/devkit/devworld_tables.cpp writes it).
inline constexpr std::int64_t DEV_CRYSTAL = 7006;

class SocialDesk {
 public:
  // `friend_at`: when Sable adds the character (nothing: never).
  explicit SocialDesk(std::optional<Clock::time_point> friend_at) : friend_at_(friend_at) {}

  // Sable's add of the character, run once when it is due: what it answers is pushed.
  std::function<std::vector<Reply>()> befriend;

  // The stored character the crystal is rolled for. Without one no roll is dealt.
  void seat(ServerCore& core, FightSeat seat);

  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return friend_at_; }
  // A practice fight ended: the crystal's roll, none while one waits for its pick.
  std::vector<Reply> fight_over();

 private:
  std::optional<Clock::time_point> friend_at_;
  ServerCore* core_ = nullptr;
  FightSeat seat_;
};

}  // namespace ks2::devserver
