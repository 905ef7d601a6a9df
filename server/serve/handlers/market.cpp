// The market: an NPC shop's stock asked for (0x07/0x0E, only at an NPC in reach whose
// dialogue offers that shop), answered from the shop table (server/accounts/money/shop's
// shop_stock_body) with the gold in hand as the store holds it; the character's own vendor
// shop opened (0x03/0xD0) only in the main town's market (server/accounts/money/vendor's
// market_town) after the checks of server/accounts/money/vendor against the stored bag and pets,
// and closed (0x03/0xD1), the shop held on the character's record in play (server/world:
// `Player::stall`) where the other players on its map browse it; a stall browsed (0x03/0xD2)
// and bought from (0x03/0xD4): a player's shop by the store's buy_from_player, which judges
// the listing against the seller's stored bag and moves the goods and the price between the
// two stored records, the seller told what it sold (its own shop, gold and bag; a shop sold
// out closes); a stall the world keeps for a stored seller who is no player in play the
// same way, against that seller's stored record (taken down once sold out).
//
// Every answer of the vendor family is its answer push (0x03/0xD5) with the result's code,
// then what the change moved: the own shop (0x03/0xD6), the stall as it stands after the
// purchase (0x03/0xD3), the gold in hand and the bag read from the store.
//
// The purchase names a listing, never its price: it is served only at the listing its buyer's
// connection was last shown (the session keeps what each of the last stalls it saw held and
// cost, the goods' whole stored records), so that a seller who reopens at another price, or
// puts other goods of the same type under the listing, sells nothing to one shown the old; a
// stall whose showing the session no longer holds sells nothing before it is looked at again.
#include <algorithm>
#include <iterator>
#include <string>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "proto/requests/bag.h"
#include "proto/requests/world.h"
#include "rules/npcgate.h"
#include "rules/vendor_wire.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/money/vendor.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/presence.h"
#include "server/world/stalls.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace sa = accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// VENDOR_CLOSED's argument for a shop closed because nothing is left on it.
constexpr std::uint32_t CLOSED_SOLD_OUT = 2;

Answer answer(std::uint32_t code, std::uint32_t arg = 0, std::string_view text = {}) {
  return {ns::OP_WORLD, ns::SUB_VENDOR_ANSWER, rules::vendor::answer_body({code, arg, std::string(text)})};
}

Answer mine(const world::Stall* open) {
  return {ns::OP_WORLD, ns::SUB_VENDOR_MINE, world::mine_body(open)};
}

void stock(Session& s, Context& ctx, const rq::StockAsk& q) {
  const std::uint32_t shop = q.shop;
  const core::Bytes body = sa::shop_stock_body(shop);
  logger()->info("the stock of shop {} for character {}: {} row(s)", shop, *s.character,
                 core::ByteReader(body).u32());
  ctx.out.send(ns::OP_STATUS, ns::SUB_SHOP_STOCK, body);
  ctx.out.send(ctx.call([&] { return stored_gold(ctx.characters, s); }));
}

// The own shop's open: refused while one is open, else checked against the stored record
// and held on the record in play.
void open_shop(Session& s, Context& ctx, const sa::VendorRead& read) {
  const std::int64_t me = *s.character;
  std::vector<Answer> out = ctx.call([&]() -> std::vector<Answer> {
    world::Player* p = ctx.players ? ctx.players->find(me) : nullptr;
    if (!p) {
      logger()->info("the shop of character {} refused: it is not in play", me);
      return {answer(ns::VENDOR_NOT_HERE)};
    }
    if (p->stall) return {answer(ns::VENDOR_OPEN_ALREADY)};
    if (s.fight) return {answer(ns::VENDOR_BUSY)};
    if (!sa::market_town(p->spot.map)) {
      logger()->info("the shop of character {} refused: map {} is not the market town", me, p->spot.map);
      return {answer(ns::VENDOR_NOT_HERE)};
    }
    if (!read.open) return {answer(read.code)};
    sa::VendorOpened opened = sa::open_vendor(ctx.characters, s.identity, me, *read.open);
    if (!opened.stall) return {answer(opened.code)};
    p->stall = std::move(*opened.stall);
    logger()->info("the character's shop '{}' opened with {} listing(s)", p->stall->name,
                   p->stall->items.size() + p->stall->pets.size());
    // The others on the map see its name plate.
    world::presence::walked({ctx.characters, *ctx.players, ctx.stores.guilds, ctx.stores.friends}, me);
    return {answer(ns::VENDOR_OK, 0, p->stall->name), mine(&*p->stall)};
  });
  ctx.out.send(std::move(out));
}

