// The Survival Test on the development server, through its rules (rules/survival) over
// the stored character, answered with the state push (0x03/0x75):
// - a start (0x03/0x74, ACTION_START) at a tier's warden, which the NPC gate (services.h)
//   lets through only while the character talks to that warden in reach: a fresh run at
//   the tier's first round, or a run that has won the tier before carried on there, as
//   `may_start_here` says; a fresh start is held to the entry gates (MIN_LEVEL, the Junior
//   test before a fresh run past tier 1, the day's count of its kind on the character and
//   the day's fresh runs of the connection's address, the PC), each refusal CODE_GATE with
//   its line in the notice box; the count the start spends is noted on the character;
// - going on (ACTION_CONTINUE) into the next round of the tier; after a tier's last round
//   it sets the character down beside the next tier's warden, where a start carries on;
// - the claim (ACTION_CLAIM): the run's bank paid as `payout` says, a Survival Scroll
//   taken from the bag for the experience, the claim's Reputation paid first (a character
//   short of it is told so and paid nothing); a believed Survival rumour of the character
//   is spent on a paid claim and doubles its gold and experience; the run ends either way.
//
// Each round is the round's authored fight (`fight_for`), fought by the battle engine on
// the connection's field (engine_fight.h) on the orders the client sends: the start and
// going on answer the run as it stands and the fight's opening. Its end, on the loop's
// thread, is told with the character's next pushes: a win stores the round won and offers
// the box after it; a loss or a flight ends the run and its bank (CODE_LOST); a fight
// cancelled with nothing paid leaves the run as it stood before the round. A connection
// dropped mid-round leaves the fight to the engine (fought on away, then settled or
// cancelled) and the run follows its end; until that end every request of the character
// is refused as busy. The run (start, last round won, the `full` mark) is a member of the
// stored record, so a run outlives the connection and the server's restart; its state is
// told at the world entry.
//
// To everyone in play (announce, chat.h): the start of a milestone round
// (ANNOUNCED_ROUNDS), the paid claim of one with the purse each member takes, and a claim
// that a believed Survival rumour doubled.
//
// Nothing the client sends is trusted: the NPC of a start is the gate's, the round, the
// bank and the prizes come from the stored run and the rules' table, the round's outcome
// from the engine, never from the request. A refusal (CODE_NOT_LEADER for a party member
// who does not lead, CODE_NO_RUN, CODE_RUNNING, CODE_WRONG_NPC, CODE_BUSY while a fight
// runs or when the round's fight does not build, CODE_GATE) is answered with the run as
// it stands and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/engine_fight.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// The record member that keeps the character's run.
inline constexpr std::string_view SURVIVAL_RUN_FIELD = "survival_run";

class SurvivalDesk {
 public:
  // `pc`: the connection's address, against which the day's fresh runs are counted.
  SurvivalDesk(StoreBag& bag, std::string pc) : bag_(bag), pc_(std::move(pc)) {}

  static bool serves(const proto::QKFrame& f);
  // The answer to a request: the state push, the lines the character is told, the bag
  // when a scroll left it, the move beside the next warden, and the opening of a round's
  // fight begun on `field`. `busy`: a fight runs; `follower`: the character is in a party
  // another leads.
  std::vector<Reply> handle(core::ByteView body, bool busy, bool follower, FieldFights& field,
                            Clock::time_point now);
  // The stored run's state, with the box after its last won round; nothing without a run.
  std::optional<Reply> entry();

 private:
  StoreBag& bag_;
  std::string pc_;
};

}  // namespace ks2::devserver
