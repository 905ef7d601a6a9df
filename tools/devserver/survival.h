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
//   short of it is told so and paid nothing); the run ends either way.
// The development world has no scripted fights for the rounds: a round begun is settled
// as won at once, so the box after a won round follows every start and going on. The run
// (start, last round won, the `full` mark) is a member of the stored record, so a run
// outlives the connection and the server's restart; its state is told at the world entry.
//
// Nothing the client sends is trusted: the NPC of a start is the gate's, the round, the
// bank and the prizes come from the stored run and the rules' table, never from the
// request. A refusal (CODE_NOT_LEADER for a party member who does not lead, CODE_NO_RUN,
// CODE_RUNNING, CODE_WRONG_NPC, CODE_BUSY while a fight runs, CODE_GATE) is answered with
// the run as it stands and changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/qkframe.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// The record member that keeps the character's run.
inline constexpr std::string_view SURVIVAL_RUN_FIELD = "survival_run";

class SurvivalDesk {
 public:
  // `pc`: the connection's address, against which the day's fresh runs are counted.
  SurvivalDesk(StoreBag& bag, std::string pc) : bag_(bag), pc_(std::move(pc)) {}

  static bool serves(const client::net::QKFrame& f);
  // The answer to a request: the state push, the lines the character is told, the bag
  // when a scroll left it, and the move beside the next warden. `busy`: a fight runs;
  // `follower`: the character is in a party another leads.
  std::vector<Reply> handle(core::ByteView body, bool busy, bool follower);
  // The stored run's state, with the box after its last won round; nothing without a run.
  std::optional<Reply> entry();

 private:
  StoreBag& bag_;
  std::string pc_;
};

}  // namespace ks2::devserver
