// Giving to and trading with another player, on the game server's side. A give is one-way
// and instant: up to three stacks and some gold, checked and moved at once. A trade is a
// session of two offers (gold, up to three stacks and up to three pets each): an offer
// changes only while its side is unlocked, unlocking clears every confirm, confirming needs
// both sides locked, and the trade settles only when both have confirmed; everything is
// read again from the characters at the settlement, which changes both or neither.
//
// The client does not use this module beyond the offer bodies: its session carries the same
// code values under its own names. The server's connection record is seen only through the
// few flags of `Connection`; the character records are the character store's JSON records
// ("gold", "inventory": slot text -> bag entry, "pets": [{"uid", "locked", ...}]).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/codes.h"
#include "rules/items/seam.h"

namespace ks2::rules::trade {

inline constexpr std::size_t MAX_ITEMS = 3;
inline constexpr std::size_t MAX_PETS = 3;
inline constexpr std::int64_t EMPTY_SLOT = 0xFFFFFFFFLL;  // the design's `TRADE_EMPTY_SLOT`
inline constexpr std::uint32_t ANSWER_ACCEPT = 1;
inline constexpr std::uint32_t ANSWER_REFUSE = 2;
inline constexpr std::uint32_t ACTION_LOCK = 1;
inline constexpr std::uint32_t ACTION_UNLOCK = 2;
inline constexpr std::uint32_t ACTION_CONFIRM = 3;
inline constexpr std::uint32_t ACTION_CANCEL = 4;
// The most pets one character may keep (the character store's limit).
inline constexpr std::size_t PETS_MAX = 10;

// The trade notice codes are the protocol's (proto/codes.h), under the rules' names.
using Notice = std::uint32_t;
inline constexpr Notice NOTICE_GIVEN = proto::TRADE_GIVEN;
inline constexpr Notice NOTICE_RECEIVED = proto::TRADE_RECEIVED;
inline constexpr Notice NOTICE_ASKED = proto::TRADE_ASKED;
inline constexpr Notice NOTICE_SENT = proto::TRADE_SENT;
inline constexpr Notice NOTICE_REFUSED = proto::TRADE_REFUSED;
inline constexpr Notice NOTICE_OPENED = proto::TRADE_OPENED;
inline constexpr Notice NOTICE_DONE = proto::TRADE_DONE;
inline constexpr Notice NOTICE_CANCELLED = proto::TRADE_CANCELLED;
inline constexpr Notice NOTICE_BUSY = proto::TRADE_BUSY;
inline constexpr Notice NOTICE_IN_PARTY = proto::TRADE_IN_PARTY;
inline constexpr Notice NOTICE_TRADING = proto::TRADE_TRADING;
inline constexpr Notice NOTICE_NOT_HERE = proto::TRADE_NOT_HERE;
inline constexpr Notice NOTICE_NO_ROOM = proto::TRADE_NO_ROOM;
inline constexpr Notice NOTICE_BAD_OFFER = proto::TRADE_BAD_OFFER;
inline constexpr Notice NOTICE_NOT_LOCKED = proto::TRADE_NOT_LOCKED;
inline constexpr Notice NOTICE_NOT_QUEST_ITEM = proto::TRADE_NOT_QUEST_ITEM;
inline constexpr Notice NOTICE_BLOCKED = proto::TRADE_BLOCKED;
inline constexpr Notice NOTICE_PET_LOCKED = proto::TRADE_PET_LOCKED;
inline constexpr Notice NOTICE_PETS_FULL = proto::TRADE_PETS_FULL;
inline constexpr Notice NOTICE_VENDING = proto::TRADE_VENDING;

// A stack named by an offer: (bag slot, quantity).
using Pair = std::pair<std::int64_t, std::int64_t>;

// ---- offer bodies

inline constexpr std::size_t OFFER_BODY = 4 + 8 * MAX_ITEMS;                // 28
inline constexpr std::size_t TRADE_OFFER_BODY = OFFER_BODY + 4 * MAX_PETS;  // 40

// The 28-byte offer body: u32 gold (0 when negative), then three (u32 bag slot, u32 quantity)
// cells: the first three gifts, each quantity raised to 1, the rest (EMPTY_SLOT, 0).
// Throws core::ValueError for a figure that does not fit a u32.
core::Bytes offer_body(std::int64_t gold, const std::vector<Pair>& gifts);
// The trade offer: the offer body, then three u32 pet uids (0 for an empty place).
core::Bytes trade_offer_body(std::int64_t gold, const std::vector<Pair>& gifts,
                             const std::vector<std::int64_t>& pets);
// A request's offer as the server reads it: the gold, the item cells and (from a 40-byte
// body) the pet cells, uncleaned. Throws core::DecodeError for a body under 28 bytes.
struct OfferCells {
  std::int64_t gold = 0;
  std::vector<Pair> items;
  std::vector<std::int64_t> pets;
};
OfferCells parse_offer(core::ByteView body);
// The give to a player (0x03/0x80): u32 the receiver (0 too: the server's notice answers a
// give to no one), then the offer body. Its reader answers nothing under GIVE_BODY bytes and
// reads the offer after the receiver as parse_offer does.
inline constexpr std::size_t GIVE_BODY = 4 + OFFER_BODY;  // 32
struct GiveCells {
  std::uint32_t to = 0;
  OfferCells offer;
};
core::Bytes give_body(std::uint32_t to, std::int64_t gold, const std::vector<Pair>& gifts);
std::optional<GiveCells> read_give(core::ByteView body);

// ---- the offer and the trade

struct Offer {
  std::int64_t gold = 0;
  std::vector<Pair> items;
  std::vector<std::int64_t> pets;
  bool locked = false;
  bool confirmed = false;
  // Each offered stack as it stood when the side locked (nothing: the slot was empty).
  std::map<std::int64_t, std::optional<core::Json>> pinned;

