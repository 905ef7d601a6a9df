// The guild gods: the six gods a guild can win, in their fixed order, each with the NPC
// that stands for it in the guild headquarters, and the headquarters' spots those NPCs
// stand on (the first atop the pillar, then the ring). A god index, as the guild's won
// gods carry it, is a position in GODS.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace ks2::rules::guilds {

struct God {
  std::string_view key;
  std::int64_t hq_npc;  // the NPC id that stands for the god in the headquarters
};

inline constexpr std::array<God, 6> GODS{{
    {"war", 436},
    {"death", 437},
    {"fire", 438},
    {"wisdom", 439},
    {"judgement", 440},
    {"mystery", 441},
}};

// Map-pixel ground spots in the headquarters, in the order the gods were won.
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 6> HQ_GOD_SPOTS{{
    {1790, 1028},
    {2223, 1162},
    {1795, 1335},
    {1367, 1162},
    {1530, 883},
    {2060, 883},
}};

}  // namespace ks2::rules::guilds
