// The session's records of the other players, the party and the trade, and their
// readers. The argument rules of the requests that carry them are wire.h's.
//
// Each reader takes the body of one push and answers nothing for a body shorter than
// its branch accepts; counted records and optional tails are read only as far as whole
// values remain, every offset and length is worked out in 64 bits and checked against
// the bytes left, and nothing is reserved from a count the wire states. Names decode
// through the name rules (undecodable bytes replaced), shop, guild and pet names as
// Latin-1: no text ever fails to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "core/seam.h"
#include "rules/party_wire.h"
#include "rules/pets/record.h"
#include "rules/presence_wire.h"
#include "rules/trade_wire.h"

namespace ks2::client::net::session {

// A stack handed over: (bag slot, quantity).
using Gift = std::pair<std::int64_t, std::int64_t>;

// ---- Other players ---------------------------------------------------------------------------

// Another player on this map as its last presence record (0x03/0x50) says: the layout both
// sides share (rules/presence_wire.h). The first thirteen fields are the required 64 bytes;
// the others default when the body stops before them. The pet's name is translated by its
// exact text.
struct RemotePlayer : rules::presence::Record {
  bool is_leader() const { return (flags & PRESENCE_LEADER) != 0; }
  bool is_gm() const { return (flags & PRESENCE_GM) != 0; }
  // From the flags alone; party_id is not consulted.
  bool in_party() const { return (flags & (PRESENCE_LEADER | PRESENCE_MEMBER)) != 0; }
  bool in_battle() const { return (flags & PRESENCE_BATTLE) != 0; }
  // 1 Blue, 2 Red, 0 neither (Blue wins when both bits are set).
  int war_team() const {
    if (flags & PRESENCE_WAR_BLUE) return 1;
    return (flags & PRESENCE_WAR_RED) ? 2 : 0;
  }
  friend bool operator==(const RemotePlayer&, const RemotePlayer&) = default;
};
// What one record holds in memory, texts included.
std::size_t entry_bytes(const RemotePlayer& p);

// Nothing under PRESENCE_RECORD bytes; bytes from 156 on are ignored.
std::optional<RemotePlayer> parse_presence(core::ByteView body);

// The presence records of our map in the order the characters first arrived: a newer
// record of a character replaces its record in place, so the tie-breaks of whoever reads
// the table (the nearest of two players at one ground line is the one seen first) do not
// move when a player walks.
class PlayerTable {
 public:
  using Row = std::pair<std::uint32_t, RemotePlayer>;
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  KS2_TEST_SEAM bool contains(std::uint32_t id) const { return index_.contains(id); }
  const RemotePlayer* find(std::uint32_t id) const;
  // Stores the record under its id: in place when the id is here, else at the end.
  void put(RemotePlayer rec);
  // Removes the id's record; the number removed (0 or 1).
  std::size_t erase(std::uint32_t id);
  void clear();
  std::vector<Row>::const_iterator begin() const { return rows_.begin(); }
  std::vector<Row>::const_iterator end() const { return rows_.end(); }

 private:
  std::vector<Row> rows_;
  std::unordered_map<std::uint32_t, std::size_t> index_;
};

// ---- The party -------------------------------------------------------------------------------

// One member or applicant row of the party push (40 bytes).
struct PartyMember : rules::party::Row {
  // The portrait and body index: cls * 2 + gender (64 bits: the wire's figures are any u32).
  std::int64_t role() const { return std::int64_t{cls} * 2 + gender; }
  // "F Mage", "M Rode", "M ?".
  std::string race() const;
  friend bool operator==(const PartyMember&, const PartyMember&) = default;
};

// The party as one push (0x03/0x65) holds it. `id` 0 is the empty form the server sends
// when the character leaves or the party ends: leader 0 and no rows.
struct PartyState {
  std::uint32_t id = 0;
  std::uint32_t leader_id = 0;
  std::vector<PartyMember> members;     // join order, the leader first
  std::vector<PartyMember> applicants;  // waiting for the leader's decision

  // The first member (never an applicant) with that id, or nothing.
  std::optional<PartyMember> member(std::uint32_t char_id) const;
  // The id of the member listed just before `char_id`; 0 for the first member and for
  // anyone who is not a member.
  std::uint32_t follow_target(std::uint32_t char_id) const;
  friend bool operator==(const PartyState&, const PartyState&) = default;
};

// The layout both sides share (rules/party_wire.h): nothing under 16 bytes; party id 0
// reads as the empty state whatever follows; only whole rows are read.
std::optional<PartyState> parse_party_state(core::ByteView body);

// ---- The trade -------------------------------------------------------------------------------

// One trade state push (0x03/0x86) seen from this character's side: the layout both sides
// share (rules/trade_wire.h).
using MyTradeItem = rules::trade::MyCell;
using TheirTradeItem = rules::trade::TheirCell;
using TradeState = rules::trade::State;

// Nothing under TRADE_STATE_RECORD bytes. The pet tails behind the record are read as
// far as whole pets remain; a tail that claims more pets than follow leaves the other
// side's list empty.
std::optional<TradeState> parse_trade_state(core::ByteView body);

}  // namespace ks2::client::net::session
