// The guard's fights, as the development world plays them (its actor): "Fight the dummy."
// is the battle engine's fight against the world's practice pack, "Let me watch a bout." is
// Recruit Ada's bout (watch.h), and "Show me every blow." is the server library's staged
// fight (server/combat/staged.h), held by the registry of fights for the character
// (server/world/staged_show.h) and paid as the practice pack. Once one ends, a win lights a
// firework near the spawn (firework.cpp) and the end brings the crystal's roll when the
// server deals one (guard_fight.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/combat/staged.h"
#include "server/world/fights.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

class ServerCore;

// The character a fight or a walk belongs to: its login identity and its id, as the
// connection holds them.
struct FightSeat {
  std::string identity_hex;
  std::int64_t char_id = 0;
};

// The guard's fight the battle engine fights, and the authored fight of the world's table
// (encounters.json) that makes its pack.
inline constexpr std::uint32_t GUARD_FIGHT = 1;
inline constexpr std::int64_t GUARD_PACK = 9202;
// The guard's fight that shows every blow.
inline constexpr std::uint32_t STAGING_FIGHT = 3;
// The backdrop of the guard's fights: the staged fight's own.
inline constexpr std::uint32_t PRACTICE_BACKGROUND = server::combat::staged::BACKGROUND;
// The firework a won practice fight lights: the generated show (the client's show bank)
// a little north-east of the spawn (roster.h's SPAWN_X, SPAWN_Y).
inline constexpr std::uint32_t FIREWORK_BANK = 900;
inline constexpr std::uint32_t FIREWORK_X = 960;
inline constexpr std::uint32_t FIREWORK_Y = 930;

// The guard's show of every blow for the character `seat`, as the registry holds it: the
// character casting the development class's skills (shop.h), its potions and pets the
// stored ones, paid as GUARD_PACK. Its waits `wait` long from `now`. On the loop's thread;
// null when the character is not stored.
std::unique_ptr<server::world::ScriptedFight> staged_show(ServerCore& core, const FightSeat& seat,
                                                          Clock::time_point now, Clock::duration wait);

}  // namespace ks2::devserver
