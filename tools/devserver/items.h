// The development server's bag helpers: the first free slot, the prompt items a character
// starts with (a Wing Scroll, a Windseeker, Warden Draughts and their flask, a Socketed
// Blade), the location push, and the push of the gems seated in the bag's pieces (the
// Socketed Blade carries two Blue Diamonds, told with every bag dump, 0x07/0x4D). Their
// uses are the request layer's (server/serve's items family), on the stored bag.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tools/devserver/reply.h"

namespace ks2::devserver {

using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // slot -> (type, qty)

// The first slot from `from` on that holds nothing (-1 when the four bags are full).
std::int64_t first_free(const Bag& bag, std::int64_t from = 0);
// Puts the prompt items in the bag's first free slots.
void stock_prompt_items(Bag& bag);

// Gems seated by a crafter, by bag slot.
using Seated = std::map<std::int64_t, std::vector<std::int64_t>>;
// The one push of every gem seated in the bag, by slot: the Socketed Blades' two Blue
// Diamonds, and what a crafter seated (`crafted`, taking a slot's place).
Reply seated_gems(const Bag& bag, const Seated* crafted = nullptr);

}  // namespace ks2::devserver
