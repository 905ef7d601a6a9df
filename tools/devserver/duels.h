// The development server's side of the duels between the characters in play (the
// challenges, the setting, the watches and the duel's rounds are the request layer's rows
// on server/world/duels.h and the fights registry; its end counts on the weekly Kung Fu
// board, board.h):
//
// - DuelHall, kept by the server core and reached only on its loop thread: where each
//   character in play last stood as its conversation told it, and the board (whose week
//   the server library's world jobs turn, server/serve/world_jobs.h).
// - DuelDesk, one per conversation in the world: the Kung Fu prizes handed over at the
//   entry, the character's standing told to the hall, and what the sentence it serves
//   tells (server/world/prison.h) sent.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "server/loop.h"
#include "server/world/duels.h"
#include "tools/devserver/board.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

class ServerCore;

// The duel rules' names the development world reads (server/world/duels.h).
inline constexpr std::string_view BLOOD_EFFECT = server::world::BLOOD_EFFECT;
inline constexpr std::string_view JAILED_FOR_KILLS = server::world::JAILED_FOR_KILLS;

// What a conversation tells the hall of its character: where it stands (map, x, y) and
// whether it stands in a fight (the guard's staged show, or one of the server's registry).
struct DuelStanding {
  std::array<std::int64_t, 3> here{};
  bool busy = false;
  friend bool operator==(const DuelStanding&, const DuelStanding&) = default;
};

class DuelHall {
 public:
  // The board on the state folder's pvp_board.json.
  explicit DuelHall(ServerCore& core);
  DuelHall(const DuelHall&) = delete;
  DuelHall& operator=(const DuelHall&) = delete;

  DuelBoard& board() { return board_; }
  // The server clock the board's days and weeks are read on (Unix seconds).
  double now() const;

  // A character came into play, told the hall where it stands, or left it.
  void enter(const StoredCharacter& who, std::string name);
  void stand(std::int64_t id, const DuelStanding& st);
  void leave(std::int64_t id);
  bool in_play(std::int64_t id) const { return seats_.count(id) != 0; }
  // Where the hall last heard the character stood; nothing out of play.
  std::optional<DuelStanding> standing_of(std::int64_t id) const;

  // The week's turn when it is due: the kings crowned, the board pushed to all in play.
  std::vector<rules::pvpboard::King> turn_week(double now);

 private:
  struct Seat {
    StoredCharacter who;
    std::string name;
    DuelStanding st;
  };

  ServerCore& core_;
  DuelBoard board_;
  std::map<std::int64_t, Seat> seats_;
};

class DuelDesk {
 public:
  // Puts the character in play in the hall (on the core's loop thread) and hands over the
  // Kung Fu prizes it is owed.
  DuelDesk(ServerCore& core, StoredCharacter who, std::string name);
  // Takes the character out of play; a fight of the registry it fights goes on with it
  // away. Never throws.
  ~DuelDesk();
  DuelDesk(const DuelDesk&) = delete;
  DuelDesk& operator=(const DuelDesk&) = delete;

  // The character's standing told to the hall and its sentence served (server/world/prison.h).
  std::vector<Reply> tick(const DuelStanding& st, Clock::time_point now);
  std::optional<Clock::time_point> due() const;

 private:
  void tell(const DuelStanding& st);

  ServerCore& core_;
  StoredCharacter who_;
  std::optional<DuelStanding> told_;
  std::vector<std::string> prizes_;  // the prize lines handed over at the entry
};

}  // namespace ks2::devserver
