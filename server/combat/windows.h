// The windows a fight answers: the fighters' connections and the spectators, with the
// spectators' side of the acknowledgement gates. The connection handlers seat and unseat
// the fighters and let spectators in and out through these calls; the battle reads who is
// live and raises what each spectator has played.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"

namespace ks2::server::combat {

using core::Json;

// What the connection handlers keep per connection and the engine may read.
struct ConnView {
  std::optional<std::pair<double, double>> position;  // the last accepted spot
  std::optional<double> pos_at;                       // when it was accepted
  std::optional<std::int64_t> enc_map;                // the map the server holds
  std::optional<std::int64_t> talk;                   // the NPC whose conversation is open
  bool closing = false;                               // the socket is closing
};

// How far a window has played a round: (round, segment); -1 for no segment yet.
using SegMark = std::pair<std::int64_t, std::int64_t>;

// A spectator: played rounds and gates like a fighter's window, no unit.
struct Watcher {
  // Throws core::ValueError for a record without a whole-number "id" or a "reborn" that
  // does not convert.
  Watcher(std::shared_ptr<ConnView> conn, std::string identity_hex, const Json& character, std::int64_t file);

  std::shared_ptr<ConnView> conn;
  std::string identity_hex;
  std::int64_t char_id;
  std::string name;
  std::int64_t file;
  std::int64_t reborn;
  std::int64_t acked = 0;
  SegMark seg_played{0, -1};

  // Its socket is open and not closing: the gates wait on it.
  bool watching() const { return conn != nullptr && !conn->closing; }
};

class Windows {
 public:
  using Conns = std::map<std::int64_t, std::shared_ptr<ConnView>>;
  using Watchers = std::map<std::int64_t, Watcher>;

  // ---- The fighters that have a socket to answer from, by character id. A member counts
  // as live only while it is seated.
  KS2_TEST_SEAM const Conns& conns() const { return conns_; }
  bool seated(std::int64_t char_id) const { return conns_.contains(char_id); }
  // The fighter answers from `conn` (in place of any earlier one).
  void seat(std::int64_t char_id, std::shared_ptr<ConnView> conn) { conns_[char_id] = std::move(conn); }
  // The fighter's socket is gone.
  void unseat(std::int64_t char_id) { conns_.erase(char_id); }

  // ---- The spectators, under keys that rise in the order they were let in: the
  // spectator body and the gates walk them in key order.
  const Watchers& watchers() const { return watchers_; }
  // Lets `w` in under `key`; a key already taken keeps its spectator (false).
  bool admit(std::int64_t key, Watcher w) { return watchers_.emplace(key, std::move(w)).second; }
  // Every seat of the spectator with that character id goes.
  void dismiss(std::int64_t char_id);
  // The spectators the gates wait on (those watching), in key order.
  std::vector<const Watcher*> _watching() const;

  // ---- The spectators' side of the acknowledgements.
  // The char_id of each watching spectator that has not acknowledged `round`, appended.
  void not_acked(std::int64_t round, std::vector<std::int64_t>& out) const;
  // Every watching spectator has played up to `mark`.
  bool played_to(SegMark mark) const;
  // Every watching spectator's `acked` raised to `round`.
  void give_up_acks(std::int64_t round);
  // The first spectator with that id has acknowledged `round_no` (never lowered); false
  // when none has that id.
  bool ack_round(std::int64_t char_id, std::int64_t round_no);
  // Every spectator with that id has played up to `played` (never lowered).
  void ack_pause(std::int64_t char_id, SegMark played);

 private:
  Conns conns_;
  Watchers watchers_;
  // Kept for the connection handlers; the engine neither reads nor writes it.
  KS2_BY_DESIGN std::vector<std::int64_t> watch_queue_;
};

}  // namespace ks2::server::combat
