// The trade family: an ask to trade (0x03/0x82), its answer (0x03/0x83), an offer
// (0x03/0x84), a lock, unlock, confirm or cancel (0x03/0x85) and the give to a player
// (0x03/0x80) on the trades between players in play (server/world/trades.h), each side's
// offer checked and settled against the stored records (server/accounts/money/trade's
// `settle_session`, `give_to_player`), the other side told through the players in play,
// both sides' bag and gold read from the store after a settlement; and the gift to an NPC
// (0x04/0x35), served only at an NPC in reach (the give cursor opens no talk) whose dialogue
// opens the give window, which takes the first offered stack of a type its dialogue names out
// of the stored bag.
// Items add friendship (server/accounts/character/friendship): a bond item at the wedding priest is
// taken only for its partner in the giver's party beside it, and gift items given to a
// friend add theirs.
//
// A trade with a character no account plays (the development world's scripted one) is the
// same trade on the same registry, its ask filed as one to a player: the owner's script sees
// it asked (`Trades::asked`) and answers and steps that side through the registry.
#include "rules/trade.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/quest.h"
#include "proto/requests/world.h"
#include "rules/common/table_value.h"
#include "rules/items/bond.h"
#include "rules/npcgate.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/friendship.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"
#include "server/world/players.h"
#include "server/world/trades.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace rt = rules::trade;
using core::Json;

world::TradeReach reach(Context& ctx) {
  return trade_reach(ctx.characters, *ctx.players, ctx.stores.friends);
}

Answer not_here(std::int64_t other) {
  return {ns::OP_WORLD, ns::SUB_TRADE_NOTICE, world::trade_notice_body(rt::NOTICE_NOT_HERE, other, 0, "")};
}

// The ask is read as the router's TradeAsk, which whatever watches the request reads too (the
// owning program's scripted characters).
Request read_ask(core::ByteView body) {
  const auto q = rq::read_trade_ask(body);
  return q ? Request{TradeAsk{q->other}} : Request{};
}

void ask(Session& s, Context& ctx, const TradeAsk& q) {
  const std::int64_t other = q.other;
  if (!ctx.players) return ctx.out.send(not_here(other));
  // A player's own ask goes at the chat's pace (the registry's).
  ctx.out.send(
      ctx.call([&] { return ctx.players->trades().ask(reach(ctx), *s.character, other, ctx.clock.now()); }));
}

void answer(Session& s, Context& ctx, const rq::TradeAnswer& q) {
  const std::int64_t asker = q.asker;
  const std::uint32_t verdict = q.verdict;
  if (!ctx.players) return;
  ctx.out.send(
      ctx.call([&] { return ctx.players->trades().answer(reach(ctx), *s.character, asker, verdict); }));
}

void offer(Session& s, Context& ctx, const rt::OfferCells& cells) {
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&] { return ctx.players->trades().offer(reach(ctx), *s.character, cells); }));
}

void act(Session& s, Context& ctx, const rq::TradeAction& q) {
  const std::uint32_t action = q.action;
  if (!ctx.players) return;
  ctx.out.send(ctx.call([&] { return ctx.players->trades().act(reach(ctx), *s.character, action); }));
}

// The stored bag's count of each item type the offer's slots hold.
std::map<std::int64_t, std::int64_t> offered_counts(const Json* c, const rt::OfferCells& cells) {
  std::map<std::int64_t, std::int64_t> out;
  if (!c) return out;
  for (const auto& [slot, qty] : cells.items) {
    const Json& e = core::member(core::member(*c, "inventory"), std::to_string(slot));
    if (e.is_object()) out.emplace(accounts::number_at(e, "type"), 0);
  }
  for (auto& [type, n] : out) n = accounts::count_items(*c, Json(type));
  return out;
}

// A give to a friend: the gift items that went over add their friendship to the pair.
void give(Session& s, Context& ctx, const rt::GiveCells& asked) {
  const std::int64_t to = asked.to;
  const rt::OfferCells& cells = asked.offer;
  if (!ctx.players) return ctx.out.send(not_here(to));
  ctx.out.send(ctx.call([&] {
    const auto before = offered_counts(ctx.characters.record(s.identity, *s.character), cells);
    std::vector<Answer> out =
        ctx.players->trades().give(reach(ctx), *s.character, to, cells.gold, cells.items);
    if (!ctx.stores.friends) return out;
    const auto after = offered_counts(ctx.characters.record(s.identity, *s.character), cells);
    std::vector<std::pair<std::int64_t, std::int64_t>> moved;
    for (const auto& [type, n] : before) {
      const auto it = after.find(type);
      if (const std::int64_t left = it == after.end() ? 0 : it->second; left < n)
        moved.emplace_back(type, n - left);
    }
    if (const auto points = accounts::note_gifts(*ctx.stores.friends, *s.character, to, moved))
      core::log::audit(serve_log())
          ->info("character {} gives character {} gift items: their friendship is {}", *s.character, to,
                 *points);
    return out;
  }));
}

// The giver's party members in play on its map, lowest first.
std::vector<std::int64_t> party_beside(Context& ctx, std::int64_t me) {
  std::vector<std::int64_t> out;
  const world::Player* mine = ctx.players ? ctx.players->find(me) : nullptr;
  if (!mine) return out;
  for (const std::int64_t m : ctx.players->parties().members(me)) {
    const world::Player* p = ctx.players->find(m);
    if (m != me && p && p->spot.map == mine->spot.map) out.push_back(m);
  }
  return out;
}

