// The Defiler of the development world (Defiler Vashti, west of the spawn): a Major or a
// Minor pick on a pet of the Deity or Saint tier, worked by the character store's mover on
// the stored pet the request names (its uid, or 0 for the battle pet), so a restart keeps
// it. The answer is the pet-resistance acknowledgement with the Defiler's action: done with
// the pick's words, or the rules' own refusal (no such pet, the wrong tier, no such row,
// the same row in both slots, too little gold), nothing changed; a done pick is followed by
// the pet table, whose rows carry the picks in their tail. Whether the character may ask
// at all is the NPC gate's (services.h): only while it talks to an NPC in reach whose
// dialogue offers the pick.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/bytes.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::int64_t DEV_DEFILER = 9050;

// The answer to one defile request (0x05/0x26): the acknowledgement, and on a done pick the
// pet table `table` gives. Nothing for a body that does not read.
std::vector<Reply> defile(ServerCore& core, const StoredCharacter& who, core::ByteView body,
                          const std::function<Reply()>& table);

}  // namespace ks2::devserver
