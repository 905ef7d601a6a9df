// The Defiler of the development world (Defiler Vashti, west of the spawn), whose dialogue
// offers the Major and Minor picks on a pet of the Deity or Saint tier. The picks
// themselves are the request layer's (server/serve/handlers/pets.cpp), served only while
// the character talks to an NPC in reach that offers them.
#pragma once

#include <cstdint>

namespace ks2::devserver {

inline constexpr std::int64_t DEV_DEFILER = 9050;

}  // namespace ks2::devserver
