/*
 * Decides whether a connection may act on an NPC, from its map, spot and open conversation. near,
 * offers_near, allowed and allowed_from pass at once while the gate is off; otherwise each takes
 * the index once, follows reach_of into within_reach and stands, and looks for the offer where one
 * is asked. talking_to tests the reach even with the gate off.
 */
#include "server/talkgate.h"

#include <cmath>

#include "core/error.h"
#include "rules/common/servertime.h"
#include "rules/events/table.h"
#include "server/combat/battle.h"
#include "server/movement/position.h"

namespace ks2::server::talkgate {

namespace gate = rules::npcgate;
namespace events = rules::events;

std::optional<events::Opening> event_window(const events::Entry& event, std::optional<double> now) {
  // Only an absent `now` means the present; 0.0 is a moment like any other.
  const double moment = now ? *now : rules::servertime::now().epoch();
  if (events::is_standing(event)) return events::period_window(event, moment);
  return events::window(event, moment);
}

bool enforced() {
  return movement::enforced();
}

bool Gate::stands(const Record* rec, std::optional<double> now) const {
  if (!rec) return false;
  if (rec->event.empty()) return true;
  // The event handlers are reached before the table is read.
  if (!window_now_) throw core::Error("the gate has no event window reader");
  const auto table = events::events();
  const auto it = table->find(rec->event);
  if (it == table->end()) return false;
  return window_now_(*it, now).has_value();
}

bool Gate::within_reach(const Record* rec, std::int64_t npc_id, std::optional<std::int64_t> map_no,
                        std::optional<Spot> pos) const {
  // A connection with no map held is out of reach even of a guild god.
  if (!rec || !map_no || *map_no != rec->map) return false;
  if (!stands(rec)) return false;
  // Placed after the map and standing tests and before the position's, so a guild god is reached
  // without a spot, but not from another map.
  if (gate::GUILD_GODS.contains(npc_id)) return true;
  if (!pos) return false;
  // A spot that is not finite is never in reach.
  const double dx = std::abs(pos->first - static_cast<double>(rec->x));
  // Written as a negated <= because a NaN distance makes every comparison false: here that
  // refuses, where a plain > would let it through.
  if (!(dx <= static_cast<double>(gate::REACH_X))) return false;
  const double dy = std::abs(pos->second - static_cast<double>(rec->y));
  return dy <= static_cast<double>(gate::REACH_Y);
}

// Each check reads the index once, so that one call answers from one version of the file.
bool Gate::reach_of(const ConnView& conn, const gate::Index& idx, std::int64_t npc_id) const {
  return within_reach(idx.npc(npc_id), npc_id, conn.enc_map, conn.position);
}

std::optional<std::int64_t> Gate::talking_in(const ConnView& conn, const gate::Index& idx) const {
  if (!conn.talk || conn.closing) return std::nullopt;
  if (!reach_of(conn, idx, *conn.talk)) return std::nullopt;
  return *conn.talk;
}

bool Gate::offered(const gate::Index& idx, std::int64_t npc_id, const Offer& offer) {
  const Record* rec = idx.npc(npc_id);
  return rec && rec->offers.contains(offer);
}

std::optional<std::int64_t> Gate::talking_to(const ConnView& conn) const {
  if (!conn.talk || conn.closing) return std::nullopt;
  return talking_in(conn, *gate::index());
}

// Neither the open conversation nor `closing` counts here, only the map and the spot.
bool Gate::near(const ConnView& conn, std::int64_t npc_id) const {
  if (!enforced()) return true;
  return reach_of(conn, *gate::index(), npc_id);
}

bool Gate::offers_near(const ConnView& conn, std::int64_t npc_id, const Offer& offer) const {
  if (!enforced()) return true;
  const gate::IndexPtr idx = gate::index();
  return reach_of(conn, *idx, npc_id) && offered(*idx, npc_id, offer);
}

bool Gate::allowed(const ConnView& conn, const Offer& offer) const {
  if (!enforced()) return true;
  if (!conn.talk || conn.closing) return false;
  const gate::IndexPtr idx = gate::index();
  const std::optional<std::int64_t> id = talking_in(conn, *idx);
  return id && offered(*idx, *id, offer);
}

bool Gate::allowed_from(const ConnView& conn, std::int64_t npc_id, const std::optional<Offer>& offer) const {
  if (!enforced()) return true;
  // An empty talk is unequal to every id, so a connection without a conversation is refused here.
  if (conn.talk != npc_id || conn.closing) return false;
  const gate::IndexPtr idx = gate::index();
  if (talking_in(conn, *idx) != npc_id) return false;
  // Talk and reach have passed by now, so a request without an offer is allowed.
  return !offer || offered(*idx, npc_id, *offer);
}

}  // namespace ks2::server::talkgate