void close_shop(Session& s, Context& ctx) {
  const std::int64_t me = *s.character;
  std::vector<Answer> out = ctx.call([&]() -> std::vector<Answer> {
    world::Player* p = ctx.players ? ctx.players->find(me) : nullptr;
    if (!p || !p->stall) return {mine(nullptr)};
    logger()->info("the character's shop '{}' closed", p->stall->name);
    p->stall.reset();
    world::presence::walked({ctx.characters, *ctx.players, ctx.stores.guilds, ctx.stores.friends}, me);
    return {answer(ns::VENDOR_CLOSED), mine(nullptr)};
  });
  ctx.out.send(std::move(out));
}

// Whether the seller in play stands on the buyer's map (a stall the world keeps stands
// wherever its buyer is).
bool same_map(const world::Players& players, std::int64_t buyer, std::int64_t seller) {
  const world::Player* b = players.find(buyer);
  const world::Player* p = players.find(seller);
  return !p || (b && b->spot.map == p->spot.map);
}

// The stall push of `seller`'s stall to the connection of `s`, noted as shown to it: what
// its listings hold and cost as the seller's stored record holds them now, the pets shown
// as they are stored, so that what is shown is what a purchase is judged against.
Answer shown_stall(Session& s, Context& ctx, std::int64_t seller, const world::Stall& stall) {
  const auto found = ctx.characters.record_by_id(core::Json(seller));
  const core::Json* record = found ? found->second : nullptr;
  s.shown_stalls.note(seller, sa::shown_listings(record, stall));
  return {ns::OP_WORLD, ns::SUB_VENDOR_STALL, world::stall_body(seller, sa::stall_as_stored(record, stall))};
}

// The line a buyer reads whose listing changed since it was shown, or whose showing the
// connection no longer holds.
constexpr std::string_view LISTING_CHANGED = "That listing has changed since you looked. Please look again.";

Request read_browse(core::ByteView body) {
  const auto q = rq::read_vendor_browse(body);
  return q ? Request{StallBrowse{q->seller}} : Request{};
}

void browse(Session& s, Context& ctx, const StallBrowse& q) {
  const std::uint32_t seller = q.seller;
  ctx.out.send(ctx.call([&]() -> Answer {
    const world::Stall* stall = ctx.players ? ctx.players->stall(seller) : nullptr;
    if (stall && !same_map(*ctx.players, *s.character, seller)) stall = nullptr;
    if (!stall) {
      logger()->info("character {} browses seller {}: no shop open", *s.character, seller);
      return answer(ns::VENDOR_GONE);
    }
    return shown_stall(s, ctx, seller, *stall);
  }));
}

// The answers of the one whose stored record an operation changed, read from the store.
std::vector<Answer> record_answers(Context& ctx, const std::string& identity, std::int64_t character) {
  Session who;
  who.identity = identity;
  who.character = character;
  std::vector<Answer> out = stored_gold(ctx.characters, who);
  std::ranges::move(stored_bag(ctx.characters, who), std::back_inserter(out));
  return out;
}

