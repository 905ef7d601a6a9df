// The growth family: what a character spends on itself and the two pages that show it.
// The status table (0x05/0x01) and the skill table (0x05/0x16) are read from the stored
// record (server/accounts/character/status_page: the derived stats with the worn set and the rebirth
// path, the bars as stored); the attribute points (0x05/0x02), a skill's Upgrade click
// (0x05/0x18), an Item Mall purchase (0x07/0x5A), Gold Ingots bought for gold at an NPC
// that sells them (0x07/0x59), an exp Master's hours (0x07/0x5B, answered with the timers)
// and the rebirth sage's rebirth (0x05/0x1F) are the character store's operations on the
// record (accounts/talent, mall, effects, rebirth), each answered from what the store then
// holds. A rebirth that went through asks for the
// connection to close once its answer is out: the player logs in again as the new tier.
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "proto/requests/bag.h"
#include "proto/requests/status_table.h"
#include "rules/items/bag.h"
#include "rules/items/mall.h"
#include "rules/items/seam.h"
#include "rules/items/trainers.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/character/rebirth.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/services.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/codec.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/parties.h"
#include "server/world/players.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
namespace rq = proto::requests;
using core::Json;

// The status table of the stored character, or nothing when the store lacks it. In the loop.
std::optional<Answer> status_table(sa::CharacterStore& store, const Session& s) {
  const Json* c = store.record(s.identity, *s.character);
  if (!c) return std::nullopt;
  return Answer{ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE,
                sa::status_table_body(sa::status_figures(store, *c))};
}
std::optional<Answer> skill_table(sa::CharacterStore& store, const Session& s) {
  const Json* c = store.record(s.identity, *s.character);
  if (!c) return std::nullopt;
  return Answer{ns::OP_STATUS_TABLE, ns::SUB_SKILL_TABLE,
                sa::skill_table_body(*c, sa::skill_bill_bar(store, *c),
                                     sa::talent_for(store, s.identity, *s.character))};
}
Answer gold_push(const Json& c) {
  return {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(word(sa::number_at(c, "gold"))).take()};
}
Answer ingots_push(const Json& c) {
  const auto [silver, gold] = sa::ingots(c);
  return {ns::OP_STATUS, ns::SUB_INGOTS, core::ByteWriter().u32(word(silver)).u32(word(gold)).take()};
}

void send_or_warn(Context& ctx, const Session& s, std::optional<Answer> a) {
  if (a) {
    ctx.out.send(std::move(*a));
    return;
  }
  serve_log()->warn("character {} of {}: the store holds no such character", *s.character, s.identity);
}

// ---- the status table and the attribute points

void status(Session& s, Context& ctx, const proto::QKFrame&) {
  send_or_warn(ctx, s, ctx.call([&] { return status_table(ctx.characters, s); }));
}

void spend_points(Session& s, Context& ctx, const proto::QKFrame& f) {
  const rq::StatPoints points = read_body(rq::read_stat_points, f);
  const std::optional<Answer> table = ctx.call([&] {
    for (std::size_t i = 0; i < ns::STAT_POINT_SLOTS.size(); ++i) {
      const std::string_view key = ns::STAT_POINT_SLOTS[i].first;
      const std::int64_t asked = points.counts[i];
      if (asked == 0) continue;
      if (!sa::allocate_point(ctx.characters, s.identity, *s.character, key, asked))
        serve_log()->info("{} {} points of character {} refused", asked, key, *s.character);
    }
    return status_table(ctx.characters, s);
  });
  send_or_warn(ctx, s, table);
}

// ---- the skill table and its Upgrade click

void skills(Session& s, Context& ctx, const proto::QKFrame&) {
  send_or_warn(ctx, s, ctx.call([&] { return skill_table(ctx.characters, s); }));
}

void upgrade(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::uint32_t sid = read_body(rq::read_skill_upgrade, f).skill;
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    sa::CharacterStore& store = ctx.characters;
    const sa::Upgrade up = sa::upgrade_skill(store, s.identity, *s.character, sid);
    const Json* c = store.record(s.identity, *s.character);
    const std::int64_t level = c ? sa::skill_level(*c, sid) : 0;
    const std::int64_t invested = c ? sa::skill_invested(*c, sid) : 0;
    a.push_back({ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE_ACK,
                 core::ByteWriter()
                     .u32(word(static_cast<std::int64_t>(up.code)))
                     .u32(sid)
                     .u32(word(up.code == sa::UpgradeCode::unknown ? 0 : level))
                     .u32(word(up.code == sa::UpgradeCode::unknown ? 0 : invested))
                     .take()});
    if (up.code == sa::UpgradeCode::ok && c) {
      if (auto t = skill_table(store, s)) a.push_back(std::move(*t));
      a.push_back(gold_push(*c));
    }
    return a;
  });
  ctx.out.send(std::move(out));
}

