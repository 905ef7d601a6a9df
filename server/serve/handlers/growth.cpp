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

void status(Session& s, Context& ctx) {
  send_or_warn(ctx, s, ctx.call([&] { return status_table(ctx.characters, s); }));
}

void spend_points(Session& s, Context& ctx, const rq::StatPoints& points) {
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

void skills(Session& s, Context& ctx) {
  send_or_warn(ctx, s, ctx.call([&] { return skill_table(ctx.characters, s); }));
}

void upgrade(Session& s, Context& ctx, const rq::SkillUpgrade& q) {
  const std::uint32_t sid = q.skill;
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

void mall_buy(Session& s, Context& ctx, const rq::MallBuy& q) {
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

void ingot_buy(Session& s, Context& ctx, const rq::IngotBuy& q) {
  const std::uint32_t npc = q.npc;
  // The count as the client sent it: a negative count it cut to 32 bits reads as a large
  // one, which the purchase refuses.
  const std::int64_t count = q.count;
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
void master_hours(Session& s, Context& ctx, const rq::MasterHours& q) {
  const std::int64_t named = q.npc;
  const std::int64_t hours = q.hours;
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

void reborn(Session& s, Context& ctx, const rq::CharReborn& q) {
  const std::uint32_t pick = q.pick;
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

// The NPC checks: the Gold Ingots are sold by the NPC the body names; a Master's hours are
// asked of the one it names, or of the one talked to for 0; a rebirth of the sage talked to.
std::optional<NpcAsk> ingot_ask(const rq::IngotBuy& q) {
  return NpcAsk{"Gold Ingots", rules::npcgate::Offer("ingot_buy"), q.npc};
}
std::optional<NpcAsk> master_ask(const rq::MasterHours& q) {
  return NpcAsk{"exp hours", rules::npcgate::Offer("dom_double"),
                q.npc != 0 ? std::optional<std::int64_t>(q.npc) : std::nullopt};
}
std::optional<NpcAsk> rebirth_ask(const Request&) {
  return NpcAsk{"a rebirth", rules::npcgate::Offer("reborn"), std::nullopt};
}

// A Master's hours refused before they were looked at: nobody here hands them out.
std::vector<Answer> master_refusal(Routed, const Request&) {
  return {bag_refusal_line(NOT_WORKED_HERE)};
}

}  // namespace

// Every refusal but the Master's answers nothing: the page asked stays as it was.
std::span<const Row> growth_rows() {
  static const Row ROWS[] = {
      {ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, bodiless<status>, Stage::World, nullptr, READS_ONLY},
      {ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, by<rq::read_stat_points, spend_points>, Stage::World},
      {ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST, bodiless<skills>, Stage::World, nullptr, READS_ONLY},
      {ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE, by<rq::read_skill_upgrade, upgrade>, Stage::World},
      {ns::OP_STATUS, ns::SUB_MALL_BUY, by<rq::read_mall_buy, mall_buy>, Stage::World},
      {ns::OP_STATUS, ns::SUB_INGOT_BUY, by<rq::read_ingot_buy, ingot_buy>, Stage::World, nullptr, CHANGES,
       asks<ingot_ask>},
      {ns::OP_STATUS, ns::SUB_DOM_DOUBLE, by<rq::read_master_hours, master_hours>, Stage::World,
       master_refusal, CHANGES, asks<master_ask>},
      {ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, by<rq::read_char_reborn, reborn>, Stage::World, nullptr,
       CHANGES, rebirth_ask},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
