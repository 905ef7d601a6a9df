// Family 0x03 beside the roster: the timed events and season, and the social world
// (shops, fireworks, boards, duel notices, friends, scroll marks and the mailbox; the
// other players, the party and trades have files of their own).
#include <algorithm>

#include "client/net/session_families.h"
#include "client/net/session_readers.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/common/seasonal.h"

namespace ks2::client::net::session {

namespace {

// ---- Events ------------------------------------------------------------------------------

bool on_event_state(Session& s, const QKFrame& f) {
  // Kept as sent, with the session clock at arrival, so a reader can tell how old the state is.
  s.events = f.body;
  s.events_at = s.clock();
  ++s.events_version;
  return true;
}

bool on_season(Session& s, const QKFrame& f) {
  // Has no counter, unlike the event state: a reader must compare the flags themselves to notice a
  // change.
  s.season_flags = rules::seasonal::parse_body(f.body);
  return true;
}

// Keeps the push twice: as the latest one in event_spawns, and under its (event, map) pair in
// event_spawn_sets once a key reader is installed. The reader runs before the session is touched,
// so a body it throws on changes nothing.
bool on_spawns(Session& s, const QKFrame& f) {
  EventSpawns spawns;
  spawns.raw = f.body;
  if (const auto& read = readers().spawns_key) {
    std::tie(spawns.event, spawns.map) = read(f.body);
    const std::pair key{spawns.event, spawns.map};
    // The limit applies to new pairs alone: with SPAWN_SETS_MAX sets stored, a known pair is still
    // refreshed, while a new one shows up in event_spawns but not in the map.
    if (s.event_spawn_sets.size() < SPAWN_SETS_MAX || s.event_spawn_sets.contains(key)) {
      // Must be a copy, since the record is moved into event_spawns below.
      s.event_spawn_sets[key] = spawns;
    }
  }
  s.event_spawns = std::move(spawns);
  ++s.spawns_version;
  return true;
}

// ---- The social world ----------------------------------------------------------------------

bool on_vendor_mine(Session& s, const QKFrame& f) {
  auto mine = parse_vendor_mine(f.body);
  // An unreadable body is taken but keeps the last shop and its counter.
  if (!mine) return true;
  s.vendor_mine = std::move(*mine);
  ++s.vendor_mine_version;
  return true;
}

bool on_vendor_stall(Session& s, const QKFrame& f) {
  // The length is tested here because the branch is registered without a minimum.
  if (f.body.size() < 32) return true;
  s.vendor_stall = f.body;
  ++s.vendor_stall_version;
  return true;
}

bool on_vendor_answer(Session& s, const QKFrame& f) {
  // The dereference has no test of its own: the parser must accept any body that meets the 8-byte
  // minimum of the registration.
  push_capped(s.vendor_answers, *parse_vendor_answer(f.body));
  return true;
}

bool on_fireworks(Session& s, const QKFrame& f) {
  // The four loads end at byte 16, exactly the minimum set at registration.
  const auto* p = f.body.data();
  push_capped(s.fireworks, Firework{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8),
                                    core::load_u32(p + 12)});
  return true;
}

// The boards and the mailbox readers: a body cut short is dropped, the field kept.
template <class Fn>
void guarded(const QKFrame& f, Fn&& fn) {
  // Only DecodeError is caught; anything else passes on to the caller. Handlers using this still
  // return true, so a dropped body counts as handled and leaves a warning in the log. The old
  // field survives because the parser throws before the assignment inside fn begins.
  try {
    fn();
  } catch (const core::DecodeError& e) {
    core::log::get("ks2.session")->warn("dropped 0x03/0x{:02x}: {}", f.subop, e.what());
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
  // Only the second half of the parsed pair is stored; without a hint the old text and counter
  // stay.
  if (auto hint = parse_zadud_hint(f.body)) {
    s.zadud_hint = std::move(hint->second);
    ++s.zadud_version;
  }
  return true;
}

bool on_pvp_notice(Session& s, const QKFrame& f) {
  push_capped(s.pvp_notices, *parse_pvp_notice(f.body));
  return true;
}

// The saved spots as a sorted list of (map, x, y), slots left out.
std::vector<Mark> fingerprint(const std::map<std::int64_t, Mark>& marks) {
  std::vector<Mark> out;
  for (const auto& [slot, mark] : marks) out.push_back(mark);
  // The map yields marks in slot order, so without the sort two spots that traded slots would look
  // like a change. Repeats stay in the list: one spot saved in two slots differs from the same
  // spot saved once.
  std::sort(out.begin(), out.end());
  return out;
}

bool on_scroll_mark(Session& s, const QKFrame& f) {
  // The 12-byte minimum of the registration is what the unchecked dereference leans on.
  auto [mark, marks] = *parse_scroll_marks(f.body);
  // Any change of the saved spots, the single mark included, moves the counter; so does
  // the first push of the session.
  const bool changed = s.scroll_mark_version == 0 || fingerprint(marks) != fingerprint(s.scroll_marks) ||
                       mark != s.scroll_mark;
  // The fields are overwritten after the comparison, which needs the old values. They are stored
  // even when the counter stands still: marks that merely trade slots reach scroll_marks with no
  // new version.
  s.scroll_mark = mark;
  s.scroll_marks = std::move(marks);
  if (changed) ++s.scroll_mark_version;
  return true;
}

bool on_post_result(Session& s, const QKFrame& f) {
  // A result that cannot be parsed throws before push_capped is entered, so nothing is queued for
  // it.
  guarded(f, [&] { push_capped(s.post_results, parse_post_result(f.body)); });
  return true;
}

bool on_post_list(Session& s, const QKFrame& f) {
  guarded(f, [&] {
    auto [fresh, letters] = parse_post_box(f.body);
    s.postbox = std::move(letters);
    ++s.postbox_version;
    // The flag is sticky: once a push has reported fresh letters, a later one without them does
    // not clear it here.
    s.postbox_fresh = s.postbox_fresh || fresh;
  });
  return true;
}

// The friends and marriage pushes, each from its minimum length; kept as sent until the
// friend rules read them. Answers whether it took the frame.
bool on_friend_frame(Session& s, const QKFrame& f) {
  // One handler serves the whole group, so the minimum lengths stand in the cases instead of the
  // registration. A short body answers false, unlike the other handlers here, which take such a
  // frame and ignore it.
  const std::size_t n = f.body.size();
  switch (f.subop) {
    case SUB_FRIEND_LIST:
      if (n < 8) return false;
      // The list, wedding and spouse pushes replace their field without a counter; mail, info,
      // search and history move one.
      s.friend_lists = f.body;
      return true;
    case SUB_FRIEND_NOTICE:
      if (n < 8) return false;
      // Notices and marriage results are events, so they are queued where the other cases keep
      // just the latest body.
      push_capped(s.friend_notices, f.body);
      return true;
    case SUB_FRIEND_MAIL:
      if (n < 4) return false;
      s.friend_mail = f.body;
      ++s.friend_mail_version;
      return true;
    case SUB_FRIEND_INFO:
      if (n < 56) return false;
      s.friend_info = f.body;
      ++s.friend_info_version;
      return true;
    case SUB_MARRY_RESULT:
      if (n < 8) return false;
      push_capped(s.marriage_results, f.body);
      return true;
    case SUB_WEDDING:
      if (n < 4) return false;
      s.wedding = f.body;
      return true;
    case SUB_SPOUSE:
      if (n < 4) return false;
      s.spouse = f.body;
      return true;
    case SUB_FRIEND_SEARCH_RESULT:
      if (n < 4) return false;
      s.friend_search_result = f.body;
      ++s.friend_search_version;
      return true;
    case SUB_FRIEND_HISTORY:
      if (n < 24) return false;
      s.friend_history = f.body;
      ++s.friend_history_version;
      return true;
    default:
      return false;
  }
}

}  // namespace

// The last argument is the minimum body length that handlers reading words or dereferencing a
// parser result rely on. The two shop branches and the friend branches have none and test for
// themselves.
void register_world_frames(Session& s) {
  s.register_branch(OP_WORLD, SUB_EVENT_STATE, on_event_state, 4);
  s.register_branch(OP_WORLD, SUB_SEASON, on_season, 4);
  s.register_branch(OP_WORLD, SUB_EVENT_SPAWNS, on_spawns, 12);
  s.register_branch(OP_WORLD, SUB_VENDOR_MINE, on_vendor_mine);
  s.register_branch(OP_WORLD, SUB_VENDOR_STALL, on_vendor_stall);
  s.register_branch(OP_WORLD, SUB_VENDOR_ANSWER, on_vendor_answer, 8);
  s.register_branch(OP_WORLD, SUB_FIREWORKS, on_fireworks, 16);
  s.register_branch(OP_WORLD, SUB_DEIFIC_BOARD, on_deific_board, 16);
  s.register_branch(OP_WORLD, SUB_ZADUD_HINT, on_zadud, 6);
  s.register_branch(OP_WORLD, SUB_PVP_BOARD, on_pvp_board, 16);
  // Covers the run of subops from SUB_FRIEND_LIST to SUB_SPOUSE, both included. A number inside
  // the run without a case in on_friend_frame ends in its default and answers false.
  for (std::uint16_t sub = SUB_FRIEND_LIST; sub <= SUB_SPOUSE; ++sub)
    s.register_branch(OP_WORLD, sub, on_friend_frame);
  s.register_branch(OP_WORLD, SUB_FRIEND_SEARCH_RESULT, on_friend_frame);
  s.register_branch(OP_WORLD, SUB_FRIEND_HISTORY, on_friend_frame);
  s.register_branch(OP_WORLD, SUB_PVP_NOTICE, on_pvp_notice, 8);
  s.register_branch(OP_WORLD, SUB_SCROLL_MARK, on_scroll_mark, 12);
  s.register_branch(OP_WORLD, SUB_POST_RESULT, on_post_result, 6);
  s.register_branch(OP_WORLD, SUB_POST_LIST, on_post_list, 8);
}

}  // namespace ks2::client::net::session
