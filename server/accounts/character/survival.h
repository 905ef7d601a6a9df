// The Survival Test on the stored character: a start at a tier's warden, going on into
// the next round and the claim of the run's bank, each worked on the stored run by the
// survival rules (rules/survival) and answered with what the request came to. The run
// (its start, last round won and `full` mark) is a member of the stored record, so it
// outlives a connection and a restart.
//
// - A start is a fresh run at the tier's first round, or a run that has won the tier before
//   carried on there, as `may_start_here` says; a fresh start is held to the entry gates
//   (MIN_LEVEL, the Junior test before a fresh run past tier 1, the day's count of its kind
//   on the character and the day's fresh runs begun from the same address), each refusal
//   CODE_GATE with its line naming every member of the party on the map that fails it; the
//   count the start spends is noted on each of them.
// - Going on takes the next round of the tier; after a tier's last round the run is set
//   down beside the next tier's warden, whose start carries it on.
// - The claim ends the run and pays its bank to the leader and each member on its map as
//   `payout` says: a Survival Scroll taken from a member's bag pays it the experience, each
//   pays the claim's Reputation first (a member short of it is told so and paid nothing),
//   and one believed Survival rumour of a paid member (the leader's first) is spent: every
//   paid member's gold doubles, and its spreader's experience.
// - A round begun is held on the record (`hold_survival_round`: the round and the fight it is)
//   until `survival_round_ended` tells its end: a win stores the round won and offers the box
//   after it; a loss or a flight ends the run and its bank (CODE_LOST); a fight cancelled with
//   nothing paid leaves the run as it stood. While the held round's fight runs every request
//   of the character is refused as busy (CODE_BUSY), also from a new connection after the one
//   that began it dropped: the caller tells it as `busy`.
//
// Nothing the client sends is trusted: the round, the bank and the prizes come from the
// stored run and the rules' table. A refusal changes nothing.
//
// Every call on the stores' loop thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/common/rng.h"
#include "rules/survival/survival.h"
#include "server/accounts/store/store.h"
#include "server/combat/encounters.h"

namespace ks2::server::accounts {

// The record member that keeps the character's run, and the one that holds the round being
// fought ({"round", "fight"}).
inline constexpr std::string_view SURVIVAL_RUN_FIELD = "survival_run";
inline constexpr std::string_view SURVIVAL_ROUND_FIELD = "survival_round";

// The run a stored record holds; nothing without one.
std::optional<rules::survival::Run> stored_survival_run(const Json& character);
// The box after a won round: the choice, and whether going on leads to the next tier's
// warden or only the claim is left; 0 without a won round.
std::uint32_t survival_box_flags(const std::optional<rules::survival::Run>& run);

// What one request came to: the run as it stands after, the state's flags and code, the
// lines the character is told, whether the bag changed, where the character is set down,
// the lines told to everyone in play, and a round to fight with the pack it rolled.
struct SurvivalAnswer {
  std::optional<rules::survival::Run> run;
  std::uint32_t flags = 0;
  std::uint32_t code = 0;
  std::vector<std::string> lines;
  bool bag = false;
  std::optional<std::array<std::int64_t, 3>> moved;  // map, x, y
  std::vector<std::string> announced;
  std::optional<std::int64_t> round;
  combat::Party party;
  // The other members a claim paid or told (the asker's own are above): each one's lines and
  // whether its bag changed.
  struct Member {
    std::string identity;
    std::int64_t character = 0;
    std::vector<std::string> lines;
    bool bag = false;
  };
  std::vector<Member> members;
};

// A member of the asker's party: its roster identity and id.
struct SurvivalMember {
  std::string identity;
  std::int64_t character = 0;
};

// Who asks: the character's roster identity and id, the address its connection came from
// (the day's fresh runs are counted by it), whether a fight holds it (its own, or the held
// round's fought on away), whether it follows a party another leads, and the other members
// of the party it leads that stand on its map (they fight its rounds beside it).
struct SurvivalAsker {
  std::string identity;
  std::int64_t character = 0;
  std::string pc;
  bool busy = false;
  bool follower = false;
  std::vector<SurvivalMember> party;
};

// A request (`action` ACTION_START, ACTION_CONTINUE or ACTION_CLAIM; `npc` the warden a
// start is asked at, which the caller has found talked to in reach). Nothing when the
// character is not stored. A round to fight is the caller's to begin and hold.
std::optional<SurvivalAnswer> survival_request(CharacterStore& store, const SurvivalAsker& who,
                                               std::uint32_t action, std::int64_t npc,
                                               rules::rng::Source* random = nullptr);
// The end of round `round` of `run` (the run as it stood when the round began): `end` the
// fight's end mode, 0 for a fight cancelled with nothing paid. The state it leaves; nothing
// when the character is no longer stored. The round is let go either way. `beside` are the
// members who fought the round beside the leader: a won round 10 marks each of them, as it
// marks the leader, as having stood through the Junior test.
std::optional<SurvivalAnswer> survival_round_ended(CharacterStore& store, std::string_view identity,
                                                   std::int64_t character, rules::survival::Run run,
                                                   std::int64_t round, std::uint32_t end,
                                                   const std::vector<SurvivalMember>& beside = {});
// The fight of the round the record holds; nothing when none.
std::optional<std::int64_t> survival_round_fight(const Json& character);
// Holds round `round` of the character's run, fought as fight `fight`, until its end is told.
void hold_survival_round(CharacterStore& store, std::string_view identity, std::int64_t character,
                         std::int64_t round, std::int64_t fight);

}  // namespace ks2::server::accounts
