// What an NPC hands a character as its dialogue opens a page or takes a choice that
// carries a gift. The client only says what it saw handed; the server hands over only what
// its own NPC file gives on that NPC's dialogue, judged on the stored record:
//
// - a quest item while one of the character's active quests, at its current stage, has a
//   road to that item through this NPC, and only when the character holds none of it yet
//   (bag, worn set and owed-item queue), so that a page opened again hands nothing more;
// - any other gift once per character and NPC: the first claim hands the NPC's whole
//   gift (each of its gift rows that is no quest item), and the NPC is noted on the record
//   (`note_npc_gift`); a later claim is refused;
// - a gift of a fight's win page is the win's own, handed by the server at the win
//   (quest_desk's note_dialogue_win): a claim of it is refused.
//
// Items enter the stored bag through the store's grant (add_item, the owed-item queue
// taking what the bag has no room for). A refusal changes nothing and is logged.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

enum class NpcGiftOutcome {
  handed,       // the items went into the bag (or the owed-item queue)
  not_offered,  // the NPC's dialogue gives no such item in that quantity
  win_page,     // the gift of a fight's win page: the win hands it
  already_had,  // the NPC's one gift was had already
  no_road,      // a quest item no active quest of the character is given here now
  held,         // a quest item the character already holds
  not_handed,   // the grant placed nothing (no room and no queue)
  gone,         // no such character
};
std::string_view npc_gift_word(NpcGiftOutcome o);

struct NpcGiftResult {
  NpcGiftOutcome outcome = NpcGiftOutcome::gone;
  std::vector<std::pair<std::int64_t, std::int64_t>> handed;  // (type, quantity) granted
};

// The claim that NPC `npc_id` handed `qty` of `item_type` (the quantity the client sends:
// at least 1, so a row authored with none, 0 or less counts as 1).
NpcGiftResult hand_npc_gift(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t npc_id, std::int64_t item_type, std::int64_t qty);

}  // namespace ks2::server::accounts
