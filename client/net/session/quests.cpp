// The quest family (0x04): the quest, forging, mentor, rumour, mute, enlist, redeem and
// give pushes, and the requests of quests, NPC talk, gifts to NPCs and the NPC services.
#include <algorithm>
#include <ostream>

#include "client/net/session/consts.h"
#include "client/net/session/families.h"
#include "client/net/session/pushes.h"
#include "client/net/session/social.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/requests/quest.h"
#include "rules/chat/mute.h"
#include "rules/forging/wire.h"
#include "rules/mentor/pact.h"
#include "rules/quests/wire.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"

namespace ks2::client::net::session {

// parse_quest_state casts wire numbers straight to QuestState, so the enum's values must equal
// those of the wire. A mismatch stops the build here.
static_assert(static_cast<std::uint32_t>(QuestState::Active) == rules::quests::STATE_ACTIVE);
static_assert(static_cast<std::uint32_t>(QuestState::Done) == rules::quests::STATE_DONE);

std::string_view quest_state_name(QuestState state) noexcept {
  // A value outside the table gives "?" instead of failing, so printing a state through the
  // operator below works for any number.
  return lookup(QUEST_STATE_NAMES, static_cast<std::uint32_t>(state)).value_or("?");
}

std::ostream& operator<<(std::ostream& out, QuestState state) {
  return out << quest_state_name(state);
}

namespace quest_frames {

bool on_give_result(Session& s, const QKFrame& f) {
  const auto* p = f.body.data();
  push_capped(s.give_results, GiveResult{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8),
                                         core::load_u32(p + 12)});
  return true;
}

bool on_quest_state(Session& s, const QKFrame& f) {
  // The push is a full snapshot: a quest it does not list vanishes from the log, and a body too
  // short to read empties it.
  s.quest_state = parse_quest_state(f.body);
  return true;
}

bool on_quit(Session& s, const QKFrame& f) {
  push_capped(s.quest_quits, QuestQuit{core::load_u32(f.body.data()), core::load_u32(f.body.data() + 4)});
  return true;
}

bool on_reward(Session& s, const QKFrame& f) {
  // A receipt that cannot be read adds nothing to the queue.
  if (auto reward = parse_quest_reward(f.body)) push_capped(s.quest_rewards, std::move(*reward));
  return true;
}

// A table read whole, then stored and counted; a body its reader refuses is dropped.
template <auto Field, auto Version, auto Read>
bool on_table(Session& s, const QKFrame& f) {
  try {
    // Read finishes before the assignment starts, so if it throws, both the field and its version
    // stay untouched. A 3-byte records push at version 4 leaves the old table at version 4 and
    // logs a warning.
    s.*Field = Read(f.body);
  } catch (const core::DecodeError& e) {
    dropped_frames().warn("dropped 0x04/0x{:02x}: {}", f.subop, e.what());
    return true;
  }
  ++(s.*Version);
  return true;
}

// The quest family's fields, as the tables below name them.
using Quests = QuestFamilyState;

bool on_records(Session& s, const QKFrame& f) {
  // The field, its version counter and the reader are all template arguments, so a mismatch
  // between the field's type and the reader's result fails to compile. A new table of this kind
  // needs only such a wrapper.
  return on_table<&Quests::records, &Quests::records_version, parse_quest_records>(s, f);
}

bool on_picks(Session& s, const QKFrame& f) {
  return on_table<&Quests::picks, &Quests::picks_version, parse_quest_picks>(s, f);
}

bool on_treasure(Session& s, const QKFrame& f) {
  return on_table<&Quests::treasure, &Quests::treasure_version, parse_quest_treasure>(s, f);
}

bool on_mentor(Session& s, const QKFrame& f) {
  return on_table<&Quests::mentor, &Quests::mentor_version, parse_mentor_state>(s, f);
}

bool on_forging(Session& s, const QKFrame& f) {
  s.forging = parse_forging_state(f.body);
  // A second copy of the experience is kept beside the full state, so it must be set again
  // whenever forging is replaced.
  s.forging_exp = s.forging.exp;
  ++s.forging_version;
  return true;
}

bool on_rumors(Session& s, const QKFrame& f) {
  auto [code, rows] = rules::rumors::parse(f.body);
  // The list is replaced whatever the code says, so a reply with another code also swaps in the
  // rows it brought. Codes other than CODE_LIST are queued as well, for whoever reports the
  // outcome.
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
  // An unreadable mute state changes nothing, so the last known one stands.
  if (const auto state = rules::chat::parse_mute_state(f.body)) {
    s.mute = *state;
    ++s.mute_version;
  }
  return true;
}

bool on_forge_result(Session& s, const QKFrame& f) {
  if (auto result = rules::forging::parse_result(f.body)) push_capped(s.forge_results, std::move(*result));
  return true;
}

bool on_enlist(Session& s, const QKFrame& f) {
  auto ack = *parse_enlist_ack(f.body);
  // The names are copied before the acknowledgement is moved into the queue on the next line;
  // swapping the two would read a moved-from record. Refusals are queued too but leave
  // last_enlisted as it was.
  if (ack.reason == ENLIST_OK) s.last_enlisted = ack.names;
  push_capped(s.enlist_acks, std::move(ack));
  return true;
}

bool on_redeem(Session& s, const QKFrame& f) {
  auto ack = *parse_redeem_ack(f.body);
  // The prize is taken from the acknowledgement before that is moved away, and only on success, so
  // the last prize won survives a later refusal.
  if (ack.reason == REDEEM_OK) s.last_prize = Prize{ack.kind, ack.prize, ack.stacks};
  push_capped(s.redeem_acks, std::move(ack));
  return true;
}

}  // namespace quest_frames

