// One character's quest log as the client holds it: the entries (active at a stage, or
// done), the server's picks and treasure spots, and the quests whose judged advance waits
// for the server. The dialogue's accepts and advances apply at once and are reported; the
// server's snapshot then replaces the entries whole.
//
// The queries over the pushed picks never guess: with nothing known they answer nothing.
// Main thread only. No SDL: the log reports through a plain function and reads the
// session's records only through the placeholders that take them. The queries over the
// picks are in picks.cpp, the quest window's rows in rows.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/world/quests/defs.h"
#include "rules/quests/wire.h"

namespace ks2::client::net::session {
class Session;
}
namespace ks2::client::net {
using session::Session;
}

namespace ks2::client::world::quests {

inline constexpr std::int64_t QUEST_ACCEPT = 1;
inline constexpr std::int64_t QUEST_ADVANCE = 2;

using Pick = rules::quests::Pick;
using Spot = rules::quests::Spot;

// A quest window row; the texts may carry colour markup.
struct Row {
  std::string name;
  std::string intro;
  std::string requirement;
  std::int64_t id = 0;
  std::string state;
  std::int64_t round = 0;
  // What the quest pays, as its definition's rewards name it (empty: nothing named).
  std::string reward;
  friend bool operator==(const Row&, const Row&) = default;
};

// The pay a quest definition's rewards name, in one line: its experience, gold, pet
// experience and items ("300 EXP, 100 Gold, 3 x Herb"); empty when it names none of them.
std::string reward_text(const Json& rewards);

class QuestLog {
 public:
  // One transition to report: quest id, action, fight id, answer. Nothing: a local log.
  using Report = std::function<void(std::int64_t, std::int64_t, std::int64_t, std::int64_t)>;
  // The session the mentor placeholders of the rows read; nothing reads as no session.
  using SessionSource = std::function<const net::Session*()>;

  explicit QuestLog(Report report = {}, SessionSource session = {});

  // ---- State
  // Quest id -> entry record ({"state", "stage", ...}), in the order the entries came.
  std::vector<std::pair<std::int64_t, Json>> entries;
  std::optional<std::int64_t> char_id;
  bool synced = false;
  std::map<std::int64_t, Pick> picks;
  std::map<std::int64_t, Spot> treasure;
  std::set<std::int64_t> awaiting;

  // ---- Transitions
  void bind(std::int64_t char_id);
  // The snapshot's entries, in order; each record is copied.
  void sync(const std::vector<std::pair<std::int64_t, Json>>& snapshot);
  void sync_picks(const std::map<std::int64_t, Pick>& pushed);
  void sync_treasure(const std::map<std::int64_t, Spot>& pushed);
  std::string state(std::int64_t qid) const;
  std::optional<std::int64_t> stage(std::int64_t qid) const;
  bool accept(std::int64_t qid);
  // "advanced", "completed", or nothing when nothing moved.
  std::optional<std::string> advance(std::int64_t qid, std::int64_t fight_id = 0, std::int64_t answer = 0);
  // The notice lines of the quests taken by themselves at `level`. A quest taken here
  // since the log's character was bound is never sent again, even when the server
  // refused it (for a reason the client does not test, such as a party on a solo quest).
  std::vector<std::string> auto_accept(std::int64_t level);
  // An `if_quest` condition: quest id (decimal text) -> requirement. A key that is no
  // quest id or an "active:" number that does not read fails the condition (logged once).
  bool satisfies(const Json& cond) const;

  // ---- Pick queries
  std::optional<std::int64_t> target_of(std::int64_t qid) const;
  std::optional<std::int64_t> errand_target(std::int64_t qid) const;
  std::vector<std::int64_t> suspects_of(std::int64_t qid) const;
  std::optional<std::int64_t> parcel_of(std::int64_t qid) const;
  std::optional<Json> question_of(std::int64_t qid) const;
  bool parcel_is_bought(std::int64_t qid) const;
  std::optional<Spot> treasure_of(std::int64_t qid) const;

  // ---- The quest window
  std::vector<Row> window_rows(std::string_view category) const;

  // The session behind the rows' mentor placeholders, or null.
  const net::Session* session() const { return session_ ? session_() : nullptr; }

 private:
  const Json* entry(std::int64_t qid) const;
  Json* entry(std::int64_t qid);
  void put(std::int64_t qid, Json record);
  // Reports one transition (design name: _send).
  void send(std::int64_t qid, std::int64_t action, std::int64_t fight_id = 0, std::int64_t answer = 0) const;
  // The route's stop count of an errand: "stops" when non-zero, else the stage count.
  std::int64_t route_stops(const QuestDef& def) const;

  Report report_;
  SessionSource session_;
  std::set<std::int64_t> auto_sent_;
};

// The errand block of a definition (null when the quest is no errand).
const Json* errand_block(const QuestDef& def);

}  // namespace ks2::client::world::quests
