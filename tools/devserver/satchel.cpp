#include "tools/devserver/satchel.h"

#include <string>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "tools/devserver/items.h"
#include "tools/devserver/trade.h"

namespace ks2::devserver {

namespace ns = proto;
namespace items = rules::items;

namespace {

// The first item of the development world's item table (its Red Potion).
constexpr std::int64_t DEV_ITEM_FIRST = 7001;

}  // namespace

Satchel::Satchel() {
  bag[0] = {DEV_ITEM_FIRST, 5};        // Red Potion
  bag[1] = {DEV_ITEM_FIRST + 2, 1};    // Practice Sword
  bag[2] = {DEV_ITEM_FIRST + 3, 1};    // Copper Ring
  bag[3] = {DEV_ITEM_FIRST + 1, 1};    // Traveller's Journal
  bag[4] = {DEV_ITEM_FIRST + 4, 2};    // Great Potion
  bag[5] = {49006, 1};                 // Scroll of Towns
  bag[6] = {55, 2};                    // lottery tickets
  stock_prompt_items(bag);             // the scroll, Windseeker, draughts, flask and blade
  bag[first_free()] = {GRIPESACK, 1};  // a sack, whose contents the trade desk keeps
}

std::vector<Reply> Satchel::dump() const {
  core::Json inv = core::Json::object();
  for (const auto& [slot, stack] : bag)
    inv[std::to_string(slot)] = {{"type", stack.first}, {"qty", stack.second}};
  return {{ns::OP_STATUS, ns::SUB_INVENTORY, items::inventory_snapshot_body(inv)},
          {ns::OP_STATUS, ns::SUB_EQUIPMENT, items::equipment_frame_body(worn)},
          seated_gems(bag, crafted)};
}

std::int64_t Satchel::first_free() const {
  for (std::int64_t slot = 0; slot < items::TOTAL_SLOTS; ++slot) {
    if (!bag.contains(slot)) return slot;
  }
  return -1;
}

}  // namespace ks2::devserver
