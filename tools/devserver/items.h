// The development server's answers to the items whose use asks first: the Warden Flask
// states its contents (0x07/0x52) and a pick of one hands a Warden Draught over. The Wing
// Scroll's marks and the Windseeker's charges are the request layer's (server/serve's
// items family), on the stored bag; anything else is the satchel's or the errands'. The
// Socketed Blade carries two seated Blue Diamonds, told with every bag dump (0x07/0x4D).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // slot -> (type, qty)

// The first slot from `from` on that holds nothing (-1 when the four bags are full).
std::int64_t first_free(const Bag& bag, std::int64_t from = 0);
// Puts the prompt items in the bag's first free slots.
void stock_prompt_items(Bag& bag);

// The push that moves the character to (x, y) of map `map` (0x03/0x41).
Reply location_push(std::int64_t map, std::int64_t x, std::int64_t y);

// Gems seated by a crafter, by bag slot.
using Seated = std::map<std::int64_t, std::vector<std::int64_t>>;
// The one push of every gem seated in the bag, by slot: the Socketed Blades' two Blue
// Diamonds, and what a crafter seated (`crafted`, taking a slot's place).
Reply seated_gems(const Bag& bag, const Seated* crafted = nullptr);

class ItemUses {
 public:
  // The answer to a use of one of these items, or nothing for another frame.
  std::optional<std::vector<Reply>> handle(const proto::QKFrame& f, Bag& bag);

 private:
  std::int64_t draughts_left_ = 3;
};

}  // namespace ks2::devserver
