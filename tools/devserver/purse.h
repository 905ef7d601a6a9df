// The character's gold as the development server states it (0x0D/0x04): the figure at
// entry, and what a won practice fight brings: its purse, and the payout of the Trainer's
// drill quest (0x04/0x34) that the win completes, both after the fight's end so that the
// client holds them until the fight's scene has gone.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t DEV_GOLD = 500;
inline constexpr std::uint32_t DRILL_QUEST = 1;
inline constexpr std::uint32_t DRILL_EXP = 15;
inline constexpr std::uint32_t DRILL_GOLD = 40;

class Purse {
 public:
  // The gold push of the figure held.
  Reply figure() const;
  // When `out` holds a won fight's end, appends the gold push of the figure with the
  // fight's purse and the drill's payout added, then the payout itself; `level` is the
  // character's level, which the payout states.
  void after_fight(std::vector<Reply>& out, std::uint32_t level);
  std::uint32_t gold() const { return gold_; }

 private:
  std::uint32_t gold_ = DEV_GOLD;
};

}  // namespace ks2::devserver
