#include "tools/devserver/errands.h"

#include "core/bytes.h"
#include "proto/wire.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

constexpr std::int64_t COPPER_RING = 7004;  // the development world's item table

}  // namespace

Reply lottery_answer(std::uint32_t slot, std::uint32_t tier, std::vector<std::uint32_t> faces,
                     std::string_view label) {
  core::ByteWriter w;
  w.u32(slot).u32(tier).u32(static_cast<std::uint32_t>(faces.size()));
  for (const auto f : faces) w.u32(f);
  w.u8(static_cast<std::uint8_t>(label.size()))
      .bytes(core::ByteView(reinterpret_cast<const std::uint8_t*>(label.data()), label.size()));
  return {ns::OP_STATUS, ns::SUB_LOTTERY_RESULT, w.take()};
}

Bag starting_vault() {
  return {{0, {COPPER_RING, 1}}};
}

}  // namespace ks2::devserver
