// The trades between players in play, and the one-way give: who asked whom, the open
// trades with both offers (the trade rules' session, rules/trade.h), and what each step
// tells the two sides. Kept on the stores' event loop beside the players in play (reached
// as `Players::trades()`), so every member is touched only there.
//
// A step answers the side that asked for it and leaves what the other side must see with
// that side's record in play (`Players::push`): the notices (0x03/0x81) and the trade
// state seen from each side (0x03/0x86). A state carries the whole trade, so a new one for
// a side takes the place of one still waiting for it: a side never gets an older state
// after a newer one (a trade it was told ended shown open again). An offer is checked against the stored
// record of its side as it comes; a lock pins the offered stacks as the store holds them; the second confirm
// settles by the store's `settle_session`, which reads both offers off the stored records again and moves
// both or neither, and every settlement ends the trade: both sides are told how, then given their bag and
// gold as the store holds them after it. A cancel, or a side leaving play, ends the trade with nothing moved
// and tells the other side. So does the server itself, telling both sides, when a side's fight starts
// or it changes map (`interrupted`, which the players in play call), and at any step of a trade
// one side of which fights or stands on another map than the other: a trade never settles then,
// whatever was confirmed. A give is refused to a receiver in a fight as to a giver in one.
//
// What the trade rules read of a side (a fight, a stall) comes from its record in play at
// each step. Nothing here is saved: a trade not settled is gone with the server.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "rules/friends/store.h"
#include "rules/trade.h"
#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::server::world {

// The trade notice (0x03/0x81): the code, the other player's id, a figure and its name.
core::Bytes trade_notice_body(rules::trade::Notice code, std::int64_t other, std::int64_t arg,
                              std::string_view name);
// The trade state (0x03/0x86) seen from one side: `mine` and `theirs` the two offers, the
// item types of the cells read from the two records (nothing: the record is gone, types 0).
core::Bytes trade_state_body(bool open, std::int64_t partner, std::string_view partner_name,
                             const rules::trade::Offer& mine, const rules::trade::Offer& theirs,
                             const core::Json* my_record, const core::Json* their_record);

// What a step reaches: the character store and the players in play, the pushes of a
// character's bag and gold as the store holds them (the request layer's), and the friend
// store whose blocks keep two players from dealing (null: a program that keeps none).
struct TradeReach {
  accounts::CharacterStore& store;
  Players& players;
  std::function<std::vector<Push>(const std::string& identity, std::int64_t character)> record_pushes;
  rules::friends::FriendStore* friends = nullptr;
};

class Trades {
 public:
  // An ask (0x03/0x82) of `me` to `other`: refused with its notice (the other not in play or
  // elsewhere, either blocking the other, either side unable to trade now), else the other
  // told it is asked. With `now` (a player's own ask) it goes at the chat's pace: an ask that
  // reaches the other holds the asker's next one for two of the chat's waits between two
  // lines (its own notice and the one its withdrawal would tell), however it is withdrawn
  // (a cancel, a fight, a zone change, leaving play) and to whomever the next goes, until
  // the other answers it. One too soon is told only to the asker, with the wait left.
  std::vector<Push> ask(TradeReach r, std::int64_t me, std::int64_t other,
                        std::optional<double> now = std::nullopt);
  // The asked side's answer (0x03/0x83) to `asker`: a refusal told to the asker, an accept
  // opens the trade (judged again as the ask was), both sides told.
  std::vector<Push> answer(TradeReach r, std::int64_t me, std::int64_t asker, std::uint32_t verdict);
  // The side's offer (0x03/0x84), checked against its stored record.
  std::vector<Push> offer(TradeReach r, std::int64_t me, const rules::trade::OfferCells& cells);
  // Lock, unlock, confirm (the second settles) or cancel (0x03/0x85).
  std::vector<Push> act(TradeReach r, std::int64_t me, std::uint32_t action);
  // The one-way give (0x03/0x80) of gold and stacks to a player in play on the same map,
  // neither of the two blocking the other.
  std::vector<Push> give(TradeReach r, std::int64_t me, std::int64_t to, std::int64_t gold,
                         const std::vector<rules::trade::Pair>& cells);
  // The character leaves play: its trade or ask ends with nothing moved, the other told.
  void leave(Players& players, std::int64_t character);
  // A fight of the character started, or it changed map (`why` for the log): its trade or
  // ask ends with nothing moved, both sides told (CANCELLED, and the closing state of an open
  // trade).
  void interrupted(Players& players, std::int64_t character, std::string_view why);

  // Whether the character has an open trade, or an ask it made or got unanswered.
  bool dealing(std::int64_t character) const;
  // The partner of an open trade or unanswered ask; nothing for none.
  std::optional<std::int64_t> partner(std::int64_t character) const;
  // Whether the character was asked to trade and has not answered yet.
  bool asked(std::int64_t character) const;
  // The two offers of the character's open trade, its own first; nothing when it has none.
  std::optional<std::pair<rules::trade::Offer, rules::trade::Offer>> offers(std::int64_t character) const;

 private:
  struct Seat {
    rules::trade::Connection conn;
    std::int64_t partner = 0;  // the asked, the asker or the trade's other side; 0: none
  };
  Seat& seat(std::int64_t character);
  Seat* find(std::int64_t character);
  void refresh(Players& players, std::int64_t character);
  std::vector<Push> states(TradeReach& r, std::int64_t me, bool open);
  Push state_for(TradeReach& r, std::int64_t viewer, std::int64_t other, bool open);
  // The state for `viewer` answered now, or left for it in play: either drops a state still
  // waiting for it.
  Push answered_state(TradeReach& r, std::int64_t viewer, std::int64_t other, bool open);
  static void push_state(Players& players, std::int64_t viewer, Push state);
  // Ends the trade of `me`: both sides get the closing state and `code`, then (`pushes`) their
  // stored bag and gold.
  std::vector<Push> end(TradeReach& r, std::int64_t me, rules::trade::Notice code, bool pushes);
  void forget(std::int64_t character);
  std::optional<std::string_view> broken_why(const Players& players, std::int64_t me) const;
  // Ends the trade or ask of `character` with nothing moved: the other side told, and
  // `character` too when `tell_self`.
  void cut(Players& players, std::int64_t character, std::string_view why, bool tell_self);

  std::map<std::int64_t, std::unique_ptr<Seat>> seats_;  // stable: the rules' trade holds the sides
  // The moment each asker's next ask may go, while one it made is unanswered or was withdrawn
  // (kept past leaving play; one passed is dropped at the next paced ask).
  std::map<std::int64_t, double> ask_due_;
};

}  // namespace ks2::server::world
