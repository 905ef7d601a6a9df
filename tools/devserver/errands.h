// What the development character's errands start from and answer with: the Vault's saved
// gold and its stacks at the first entry (the starting kit, store_bag.h; no PIN: its
// player sets one). A ticket, a stake, their claims and the Vault itself are the request
// layer's (server/serve); a scroll's teleport is the teleport request's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/devserver/items.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::int64_t DEV_SAVED = 1000;  // the Vault's saved gold at the start

// The Vault's stacks at the first entry: the Copper Ring.
Bag starting_vault();

}  // namespace ks2::devserver
