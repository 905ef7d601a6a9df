// What a character keeps of an event fight's or a quest's outcome: the rewards block of an
// event fight paid to one member (Redeem Points, contribution, gold, exp, the battle pet's
// exp and the loot rolled into the bag), and the round counter of a quest that repeats in
// rounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/accounts/quests/round_seam.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Pays the rewards block to the character and answers the payout receipt ("exp", "levels",
// "level", "gold", "balance", "items", "slots", "rare", "pet_exp", "pet_levels",
// "pet_level", "redeem_points", "points_balance", "contribution", "contribution_balance",
// and "queued", "lost", "waiting", "pet_uid" when they apply); nothing for no character.
std::optional<Json> grant_event_rewards(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, const Json& rewards);
// The round this completion of a repeating quest is (1 to the block's "rounds", 10 by
// default), kept under "quest_rounds" of the record given; does not save.
std::int64_t note_quest_round(Json& character, const Json& quest_id, const Json& streak);

// note_quest_round behind the quest payout's round seam.
class RecordQuestRounds final : public QuestRounds {
 public:
  std::int64_t note_quest_round(Json& character, std::int64_t quest_id, const Json& streak) override;
};

}  // namespace ks2::server::accounts