  // Empties the side: no gold, stacks, pets, lock or pins.
  KS2_BY_DESIGN void clear() { *this = Offer{}; }
  // Records each offered stack as the character holds it now (an independent copy).
  void pin(const core::Json& character);
  // Whether an offered stack is gone, another item, in another state, or fewer than offered
  // since the pin. A stack that grew, or shrank but still holds the offer, is no change.
  bool changed_since_lock(const core::Json& character) const;
  friend bool operator==(const Offer&, const Offer&) = default;
};

class Trade;

// The party of a connection: answers whether a connection leads it.
class Party {
 public:
  virtual ~Party() = default;
  virtual bool is_leader(const struct Connection& conn) const = 0;
};

// What the trade rules read of the server's record of one player's connection.
struct Connection {
  std::shared_ptr<Trade> trade;  // the trade this connection is in
  bool trade_ask = false;        // an ask received and not yet answered
  bool trade_asked = false;      // an ask sent and not yet answered
  std::shared_ptr<const Party> party;
  bool battle = false;
  bool watching = false;
  bool watch_pending = false;
  bool vendor = false;  // minding a stall
};

class Trade {
 public:
  // A trade between two connections, numbered from 1 in each run of the server.
  Trade(Connection& a, Connection& b);

  std::int64_t id() const { return id_; }
  Connection& first() const { return *sides_[0]; }
  Connection& second() const { return *sides_[1]; }
  // The second side for the first, else the first.
  Connection& other(const Connection& conn) const;
  // Throws core::NotFoundError for a connection that is not a side.
  Offer& offer(const Connection& conn);
  const Offer& offer(const Connection& conn) const;
  bool both_locked() const { return offers_[0].locked && offers_[1].locked; }
  bool both_confirmed() const { return offers_[0].confirmed && offers_[1].confirmed; }

