// The mirror of the social world (family 0x03): the other players, party and trade
// notices, the trade, vendor stalls, fireworks, duel notices, the duel and deific boards,
// the event hint, scroll marks and the mailbox. Filled by presence.cpp, party.cpp,
// trade.cpp, world.cpp and friends.cpp (fireworks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "client/net/session/mirror/bag.h"
#include "client/net/session/mirror/caps.h"
#include "client/net/session/mirror/status.h"
#include "client/net/session/social.h"
#include "proto/bodies.h"
#include "rules/postbox_wire.h"
#include "rules/pvp/wire.h"
#include "rules/trade_wire.h"
#include "rules/vendor_wire.h"

namespace ks2::client::net::session {

// A party notice (0x03/0x66), the layout both sides share (proto/bodies.h).
using PartyNotice = proto::PartyNotice;

// One trade notice push (0x03/0x81), the layout both sides share (rules/trade_wire.h).
using TradeNotice = rules::trade::NoticeBody;

// A vendor answer (0x03/0xD5), the layout both sides share (rules/vendor_wire.h).
using VendorAnswer = rules::vendor::Answer;

// A firework (0x03/0x90), the layout both sides share (proto/bodies.h).
using Firework = proto::Firework;

// A duel notice (0x03/0xA1), the layout both sides share (rules/pvp/wire.h).
using PvpNotice = rules::pvp::Notice;

struct BoardRow {
  std::uint32_t points = 0;  // this week's rows
  std::uint32_t place = 0;   // last week's rows: place or tier
  std::string name;
  friend bool operator==(const BoardRow&, const BoardRow&) = default;
};

struct Board {
  std::uint32_t left = 0, points = 0, place = 0;
  std::vector<BoardRow> top;
  std::vector<BoardRow> last;
  friend bool operator==(const Board&, const Board&) = default;
};

// A teleport scroll's mark (0x03/0x46), the layout both sides share (proto/bodies.h).
using Mark = proto::Mark;

struct PostResult {
  bool ok = false;
  std::string line;
  friend bool operator==(const PostResult&, const PostResult&) = default;
};

// A letter of the mailbox listing, as the mailbox rules read it.
using Attachment = rules::postbox::ListedAttachment;
using Letter = rules::postbox::ListedLetter;

// The character's own stall as the server mirrors it. `items` (bag slot -> unit price)
// and `pets` (pet uid -> price) keep the wire order, a repeated key its first place and
// its last value. `qtys` is nothing before the first push; a listed slot without a
// quantity offers its whole stack. The layout both sides share (rules/vendor_wire.h).
using VendorMine = rules::vendor::Mine;

// One item row of another player's stall: (bag slot, item type, quantity, unit price).
using StallItem = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// Another player's stall as a buyer sees it; a closed shop has no listings.
struct VendorStall {
  std::uint32_t seller = 0;
  std::string name;
  std::vector<StallItem> items;
  std::vector<std::pair<Pet, std::uint32_t>> pets;  // (pet, price)
  PieceTail pieces;                                 // gems, holy lines and stones by bag slot
  friend bool operator==(const VendorStall&, const VendorStall&) = default;
};

// The entries of poll lists that hold texts or rows count them too.
inline std::size_t entry_bytes(const PostResult& r) {
  return sizeof(r) + r.line.size();
}
// The shared bodies' entries (duel and trade notices, vendor answers) are weighed beside
// their types.

struct WorldState {
  PlayerTable players;  // at most PLAYERS_MAX, PLAYERS_BYTES of records
  std::size_t _players_bytes = 0;
  std::uint64_t players_version = 0;
  PollList<PartyNotice> party_notices;
  // The last trade push; a trade that ended stays (open false) until the next, through
  // zone changes and a dropped link alike.
  std::optional<TradeState> trade;
  std::uint64_t trade_version = 0;
  // Our cancel of the trade the last push says is open went out since that push: our side
  // of it is over, whether or not the server ever says so (`in_trade` is false). The next
  // push is the server's word again.
  bool trade_cancelled = false;
  PollList<TradeNotice> trade_notices;
  // The players our trade asks or our yeses to their asks went to since the world screen
  // last took them, newest last (at most TRADE_ASKS_HELD): a trade state opens the Trade
  // window only with one of them.
  std::vector<std::int64_t> trade_asks_out;
  VendorMine vendor_mine;
  std::uint64_t vendor_mine_version = 0;
  std::optional<VendorStall> vendor_stall;  // the stall last browsed
  std::uint64_t vendor_stall_version = 0;
  PollList<VendorAnswer> vendor_answers;
  PollList<Firework> fireworks;
  PollList<PvpNotice> pvp_notices;
  std::optional<Board> pvp_board;
  std::optional<Board> deific_board;
  std::string zadud_hint;
  std::uint64_t zadud_version = 0;
  std::optional<Mark> scroll_mark;
  std::map<std::int64_t, Mark> scroll_marks;  // bag slot (-1: the single mark) -> spot
  std::uint64_t scroll_mark_version = 0;
  std::vector<Letter> postbox;
  std::uint64_t postbox_version = 0;
  bool postbox_fresh = false;
  PollList<PostResult> post_results;  // taken from the front by the mail composer

  std::vector<PartyNotice> poll_party_notices() { return take_all(party_notices); }
  std::vector<TradeNotice> poll_trade_notices() { return take_all(trade_notices); }
  std::vector<std::int64_t> poll_trade_asks_out() { return std::exchange(trade_asks_out, {}); }
  std::vector<VendorAnswer> poll_vendor_answers() { return take_all(vendor_answers); }
  std::vector<Firework> poll_fireworks() { return take_all(fireworks); }
  std::vector<PvpNotice> poll_pvp_notices() { return take_all(pvp_notices); }
};

}  // namespace ks2::client::net::session
