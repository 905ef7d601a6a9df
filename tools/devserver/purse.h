// The character's gold as the development server states it (0x0D/0x04): one figure, the
// gold the character store holds, read afresh for every push: stated at entry, after a
// stored change that moved it, and after a dialogue or wild fight's end (whose purse the
// engine's settlement paid into the store). A quest the win completes is paid by the quest
// log from the quest table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The gold a development character starts with (its creation's).
inline constexpr std::uint32_t DEV_GOLD = 500;

// The gold push of a figure (clamped to what the body holds).
Reply gold_push(std::int64_t gold);

class Purse {
 public:
  // Reads the stored gold in hand; nothing while no character is in play.
  using Stored = std::function<std::optional<std::int64_t>()>;
  explicit Purse(Stored stored) : stored_(std::move(stored)) {}
  // The gold push of the stored figure (0 while nothing is stored).
  Reply figure() const;

 private:
  Stored stored_;
};

}  // namespace ks2::devserver
