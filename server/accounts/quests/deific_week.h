// The Deific board's week on the character store: the week's close worked on the stored
// characters (the titles of the close before taken off their holders, the new tiers' titles
// given through `set_deific_title`) and the prizes the board owes a character handed over.
//
// A prize is struck off the board (and the board saved) before it is paid, so that a
// restart or a second look never pays it twice; a winner whose bag has no room for a prize
// that may hold an item keeps it owed. A holder whose character is gone is passed over.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/deific/board.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// What a close did: the titled of the closed week in ranking order, and the characters
// whose held titles changed.
struct DeificClose {
  std::vector<rules::deific::Titled> titled;
  std::vector<std::int64_t> retitled;
};
// Closes the board's week when `now` lies in a later one and moves the titles; nothing when
// the week stands. A close the board cannot write yet stands in memory and is written
// with the board's next change; its titles are moved all the same (its titled then unknown).
std::optional<DeificClose> turn_deific_week(CharacterStore& store, rules::deific::Board& board, double now);

// The line that tells everyone of one titled character of a close.
std::string deific_titled_line(const rules::deific::Titled& t);
// The line that tells a winner of its prize.
std::string deific_prize_line(const rules::deific::Titled& t);

// Hands over every prize the board owes the character that can be paid now; the entries
// paid, in the board's order.
std::vector<rules::deific::Titled> pay_deific_owed(CharacterStore& store, rules::deific::Board& board,
                                                   std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
