// The NPC shops: a purchase (0x0A/0x01: u16 count, u16 row) from the shop the NPC the
// character talks to offers, at the shop table's price (server/accounts/money/shop's
// buy_from_shop), and a plain sale to a Buyer (0x0A/0x03 without a step byte: u16 count,
// u16 bag slot) at the Buyer's price (sell_counted: `shop_sale`, served through the
// disposal's row in items.cpp, which alone reads that pair). A done trade is answered with its
// result (0x0A/0x02, 0x0A/0x04), the gold in hand and the bag as the store then holds them;
// a refusal with the result alone, nothing moved. The request names no shop and no price:
// the shop is the talked-to NPC's own, found in the NPC file, or the one a convenience
// store's running visit opened. A war shop's (the Guild
// Shop's) purchase is for Service Rate, behind its locks (guild_life.h).
#include "server/accounts/money/shop.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/bodies.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/requests/shop.h"
#include "rules/guilds/wire.h"
#include "rules/items/chests.h"
#include "rules/items/seam.h"
#include "rules/items/shops.h"
#include "rules/npcgate.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/guild_desk.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/talkgate.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
namespace rq = proto::requests;
using core::Json;

constexpr std::string_view NOT_SOLD_HERE = "Nobody here sells that.";

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

Answer result(std::uint16_t sub, std::uint32_t code, std::string_view words) {
  return {ns::OP_SHOP, sub, proto::code_text_body({code, std::string(words)})};
}

// The shop a running convenience store's visit opened, or nothing.
std::optional<std::int64_t> visited_shop(const Session& s, Context& ctx) {
  const auto pick = s.visiting(ctx.clock.now());
  if (!pick) return std::nullopt;
  for (const auto& [p, shop] : rules::items::CONVENIENCE_SHOPS)
    if (p == *pick) return shop;
  return std::nullopt;
}

// The shop the NPC the character talks to (in reach of its held spot) offers: the lowest
// id when its dialogue offers several; else the shop a convenience store's visit opened;
// nothing when neither offers one.
std::optional<std::int64_t> talked_shop(const Session& s, Context& ctx) {
  const combat::ConnView view = ctx.view(s);
  // With the gate off the talk stands wherever the character is.
  const auto npc = talkgate::enforced() ? ctx.gate.talking_to(view) : view.talk;
  if (!npc) return visited_shop(s, ctx);
  std::optional<std::int64_t> shop;
  for (const rules::npcgate::Offer& o : *rules::npcgate::offers(*npc)) {
    if (o.tag() != "shop" || o.args().size() != 1) continue;
    const auto* id = std::get_if<std::int64_t>(&o.args().front());
    if (id && (!shop || *id < *shop)) shop = *id;
  }
  if (shop && ctx.gate.allowed(view, rules::npcgate::Offer("shop", {*shop}))) return shop;
  return visited_shop(s, ctx);
}

// The Guild Shop's purchase for Service Rate (guild_life.h), answered with the result, the
// bag and the guild state as the stores then hold them.
void war_buy(Session& s, Context& ctx, std::int64_t shop, std::int64_t row, std::int64_t qty) {
  std::vector<Answer> out;
  // The line goes before the purchase's commit: one the audit file does not keep refuses it.
  const sa::PurchaseLine line = [&](std::int64_t) {
    core::log::audit(logger())->info("character {} bought row {} of the Guild Shop {} for Service Rate",
                                     *s.character, row, shop);
  };
  const auto refusal = ctx.call([&] {
    auto r = guild_shop_buy(ctx, s.identity, *s.character, shop, row, qty, line);
    if (r) return r;
    out = stored_bag(ctx.characters, s);
    // The Service plate reads the guild state: the balance after the price.
    if (ctx.stores.guilds) {
      out.push_back(
          {rules::guilds::OP_GUILD, rules::guilds::SUB_GUILD_STATE, guild_view_of(ctx, *s.character).state});
    }
    return r;
  });
  if (refusal) {
    logger()->info("Guild Shop purchase of character {} from shop {} refused: {}", *s.character, shop,
                   *refusal);
    return ctx.out.send(result(ns::SUB_BUY_RESULT, 1, *refusal));
  }
  ctx.out.send(result(ns::SUB_BUY_RESULT, ns::BUY_OK, ""));
  ctx.out.send(std::move(out));
}

