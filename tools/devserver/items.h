// The development server's answers to the items whose use asks first or opens something:
// the Warden Flask states its contents (0x07/0x52) and a pick of one hands a Warden
// Draught over; a Windseeker's use moves the character to the Hurricane's map and spot
// (0x03/0x41); the Wing Scroll's first use marks where the character stands, its next
// carries it back there and forgets the mark (each told in the marks push, 0x03/0x46).
// Anything else is the satchel's or the errands'. The Socketed Blade carries two seated
// Blue Diamonds, told with every bag dump (0x07/0x4D).
#pragma once

#include <array>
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
  // The answer to a use of one of these items, or nothing for another frame. `here`:
  // where the character stands (map number, x, y).
  std::optional<std::vector<Reply>> handle(const proto::QKFrame& f, Bag& bag,
                                           const std::array<std::int64_t, 3>& here);

 private:
  Reply marks() const;

  std::int64_t draughts_left_ = 3;
  std::map<std::int64_t, std::array<std::int64_t, 3>> marks_;  // scroll slot -> the marked spot
};

}  // namespace ks2::devserver
