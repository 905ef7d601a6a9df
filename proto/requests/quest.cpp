/*
 * Turns quest requests into bodies and bodies back into requests. One-word requests share
 * word_body and word_as, while those with optional tails test what the ByteReader has left before
 * each further read. A body under its fixed head is refused before a byte is loaded. Ids, slots
 * and quantities pass through unjudged.
 */
#include "proto/requests/quest.h"

#include <algorithm>

#include "proto/codes.h"

namespace ks2::proto::requests {

namespace {

core::Bytes word_body(std::uint32_t v) {
  return core::ByteWriter().u32(v).take();
}

// A request of one word read as T (its one member).
template <class T>
std::optional<T> word_as(core::ByteView body) {
  if (body.size() < WORD_BODY) return std::nullopt;
  return T{core::load_u32(body.data())};
}

}  // namespace

core::Bytes quest_action_body(const QuestAction& a) {
  core::ByteWriter w;
  w.u32(a.quest).u32(a.action);
  // The answer sits behind the fight, so an answer alone still needs the fight word: fight 0 with
  // answer 2 gives 16 bytes with a zero at offset 8, while both at zero stop at 8 bytes.
  if (a.fight != 0 || a.answer != 0) w.u32(a.fight);
  if (a.answer != 0) w.u32(a.answer);
  return w.take();
}

std::optional<QuestAction> read_quest_action(core::ByteView body) {
  if (body.size() < QUEST_ACTION_HEAD) return std::nullopt;
  core::ByteReader r(body);
  QuestAction a;
  a.quest = r.u32();
  a.action = r.u32();
  if (r.remaining() >= 4) a.fight = r.u32();
  if (r.remaining() >= 4) a.answer = r.u32();
  return a;
}

core::Bytes give_item_body(const GiveItem& g) {
  return core::ByteWriter().u32(g.item).u32(g.quantity).take();
}

std::optional<GiveItem> read_give_item(core::ByteView body) {
  if (body.size() < GIVE_ITEM_BODY) return std::nullopt;
  return GiveItem{core::load_u32(body.data()), core::load_u32(body.data() + 4)};
}

core::Bytes give_to_npc_body(const GiveToNpc& g) {
  core::ByteWriter w;
  w.u32(g.npc);
  for (std::size_t i = 0; i < std::min(g.gifts.size(), MAX_GIFTS); ++i)
    w.u32(g.gifts[i].first).u32(g.gifts[i].second);
  return w.take();
}

std::optional<GiveToNpc> read_give_to_npc(core::ByteView body) {
  if (body.size() < GIVE_TO_NPC_HEAD) return std::nullopt;
  core::ByteReader r(body);
  GiveToNpc g;
  g.npc = r.u32();
  for (std::size_t i = 0; i < MAX_GIFTS && r.remaining() >= 4; ++i) {
    const std::uint32_t slot = r.u32();
    // Any slot with no whole word after it counts as quantity 1: an 8-byte body gives one gift
    // (slot, 1), and a 16-byte one gives a full pair, then (slot, 1).
    const std::uint32_t qty = r.remaining() >= 4 ? r.u32() : 1;
    g.gifts.emplace_back(slot, qty);
  }
  return g;
}

core::Bytes unmute_body(const Unmute& u) {
  return word_body(u.npc);
}

std::optional<Unmute> read_unmute(core::ByteView body) {
  return word_as<Unmute>(body);
}

core::Bytes talk_body(const Talk& t) {
  return word_body(t.npc);
}

std::optional<Talk> read_talk(core::ByteView body) {
  return word_as<Talk>(body);
}

core::Bytes quest_quit_body(const QuestQuit& q) {
  return word_body(q.quest);
}

std::optional<QuestQuit> read_quest_quit(core::ByteView body) {
  return word_as<QuestQuit>(body);
}

}  // namespace ks2::proto::requests
