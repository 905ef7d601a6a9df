// What the development character's errands start from and answer with: the Vault's saved
// gold and its stacks at the first entry (the starting kit, store_bag.h; no PIN: its
// player sets one), and the lottery answer's form (0x07/0x47) for a refusal told before
// any rule ran. A ticket, a
// stake, their claims and the Vault itself are the store's (events.h, store_bag.h); a
// scroll's teleport is the teleport request's.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/devserver/items.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::int64_t DEV_SAVED = 1000;  // the Vault's saved gold at the start

// A lottery ticket's or the gambler's answer (0x07/0x47): the prize's slot, its tier
// (LOTTERY_REFUSED with the reason as its label), the faces and the label.
Reply lottery_answer(std::uint32_t slot, std::uint32_t tier, std::vector<std::uint32_t> faces,
                     std::string_view label);

// The Vault's stacks at the first entry: the Copper Ring.
Bag starting_vault();

}  // namespace ks2::devserver