// A purchase from the shop of `seller`: a player's in play (on the buyer's map), or one the
// world keeps standing for a seller who is no player in play; either judged against both
// stored records by the store's buy_from_player (a pet its seller fights with refused). A
// seller in play is told its own shop, its
// gold and bag; a shop sold out closes (a stall the world keeps is taken down). Runs on the
// loop.
std::vector<Answer> bought(Session& s, Context& ctx, std::int64_t seller, std::uint32_t kind,
                           std::int64_t key, std::int64_t qty) {
  const std::int64_t me = *s.character;
  world::Player* p = ctx.players->find(seller);
  if (p && (!p->stall || !same_map(*ctx.players, me, seller))) return {answer(ns::VENDOR_GONE)};
  world::Stall* stall = ctx.players->stall(seller);
  if (!stall) return {answer(ns::VENDOR_GONE)};
  const auto found = ctx.characters.record_by_id(core::Json(seller));
  if (!found) {
    logger()->warn("the stall of {} has no stored seller: character {} cannot buy there", seller, me);
    return {answer(ns::VENDOR_GONE)};
  }
  const std::string seller_identity = found->first;
  // A pet its seller fights with stays the seller's until the fight is over: its pay is the
  // fight's. (A player's own shop closes as its fight starts; a stall the world keeps stands
  // while its seller fights.) Nothing moves and the listing stays.
  if (kind == ns::VENDOR_KIND_PET && ctx.fights && ctx.fights->fights_with_pet(seller, key)) {
    logger()->info("character {} cannot buy pet {} of character {}: it fights with it", me, key, seller);
    return {answer(ns::VENDOR_PET_BUSY)};
  }
  const sa::StallBought b = sa::buy_from_player(ctx.characters, s.identity, me, seller_identity, seller,
                                                *stall, kind, key, qty, &s.shown_stalls);
  if (b.judged != world::ShownStalls::Judged::AsShown)
    return {answer(ns::VENDOR_SOLD, 0, LISTING_CHANGED), bag_refusal_line(LISTING_CHANGED),
            shown_stall(s, ctx, seller, *stall)};
  if (b.code != ns::VENDOR_OK) {
    std::vector<Answer> a{answer(b.code)};
    // A listing sold meanwhile was taken off: the buyer sees the shop as it stands now.
    if (b.code == ns::VENDOR_SOLD) a.push_back(shown_stall(s, ctx, seller, *stall));
    return a;
  }
  core::log::audit(logger())->info("character {} bought {} x {} at the shop '{}' of character {} for {} gold",
                                   me, b.qty, b.what, stall->name, seller, b.paid);
  std::vector<Answer> a{answer(ns::VENDOR_OK, static_cast<std::uint32_t>(b.qty), b.what)};
  std::ranges::move(stored_gold(ctx.characters, s), std::back_inserter(a));
  a.push_back(shown_stall(s, ctx, seller, *stall));
  std::ranges::move(stored_bag(ctx.characters, s), std::back_inserter(a));
  const bool sold_out = stall->items.empty() && stall->pets.empty();
  if (sold_out)
    core::log::audit(logger())->info("the shop '{}' of character {} sold out and closed", stall->name,
                                     seller);
  if (!p) {
    if (sold_out) ctx.players->stand(seller, std::nullopt);
    return a;
  }
  // The seller: what it sold, from its stored record.
  if (sold_out) {
    p->stall.reset();
    ctx.players->push(seller, answer(ns::VENDOR_CLOSED, CLOSED_SOLD_OUT));
    world::presence::walked({ctx.characters, *ctx.players, ctx.stores.guilds, ctx.stores.friends}, seller);
  }
  ctx.players->push(seller, mine(sold_out ? nullptr : &*p->stall));
  for (Answer& r : record_answers(ctx, seller_identity, seller)) ctx.players->push(seller, std::move(r));
  return a;
}

void buy(Session& s, Context& ctx, const rq::VendorBuy& q) {
  const std::uint32_t seller = q.seller, kind = q.kind, key = q.key, qty = q.qty;
  const std::int64_t me = *s.character;
  std::vector<Answer> out = ctx.call([&]() -> std::vector<Answer> {
    if (!ctx.players || !ctx.players->stall(seller)) return {answer(ns::VENDOR_GONE)};
    if (seller == me) return {answer(ns::VENDOR_SELF)};
    // A character minding a shop of its own buys from none.
    if (const world::Player* p = ctx.players->find(me); p && p->stall) return {answer(ns::VENDOR_VENDING)};
    return bought(s, ctx, seller, kind, key, qty);
  });
  ctx.out.send(std::move(out));
}

// The stock is asked of an NPC in reach whose dialogue offers the shop it names.
std::optional<NpcAsk> stock_ask(const rq::StockAsk& q) {
  return NpcAsk{"the stock of a shop", rules::npcgate::Offer("shop", {std::int64_t{q.shop}}), std::nullopt};
}

// An open shorter than its name and count is answered as a shop with nothing on it; a
// purchase shorter than its listing as one sold. Every other refusal answers nothing.
std::vector<Answer> open_refusal(Routed why, const Request&) {
  if (why == Routed::SHORT) return {answer(ns::VENDOR_EMPTY)};
  return {};
}
std::vector<Answer> buy_refusal(Routed why, const Request&) {
  if (why == Routed::SHORT) return {answer(ns::VENDOR_SOLD)};
  return {};
}

}  // namespace

// The stock has no refusal of its own: the window stays empty. The browse and the purchase
// take their request's whole body: one shorter is refused as short.
std::span<const Row> market_rows() {
  static const Row ROWS[] = {
      {ns::OP_STATUS, ns::SUB_SHOP_STOCK, by<rq::read_stock_ask, stock>, Stage::World, nullptr, READS_ONLY,
       asks<stock_ask>},
      {ns::OP_WORLD, ns::SUB_VENDOR_OPEN, by<sa::read_vendor_open, open_shop>, Stage::World, open_refusal},
      {ns::OP_WORLD, ns::SUB_VENDOR_CLOSE, bodiless<close_shop>, Stage::World},
      {ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, by<read_browse, browse>, Stage::World, nullptr, READS_ONLY},
      {ns::OP_WORLD, ns::SUB_VENDOR_BUY, by<rq::read_vendor_buy, buy>, Stage::World, buy_refusal},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