// The gift's answer: the result, the NPC, the item type, the outcome.
Answer gift_result(std::uint32_t result, std::int64_t npc, std::int64_t item, std::uint32_t outcome = 0) {
  return {ns::OP_QUEST, ns::SUB_GIVE_TO_NPC_RESULT,
          core::ByteWriter().u32(result).u32(word(npc)).u32(word(item)).u32(outcome).take()};
}

// The dialogue outcome a taken gift leads to ("win").
constexpr std::uint32_t GIFT_OUTCOME_WIN = 1;

// A gift of the give window: the offered (bag slot, quantity) pairs (the older 8-byte form
// names one slot, a quantity of 1) read against the stored bag by the store's give_to_npc;
// the NPC takes the first stack of a type its dialogue names (the gate's ("take", type)).
void gift(Session& s, Context& ctx, const rq::GiveToNpc& asked) {
  const std::int64_t npc = asked.npc;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;  // (slot, quantity)
  for (const auto& [slot, qty] : asked.gifts) pairs.emplace_back(slot, qty);
  const combat::ConnView view = ctx.view(s);
  // At the priest a bond item is taken only with its partner in the party beside the giver,
  // and adds the pair's friendship.
  const accounts::NpcGift g = ctx.call([&] {
    const std::vector<std::int64_t> beside = party_beside(ctx, *s.character);
    const bool bonds = npc == rules::items::BOND_NPC && ctx.stores.friends;
    const auto partner_for = [&](std::int64_t type) {
      return bonds ? accounts::bond_partner(*ctx.stores.friends, *s.character, type, beside) : std::nullopt;
    };
    accounts::NpcGift given =
        accounts::give_to_npc(ctx.characters, s.identity, *s.character, pairs, [&](std::int64_t type) {
          if (!ctx.gate.offers_near(view, npc, rules::npcgate::Offer("take", {type}))) return false;
          return !bonds || !accounts::bond_item(type) || partner_for(type).has_value();
        });
    const std::optional<std::int64_t> partner =
        given.result == ns::GIVE_ACCEPTED ? partner_for(given.type) : std::nullopt;
    if (partner) {
      const std::int64_t points =
          accounts::note_bond(*ctx.stores.friends, *s.character, *partner, given.type, given.taken);
      serve_log()->info(
          "character {} hands {} x bond item {} to NPC {} for character {}: their friendship is {}",
          *s.character, given.taken, given.type, npc, *partner, points);
    }
    return given;
  });
  if (g.result != ns::GIVE_ACCEPTED) {
    serve_log()->info("gift of type {} to NPC {} by character {}: the NPC takes none of it", g.type, npc,
                      *s.character);
    return ctx.out.send(gift_result(g.result, npc, g.type));
  }
  serve_log()->info("gift to NPC {} by character {}: {} x type {} taken", npc, *s.character, g.taken, g.type);
  ctx.out.send(gift_result(g.result, npc, g.type, GIFT_OUTCOME_WIN));
  ctx.out.send(ctx.call([&] { return stored_bag(ctx.characters, s); }));
}

// A trade request refused before it was served: one too short is a bad offer; the rest
// (not kept, the serve failing) are answered with nothing.
std::vector<Answer> trade_refusal(Routed why, const Request&) {
  if (why != Routed::SHORT) return {};
  return {{ns::OP_WORLD, ns::SUB_TRADE_NOTICE, world::trade_notice_body(rt::NOTICE_BAD_OFFER, 0, 0, "")}};
}

// The give cursor opens no conversation: the NPC need only stand in reach.
std::optional<NpcAsk> gift_ask(const rq::GiveToNpc& q) {
  const std::int64_t npc = q.npc;
  return NpcAsk{fmt::format("a gift to NPC {}", npc), rules::npcgate::Offer("give_window"), npc, true};
}

std::vector<Answer> gift_refusal(Routed, const Request& got) {
  const auto* g = asked_if<rq::GiveToNpc>(got);
  return {gift_result(ns::GIVE_REFUSED, g ? g->npc : 0, 0)};
}

}  // namespace

std::span<const Row> trade_rows() {
  // The protocol table's shortest body of each trade request is its whole body: a shorter
  // one is refused as a bad offer before its codec reads it.
  static const Row ROWS[] = {
      {ns::OP_WORLD, ns::SUB_TRADE_ASK, by<read_ask, ask>, Stage::World, trade_refusal},
      {ns::OP_WORLD, ns::SUB_TRADE_ANSWER, by<rq::read_trade_answer, answer>, Stage::World, trade_refusal},
      {ns::OP_WORLD, ns::SUB_TRADE_OFFER, by<rt::parse_offer, offer>, Stage::World, trade_refusal},
      {ns::OP_WORLD, ns::SUB_TRADE_ACTION, by<rq::read_trade_action, act>, Stage::World, trade_refusal},
      {ns::OP_WORLD, ns::SUB_GIVE_PLAYER, by<rt::read_give, give>, Stage::World, trade_refusal},
      {ns::OP_QUEST, ns::SUB_GIVE_TO_NPC, by<rq::read_give_to_npc, gift>, Stage::World, gift_refusal, CHANGES,
       asks<gift_ask>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
