// The quest, forging, mentor, rumor and mute pushes (family 0x04).
#include "client/net/session_families.h"
#include "rules/chat/mute.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"

namespace ks2::client::net::session {

namespace {

// Reads four words without a size test of its own; the 16-byte minimum given in
// register_quest_frames covers them. Lowering that number would let these loads run past the body.
bool on_give_result(Session& s, const QKFrame& f) {
  const auto* p = f.body.data();
  push_capped(s.give_results, GiveResult{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8),
                                         core::load_u32(p + 12)});
  return true;
}

bool on_quest_state(Session& s, const QKFrame& f) {
  // The whole state is replaced by the parsed one, so nothing of the previous push is merged in.
  s.quest_state = parse_quest_state(f.body);
  return true;
}

bool on_quit(Session& s, const QKFrame& f) {
  // Two words, covered by the 8-byte minimum at registration.
  push_capped(s.quest_quits, QuestQuit{core::load_u32(f.body.data()), core::load_u32(f.body.data() + 4)});
  return true;
}

bool on_reward(Session& s, const QKFrame& f) {
  // Registered without a minimum, so the length is tested here: a body under 24 bytes is taken and
  // ignored.
  if (f.body.size() >= 24) push_capped(s.quest_rewards, f.body);
  return true;
}

// A table kept as sent, with its counter.
template <core::Bytes QuestState::*Field, std::uint64_t QuestState::*Version>
bool on_table(Session& s, const QKFrame& f) {
  // The field and its counter are template arguments, so every table gets a plain function of its
  // own that can be registered like the others. The counter moves on every push, even when the
  // bytes are the same as before.
  s.*Field = f.body;
  ++(s.*Version);
  return true;
}

bool on_forging(Session& s, const QKFrame& f) {
  s.forging = parse_forging_state(f.body);
  // A copy of the figure inside the state; both must be set together or they drift apart.
  s.forging_exp = s.forging.exp;
  ++s.forging_version;
  return true;
}

bool on_rumors(Session& s, const QKFrame& f) {
  auto [code, rows] = rules::rumors::parse(f.body);
  // The rows are replaced whatever the code says. A code other than CODE_LIST is also queued, as
  // the outcome to report beside the list.
  s.rumors = std::move(rows);
  if (code != rules::rumors::CODE_LIST) push_capped(s.rumor_codes, code);
  return true;
}

bool on_my_rumors(Session& s, const QKFrame& f) {
  s.my_rumors = rules::rumors::parse_mine(f.body);
  ++s.my_rumors_version;
  return true;
}

bool on_mute(Session& s, const QKFrame& f) {
  // A body the parser refuses keeps the present mute and its counter.
  if (const auto state = rules::chat::parse_mute_state(f.body)) {
    s.mute = *state;
    ++s.mute_version;
  }
  return true;
}

bool on_forge_result(Session& s, const QKFrame& f) {
  if (auto result = parse_service_result(f.body)) push_capped(s.forge_results, std::move(*result));
  return true;
}

bool on_enlist(Session& s, const QKFrame& f) {
  // The unchecked dereference needs parse_enlist_ack to accept every body of 8 bytes or more, the
  // minimum set at registration. on_redeem relies on its 16 bytes in the same way.
  auto ack = *parse_enlist_ack(f.body);
  // The names are copied out before the ack is moved into the queue; after the move they could be
  // gone. A refusal leaves the last enlisted names as they were.
  if (ack.reason == ENLIST_OK) s.last_enlisted = ack.names;
  push_capped(s.enlist_acks, std::move(ack));
  return true;
}

bool on_redeem(Session& s, const QKFrame& f) {
  auto ack = *parse_redeem_ack(f.body);
  // The last prize is set on success alone and before the move below, while every ack, good or
  // bad, is queued.
  if (ack.reason == REDEEM_OK) s.last_prize = Prize{ack.kind, ack.prize, ack.stacks};
  push_capped(s.redeem_acks, std::move(ack));
  return true;
}

}  // namespace

// The trailing number is the shortest body a branch accepts. Handlers that load words directly
// depend on it, so it must cover the last byte they read; branches without a number test the
// length themselves or leave it to their parser.
void register_quest_frames(Session& s) {
  s.register_branch(OP_QUEST, SUB_GIVE_TO_NPC_RESULT, on_give_result, 16);
  s.register_branch(OP_QUEST, SUB_QUEST_STATE, on_quest_state);
  s.register_branch(OP_QUEST, SUB_QUEST_QUIT_ANSWER, on_quit, 8);
  s.register_branch(OP_QUEST, SUB_QUEST_REWARD, on_reward);
  s.register_branch(OP_QUEST, SUB_QUEST_RECORDS, on_table<&QuestState::records, &QuestState::records_version>,
                    4);
  s.register_branch(OP_QUEST, SUB_QUEST_PICKS, on_table<&QuestState::picks, &QuestState::picks_version>, 4);
  s.register_branch(OP_QUEST, SUB_QUEST_TREASURE,
                    on_table<&QuestState::treasure, &QuestState::treasure_version>, 4);
  s.register_branch(OP_QUEST, SUB_QUEST_FORGING, on_forging, 4);
  s.register_branch(OP_QUEST, SUB_RUMORS, on_rumors, 8);
  s.register_branch(OP_QUEST, SUB_RUMORS_MINE, on_my_rumors, 4);
  s.register_branch(OP_QUEST, SUB_MUTE_STATE, on_mute, 20);
  s.register_branch(OP_QUEST, SUB_FORGE_RESULT, on_forge_result, 16);
  s.register_branch(OP_QUEST, SUB_MENTOR_STATE, on_table<&QuestState::mentor, &QuestState::mentor_version>,
                    28);
  s.register_branch(OP_QUEST, SUB_ENLIST_ACK, on_enlist, 8);
  s.register_branch(OP_QUEST, SUB_REDEEM_ACK, on_redeem, 16);
}

// The same numbers are declared in the rumor rules and in the session headers; the build stops if
// one side is changed alone.
static_assert(SUB_RUMOR_REQUEST == rules::rumors::SUB_RUMOR_REQUEST && SUB_RUMORS == rules::rumors::SUB_RUMORS &&
              SUB_RUMORS_MINE == rules::rumors::SUB_RUMORS_MINE && OP_QUEST == rules::rumors::OP_NPC_DIALOG);

bool Session::vote_rumor(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc_id) {
  if (!client.connected()) return false;
  const core::Bytes body = rules::rumors::request_body(char_id, item, believe, npc_id);
  // The voted rumor leaves the local list at once, without waiting for an answer; all rows with
  // the same character and item go. This follows the building of the body, so arguments the rules
  // refuse keep the list whole. The next rumor push replaces the list anyway.
  std::erase_if(rumors, [&](const Rumor& r) { return r.char_id == char_id && r.item == item; });
  _send(OP_QUEST, SUB_RUMOR_REQUEST, body);
  return true;
}

}  // namespace ks2::client::net::session
