// The quest log's requests as a player makes them through an NPC's dialogue: an accept and
// an advance, each judged from what the server saw itself, never from the client's word
// (the NPC talked to, standing in reach; the party the world holds the character in; the
// stored bag; a dialogue fight's win marked on the stored log), and what an advance pays.
//
// An accept of a quest that must be done alone is refused in a party, and one that does
// not come by itself is taken only from an NPC whose dialogue offers it. An advance needs
// the talked-to NPC's dialogue to let the quest leave its stage (the NPC file's advance
// rules): holding the item a plain advance asks for, or, for a fight's win, a win of that
// fight marked on the entry at its current stage. An errand stop, a stage that names its
// NPC and a Deific round are left only at their own NPC. A question stop's pick is judged
// against the server's answer key (rules/quiz). Every refusal changes nothing.
//
// A dialogue fight's win is marked on the log entry of every active quest the win
// advances (the NPC file's dialogue fights' wins), with the stage it was won at, so a
// reconnect keeps it and a later stage never takes it.
//
// A Deific round left is paid its round pay, doubled for the day's first rounds; a
// completion pays its rewards block (quest_payout). On the store's loop thread.
//
// A quest a party takes together (`party_accept`) taken by one member is taken by the
// others in play too, with the taker's rolls; on a party errand the leader makes the
// rounds (a member in step with it does not deliver by itself; one out of step makes its
// own rounds until it catches up), and a question its leader answers wrong sends every
// member on the same errand.
// An event quest (`event`) belongs to the event of the NPC whose dialogue offers it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/pets/exp_seam.h"
#include "server/accounts/prizes/events.h"
#include "server/accounts/prizes/redeem.h"
#include "server/accounts/quests/advance.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/quests/payout.h"
#include "server/accounts/store/store.h"

namespace ks2::rules::deific {
class Board;
}
namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

// What the server saw of the character as it asks.
struct QuestAsk {
  std::optional<std::int64_t> npc;     // the NPC it talks to, standing in reach
  bool in_party = false;               // the world holds it in a party
  std::vector<std::int64_t> party;     // the other members of that party in play
  bool leads = false;                  // it leads that party
  std::optional<std::int64_t> leader;  // that party's leader
};

// An accept through the NPC's dialogue; true when the quest was taken. `args`: rolls made
// elsewhere (the rest the store rolls itself).
bool accept_at_npc(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t quest_id, const QuestAsk& ask, const AcceptArgs& args = {});

// What an advance asked at an NPC came to: nothing moved on a refusal; the round pay of a
// Deific round left; the rewards of a completion.
struct AdvancePaid {
  std::optional<AdvanceOutcome> outcome;
  std::optional<RewardResult> round;
  std::optional<RewardResult> reward;
  // The other members of the party whose stored log the advance changed (a party errand's
  // new stop taken from the leader).
  std::vector<std::int64_t> members;
  // A party errand: the line a member in step with its leader's round is refused with (the
  // leader makes the rounds), and the members on the errand the leader's delivery left
  // behind, whose own rounds are not in step with it.
  std::optional<std::string_view> refusal;
  std::vector<std::int64_t> out_of_step;
};

// An advance through the NPC's dialogue: `fight` the dialogue fight whose win it claims (0:
// a plain advance), `answer` a question stop's pick (0: none).
AdvancePaid advance_at_npc(CharacterStore& store, const PayoutNeighbours& with, std::string_view identity_hex,
                           std::int64_t char_id, std::int64_t quest_id, const QuestAsk& ask,
                           std::int64_t fight, std::int64_t answer);

// A dialogue fight `fight` won by the character: marked on each of its active quests that
// the win advances, at the entry's stage, and saved; the first win at a stage hands over
// the win page's items (into the bag, or the owed-item queue). Answers the quests marked.
std::vector<std::int64_t> note_dialogue_win(CharacterStore& store, std::string_view identity_hex,
                                            std::int64_t char_id, std::int64_t fight);
