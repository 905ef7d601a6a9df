// The mirror of the quest family (0x04): the quest table, rewards, timed-quest records,
// picks and treasure, forging, mentors, rumours, mute, enlisting, redeeming and gifts to
// NPCs. Filled by quests.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/mirror/bag.h"
#include "client/net/session/mirror/caps.h"
#include "rules/chat/mute.h"
#include "rules/quests/wire.h"
#include "rules/rumors/wire.h"

namespace ks2::client::net::session {

// Where a quest of the table stands. The values are the snapshot's state codes; a
// record of any other code is no entry.
enum class QuestState : std::uint8_t {
  Active = 1,  // under way, at a stage
  Done = 2,    // finished
};
// The state's word ("active", "done"): what the quest log keeps, and for logs and test
// names.
std::string_view quest_state_name(QuestState state) noexcept;
std::ostream& operator<<(std::ostream& out, QuestState state);

// One quest of the table: an active quest's stage, or a done streak quest's last paid
// round while its run is under way.
struct QuestEntry {
  QuestState state = QuestState::Active;
  std::optional<std::uint32_t> stage;  // active entries only
  std::optional<std::uint32_t> round;  // done entries whose record's stage is not 0
  friend bool operator==(const QuestEntry&, const QuestEntry&) = default;
};
using QuestLog = std::map<std::uint32_t, QuestEntry>;

// A reward receipt (items as (type, quantity) in wire order; the pet's share and the
// Forging EXP 0 when the body stops before them).
using QuestReward = rules::quests::Reward;

// A timed quest's record: its best time and holder, and this character's own best (0: none).
struct QuestRecord {
  std::uint32_t best = 0;
  std::string name;
  std::uint32_t own = 0;
  friend bool operator==(const QuestRecord&, const QuestRecord&) = default;
};
using QuestPick = rules::quests::Pick;     // target and suspects (an errand's route)
using TreasureSpot = rules::quests::Spot;  // map, walk-grid column and row

struct Disciple {
  std::uint32_t id = 0, level = 0, fights = 0, state = 0, points = 0;
  std::string name;
  friend bool operator==(const Disciple&, const Disciple&) = default;
};

// The Master and Disciple standing (0x04/0x3D).
struct MentorState {
  std::uint32_t redeem_points = 0;
  std::uint32_t master_id = 0;
  std::string master_name;
  std::vector<Disciple> disciples;  // wire order
  std::uint32_t contribution = 0;
  friend bool operator==(const MentorState&, const MentorState&) = default;
};

struct GiveResult {
  std::uint32_t result = 0, npc = 0, item = 0, detail = 0;
  friend bool operator==(const GiveResult&, const GiveResult&) = default;
};

struct QuestQuit {
  std::uint32_t quest = 0, code = 0;
  friend bool operator==(const QuestQuit&, const QuestQuit&) = default;
};

struct Forging {
  std::uint32_t exp = 0;
  std::uint32_t type_code = 0;  // 0: no trade
  std::uint32_t level = 1;
  friend bool operator==(const Forging&, const Forging&) = default;
};

// The rumour rows as the rumour rules read them: {char_id, item, name} and
// {item, believers, left}.
using Rumor = rules::rumors::Hearable;
using MyRumor = rules::rumors::Mine;

struct EnlistAck {
  std::uint32_t reason = 0;
  std::vector<std::string> names;
  friend bool operator==(const EnlistAck&, const EnlistAck&) = default;
};

struct Prize {
  std::uint32_t kind = 0, prize = 0;
  std::vector<Stack> stacks;
  friend bool operator==(const Prize&, const Prize&) = default;
};

struct RedeemAck {
  std::uint32_t reason = 0, kind = 0, prize = 0, balance = 0;
  std::vector<Stack> stacks;
  friend bool operator==(const RedeemAck&, const RedeemAck&) = default;
};

// The entries of poll lists that hold texts or rows count them too.
inline std::size_t entry_bytes(const EnlistAck& a) {
  std::size_t n = sizeof(a);
  for (const std::string& name : a.names) n += sizeof(name) + name.size();
  return n;
}
inline std::size_t entry_bytes(const RedeemAck& a) {
  return sizeof(a) + a.stacks.size() * sizeof(Stack);
}

struct QuestFamilyState {
  std::optional<QuestLog> quest_state;
  PollList<QuestQuit> quest_quits;  // taken from the front by the world screen
  PollList<QuestReward> quest_rewards;
  std::map<std::uint32_t, QuestRecord> records;
  std::uint64_t records_version = 0;
  std::map<std::uint32_t, QuestPick> picks;
  std::uint64_t picks_version = 0;
  std::map<std::uint32_t, TreasureSpot> treasure;
  std::uint64_t treasure_version = 0;
  std::uint32_t forging_exp = 0;
  Forging forging;
  std::uint64_t forging_version = 0;
  PollList<ServiceResult> forge_results;
  PollList<GiveResult> give_results;
  MentorState mentor;  // all zero until the first push
  std::uint64_t mentor_version = 0;
  PollList<EnlistAck> enlist_acks;
  std::vector<std::string> last_enlisted;
  PollList<RedeemAck> redeem_acks;
  std::optional<Prize> last_prize;
  rules::chat::MuteState mute;
  std::uint64_t mute_version = 0;
  std::vector<Rumor> rumors;
  PollList<std::uint32_t> rumor_codes;
  std::vector<MyRumor> my_rumors;
  std::uint64_t my_rumors_version = 0;

  std::optional<QuestLog> poll_quest_state() { return std::exchange(quest_state, std::nullopt); }
  std::vector<QuestReward> poll_quest_rewards() { return take_all(quest_rewards); }
  std::vector<std::uint32_t> poll_rumor_codes() { return take_all(rumor_codes); }
  std::vector<EnlistAck> poll_enlist_acks() { return take_all(enlist_acks); }
  std::vector<RedeemAck> poll_redeem_acks() { return take_all(redeem_acks); }
  std::vector<ServiceResult> poll_forge_results() { return take_all(forge_results); }
  std::vector<GiveResult> poll_give_results() { return take_all(give_results); }
};

}  // namespace ks2::client::net::session

// The records that the rules read for the session's poll lists count their rows and texts
// (found beside their types by the capped lists).
namespace ks2::rules::quests {
inline std::size_t entry_bytes(const Reward& r) {
  return sizeof(r) + r.items.size() * sizeof(r.items[0]);
}
}  // namespace ks2::rules::quests
