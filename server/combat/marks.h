// What the connection handlers mark on a fight before its first round: the kind of fight
// the set-up cannot see. Every reader takes the unmarked values below while unmarked.
#pragma once

#include <optional>

#include "core/json.h"

namespace ks2::server::combat {

struct Marks {
  bool pk = false;                // the duel is a player kill: the kill settlement
  std::optional<core::Json> war;  // a guild-war fight; the engine reads only whether it is set
  bool survival = false;          // a Survival fight (the level-gap and skill rules read it)
  bool quest_fight = false;       // a quest fight: its monsters carry MARK_CROSS
  bool countdowns = false;        // each turn start reports the turns left on its statuses
};

}  // namespace ks2::server::combat
