// The development server's side of a character's quests: the table it answers the quest
// request with, and the accepts and advances it plays (0x04/0x32), each answered with the
// snapshot, the picks and the treasure spots. The quest log is the stored character's: an
// accept, an advance and the payout of a completion go through the character store's quest
// operations, and the table is read from the stored log, so a restart keeps every quest as
// it stood. The character's first entry takes the first quest.
//
// What a quest rolls at its accept is handed to the store fixed, so a run shows the same
// names: a pick quest's suspects, a fetch job, a hunt's map, a treasure chart's spot and an
// errand's route with a bought parcel and a question stop. A quest that must be done alone
// is refused while the character is in a party, and one that does not come by itself is
// taken only from the NPC whose dialogue offers it.
//
// An advance is judged from what the server saw, never from the client's word: the NPC the
// character talks to in reach must let the quest leave its stage (its dialogue's advance
// rules), holding the item the rule asks for, or, for a fight's win, the server must have
// seen that dialogue fight won in this conversation. An errand stop is left only at its
// route's NPC, and a stage that names its NPC only at that one. A question stop's answer is
// judged here against the development question's answer. Every refusal answers the table
// as it stands, nothing changed.
//
// A Deific round is left only at the NPC that leaves it and paid its round pay, doubled for
// the day's first rounds (deific.h), the tenth as well. A completion pays the whole rewards
// block: the battle pet's share through the pets'
// growth, the contribution onto the stored balance and the Deific points onto the week's
// board (deific_board.json of the state folder), whose push follows the receipt.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/quests/definitions.h"
#include "server/accounts/quest_log.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t ERRAND_QUESTION = 1'000'000;  // the first question of the questions file
inline constexpr std::uint32_t RIGHT_ANSWER = 1;  // the pick the development world's answer key takes
inline constexpr std::int64_t FIRST_QUEST = 1;

// What the conversation shows of the character when it acts on a quest.
struct QuestWitness {
  std::optional<std::int64_t> npc;  // the NPC it talks to, standing in reach
  bool in_party = false;
};

class QuestBook {
 public:
  // The definitions of the development install at `dir` (data/quests.json) for the rolls;
  // none when the file does not read. The quest operations read the rules' own table.
  explicit QuestBook(const std::filesystem::path& dir);

  // The quest log from now on is `who`'s on `core`'s store; its first entry takes the
  // first quest.
  void attach(ServerCore& core, StoredCharacter who);

  // The snapshot, the picks and the treasure spots of the stored log (empty before attach).
  std::vector<Reply> table() const;
  // An accept or an advance, answered with the table (and the reward receipt of a
  // completion); a body that does not read, or no character attached, answers nothing.
  std::vector<Reply> act(core::ByteView body, const QuestWitness& seen);

  // A dialogue fight starts, and the one started last is won (seen by the server itself).
  void fighting(std::uint32_t fight);
  void fight_won();

 private:
  server::accounts::AcceptArgs rolls(const core::Json& def) const;
  std::vector<Reply> accept(std::int64_t quest, const QuestWitness& seen);
  std::vector<Reply> advance(std::int64_t quest, std::uint32_t fight, std::uint32_t answer,
                             const QuestWitness& seen);

  rules::quests::Defs defs_;
  ServerCore* core_ = nullptr;
  StoredCharacter who_;
  std::uint32_t fighting_ = 0;
  std::optional<std::uint32_t> won_;  // the dialogue fight last won, until an advance takes it
};

}  // namespace ks2::devserver