// The session's numbers for the rumour messages are declared apart from those of the rules. This
// ties the two sets together, so changing one alone stops the build.
static_assert(SUB_RUMOR_REQUEST == rules::rumors::SUB_RUMOR_REQUEST &&
              SUB_RUMORS == rules::rumors::SUB_RUMORS && SUB_RUMORS_MINE == rules::rumors::SUB_RUMORS_MINE &&
              OP_QUEST == rules::rumors::OP_NPC_DIALOG);

namespace rq = proto::requests;

bool Session::request_quests() {
  return _request("the quest table request", OP_QUEST, SUB_QUEST_REQUEST, [] { return core::Bytes{}; });
}

bool Session::talk(std::int64_t npc_id) {
  // Cleared before the request is made, so the hint goes even if the talk cannot be sent.
  zadud_hint.clear();  // the roaming event's hint belongs to the last conversation
  return _request("the NPC talk", OP_QUEST, SUB_TALK,
                  [&] { return rq::talk_body({exact_u32(npc_id, "NPC id")}); });
}

bool Session::send_quest_action(std::int64_t quest_id, std::int64_t action, std::int64_t fight_id,
                                std::int64_t answer) {
  return _request("the quest action", OP_QUEST, SUB_QUEST_ACTION, [&] {
    return rq::quest_action_body({.quest = exact_u32(quest_id, "quest id"),
                                  .action = exact_u32(action, "quest action"),
                                  .fight = exact_u32(fight_id, "fight id"),
                                  .answer = exact_u32(answer, "answer")});
  });
}

bool Session::quit_quest(std::int64_t quest_id) {
  return _request("the quest quit", OP_QUEST, SUB_QUEST_QUIT,
                  [&] { return rq::quest_quit_body({exact_u32(quest_id, "quest id")}); });
}

// A quantity below 1 is raised to 1, so 0 and -3 both ask for one piece. Large values are not cut
// here but passed on to exact_u32.
bool Session::give_item(std::int64_t item_type, std::int64_t qty) {
  return _request("the handed item", OP_QUEST, SUB_GIVE_ITEM, [&] {
    return rq::give_item_body(
        {exact_u32(item_type, "item type"), exact_u32(std::max<std::int64_t>(1, qty), "quantity")});
  });
}

bool Session::vote_rumor(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc_id) {
  const bool sent = _request("the rumour vote", OP_QUEST, SUB_RUMOR_REQUEST, [&] {
    return rules::rumors::request_body(exact_u32(char_id, "spreader id"), exact_u32(item, "rumour item"),
                                       believe, exact_u32(npc_id, "NPC id"));
  });
  // The rumour voted on leaves the local list at once, without waiting for a fresh one. Both the
  // spreader and the item must match, so other rumours by the same character stay. If the request
  // was not sent, the list is left alone and the vote can be tried again.
  if (sent) std::erase_if(rumors, [&](const Rumor& r) { return r.char_id == char_id && r.item == item; });
  return sent;
}

bool Session::request_unmute(std::int64_t npc_id) {
  return _request("the unmute request", OP_QUEST, SUB_UNMUTE_REQUEST,
                  [&] { return rq::unmute_body({exact_u32(npc_id, "NPC id")}); });
}

bool Session::request_enlist() {
  return _request("the enlist request", OP_QUEST, SUB_ENLIST, [] { return core::Bytes{}; });
}

bool Session::request_redeem(std::string_view pool, std::optional<std::int64_t> amount) {
  return _request("the redeem request", OP_QUEST, SUB_REDEEM, [&] {
    // An absent amount stays absent in the request, which is not the same as asking for 0.
    std::optional<std::uint32_t> asked;
    // The clamp makes the narrowing cast exact at both ends: -5 becomes 0 and 5000000000 becomes
    // 4294967295.
    if (amount) asked = static_cast<std::uint32_t>(std::clamp<std::int64_t>(*amount, 0, 0xFFFFFFFF));
    return rules::mentor::redeem_request_body(pool, asked);
  });
}

// Gifts to NPCs: the give request (0x04/0x35), answered by the give result (0x04/0x36).
bool Session::give_gifts(std::int64_t npc_id, const std::vector<Gift>& gifts) {
  // This comes before the test for an empty list, so a call made while disconnected is logged even
  // when there is nothing to give.
  if (!client.connected()) return _send(OP_QUEST, SUB_GIVE_TO_NPC);  // logged, nothing sent
  if (gifts.empty()) return false;
  return _request("the give to an NPC", OP_QUEST, SUB_GIVE_TO_NPC, [&] {
    rq::GiveToNpc give{.npc = exact_u32(npc_id, "NPC id")};
    // The request is always filled to MAX_GIFTS rows: real gifts first, then GIFT_EMPTY with
    // quantity 0 as padding. Gifts beyond that number are left out without any sign to the caller,
    // so a longer list has to be split beforehand. As in give_item, a quantity below 1 is sent as
    // 1.
    for (std::size_t i = 0; i < MAX_GIFTS; ++i) {
      if (i < gifts.size()) {
        give.gifts.emplace_back(exact_u32(gifts[i].first, "bag slot"),
                                exact_u32(std::max<std::int64_t>(1, gifts[i].second), "quantity"));
      } else {
        give.gifts.emplace_back(GIFT_EMPTY, 0);
      }
    }
    return rq::give_to_npc_body(give);
  });
}

bool Session::give_to_npc(std::int64_t npc_id, std::int64_t slot) {
  // Hands over a single piece from one bag slot, with the same checks and padding as a longer
  // list.
  return give_gifts(npc_id, {{slot, 1}});
}

}  // namespace ks2::client::net::session
