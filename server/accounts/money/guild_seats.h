// A guild an operator seats in a world before anyone plays there: founded by its head free
// of the founding's level and gold, its board written, its members taken in and moved up
// the ranks by the head as the guild rules do it, its applicants left waiting, and its
// purse, War EXP and the head's Service Rate set as a moderator would. Runs on the stores'
// loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/common/rng.h"
#include "rules/guilds/record.h"
#include "server/accounts/store/store.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::accounts {

// One seat of a seated guild: a character (stored or not) taken in as a Soldier and
// promoted `rungs` times, or left waiting as an applicant.
struct GuildSeat {
  rules::guilds::Character who;
  int rungs = 0;
  bool applicant = false;
};

struct GuildSeating {
  std::string name;
  rules::guilds::Character head;
  std::vector<std::string> board;  // the board's lines; empty: the founding's own
  std::vector<GuildSeat> seats;
  std::int64_t purse = 0;         // the head's donation (as a Hero Medal's: its purse untouched)
  std::int64_t war_exp = 0;       // War EXP granted
  std::int64_t head_service = 0;  // the head's spendable Service Rate; 0 leaves it as it stands
};

// Seats `seating` in the guild store; the new guild's id, or nothing when the rules refused
// the founding (a name taken or not allowed, a head in a guild already: logged, nothing
// stored). A seat the rules refuse is logged and left out. Every seated character with a
// stored record carries its guild and rank title afterwards.
std::optional<std::int64_t> seat_guild(CharacterStore& characters, rules::guilds::GuildStore& guilds,
                                       const GuildSeating& seating, rules::rng::Source& rng);

}  // namespace ks2::server::accounts