  // The steps a side takes. Staging is refused (NOTICE_BAD_OFFER) while the side is locked;
  // its cells are cleaned. Locking pins the side's stacks from its character. Unlocking
  // clears both confirms. A confirm before both sides locked answers NOTICE_NOT_LOCKED.
  std::optional<Notice> stage(const Connection& conn, std::int64_t gold, const std::vector<Pair>& cells,
                              const std::vector<std::int64_t>& pet_cells);
  void lock(const Connection& conn, const core::Json& character);
  void unlock(const Connection& conn);
  std::optional<Notice> confirm(const Connection& conn);

  // A flag for the trade's handler; these rules never read it.
  bool done = false;

 private:
  std::size_t index(const Connection& conn) const;
  std::int64_t id_;
  std::array<Connection*, 2> sides_;
  std::array<Offer, 2> offers_;
};

Trade* trade_of(const Connection& conn);
// A party member that is not its leader.
bool is_member(const Connection& conn);
// Why the connection may not give (`trading` false) or trade (`trading` true) now, or
// nothing: a fight first, then a stall, then (trading only) the party and a running trade or ask.
std::optional<Notice> can_deal(const Connection& conn, bool trading);

// ---- offer checks and bag moves

// The request's item cells as at most MAX_ITEMS pairs: empty, out-of-range and repeated
// slots dropped before the cut, quantities raised to 1.
std::vector<Pair> clean_items(const std::vector<Pair>& cells);
// Why the character cannot give `gold` and the stacks of `pairs`, or nothing: the gold
// first, then each pair (held, then not a quest item).
std::optional<Notice> check_offer(const core::Json& character, std::int64_t gold,
                                  const std::vector<Pair>& pairs);
// The pet cells as at most MAX_PETS uids: above 0, not EMPTY_SLOT, each once.
std::vector<std::int64_t> clean_pets(const std::vector<std::int64_t>& cells);
// Why the character cannot trade these pets, or nothing: each must be its own and unlocked.
std::optional<Notice> check_pets(const core::Json& character, const std::vector<std::int64_t>& uids);
// Whether a pet record is locked behind its owner's bank PIN (the pet rules' lock test).
bool pet_locked(const core::Json& pet);

// Takes `qty` of the stack in `slot` out of `inv` (slot text -> entry), in place: the entry
// itself when all of it goes, else a plain {"type", "qty"} entry while the state stays with
// what is left. Nothing, and the bag untouched, for a quantity of 0 or less (it would make
// items) or more than the slot holds.
std::optional<core::Json> take_from(core::Json& inv, std::int64_t slot, std::int64_t qty);
// Puts an entry into `inv`: a plain stackable tops up its own stacks first, then new slots
// take what is left, each at most its stack cap; an entry with state moves whole. `limit`
// bounds the empty slots it may take (the character's open slots). The slots written, in
// order, or nothing (the bag untouched) when it does not fit. Throws core::ValueError for an
// entry without a whole "type" and "qty".
std::optional<std::vector<std::int64_t>> put_into(core::Json& inv, const core::Json& entry,
                                                  std::optional<std::int64_t> limit = std::nullopt);

// ---- settlement

// One side of a settlement: the character record and what THAT side gives.
struct Side {
  core::Json* character = nullptr;  // nothing: the character is not found
  std::int64_t gold = 0;
  std::vector<Pair> items;
  std::vector<std::int64_t> pets;
  std::int64_t open_slots =
      items_seam::TOTAL_SLOTS;  // the bag slots the character may put something new into
};
struct Settlement {
  std::optional<Notice> why;  // nothing: both records were written
  int who = -1;               // the side at fault (0 or 1) when `why` is set
  // The bag slots that changed on each side.
  std::array<std::vector<std::int64_t>, 2> changed;
};
// Both sides or neither: each side's offer is checked against its record now, the stacks
// move on copies of both bags (a bag's room counted after its own outgoing stacks are
// gone), then gold and pets move and the records are written. A pet arrives as a copy with
// a fresh uid from the receiver's "next_pet_uid" and without its lock.
Settlement settle(Side& a, Side& b, std::size_t pets_max = PETS_MAX);

}  // namespace ks2::rules::trade
