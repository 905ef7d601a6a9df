// The character's gold as the development server states it (0x0D/0x04): one figure, the
// gold in hand that the errands and the shops also take from and pay into, stated at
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

// The gold push of a figure (clamped to what the body holds).
Reply gold_push(std::int64_t gold);

class Purse {
 public:
  // Keeps the figure `gold` (the character's gold in hand, held elsewhere).
  explicit Purse(std::int64_t& gold) : gold_(gold) {}
  // The gold push of the figure held.
  Reply figure() const;
  // When `out` holds a won fight's end, appends the gold push of the figure with the
  // fight's purse and the drill's payout added, then the payout itself; `level` is the
  // character's level, which the payout states.
  void after_fight(std::vector<Reply>& out, std::uint32_t level);
  std::int64_t gold() const { return gold_; }

 private:
  std::int64_t& gold_;
};

}  // namespace ks2::devserver
