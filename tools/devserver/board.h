// The weekly Kung Fu points board on the development server: the board's rules over its
// store (pvp_board.json in the server's state folder), the week's turn on the server clock
// with its kings told to everyone in play and their prizes handed over (at once to a king
// in play with room, else at its next entry with room), and the points of a counted duel's
// winners. Only on the core's loop thread. The kings' line and the handing over of a prize
// (claimed first, kept owed without room) are the store's (server/accounts/kung_fu_week.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rules/pvpboard/board.h"

namespace ks2::devserver {

class ServerCore;

// One fighter of a counted duel, as the server's own fight record names it.
struct DuelFighter {
  std::string identity;
  std::int64_t id = 0;
  std::string name;
};

// The System line that tells a king's place and prize.
std::string king_line(const rules::pvpboard::King& king);

class DuelBoard {
 public:
  explicit DuelBoard(const std::filesystem::path& path) : board_(path) {}

  rules::pvpboard::Board& rules() { return board_; }

  // The week's close when the server clock `now` lies in a later week than the board's:
  // the kings crowned (told to everyone in play, their prizes handed to those in play
  // with room). Empty when the week stands.
  std::vector<rules::pvpboard::King> turn(ServerCore& core, double now);
  // One winner of a counted duel over the losing side (its leader first): the points it
  // earned. The week is turned first when it has ended.
  std::int64_t credit(ServerCore& core, const DuelFighter& winner, const std::vector<DuelFighter>& losers,
                      double now);
  // Hands over the prizes owed to a character; the System lines that tell it so.
  std::vector<std::string> pay_owed(ServerCore& core, const std::string& identity, std::int64_t char_id);

 private:
  rules::pvpboard::Board board_;
};

}  // namespace ks2::devserver
