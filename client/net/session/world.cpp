// Family 0x03 beside the roster: the timed events, the season and the Survival Test with
// their requests, and the social world (vendor stalls and their requests, boards, duel
// notices, scroll marks and the mailbox; the other players, the party, trades and friends
// have files of their own).
#include "proto/requests/world.h"

#include <algorithm>

#include "client/net/session/families.h"
#include "client/net/session/pushes.h"
#include "client/net/session/social.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/common/seasonal.h"
#include "rules/survival/wire.h"

namespace ks2::client::net::session {

namespace rq = proto::requests;

namespace world_frames {

// ---- Events ------------------------------------------------------------------------------

bool on_event_state(Session& s, const QKFrame& f) {
  s.events = parse_event_state(f.body, s.clock());  // a key with no room for its label throws: dropped
  ++s.events_version;
  return true;
}

bool on_season(Session& s, const QKFrame& f) {
  s.season_flags = rules::seasonal::parse_body(f.body);
  return true;
}

bool on_spawns(Session& s, const QKFrame& f) {
  auto spawns = parse_event_spawns(f.body);
  if (!spawns) return true;
  const std::pair key{spawns->event, spawns->map};
  if (s.event_spawn_sets.size() < SPAWN_SETS_MAX || s.event_spawn_sets.contains(key)) {
    s.event_spawn_sets[key] = *spawns;
  }
  s.event_spawns = std::move(spawns);
  ++s.spawns_version;
  return true;
}

// ---- The social world ----------------------------------------------------------------------

bool on_vendor_mine(Session& s, const QKFrame& f) {
  auto mine = parse_vendor_mine(f.body);
  if (!mine) return true;
  s.vendor_mine = std::move(*mine);
  ++s.vendor_mine_version;
  return true;
}

bool on_vendor_stall(Session& s, const QKFrame& f) {
  auto stall = parse_vendor_stall(f.body);
  if (!stall) return true;
  s.vendor_stall = std::move(*stall);
  ++s.vendor_stall_version;
  return true;
}

bool on_vendor_answer(Session& s, const QKFrame& f) {
  push_capped(s.vendor_answers, *parse_vendor_answer(f.body));
  return true;
}

// The boards and the mailbox readers: a body cut short is dropped, the field kept.
template <class Fn>
void guarded(const QKFrame& f, Fn&& fn) {
  try {
    fn();
  } catch (const core::DecodeError& e) {
    dropped_frames().warn("dropped 0x03/0x{:02x}: {}", f.subop, e.what());
  }
}

bool on_deific_board(Session& s, const QKFrame& f) {
  guarded(f, [&] { s.deific_board = parse_board(f.body); });
  return true;
}

bool on_pvp_board(Session& s, const QKFrame& f) {
  guarded(f, [&] { s.pvp_board = parse_board(f.body); });
  return true;
}

bool on_zadud(Session& s, const QKFrame& f) {
  if (auto hint = parse_zadud_hint(f.body)) {
    s.zadud_hint = std::move(hint->second);
    ++s.zadud_version;
  }
  return true;
}

bool on_pvp_notice(Session& s, const QKFrame& f) {
  // A notice is the answer to a watch or a challenge the server will not seat: whatever
  // was asked is over.
  s.watch_asked.reset();
  push_capped(s.pvp_notices, *parse_pvp_notice(f.body));
  return true;
}

// The saved spots as a sorted list of (map, x, y), slots left out.
std::vector<Mark> fingerprint(const std::map<std::int64_t, Mark>& marks) {
  std::vector<Mark> out;
  for (const auto& [slot, mark] : marks) out.push_back(mark);
  std::sort(out.begin(), out.end());
  return out;
}

bool on_scroll_mark(Session& s, const QKFrame& f) {
  auto [mark, marks] = *parse_scroll_marks(f.body);
  // Any change of the saved spots, the single mark included, moves the counter; so does
  // the first push of the session.
  const bool changed = s.scroll_mark_version == 0 || fingerprint(marks) != fingerprint(s.scroll_marks) ||
                       mark != s.scroll_mark;
  s.scroll_mark = mark;
  s.scroll_marks = std::move(marks);
  if (changed) ++s.scroll_mark_version;
  return true;
}

bool on_post_result(Session& s, const QKFrame& f) {
  guarded(f, [&] { push_capped(s.post_results, parse_post_result(f.body)); });
  return true;
}

bool on_post_list(Session& s, const QKFrame& f) {
  guarded(f, [&] {
    auto [fresh, letters] = parse_post_box(f.body);
    s.postbox = std::move(letters);
    ++s.postbox_version;
    s.postbox_fresh = s.postbox_fresh || fresh;
  });
  return true;
}

}  // namespace world_frames

// ---- The timed events' requests and the Survival Test ------------------------------------

static_assert(SUB_SURVIVAL_REQUEST == rules::survival::SUB_SURVIVAL_REQUEST &&
              SUB_SURVIVAL_STATE == rules::survival::SUB_SURVIVAL_STATE &&
              SURVIVAL_STATE_RECORD == rules::survival::STATE_SIZE && OP_WORLD == rules::survival::OP_WORLD);

namespace event_frames {

bool on_survival(Session& s, const QKFrame& f) {
  const std::optional<rules::survival::State> state = rules::survival::parse_state(f.body);
  if (!state) return true;
  s.survival = *state;
  push_capped(s.survival_states, *state);
  return true;
}

}  // namespace event_frames

bool Session::event_request(std::int64_t event_id, std::int64_t action) {
  return _request("the event request", OP_WORLD, SUB_EVENT_REQUEST, [&] {
    return rq::event_request_body({exact_u32(event_id, "event id"), exact_u32(action, "action")});
  });
}

bool Session::event_fight(std::int64_t event_id, std::int64_t spawn_id) {
  return _request("the event fight", OP_WORLD, SUB_EVENT_FIGHT, [&] {
    return rq::event_fight_body({exact_u32(event_id, "event id"), exact_u32(spawn_id, "spawn id")});
  });
}

bool Session::survival_request(std::int64_t action, std::int64_t npc_id) {
  return _request("the Survival request", OP_WORLD, SUB_SURVIVAL_REQUEST,
                  [&] { return rules::survival::request_body(action, npc_id); });
}

// ---- Vendor stalls' requests; their answers are the stall pushes above --------------------

bool Session::vendor_open(std::string_view name, const std::vector<VendorListing>& listed,
                          const std::vector<VendorPet>& pets) {
  return _request("the shop opening", OP_WORLD, SUB_VENDOR_OPEN,
                  [&] { return vendor_open_body(name, listed, pets); });
}

bool Session::vendor_close() {
  return _request("the shop closing", OP_WORLD, SUB_VENDOR_CLOSE, [] { return core::Bytes{}; });
}

bool Session::vendor_browse(std::int64_t seller_id) {
  return _request("the shop browse", OP_WORLD, SUB_VENDOR_BROWSE,
                  [&] { return rq::vendor_browse_body({exact_u32(seller_id, "seller id")}); });
}

bool Session::vendor_buy(std::int64_t seller_id, std::int64_t kind, std::int64_t key, std::int64_t qty) {
  return _request("the shop purchase", OP_WORLD, SUB_VENDOR_BUY, [&] {
    return rq::vendor_buy_body({exact_u32(seller_id, "seller id"), exact_u32(kind, "purchase kind"),
                                exact_u32(key, "listing key"),
                                exact_u32(std::max<std::int64_t>(1, qty), "quantity")});
  });
}

}  // namespace ks2::client::net::session
