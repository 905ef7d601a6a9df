// Quest items held by the bag: a quest that collects an item must not run on once the
// character no longer holds it. A Buyer's disposal (ask, then confirm), the backstop for
// items gone another way, and the once-a-run guard on a stage's own rewards.
//
// The stage a quest goes back to is the quest rules' step-back (rules/quests/stepback.h);
// this module finds the quests, applies the moves, builds the warning and guards payments.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rules/npcgate.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// A quest sent back: (quest id, stage before, stage to).
struct QuestMove {
  std::int64_t quest_id = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
  friend bool operator==(const QuestMove&, const QuestMove&) = default;
};

// What the ask saw in the slot: the confirm is refused when the slot holds anything else.
struct SlotSeen {
  std::int64_t type = 0;
  std::int64_t qty = 0;
  friend bool operator==(const SlotSeen&, const SlotSeen&) = default;
};

struct Disposal {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t destroyed = 0;
  std::vector<QuestMove> moves;
  std::string warning;
  // The stack the call measured (both calls that pass the slot tests): the confirm hands
  // it back as `seen`.
  std::optional<SlotSeen> slot;
};

// Throws away up to `qty` of the quest item in `slot` at a Buyer. Without `confirm` it
// answers the warning and the moves and changes nothing; with `confirm` it decides afresh,
// refuses a slot that no longer holds what the ask saw (`seen`: the ask's `slot`; a confirm
// without it is refused too), destroys the items and moves the quests back in one save.
Disposal dispose_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t slot, std::int64_t qty, bool confirm,
                      std::optional<SlotSeen> seen = std::nullopt);

// Sends back every active quest (of `quest_ids`, or all) whose needed item is gone; saves
// once when any moved.
std::vector<QuestMove> settle_quest_items(
    CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
    const std::optional<std::set<std::int64_t>>& quest_ids = std::nullopt);

// Whether stage `stage` of a running quest may pay its own rewards now: once a run.
bool first_stage_pay(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t quest_id, std::int64_t stage);

// What the record holds of some types: bag, worn set and the owed-item queue. Reads the
// record at every call; the record must outlive the function.
rules::npcgate::Held _quest_held(const Json& character);
// The moves the record's active quests (of `quest_ids`) need; changes nothing.
std::vector<QuestMove> _step_back_moves(
    const Json& character, const std::optional<std::set<std::int64_t>>& quest_ids = std::nullopt);
// Sets each move's stage and logs it; saves nothing.
void _apply_step_backs(Json& character, const std::vector<QuestMove>& moves);

}  // namespace ks2::server::accounts