// ---- the Item Mall

// The notice box's line for an Item Mall purchase: what was bought and what it cost, or
// why nothing was. `row` is the tab's row for the item, if it has one.
std::string mall_line(const sa::MallPurchase& p, const std::optional<rules::items::MallRow>& row,
                      std::int64_t price, std::int64_t item, std::int64_t qty, std::int64_t currency) {
  const std::string_view paid_in = currency == rules::items::MALL_GOLD ? "Gold Ingots" : "Silver Ingots";
  if (!p.refusal) {
    std::string name = rules::items_seam::name(item);
    if (name.empty()) name = "item " + std::to_string(item);
    return fmt::format("You bought {} x {} for {} {}.", core::text::grouped(qty), name,
                       core::text::grouped(price * qty), paid_in);
  }
  if (*p.refusal == sa::REFUSE_MALL_INGOTS)
    return fmt::format("You do not have enough {} for that many. Buy fewer, or get more {} first.", paid_in,
                       paid_in);
  if (*p.refusal == sa::REFUSE_MALL_BAG) return std::string(rules::items_seam::BAG_FULL);
  if (row && row->soon) return "Coming soon.";
  if (price <= 0) return fmt::format("The Item Mall does not sell that for {}.", paid_in);
  return "Say how many to buy: 1 or more.";
}

void mall_buy(Session& s, Context& ctx, const proto::QKFrame& f) {
  const rq::MallBuy q = read_body(rq::read_mall_buy, f);
  const std::int64_t tab = q.tab, item = q.item, qty = q.qty, currency = q.currency;
  // The price is the mall table's: a row the tab does not sell, or sells later, costs 0,
  // which the purchase refuses.
  const std::optional<rules::items::MallRow> row = rules::items::mall_row(tab, item);
  const std::int64_t price = row && !row->soon ? rules::items::mall_price(*row, currency) : 0;
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    sa::CharacterStore& store = ctx.characters;
    const sa::MallPurchase p = sa::buy_mall_item(store, s.identity, *s.character, item, qty, currency, price);
    const Json* c = store.record(s.identity, *s.character);
    if (!c) return a;
    a.push_back(ingots_push(*c));
    if (p.refusal) {
      serve_log()->info("mall purchase of {} x item {} on tab {} by character {} refused: {}", qty, item, tab,
                        *s.character, *p.refusal);
    } else {
      const Json inv =
          c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
      a.push_back(
          {ns::OP_STATUS, ns::SUB_INVENTORY, rules::items::inventory_snapshot_body(sa::counted_bag(inv))});
    }
    a.push_back(bag_refusal_line(mall_line(p, row, price, item, qty, currency)));
    return a;
  });
  if (out.empty())
    serve_log()->warn("mall purchase: the store holds no character {} of {}", *s.character, s.identity);
  ctx.out.send(std::move(out));
}

// ---- Gold Ingots for gold

// The notice box's line for an ingot purchase: what was bought, or why nothing was.
std::string ingot_line(const sa::IngotPurchase& p, std::int64_t count) {
  if (!p.refusal)
    return fmt::format("You bought {} Gold Ingot{} for {} gold.", core::text::grouped(count),
                       count == 1 ? "" : "s", core::text::grouped(p.spent));
  if (*p.refusal == sa::REFUSE_INGOT_GOLD) return "You do not have enough gold for that many Gold Ingots.";
  return fmt::format("You can buy 1 to {} Gold Ingots at a time.",
                     core::text::grouped(rules::items::INGOT_BUY_MAX));
}

