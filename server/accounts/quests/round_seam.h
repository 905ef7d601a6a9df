// What the quest payout needs of the streak rounds: counting the round a completion is.
// The rounds' own operation stands behind it when it is built; tests hand in a fake.
#pragma once

#include <cstdint>

#include "core/json.h"

namespace ks2::server::accounts {

class QuestRounds {
 public:
  virtual ~QuestRounds() = default;
  // The round this completion of a streak quest is: (the character's "quest_rounds" under
  // the quest id, absent 0) modulo max(1, streak.rounds, absent or 0: 10), plus 1, written
  // back on the record in hand; saves nothing.
  virtual std::int64_t note_quest_round(core::Json& character, std::int64_t quest_id,
                                        const core::Json& streak) = 0;
};

}  // namespace ks2::server::accounts
