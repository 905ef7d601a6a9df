// The fighters' seats and the spectators, and the spectators' side of the
// acknowledgement gates.
#include "server/combat/windows.h"

#include <algorithm>

namespace ks2::server::combat {

// The map is keyed by admission order, not character id, so every entry has to be checked.
void Windows::dismiss(std::int64_t char_id) {
  std::erase_if(watchers_, [&](const auto& kv) { return kv.second.char_id == char_id; });
}

// The pointers lead into watchers_: admitting others leaves them valid, dismissing that spectator
// does not.
std::vector<const Watcher*> Windows::_watching() const {
  std::vector<const Watcher*> out;
  for (const auto& [key, w] : watchers_) {
    if (w.watching()) out.push_back(&w);
  }
  return out;
}

void Windows::not_acked(std::int64_t round, std::vector<std::int64_t>& out) const {
  for (const Watcher* w : _watching()) {
    if (w->acked < round) out.push_back(w->char_id);
  }
}

bool Windows::played_to(SegMark mark) const {
  // Marks compare by round, then segment, so (3, 0) is past (2, 9). With nobody watching the
  // answer is true, and the gate does not wait.
  return std::ranges::all_of(_watching(), [&](const Watcher* w) { return !(w->seg_played < mark); });
}

void Windows::give_up_acks(std::int64_t round) {
  for (auto& [key, w] : watchers_) {
    // Afterwards not_acked reports none of these for this round or earlier ones.
    if (w.watching()) w.acked = std::max(w.acked, round);
  }
}

bool Windows::ack_round(std::int64_t char_id, std::int64_t round_no) {
  for (auto& [key, w] : watchers_) {
    if (w.char_id != char_id) continue;
    w.acked = std::max(w.acked, round_no);
    return true;
  }
  return false;
}

void Windows::ack_pause(std::int64_t char_id, SegMark played) {
  for (auto& [key, w] : watchers_) {
    if (w.char_id == char_id) w.seg_played = std::max(w.seg_played, played);
  }
}

}  // namespace ks2::server::combat