void ingot_buy(Session& s, Context& ctx, const Request& got) {
  const std::uint32_t npc = asked<rq::IngotBuy>(got).npc;
  // The count as the client sent it: a negative count it cut to 32 bits reads as a large
  // one, which the purchase refuses.
  const std::int64_t count = asked<rq::IngotBuy>(got).count;
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    sa::CharacterStore& store = ctx.characters;
    const sa::IngotPurchase p = sa::buy_gold_ingots(store, s.identity, *s.character, count);
    const Json* c = store.record(s.identity, *s.character);
    if (!c) return a;
    if (p.refusal)
      serve_log()->info("{} Gold Ingots for character {} at NPC {} refused: {}", count, *s.character, npc,
                        *p.refusal);
    a.push_back(gold_push(*c));
    a.push_back(ingots_push(*c));
    a.push_back(bag_refusal_line(ingot_line(p, count)));
    return a;
  });
  if (out.empty())
    serve_log()->warn("ingot purchase: the store holds no character {} of {}", *s.character, s.identity);
  ctx.out.send(std::move(out));
}

// ---- an exp Master's hours

Answer timers_push(const sa::CharacterStore& store, const Json& c) {
  return {ns::OP_STATUS, ns::SUB_EFFECTS, sa::timers_body(c, store.now())};
}

// The notice box's line for hours asked of a Master: what was granted, or why nothing was.
std::string master_line(const rules::items::Master& m, std::int64_t asked, std::int64_t granted) {
  if (granted > 0)
    return fmt::format("{} grants you {} hour{} of {}.", m.name, granted, granted == 1 ? "" : "s", m.label);
  if (asked <= 0) return fmt::format("Ask {} for at least one hour of {}.", m.name, m.label);
  return fmt::format("You have taken all of this {}'s {} from {}.", m.period, m.label, m.name);
}

// Hours of the Master's allowance for one character, answered with its timers and the line.
std::vector<Answer> take_hours(sa::CharacterStore& store, const std::string& identity, std::int64_t id,
                               const rules::items::Master& m, std::int64_t hours) {
  const std::int64_t granted = sa::take_master_hours(store, identity, id, m.npc, hours);
  const Json* c = store.record(identity, id);
  if (!c) return {};
  (granted > 0 ? core::log::audit(serve_log()) : serve_log())
      ->info("character {} asks {} for {} hour(s) of {}: {} granted", id, m.name, hours, m.label, granted);
  return {timers_push(store, *c), bag_refusal_line(master_line(m, hours, granted))};
}

// The Master talked to hands hours of its exp timer out of the character's allowance for
// the period; a party's leader asks for every member in play on its map too, each from its
// own allowance.
void master_hours(Session& s, Context& ctx, const Request& got) {
  const std::int64_t named = asked<rq::MasterHours>(got).npc;
  const std::int64_t hours = asked<rq::MasterHours>(got).hours;
  const std::int64_t npc = named != 0 ? named : s.talk.value_or(0);
  const rules::items::Master* m = sa::exp_master(npc);
  if (!m) {
    serve_log()->info("character {} asks NPC {} for exp hours: no Master", *s.character, npc);
    return ctx.out.send(bag_refusal_line(NOT_WORKED_HERE));
  }
  std::vector<Answer> out = ctx.call([&] {
    sa::CharacterStore& store = ctx.characters;
    std::vector<Answer> mine = take_hours(store, s.identity, *s.character, *m, hours);
    const world::Player* me = ctx.players ? ctx.players->find(*s.character) : nullptr;
    if (!me || !ctx.players->parties().leads(*s.character)) return mine;
    for (const std::int64_t member : ctx.players->parties().members(*s.character)) {
      const world::Player* p = ctx.players->find(member);
      if (member == *s.character || !p || p->spot.map != me->spot.map) continue;
      const auto found = store.find_character_by_id(Json(member));
      if (!found) continue;
      for (Answer& a : take_hours(store, found->identity, member, *m, hours))
        ctx.players->push(member, std::move(a));
    }
    return mine;
  });
  if (out.empty())
    serve_log()->warn("exp hours: the store holds no character {} of {}", *s.character, s.identity);
  ctx.out.send(std::move(out));
}

// ---- the rebirth sage

Answer reborn_answer(std::uint32_t reason, std::int64_t reborn, std::uint32_t pick) {
  return {ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN_ACK,
          core::ByteWriter().u32(reason).u32(word(reborn)).u32(pick).take()};
}

