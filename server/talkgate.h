// The talk and reach gate over the rules' NPC index (rules/npcgate.h): the one test the
// connection handlers ask before answering a request that a dialogue choice sends (a gift,
// a quest's accept or advance, a fight, a shop, a teleport, a heal, a service). The
// connection must be talking to an NPC, that NPC must still stand on the character's map
// within reach of the server's own spot for the character, and its dialogue must offer
// exactly the requested action.
//
// The gate reads only what the server holds of a connection (its ConnView: the accepted
// spot, the map, the NPC whose conversation it opened), never a spot or an NPC a request
// names: a request's NPC id is only ever compared with the one the connection holds, and a
// request's action passes only as an exact, kind-sensitive match of an offer of that NPC
// (the shop id 12 matches ("shop", 12), the text "12" does not). A refusal is false or
// nothing, never an exception; an NPC file that does not build throws core::DecodeError.
//
// The design's module npcgate is this gate and the rules' NPC index together; the gate's
// functions keep their design names here (server/README.md lists them).
//
// The gate is on exactly when the position checks are (movement::enforced). Whether an
// event NPC stands asks the event handlers' window reader, given to the gate (WindowNow);
// event_window is the event rules' own reading of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "rules/events/calendar.h"
#include "rules/npcgate.h"

namespace ks2::server::combat {
struct ConnView;
}

namespace ks2::server::talkgate {

using rules::npcgate::Offer;
using rules::npcgate::Record;
using ConnView = combat::ConnView;
using Spot = std::pair<double, double>;

// The window in which an event is open at `now` (nothing: the present), or nothing while it
// is closed.
using WindowNow = std::function<std::optional<rules::events::Opening>(const rules::events::Entry& event,
                                                                      std::optional<double> now)>;
// The event rules' reading: a standing event's current respawn period; any other event's
// calendar opening that the moment falls in. The present is the server clock's.
std::optional<rules::events::Opening> event_window(const rules::events::Entry& event,
                                                   std::optional<double> now);

// Whether the gate is on: the position checks' answer, asked at every call.
bool enforced();

class Gate {
 public:
  explicit Gate(WindowNow window_now = event_window) : window_now_(std::move(window_now)) {}

  // Whether the NPC of `rec` stands at `now`: always without an event key, never without a
  // record or for a key the event table lacks, else while its event's window is open.
  bool stands(const Record* rec, std::optional<double> now = std::nullopt) const;
  // Whether a character on `map_no` at `pos` stands where it could have clicked NPC
  // `npc_id`: on its map, while it stands, within REACH_X and REACH_Y of its spot (both
  // included); a guild god only by its map.
  bool within_reach(const Record* rec, std::int64_t npc_id, std::optional<std::int64_t> map_no,
                    std::optional<Spot> pos) const;
  // The NPC the connection is talking to while it still stands in reach, or nothing (also
  // for a connection that is closing). Tests the reach whether or not the gate is on.
  std::optional<std::int64_t> talking_to(const ConnView& conn) const;
  // Whether NPC `npc_id` is within reach of the connection's held spot (true with the gate off).
  bool near(const ConnView& conn, std::int64_t npc_id) const;
  // `near`, and NPC `npc_id`'s dialogue offers `offer` (true with the gate off): a request
  // aimed at an NPC without a conversation, as a give with the bag's give cursor.
  bool offers_near(const ConnView& conn, std::int64_t npc_id, const Offer& offer) const;
  // Whether the connection may do `offer` (true with the gate off).
  bool allowed(const ConnView& conn, const Offer& offer) const;
  // `allowed` for a request that names its NPC: it must be the one the connection talks to;
  // without an offer only that is tested.
  bool allowed_from(const ConnView& conn, std::int64_t npc_id,
                    const std::optional<Offer>& offer = std::nullopt) const;

 private:
  bool reach_of(const ConnView& conn, const rules::npcgate::Index& idx, std::int64_t npc_id) const;
  std::optional<std::int64_t> talking_in(const ConnView& conn, const rules::npcgate::Index& idx) const;
  static bool offered(const rules::npcgate::Index& idx, std::int64_t npc_id, const Offer& offer);
  WindowNow window_now_;
};

}  // namespace ks2::server::talkgate
