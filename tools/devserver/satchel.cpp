#include "tools/devserver/satchel.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "rules/items/equip.h"
#include "tools/devserver/items.h"
#include "tools/devserver/trade.h"

namespace ks2::devserver {

namespace ns = proto;
namespace items = rules::items;

namespace {

// The first item of the development world's item table (its Red Potion).
constexpr std::int64_t DEV_ITEM_FIRST = 7001;

constexpr std::array<std::uint16_t, 7> SERVED{ns::SUB_INVENTORY, ns::SUB_INVENTORY_USE,  ns::SUB_EQUIP,
                                              ns::SUB_UNEQUIP,   ns::SUB_INVENTORY_DROP, ns::SUB_SPLIT_STACK,
                                              ns::SUB_SORT_BAG};

// The box a piece goes in: the development gear's own, else the catalog's (the server
// does not read the development world's tables).
std::optional<std::string> box_of(std::int64_t type) {
  if (type == DEV_ITEM_FIRST + 2) return "weapon";
  if (type == DEV_ITEM_FIRST + 3) return "ring";
  if (const auto equip = items::equip_info(type)) return equip->slot;
  return std::nullopt;
}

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

bool Satchel::serves(const proto::QKFrame& f) {
  if (f.opcode != ns::OP_STATUS) return false;
  return f.subop == ns::SUB_INVENTORY_DELTA ||
         std::find(SERVED.begin(), SERVED.end(), f.subop) != SERVED.end();
}

std::vector<Reply> Satchel::dump() const {
  core::Json inv = core::Json::object();
  for (const auto& [slot, stack] : bag)
    inv[std::to_string(slot)] = {{"type", stack.first}, {"qty", stack.second}};
  return {{ns::OP_STATUS, ns::SUB_INVENTORY, items::inventory_snapshot_body(inv)},
          {ns::OP_STATUS, ns::SUB_EQUIPMENT, items::equipment_frame_body(worn)},
          seated_gems(bag, crafted)};
}

Reply bag_refusal(std::string_view why) {
  core::ByteWriter w;
  w.u32(0);
  for (char c : why) w.u8(static_cast<std::uint8_t>(c));
  w.u8(0);
  return {ns::OP_STATUS, ns::SUB_EQUIP_REFUSE, w.take()};
}

std::vector<Reply> Satchel::refuse(const std::string& why) const {
  return {bag_refusal(why)};
}

std::int64_t Satchel::first_free() const {
  for (std::int64_t slot = 0; slot < items::TOTAL_SLOTS; ++slot) {
    if (!bag.contains(slot)) return slot;
  }
  return -1;
}

std::vector<Reply> Satchel::handle(const proto::QKFrame& f) {
  core::ByteReader r(f.body);
  const auto held = [this](std::int64_t slot) { return bag.find(slot); };
  switch (f.subop) {
    case ns::SUB_INVENTORY:
      return dump();
    case ns::SUB_INVENTORY_USE: {
      if (!r.has(12)) return refuse("That item cannot be used.");
      r.u32();
      const auto it = held(r.u32());
      if (it == bag.end()) return refuse("There is nothing in that slot.");
      const std::int64_t slot = it->first, type = it->second.first;
      const std::int64_t left = --it->second.second;
      if (left <= 0) bag.erase(it);
      // The changed slot first: the client reads a use's outcome from it.
      const core::Bytes record =
          left > 0 ? items::occupancy_record(slot, type, left) : items::empty_record(slot);
      std::vector<Reply> out{
          {ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, items::occupancy_frame_body({&record, 1})}};
      std::ranges::move(dump(), std::back_inserter(out));
      return out;
    }
    case ns::SUB_EQUIP: {
      if (!r.has(4)) return refuse("That cannot be worn.");
      const auto it = held(r.u32());
      if (it == bag.end()) return refuse("There is nothing in that slot.");
      const auto box = box_of(it->second.first);
      if (!box) return refuse("That cannot be worn.");
      const std::int64_t type = it->second.first;
      bag.erase(it);
      if (auto was = worn.find(*box); was != worn.end()) bag[first_free()] = {was->second, 1};
      worn[*box] = type;
      return dump();
    }
    case ns::SUB_UNEQUIP: {
      if (!r.has(4)) return refuse("Nothing is worn there.");
      const std::uint32_t index = r.u32();
      if (index >= items::EQUIP_SLOTS.size()) return refuse("Nothing is worn there.");
      const auto it = worn.find(items::EQUIP_SLOTS[index]);
      if (it == worn.end()) return refuse("Nothing is worn there.");
      const std::int64_t free = first_free();
      if (free < 0) return refuse("The bag is full.");
      bag[free] = {it->second, 1};
      worn.erase(it);
      return dump();
    }
    case ns::SUB_INVENTORY_DROP: {
      if (!r.has(4) || bag.erase(r.u32()) == 0) return refuse("There is nothing in that slot.");
      return dump();
    }
    case ns::SUB_SPLIT_STACK: {
      if (!r.has(12)) return refuse("That stack cannot be split.");
      const std::int64_t slot = r.u32(), qty = r.u32(), type = r.u32();
      const auto it = held(slot);
      const std::int64_t free = first_free();
      if (it == bag.end() || it->second.first != type || qty <= 0 || qty >= it->second.second || free < 0) {
        return refuse("That stack cannot be split.");
      }
      it->second.second -= qty;
      bag[free] = {type, qty};
      return dump();
    }
    case ns::SUB_SORT_BAG: {
      std::vector<std::pair<std::int64_t, std::int64_t>> stacks;
      for (const auto& [slot, stack] : bag) stacks.push_back(stack);
      std::stable_sort(stacks.begin(), stacks.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      bag.clear();
      for (std::size_t i = 0; i < stacks.size(); ++i) bag[static_cast<std::int64_t>(i)] = stacks[i];
      return dump();
    }
    case ns::SUB_INVENTORY_DELTA: {
      if (!r.has(4)) return refuse("That cannot move there.");
      const std::int64_t dst = r.u16(), src = r.u16();
      const auto from = held(src);
      if (from == bag.end() || dst >= items::TOTAL_SLOTS || dst == src)
        return refuse("That cannot move there.");
      const auto stack = from->second;
      bag.erase(from);
      if (auto to = held(dst); to != bag.end()) bag[src] = to->second;
      bag[dst] = stack;
      return dump();
    }
    default:
      return {};
  }
}

}  // namespace ks2::devserver
