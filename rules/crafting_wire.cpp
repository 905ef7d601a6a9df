/*
 * Builds the body of a holy-set request: the service, npc and piece slot as checked 32-bit fields,
 * service first although it is the last parameter, then a run of ITEM_SLOTS slots.
 */
#include "rules/crafting_wire.h"

#include "rules/items/equip.h"

namespace ks2::rules {

namespace {

// The first `n` slots given, each checked, then EMPTY_SLOT up to `n`.
void put_slots(core::ByteWriter& w, std::span<const std::int64_t> slots, std::size_t n, const char* what) {
  // Checking fills a list before any slot is written. Given 2 slots and an `n` of 5, three
  // EMPTY_SLOT words follow them.
  std::vector<std::uint32_t> checked;
  for (std::size_t i = 0; i < n && i < slots.size(); ++i) checked.push_back(core::checked_u32(slots[i], what));
  for (const std::uint32_t slot : checked) w.u32(slot);
  for (std::size_t i = checked.size(); i < n; ++i) w.u32(gems::EMPTY_SLOT);
}

}  // namespace

core::Bytes holy::request_body(std::int64_t npc_id, std::int64_t piece_slot, std::span<const std::int64_t> item_slots,
                               std::int64_t service) {
  core::ByteWriter w;
  w.u32(core::checked_u32(service, "holy-set service"));
  w.u32(core::checked_u32(npc_id, "npc id"));
  w.u32(core::checked_u32(piece_slot, "piece slot"));
  put_slots(w, item_slots, ITEM_SLOTS, "holy-set item slot");
  return w.take();
}

}  // namespace ks2::rules
