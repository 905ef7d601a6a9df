// Trade settlement and gifts between two stored characters: gold, bag stacks and pets move
// both ways at once, through the trade rules' settlement (rules/trade.h), which reads both
// offers off the records again and changes both bags and purses or neither. Pets cross
// through the store's pet seam (pet_moves.h) once everything else has moved.
//
// Beyond the trade rules' own tests: a side naming one pet twice is a bad offer, a purse
// that would pass the bank's PURSE_MAX has no room (the rules' NOTICE_NO_ROOM), and a trade
// session settles once.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/trade.h"
#include "server/accounts/money/pet_moves.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// What one character gives.
// Why the stored character cannot offer `gold` and `stacks` (the trade rules' notice, a bad
// offer when the character is not stored), or nothing when it can.
std::optional<std::uint32_t> offer_refusal(const CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::int64_t gold,
                                           const std::vector<rules::trade::Pair>& stacks);

struct TradeSide {
  std::string identity_hex;
  std::int64_t char_id = 0;
  std::int64_t gold = 0;
  std::vector<rules::trade::Pair> pairs;
  std::vector<std::int64_t> pets;
};

struct TradeAnswer {
  std::optional<rules::trade::Notice> why;  // nothing: settled
  int who = 0;                              // the side at fault
  // Settled: each character id -> the bag slots that changed, ascending.
  std::map<std::int64_t, std::vector<std::int64_t>> changed;
};

// Settles exactly two sides (else NOTICE_BAD_OFFER). `pets` moves the pets (null: the
// record's own fields, RecordPetMoves). Saves once on success; a refusal changes nothing.
TradeAnswer settle_trade(CharacterStore& store, const std::vector<TradeSide>& sides,
                         PetMoves* pets = nullptr);

// The login (identity, character) of a side of a trade session.
struct Trader {
  std::string identity_hex;
  std::int64_t char_id = 0;
};
// Settles the session's two offers (the first side's, then the second's) once: a session
// already settled, or not confirmed by both, moves nothing (NOTICE_BAD_OFFER,
// NOTICE_NOT_LOCKED); a side whose offered stacks changed since it locked is a bad offer.
// The session is marked settled before the answer.
TradeAnswer settle_session(CharacterStore& store, rules::trade::Trade& session, const Trader& first,
                           const Trader& second, PetMoves* pets = nullptr);

// The one-way Give: the receiver offers nothing, and still must be found, be another
// character and have room.
TradeAnswer give_to_player(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::string_view to_identity, std::int64_t to_id, std::int64_t gold,
                           const std::vector<rules::trade::Pair>& pairs);

}  // namespace ks2::server::accounts
