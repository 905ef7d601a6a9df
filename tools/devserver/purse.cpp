/*
 * Builds the client's gold message from a balance asked afresh at each call.
 */
#include "tools/devserver/purse.h"

#include <algorithm>
#include <limits>

#include "core/bytes.h"
#include "proto/wire.h"

namespace ks2::devserver {

namespace ns = proto;

Reply gold_push(std::int64_t gold) {
  // Clamped before the cast, which would wrap: 4294967296 goes out as 4294967295, not 0.
  const auto held = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(gold, 0, std::numeric_limits<std::uint32_t>::max()));
  return {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(held).take()};
}

Reply Purse::figure() const {
  // An unset source, or one without an answer, shows 0.
  return gold_push(stored_ ? stored_().value_or(0) : 0);
}

}  // namespace ks2::devserver
