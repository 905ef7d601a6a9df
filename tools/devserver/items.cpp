/*
 * Stocks a bag with a few development items and writes the frame that tells which slots hold
 * seated gems. A slot missing from the bag's map is a free one.
 */
#include "tools/devserver/items.h"

#include <algorithm>

#include "core/json.h"
#include "proto/wire.h"
#include "rules/gems/wire.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
// The development world's items (tools/devkit/devworld_items.cpp writes them).
constexpr std::int64_t DEV_ITEM_FIRST = 7001;
constexpr std::int64_t DEV_WING_SCROLL = 10000;
constexpr std::int64_t DEV_WINDSEEKER = 49156;
constexpr std::int64_t DEV_SOCKETED = 7030;

constexpr std::int64_t DRAUGHT = DEV_ITEM_FIRST + 20;
constexpr std::int64_t FLASK = DEV_ITEM_FIRST + 22;
constexpr std::int64_t BLUE_DIAMOND = 35001;  // grade 1, for a necklace or a weapon

}  // namespace

// Searches slots `from` to 95, a negative `from` counting as 0, and gives -1 when all are taken.
// With slots 0 and 1 filled, a search from 0 gives 2.
std::int64_t first_free(const Bag& bag, std::int64_t from) {
  for (std::int64_t slot = std::max<std::int64_t>(0, from); slot < 96; ++slot) {
    if (!bag.contains(slot)) return slot;
  }
  return -1;
}

void stock_prompt_items(Bag& bag) {
  for (const auto& [type, qty] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {DEV_WING_SCROLL, 1}, {DEV_WINDSEEKER, 1}, {DRAUGHT, 2}, {FLASK, 1}, {DEV_SOCKETED, 1}}) {
    const std::int64_t slot = first_free(bag);
    // With no slot free the item is left out without notice; nothing already in the bag is
    // overwritten.
    if (slot >= 0) bag[slot] = {type, qty};
  }
}

// Crafted lists are written last, so they replace the two default diamonds in the same slot.
Reply seated_gems(const Bag& bag, const Seated* crafted) {
  core::Json inv = core::Json::object();
  for (const auto& [slot, stack] : bag) {
    if (stack.first == DEV_SOCKETED) inv[std::to_string(slot)] = {{"gems", {BLUE_DIAMOND, BLUE_DIAMOND}}};
  }
  if (crafted)
    for (const auto& [slot, list] : *crafted)
      if (bag.contains(slot)) inv[std::to_string(slot)] = core::Json{{"gems", list}};
  return {ns::OP_STATUS, ns::SUB_SOCKETS, rules::gems::sockets_body(inv)};
}

}  // namespace ks2::devserver