void reborn(Session& s, Context& ctx, const proto::QKFrame& f) {
  const std::uint32_t pick = read_body(rq::read_char_reborn, f).pick;
  // A pick of 0 keeps the class and gender; a code the stat rules do not know is handed on
  // as a class out of range, so that the store's gates judge it in their own order.
  std::optional<std::int64_t> cls, gender;
  if (pick != 0) {
    const auto p = rules::stats::pick_from_code(pick);
    cls = p ? p->cls : std::int64_t{-1};
    gender = p ? std::optional(p->gender) : std::nullopt;
  }
  const std::optional<Answer> a = ctx.call([&]() -> std::optional<Answer> {
    sa::CharacterStore& store = ctx.characters;
    const Json* c = store.record(s.identity, *s.character);
    if (!c) return std::nullopt;
    if (const auto why = sa::reborn_refusal(*c, cls, gender)) {
      serve_log()->info("rebirth of character {} as pick {} refused: {}", *s.character, pick,
                        sa::reborn_word(*why));
      return reborn_answer(sa::reborn_code(why), sa::number_at(*c, "reborn"), pick);
    }
    const std::optional<Json> done = sa::reborn_character(store, s.identity, *s.character, cls, gender);
    if (!done)
      return reborn_answer(sa::reborn_code(sa::RebornRefusal::level), sa::number_at(*c, "reborn"), pick);
    serve_log()->info("character {} is reborn ({}) as pick {}", *s.character, sa::number_at(*done, "reborn"),
                      pick);
    return reborn_answer(sa::reborn_code(std::nullopt), sa::number_at(*done, "reborn"), pick);
  });
  if (!a) {
    serve_log()->warn("rebirth: the store holds no character {} of {}", *s.character, s.identity);
    return;
  }
  ctx.out.send(*a);
  // A rebirth that went through logs the player out: the next log-in builds the new tier,
  // class and gender from the record.
  if (core::load_u32(a->body.data()) == sa::reborn_code(std::nullopt)) ctx.out.close_after();
}

LegacyRow row(std::uint16_t op, std::uint16_t sub, std::size_t min_body, Handler h) {
  return LegacyRow{.op = op,
             .sub = sub,
             .min_body = min_body,
             .stage = Stage::World,
             .npc = {},
             .refuse = [](Routed, const Request&) -> std::vector<Answer> { return {}; },
             .handler = std::move(h)};
}

}  // namespace

std::vector<LegacyRow> growth_rows() {
  std::vector<LegacyRow> rows;
  rows.push_back(reading(row(ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, 0, status)));
  rows.push_back(row(ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, rq::STAT_POINTS_SIZE, spend_points));
  rows.push_back(reading(row(ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST, 0, skills)));
  rows.push_back(row(ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE, rq::SKILL_UPGRADE_SIZE, upgrade));
  rows.push_back(row(ns::OP_STATUS, ns::SUB_MALL_BUY, rq::MALL_BUY_SIZE, mall_buy));
  LegacyRow ingots = row(ns::OP_STATUS, ns::SUB_INGOT_BUY, rq::INGOT_BUY_SIZE, {});
  ingots.read = read_request<rq::read_ingot_buy>;
  ingots.serve = ingot_buy;
  ingots.npc = [](const Request& got) -> std::optional<NpcAsk> {
    const std::int64_t npc = asked<rq::IngotBuy>(got).npc;
    return NpcAsk{"Gold Ingots", rules::npcgate::Offer("ingot_buy"), npc};
  };
  rows.push_back(std::move(ingots));
  LegacyRow masters = row(ns::OP_STATUS, ns::SUB_DOM_DOUBLE, rq::MASTER_HOURS_SIZE, {});
  masters.read = read_request<rq::read_master_hours>;
  masters.serve = master_hours;
  masters.npc = [](const Request& got) -> std::optional<NpcAsk> {
    const std::int64_t npc = asked<rq::MasterHours>(got).npc;
    return NpcAsk{"exp hours", rules::npcgate::Offer("dom_double"),
                  npc != 0 ? std::optional<std::int64_t>(npc) : std::nullopt};
  };
  masters.refuse = [](Routed, const Request&) -> std::vector<Answer> {
    return {bag_refusal_line(NOT_WORKED_HERE)};
  };
  rows.push_back(std::move(masters));
  LegacyRow rebirth = row(ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, rq::CHAR_REBORN_SIZE, reborn);
  rebirth.npc = [](const Request&) -> std::optional<NpcAsk> {
    return NpcAsk{"a rebirth", rules::npcgate::Offer("reborn"), std::nullopt};
  };
  rows.push_back(std::move(rebirth));
  return rows;
}

}  // namespace ks2::server::serve
