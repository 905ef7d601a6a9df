// A gambler's stake and a Revude Ticket's roll on the stored character, each held on the
// record until the reveal box claims it (rules/events gamblers and lottery).
//
// A stake must be one the gamblers offer and the purse must cover it: it is taken, the grid
// rolled and the payout held under GAMBLE_PRIZE_FIELD; a payout still held when the next
// stake comes is paid first, so that nothing won is lost or paid twice. A claim pays what
// is held and forgets it in the same turn: a claim repeated finds nothing.
//
// A ticket opened while the lottery's calendar has it open is rolled once and its roll held
// under LOTTERY_HELD_FIELD by the ticket's own mark (opened again, the same roll is told; a
// roll made while it was open stays after it closes); opened while it is closed, nothing is
// rolled or spent. The mark (TICKET_ROLL_KEY on the bag entry, "<character id>-<serial>")
// is state, so the entry moves whole with it through a drag, the Sort, a sack or the vault
// and is never merged or split: a moved ticket is told the roll it holds, never rolled
// again, and a slot left behind holds nothing to claim. A mark the character holds no roll
// for (a ticket another character opened) counts as no mark. Its claim pays the roll only
// while the slot still holds that ticket and the bag has room for every row once the ticket
// is taken; the roll and the mark are forgotten as the ticket goes.
//
// A refusal changes nothing. Store's loop thread, as every operation of the store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/common/rng.h"
#include "rules/events/lottery.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The record member that holds a gamble's payout until its claim.
inline constexpr std::string_view GAMBLE_PRIZE_FIELD = "gamble_prize";
// The record member that holds each opened ticket's roll until its claim, by its mark.
inline constexpr std::string_view LOTTERY_HELD_FIELD = "lottery_held";
// The record member counting the marks given, and the bag entry's member holding its mark.
inline constexpr std::string_view LOTTERY_SERIAL_FIELD = "lottery_serial";
inline constexpr std::string_view TICKET_ROLL_KEY = "lottery_roll";

inline constexpr std::string_view STAKE_NOT_OFFERED = "That stake is not offered here.";
inline constexpr std::string_view STAKE_NOT_COVERED = "You cannot cover the stake.";
inline constexpr std::string_view GAMBLE_CLOSED = "The gambler is not taking stakes now.";
inline constexpr std::string_view NO_LOTTERY = "There is no lottery to play now.";
inline constexpr std::string_view LOTTERY_CLOSED = "The Revude Lottery is closed.";
inline constexpr std::string_view LOTTERY_CLOSED_UNTIL = "The Revude Lottery is closed. It opens {}.";
inline constexpr std::string_view NO_ROOM_FOR_PRIZE = "Your bag has no room for the prize.";

struct Staked {
  std::optional<std::string> refusal;
  std::int64_t tier = 0;
  std::int64_t payout = 0;   // held for the claim
  std::int64_t earlier = 0;  // an earlier gamble's payout paid before this stake
  rules::events::Grid grid;
};
// One stake of `stake` gold at a gambler.
Staked stake_gamble(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t stake, rules::rng::Source* rng = nullptr);
// Pays the held payout into the purse and forgets it: the gold paid (0 when none was held).
std::int64_t claim_gamble(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);

struct TicketRoll {
  std::optional<std::string> refusal;
  std::int64_t tier = 0;
  rules::events::Grid faces;
  std::string label;
  bool again = false;  // the roll held from an earlier opening
};
// The ticket in `slot` opened at `now` (epoch seconds; nothing: the clock).
TicketRoll open_ticket(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot, std::optional<double> now = std::nullopt,
                       rules::rng::Source* rng = nullptr);

struct TicketClaim {
  std::optional<std::string> refusal;
  bool paid = false;  // false with no refusal: no opened ticket is held there
};
TicketClaim claim_ticket(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t slot);

// The load-time step for rolls an older store held by bag slot: each goes onto the unmarked
// ticket that slot holds, marked; one whose slot holds no such ticket is dropped. Logs what
// it did; idempotent (marks are never slot numbers). How many rolls were dropped.
std::int64_t mark_slot_held_rolls(Json& state);

}  // namespace ks2::server::accounts
