// Sable's social side in the development world: some time after entry she adds the
// character as a friend (through the friend store: `befriend`).
//
// The world's practice fights bring a Magical Crystal's roll for the battle pet, when the
// server deals one: the crystal is the world's Magical Crystal 3 (DEV_CRYSTAL), the prize
// the request layer's fight row hands each fighter who stayed to the end (the server
// library's crystal_prize, server/serve/handlers/families.h). The pick (add, save or
// discard) is the request layer's stone row (server/serve/handlers/stones.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return friend_at_; }

 private:
  std::optional<Clock::time_point> friend_at_;
};

}  // namespace ks2::devserver