void buy(Session& s, Context& ctx, const rq::Buy& q) {
  const std::int64_t qty = q.qty, row = q.row;
  const auto shop = talked_shop(s, ctx);
  if (!shop) {
    logger()->info("purchase of character {} refused: {}", *s.character,
                   talk_refusal(ctx, ctx.view(s), "a shop"));
    return ctx.out.send(result(ns::SUB_BUY_RESULT, 1, NOT_SOLD_HERE));
  }
  // The shop's table, read once for the whole purchase.
  const auto table = rules::items::shop(*shop);
  if (table && table->war) return war_buy(s, ctx, *shop, row, qty);
  struct Done {
    sa::Bought b;
    std::vector<Answer> out;
  };
  const std::int64_t type = table && row >= 0 && row < static_cast<std::int64_t>(table->items.size())
                                ? table->items[static_cast<std::size_t>(row)].type
                                : 0;
  // The line goes before the purchase's commit: one the audit file does not keep refuses it.
  const sa::PurchaseLine line = [&](std::int64_t paid) {
    core::log::audit(logger())->info("character {} bought {} x {} from shop {} for {} gold", *s.character,
                                     qty, rules::items_seam::name(type), *shop, paid);
  };
  Done d = ctx.call([&] {
    Done d{sa::buy_from_shop(ctx.characters, s.identity, *s.character, table.get(), row, qty, line), {}};
    if (!d.b.refusal) {
      d.out = stored_gold(ctx.characters, s);
      std::ranges::move(stored_bag(ctx.characters, s), std::back_inserter(d.out));
    }
    return d;
  });
  if (d.b.refusal) {
    logger()->info("purchase of character {} from shop {} refused: {}", *s.character, *shop, *d.b.refusal);
    return ctx.out.send(result(ns::SUB_BUY_RESULT, 1, *d.b.refusal));
  }
  ctx.out.send(result(ns::SUB_BUY_RESULT, ns::BUY_OK, ""));
  ctx.out.send(std::move(d.out));
}

// A purchase refused before the shop was looked at: nothing to buy, or not kept.
std::vector<Answer> buy_refusal(Routed why, const Request&) {
  return {result(ns::SUB_BUY_RESULT, 1,
                 why == Routed::UNSAVED ? sa::REFUSE_NOT_WRITTEN : sa::REFUSE_NOTHING_TO_BUY)};
}

}  // namespace

void shop_sale(Session& s, Context& ctx, std::int64_t qty, std::int64_t slot) {
  struct Done {
    sa::Sold sold;
    std::int64_t type = 0;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    const Json* c = ctx.characters.record(s.identity, *s.character);
    const Json* e = c ? sa::bag_entry(*c, slot) : nullptr;
    d.type = e ? sa::number_at(*e, "type") : 0;
    d.sold = sa::sell_counted(ctx.characters, s.identity, *s.character, slot, qty);
    if (!d.sold.refusal) {
      d.out = stored_gold(ctx.characters, s);
      std::ranges::move(stored_bag(ctx.characters, s), std::back_inserter(d.out));
    }
    return d;
  });
  if (d.sold.refusal) {
    logger()->info("sale of bag slot {} by character {} refused: {}", slot, *s.character, *d.sold.refusal);
    return ctx.out.send(result(ns::SUB_SELL_RESULT, 1, *d.sold.refusal));
  }
  core::log::audit(logger())->info("character {} sold {} x {} for {} gold", *s.character, d.sold.sold,
                                   rules::items_seam::name(d.type), d.sold.paid);
  ctx.out.send(result(ns::SUB_SELL_RESULT, ns::BUY_OK, ""));
  ctx.out.send(std::move(d.out));
}

std::span<const Row> shop_rows() {
  // The gate is the serve's: the shop is the talked-to NPC's, which the body does not name.
  static const Row ROWS[] = {
      {ns::OP_SHOP, ns::SUB_BUY, by<rq::read_buy, buy>, Stage::World, buy_refusal, TELLS_UNSAVED},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
