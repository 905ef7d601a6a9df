// The world's events that have server rules, answered through them over the stored
// character:
// - a redeem at a pool of the world's pool file, by the store's redeem roll: a try spends
//   the stored character's Redeem Points (the clerk's luck roll and points pool), a pool
//   that carries "daily" is the Daily Blessings' claim (the day's God's Chests, or the
//   Master Keys a Day 7 left waiting), whose claim store in the server's state folder keeps
//   the account's climb;
// - the God's Chest, the Sealed Box and the Gold Box opened from the bag by the store's
//   openers (the chest's pick, open with a key or break it, is the use's target);
// - a stake at a gambler: the gamblers' rules of the world's events table take the stake,
//   roll the grid and hold the payout on the stored record until the reveal box claims
//   it under GAMBLE_SLOT;
// - a Revude Ticket opened from the bag while the lottery event's calendar has it open
//   (refused outside its openings, nothing rolled or spent): its grid and prizes rolled and
//   held on the record for the ticket's slot (opened again, the same roll is told); the
//   claim of that slot takes the ticket and pays the prizes through the store's prize
//   payout, only while the slot still holds a ticket and the bag has room for them;
// - the Rumor Scrolls: a scroll used with the Messenger as its target, while the character
//   talks to him in reach, is spread by the store's rumour rules; a listener's vote counts
//   only at that listener in reach; each answered with the rumour list (its code first) and
//   the character's own rumours, and both told at the world entry. The spreader in play is
//   told (the lists with CODE_BELIEVED) when a vote makes its rumour believed, and a
//   believed vanity rumour gives its title at once, is spent and announced to everyone in
//   play; before each list the rumours past their hour unbelieved are struck, each spreader
//   in play told with CODE_EXPIRED;
// - the weekly boards, the duel points board and the Deific board, told at the world entry
//   from their stores in the server's state folder;
// - an event request: entering an event the calendar has open puts the character at the
//   event's arrival spot on its map; opening or closing one is a game master's, refused to
//   anyone else; every request is answered with the event state as it stands.
// Every other redeem pool, use and claim is left to the conversation's other keepers.
// Beside them the event calendar's feed: the state push of the timed events, read off the
// calendar rules over the world's events table.
//
// Nothing the client sends is trusted: the slot is looked up in the stored bag, the stake
// must be one the gamblers offer and the purse must cover it, a claim pays only what the
// record holds. A refusal is the rules' own, on the wire where its answer has one (the
// redeem answer's reason, the bag's notice line, the lottery answer's refused tier), and
// changes nothing. The NPC gate (services.h) has already let the redeem and the stake
// through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/items.h"
#include "tools/devserver/places.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// The weekly boards' stores in the server's state folder.
inline constexpr std::string_view PVP_BOARD_FILE = "pvp_board.json";
inline constexpr std::string_view DEIFIC_BOARD_FILE = "deific_board.json";
// The record member that holds a gamble's payout until its claim.
inline constexpr std::string_view GAMBLE_PRIZE_FIELD = "gamble_prize";
inline constexpr std::string_view STAKE_NOT_OFFERED = "That stake is not offered here.";
inline constexpr std::string_view STAKE_NOT_COVERED = "You cannot cover the stake.";
inline constexpr std::string_view GAMBLE_CLOSED = "The gambler is not taking stakes now.";
// The record member that holds each opened ticket's roll until its claim, by bag slot.
inline constexpr std::string_view LOTTERY_HELD_FIELD = "lottery_held";
inline constexpr std::string_view NO_LOTTERY = "There is no lottery to play now.";
// A ticket opened while the lottery's calendar has it closed: nothing is rolled or spent.
inline constexpr std::string_view LOTTERY_CLOSED = "The Revude Lottery is closed.";
inline constexpr std::string_view LOTTERY_CLOSED_UNTIL = "The Revude Lottery is closed. It opens {}.";
inline constexpr std::string_view NO_ROOM_FOR_PRIZE = "Your bag has no room for the prize.";
inline constexpr std::string_view ONLY_THE_MESSENGER = "Only the Messenger spreads a rumour.";

// The timed events' state push (0x03/0x70) at `now` (epoch seconds; nothing: the clock):
// a row for every event of the world's table that has a calendar (an anchored schedule or
// weekly rows), live with the seconds until it closes and its closing time, or the seconds
// until its next opening and that opening's time. An event the calendar cannot read is
// left out (logged); a table that does not read gives no rows.
Reply event_state(std::optional<double> now = std::nullopt);

// The Daily Blessings' store of the server's state folder.
inline constexpr std::string_view BLESSINGS_FILE = "daily_blessings.json";
// Keeps the Daily Blessings' store in the state folder `state`. A store the data folder
// of the development world `world` held before (and the state folder has none yet) is
// carried into it first, the old file renamed aside with MIGRATED_SUFFIX so that it is
// read once; a carry that fails is logged and the old file stays in use, so that no claim
// is lost. An empty `world` carries nothing.
void keep_blessings_in(const std::filesystem::path& state, const std::filesystem::path& world);

class WorldEvents {
 public:
  // `crafted`: the gems the crafters seated, told with every bag dump; `places`: whom the
  // character talks to, in reach.
  WorldEvents(StoreBag& bag, const Seated* crafted, const Places& places)
      : bag_(bag), crafted_(crafted), places_(places) {}

  // The answer to a frame served here; nothing for any other frame.
  std::optional<std::vector<Reply>> handle(const proto::QKFrame& f);
  // What the world entry tells: the rumours the character may hear and its own, and the
  // two weekly boards as they stand for the character.
  std::vector<Reply> entry();
  // The stored character's Redeem Points (0 for none), for the mentor record.
  std::int64_t redeem_points();

 private:
  std::optional<std::vector<Reply>> redeem(core::ByteView body);
  std::optional<std::vector<Reply>> open(core::ByteView body);
  std::vector<Reply> ticket(std::int64_t slot);
  std::vector<Reply> gamble(core::ByteView body);
  std::vector<Reply> claim();
  std::vector<Reply> claim_ticket(std::int64_t slot);
  std::vector<Reply> spread(std::int64_t slot, std::int64_t item, std::int64_t target);
  std::vector<Reply> vote(core::ByteView body);
  std::vector<Reply> event_request(core::ByteView body);
  // The rumour list with `code` and the character's own rumours, as the store has them.
  std::vector<Reply> rumors(std::uint32_t code);

  StoreBag& bag_;
  const Seated* crafted_;
  const Places& places_;
};

}  // namespace ks2::devserver
