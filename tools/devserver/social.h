// Sable's social side in the development world: some time after entry she adds the
// character as a friend (through the friend store: `befriend`), and the end of a practice
// fight brings a Magical Crystal's roll for the battle pet.
//
// The crystal is the world's Magical Crystal 3 (DEV_CRYSTAL): the fight's end hands one to
// the stored bag and uses it there, all through the character store's own operations
// (add_item, roll_kept_crystal), and a roll not yet picked is kept on the stored
// character, so the next entry offers its box again. The pick answered (add, save or discard) is the store's
// too: add_pet_stone puts the pair on the stored pet, save_pet_stone into a blank Magical Stone of the stored
// bag; what the pet table or the bag then holds is pushed from the store.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "proto/qkframe.h"
#include "server/accounts/pets.h"
#include "tools/devserver/core.h"
#include "tools/devserver/engine_fight.h"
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

  // The stored character the crystal is rolled for. Without one no roll is dealt and no
  // pick is answered.
  void seat(ServerCore& core, FightSeat seat);

  // Whether the frame is a crystal pick.
  static bool serves(const proto::QKFrame& f);
  std::vector<Reply> handle(const proto::QKFrame& f);
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return friend_at_; }
  // A practice fight ended: the crystal's roll, none while one waits for its pick.
  std::vector<Reply> fight_over();
  // The character entered the world: the box of a roll that still waits for its pick (kept
  // on the stored character from an earlier connection), or nothing.
  std::vector<Reply> entry();

 private:
  std::vector<Reply> pick(std::uint32_t action, std::uint32_t uid);

  std::optional<Clock::time_point> friend_at_;
  ServerCore* core_ = nullptr;
  FightSeat seat_;
  // The pair rolled and not yet picked, as the store keeps it: only on the loop's thread.
  server::accounts::CrystalRolls rolls_;
};

}  // namespace ks2::devserver
