#include "tools/devserver/purse.h"

#include <algorithm>
#include <limits>

#include "core/bytes.h"
#include "proto/wire.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

constexpr std::uint32_t END_VICTORY = 1;

bool won_end(const Reply& r) {
  return r.opcode == ns::OP_ACTION && r.subop == ns::SUB_FIGHT_END && r.body.size() >= 4 &&
         core::load_u32(r.body.data()) == END_VICTORY;
}

}  // namespace

Reply gold_push(std::int64_t gold) {
  const auto held = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(gold, 0, std::numeric_limits<std::uint32_t>::max()));
  return {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(held).take()};
}

Reply Purse::figure() const {
  return gold_push(stored_ ? stored_().value_or(0) : 0);
}

void Purse::after_fight(std::vector<Reply>& out) const {
  if (std::ranges::any_of(out, won_end)) out.push_back(figure());
}

}  // namespace ks2::devserver