// Whether the entry holds a win of `fight` marked at its current stage.
bool dialogue_win_held(const Json& entry, std::int64_t fight);

// The NPC that leaves the round the entry carries; nothing for an entry without a round or
// a quest without a Deific block.
std::optional<std::int64_t> deific_round_npc(const Json* def, const Json& entry);
// Pays the round just left of `quest_id` (`def` its definition): counted on the day and
// paid the round pay, doubled while the day's count is within the doubled rounds.
RewardResult pay_deific_round(CharacterStore& store, const PayoutNeighbours& with,
                              std::string_view identity_hex, std::int64_t char_id, std::int64_t quest_id,
                              const Json* def);

// A stop of an errand run left (`before`: its entry as it stood): the run's stones, when
// they land there (the quest rules' roll), handed over and marked on the entry so that no
// later stop of the run rolls them again.
void land_errand_stones(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, const Json* def, const Json& before);
// A quest completed: a seal quest's seal and a daily quest's completion (one counted at its
// accept excepted) counted on the day.
void count_completion(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t quest_id, const Json* def);
// The Deific round the mover's advance rolled, taken by each of `members` whose own entry
// of the quest is under way (each its own fragment and pet floor); the members who took it.
std::vector<std::int64_t> share_deific_round(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t quest_id,
                                             const std::vector<std::int64_t>& members);

// A quest the party takes together, just taken by the character: taken by each of
// `members` too, with the character's rolls (its pick, fetch job, hunt map, treasure spot,
// Deific round and errand run), each through the accept's own gates; the members who took
// it. Nothing for any other quest. With `opening` (an event quest's live opening) a
// member's entry finished in another opening is struck first, and each new entry is
// stamped with it and with `pc`, the address of the connection the accept came from.
std::vector<std::int64_t> accept_for_party(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::int64_t quest_id,
                                           const std::vector<std::int64_t>& members,
                                           rules::rng::Source* rng = nullptr,
                                           std::optional<double> opening = std::nullopt,
                                           std::string_view pc = {});
// The errand stop at `stage` that the leader's wrong answer made, taken by each of
// `members` on that very stage of the run; the members who took it.
std::vector<std::int64_t> share_errand_round(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t quest_id, std::int64_t stage,
                                             const std::vector<std::int64_t>& members);

// The leader's delivery at `stage` of a party errand carried for each of `members` standing on
// that very stage of the run: each advanced as a member its leader moves (`Seen::carried`,
// holding no parcel of its own), with the leader's verdict on a question; the members moved.
std::vector<std::int64_t> carry_errand_round(CharacterStore& store, std::int64_t char_id,
                                             std::int64_t quest_id, std::int64_t stage,
                                             std::optional<bool> answered,
                                             const std::vector<std::int64_t>& members);

// The event an event quest belongs to: that of an NPC whose dialogue offers its accept and
// who stands only while its event is open. Nothing for a quest that is no event quest, or
// that no event's NPC offers.
std::optional<std::string> quest_event(std::int64_t quest_id);

// The neighbours a quest's payout reaches on the server: the stored contribution, the
// battle pet's growth, a streak quest's round counter (the record's `quest_rounds`), the
// week's Deific board (a write that fails keeps the points for the board's next write) and
// the guild store (the Guild EXP of the character's guild); a store left empty pays
// nothing of its kind.
class QuestNeighbours {
 public:
  QuestNeighbours(CharacterStore& store, rules::deific::Board* deific, rules::guilds::GuildStore* guilds);
  QuestNeighbours(const QuestNeighbours&) = delete;
  QuestNeighbours& operator=(const QuestNeighbours&) = delete;
  const PayoutNeighbours& with() const { return with_; }
  // The guild whose Guild EXP a payout moved, if one did.
  std::optional<std::int64_t> guild_paid() const { return guild_paid_; }

 private:
  StoreContribution contribution_;
  GrowthPetExp pet_exp_;
  RecordQuestRounds rounds_;
  PayoutNeighbours with_;
  std::optional<std::int64_t> guild_paid_;
};

}  // namespace ks2::server::accounts
