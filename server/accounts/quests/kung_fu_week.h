// The Kung Fu board's week on the character store: the line that tells everyone of a king
// the week's close crowned, and the prizes the board owes a character handed over.
//
// A prize is claimed on the board (and the claim saved) before it is paid, so that a
// restart or a second turn never pays it twice; a king whose bag has no room for a prize
// that holds an item keeps it owed. A king whose character is gone is passed over.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rules/pvpboard/board.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// "<name> takes the <place> place on the Kung Fu board[ and wins <prize>]."
std::string kung_fu_king_line(const rules::pvpboard::King& king);

// Hands over every prize the board owes the character that can be paid now (a king's own
// identity where the board keeps one, else `identity_hex`); the lines that tell it of each
// prize paid, in the board's order.
std::vector<std::string> pay_kung_fu_owed(CharacterStore& store, rules::pvpboard::Board& board,
                                          std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
