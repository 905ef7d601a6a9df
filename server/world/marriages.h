// Weddings, their celebrations and divorces between players in play, worked by the marriage
// rules (rules/marriage) over the friend store's points, blocks and marriages table, with the
// spouse titles on the character store.
//
// - A wedding is asked at the wedding priest (the request layer's NPC gate). The asker's
//   party (`Players::parties()`; none: the asker alone, whoever else talks to the priest)
//   must hold exactly one other member (NO_PARTY), who stands on the asker's map (NOT_HERE); no fight of the
//   asker may run (IN_BATTLE); then the pair test decides. A refusal answers the asker alone and changes
//   nothing. A wedding records the pair in the marriages table, tells both RESULT OK and SPOUSE, hands each
//   its spouse title (worn at once by one that wears none) with its titles push, lights every wedding
//   firework at both for everyone on the asker's map, announces the wedding to everyone in play and starts
//   its celebration, told to everyone in play (WEDDING).
// - While a celebration runs each character may celebrate the newest one once: a firework
//   where it stands for everyone on its map, and the cheer announced; else NO_WEDDING or
//   CELEBRATED.
// - A divorce: NOT_MARRIED without a spouse; a mutual one needs the spouse in the asker's
//   party (NOT_IN_PARTY) and keeps the pair's points, a one-sided one erases them. Both lose
//   their spouse titles and are told SPOUSE 0.
//
// Each operation answers the frames for the asker; what the other players are told is left
// for them in the players in play (`Players::push`). On the stores' loop thread, as the
// stores and the players are.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rules/friends/store.h"
#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::server::world {

// The celebrations of the weddings still running (reached as `Players::weddings()`), gone
// with the server. Times are the caller's clock in seconds.
class Weddings {
 public:
  struct Celebration {
    std::int64_t a = 0, b = 0;
    std::string a_name, b_name;
    double until = 0.0;
    std::set<std::int64_t> celebrated;  // who has celebrated it
  };
  // The celebrations still running at `now`, the newest last (the ended ones dropped).
  std::vector<Celebration>& running(double now);

 private:
  std::vector<Celebration> running_;
};

namespace marriages {

// What the operations reach; `now` is the clock of the celebrations.
struct Reach {
  accounts::CharacterStore& characters;
  rules::friends::FriendStore& store;
  Players& players;
  double now = 0.0;
};

// `me` asks to wed at the priest; `fighting` whether a fight of its runs.
std::vector<Push> marry(const Reach& r, std::int64_t me, bool fighting);
// `me` celebrates the newest wedding running.
std::vector<Push> celebrate(const Reach& r, std::int64_t me);
// `me` asks to end its marriage, `kind` rules::marriage::DIVORCE_MUTUAL or any other for the
// one-sided divorce.
std::vector<Push> divorce(const Reach& r, std::int64_t me, std::uint32_t kind);
// What a world entry tells `me`: SPOUSE (0 when unmarried), and WEDDING while a celebration runs.
std::vector<Push> entry(const Reach& r, std::int64_t me);

}  // namespace marriages
}  // namespace ks2::server::world
