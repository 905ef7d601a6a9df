// Weddings, their celebrations and divorces on the development server, worked by the
// marriage rules (rules/marriage) over the friend store's points, blocks and marriages
// table, with the spouse titles on the character store.
//
// - A wedding is asked (MARRY) at the wedding priest, whose dialogue offers it (the gate
//   of services.h refuses it anywhere else with WRONG_NPC). The asker's party is its
//   party among the players in play (server/world/parties.h), else its company at the
//   priest (company.h): it must hold exactly one other character (NO_PARTY), the partner
//   must stand on the priest's map as its saved spot says (NOT_HERE), and no fight may
//   run (IN_BATTLE); then the pair test decides.
//   A refusal answers the asker alone and changes nothing. A wedding records the pair in
//   the marriages table, tells both RESULT OK and SPOUSE, hands each its spouse title
//   (worn at once by one that wears none) with a fresh titles push, lights the wedding's
//   fireworks at both for every character on the priest's map, announces the wedding to
//   everyone in play and starts its celebration, told to everyone in play (WEDDING).
// - While a celebration runs the Priestess takes each character's CELEBRATE once: a
//   firework where the celebrant stands for the characters on its map, and the cheer
//   announced; else NO_WEDDING or CELEBRATED.
// - A divorce (DIVORCE) is asked at the priest: NOT_MARRIED without a spouse; a mutual one
//   needs the spouse in the asker's party (NOT_IN_PARTY) and keeps the pair's points, a
//   one-sided one erases them. Both lose their spouse titles and are told SPOUSE 0.
//
// The other character hears through the friend book (FriendBook::push) with its next
// pushes. Every store call runs on the core's loop thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/services.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// What a marriage request asks of the NPC the character talks to (for the gate); nothing
// for another frame, or one too short to name its NPC.
std::optional<ServiceAsk> marriage_ask(const proto::QKFrame& f);

class MarriageDesk {
 public:
  MarriageDesk(ServerCore& core, StoredCharacter who);
  // Leaves the company of the NPC it talked to. Never throws.
  ~MarriageDesk();
  MarriageDesk(const MarriageDesk&) = delete;
  MarriageDesk& operator=(const MarriageDesk&) = delete;

  static bool serves(const proto::QKFrame& f);
  // The answer to one request, past the gate. `here` is the held spot (map, x, y);
  // `fighting` whether a fight of the character runs.
  std::vector<Reply> handle(const proto::QKFrame& f, const std::array<std::int64_t, 3>& here, bool fighting);
  // The NPC the character talks to in reach now (nothing: nobody), after a talk or a
  // saved spot: the company it stands in.
  void talked(std::optional<std::int64_t> npc);
  // The pushes of a world entry: SPOUSE, and WEDDING while a celebration runs.
  std::vector<Reply> entry();

 private:
  std::vector<Reply> marry(const std::array<std::int64_t, 3>& here, bool fighting);
  std::vector<Reply> celebrate(const std::array<std::int64_t, 3>& here);
  std::vector<Reply> divorce(std::uint32_t kind);

  ServerCore& core_;
  StoredCharacter who_;
  std::optional<std::int64_t> with_;  // the company it stands in, as last told to the core
};

}  // namespace ks2::devserver
