#include "rules/crafting_wire.h"

#include "rules/items/equip.h"

namespace ks2::rules {

namespace {

// The first `n` slots given, each checked, then EMPTY_SLOT up to `n`.
void put_slots(core::ByteWriter& w, std::span<const std::int64_t> slots, std::size_t n, const char* what) {
  std::vector<std::uint32_t> checked;
  for (std::size_t i = 0; i < n && i < slots.size(); ++i) checked.push_back(core::checked_u32(slots[i], what));
  for (const std::uint32_t slot : checked) w.u32(slot);
  for (std::size_t i = checked.size(); i < n; ++i) w.u32(gems::EMPTY_SLOT);
}

}  // namespace

core::Bytes gems::request_body(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots) {
  core::ByteWriter w;
  w.u32(core::checked_u32(service, "gem service"));
  w.u32(core::checked_u32(npc_id, "npc id"));
  put_slots(w, slots, GEM_SLOTS, "gem service slot");
  return w.take();
}

gems::Sockets gems::parse_sockets(core::ByteView body) {
  Sockets out;
  if (body.size() < 4) return out;
  const std::uint64_t rows = std::min<std::uint64_t>(core::load_u32(body.data()), (body.size() - 4) / 16);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint8_t* p = body.data() + 4 + 16 * i;
    const std::uint32_t pos = core::load_u32(p);
    std::vector<std::uint32_t> types{core::load_u32(p + 4), core::load_u32(p + 8), core::load_u32(p + 12)};
    std::erase(types, 0u);
    if (pos < WORN_BASE) {
      out.first[pos] = std::move(types);
    } else if (pos - WORN_BASE < items::EQUIP_SLOTS.size()) {
      out.second[std::string(items::EQUIP_SLOTS[pos - WORN_BASE])] = std::move(types);
    }
  }
  return out;
}

core::Bytes forging::request_body(std::int64_t service, std::int64_t npc_id, std::int64_t arg) {
  core::ByteWriter w;
  w.u32(core::checked_u32(service, "forge service"));
  w.u32(core::checked_u32(npc_id, "npc id"));
  w.u32(core::checked_u32(arg, "forge argument"));
  return w.take();
}

}  // namespace ks2::rules
