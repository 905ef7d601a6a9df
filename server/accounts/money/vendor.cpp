/*
 * Turns an open request into a stall checked against the stored bag and pets, and later settles
 * purchases from that stall between two stored records. A stall is only a list of offers: the
 * goods stay in the seller's record, so a purchase looks them up again and drops a listing that is
 * no longer backed. The caller holds the stall and passes it in for each purchase, which lowers it
 * only after the settlement has gone through. What a buyer was shown is compared with a showing
 * rebuilt from the record at that moment.
 */
#include "server/accounts/money/vendor.h"

#include <algorithm>
#include <optional>
#include <set>

#include "core/arith.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/codes.h"
#include "proto/records.h"
#include "rules/items/seam.h"
#include "rules/maps/zones.h"
#include "rules/trade.h"
#include "rules/vendor_wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/trade.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace ns = proto;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// An absent, null or non-integer field gives nothing, and an empty optional equals no uid, so a
// character with no pet in that place blocks none of its listings.
std::optional<std::int64_t> named_uid(const Json& character, std::string_view key) {
  const Json* v = field(character, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

bool price_fits(std::int64_t price) {
  return price >= 1 && price <= std::int64_t{ns::VENDOR_MAX_PRICE};
}

// The pointer goes into the character's own page and holds only until that page changes.
const Json* pet_of(const Json& character, std::int64_t uid) {
  const Json* page = field(character, "pets");
  if (!page || !page->is_array()) return nullptr;
  for (const Json& p : *page)
    if (p.is_object() && int_field(p, "uid") == uid) return &p;
  return nullptr;
}

// The vendor answer for a settlement's refusal: the buyer's side (0) lacks the gold or
// the room, the seller's (1) no longer holds what it listed or cannot take the price.
std::uint32_t vendor_code(rules::trade::Notice why, int who) {
  namespace rt = rules::trade;
  // Tested before the side, so a missing party gets the same answer whether it is the buyer or the
  // seller.
  if (why == rt::NOTICE_NOT_HERE) return ns::VENDOR_GONE;
  if (who == 0) {
    if (why == rt::NOTICE_NO_ROOM) return ns::VENDOR_NO_ROOM;
    if (why == rt::NOTICE_PETS_FULL) return ns::VENDOR_PETS_FULL;
    return ns::VENDOR_NO_GOLD;
  }
  return why == rt::NOTICE_NO_ROOM ? ns::VENDOR_BLOCKED : ns::VENDOR_SOLD;
}

}  // namespace

bool market_town(std::int64_t map) {
  const std::optional<std::string> town = rules::zones::market_town();
  // Without a named town no map qualifies; otherwise the map's number is turned into its stem, and
  // that stem's label must equal the town's name.
  if (!town || map <= 0) return false;
  return rules::zones::label_for_map(rules::zones::stem_for_number(map)) == *town;
}

VendorRead read_vendor_open(core::ByteView body) {
  const rules::vendor::OpenRead read = rules::vendor::read_open(body);
  if (!read.open) return {std::nullopt, read.code};
  if (read.open->pets.size() > static_cast<std::size_t>(MAX_PETS))
    return {std::nullopt, ns::VENDOR_BAD_LISTING};
  VendorOpen out;
  // The name as sent, one Latin-1 byte a letter.
  out.name = core::codec::to_latin1(read.open->name, core::codec::Errors::Replace);
  // A missing quantity stays empty instead of becoming 0, since open_vendor reads empty as the
  // whole stack and refuses 0.
  for (const rules::vendor::Open::Item& i : read.open->items)
    out.items.push_back({i.slot, i.price, i.qty ? std::optional<std::int64_t>(*i.qty) : std::nullopt});
  for (const auto& [uid, price] : read.open->pets) out.pets.emplace_back(uid, price);
  return {std::move(out), 0};
}

VendorOpened open_vendor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         const VendorOpen& open) {
  const auto refuse = [&](std::uint32_t code) {
    logger()->info("open_vendor: char={} refused with code {}", char_id, code);
    return VendorOpened{std::nullopt, code};
  };
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return refuse(ns::VENDOR_GONE);
  // The name as sent is Latin-1, one byte a letter.
  const std::string tidy = core::text::strip(open.name);
  // Measured after the strip and before the conversion, so outer blanks do not count and an
  // accented letter counts as one; a name of blanks alone is refused.
  if (tidy.empty() || tidy.size() > ns::VENDOR_NAME_MAX) return refuse(ns::VENDOR_NO_NAME);
  if (open.items.empty() && open.pets.empty()) return refuse(ns::VENDOR_EMPTY);
  world::Stall stall;
  stall.name = core::codec::from_latin1(tidy);
  std::set<std::int64_t> slots, uids;
  for (const VendorOpen::Item& i : open.items) {
    const Json* e = bag_entry(*c, i.slot);
    // The insert fails on a slot already seen: listed twice, a stack of 5 would be offered as 10.
    if (!e || !price_fits(i.price) || !slots.insert(i.slot).second) return refuse(ns::VENDOR_BAD_LISTING);
    const std::int64_t held = shown_qty(*e), type = number_at(*e, "type");
    // With 20 held, no quantity lists all 20, 1 to 20 is taken as asked, and 0 or 21 is refused.
    const std::int64_t qty = i.qty.value_or(held);
    if (qty < 1 || qty > held) return refuse(ns::VENDOR_BAD_LISTING);
    // A type the item rules do not know is no listing.
    if (rules::items_seam::name(type).empty()) return refuse(ns::VENDOR_BAD_LISTING);
    if (rules::items_seam::is_quest_item(type)) return refuse(ns::VENDOR_QUEST_ITEM);
    stall.items.push_back({i.slot, type, qty, i.price});
  }
  const auto battle = named_uid(*c, "active_pet"), follow = named_uid(*c, "follow_pet");
  for (const auto& [uid, price] : open.pets) {
    const Json* pet = pet_of(*c, uid);
    if (!pet || !price_fits(price) || !uids.insert(uid).second) return refuse(ns::VENDOR_BAD_LISTING);
    if (uid == battle || uid == follow) return refuse(ns::VENDOR_PET_BUSY);
    if (pet->value("locked", false)) return refuse(ns::VENDOR_PET_LOCKED);
    // The whole record is copied, uid included, because stall_as_stored and the purchase find the
    // stored pet again by that uid.
    stall.pets.push_back({*pet, price});
  }
  logger()->info("open_vendor: char={} shop '{}' with {} item(s) and {} pet(s)", char_id, stall.name,
                 stall.items.size(), stall.pets.size());
  return {std::move(stall), ns::VENDOR_OK};
}

std::vector<world::ShownListing> shown_listings(const Json* seller, const world::Stall& stall) {
  std::vector<world::ShownListing> out;
  for (const world::StallItem& i : stall.items) {
    Json goods;
    // Goods that are gone leave a null value instead of dropping the listing, so the showing keeps
    // one entry for each listing of the stall, items before pets.
    if (const Json* e = seller ? bag_entry(*seller, i.slot) : nullptr) {
      goods = *e;
      if (goods.is_object()) goods.erase("qty");  // the count is judged by the purchase itself
    }
    out.push_back({ns::VENDOR_KIND_ITEM, i.slot, i.price, std::move(goods)});
  }
  for (const world::StallPet& p : stall.pets) {
    const std::int64_t uid = int_field(p.pet, "uid");
    const Json* pet = seller ? pet_of(*seller, uid) : nullptr;
    out.push_back({ns::VENDOR_KIND_PET, uid, p.price, pet ? *pet : Json()});
  }
  return out;
}

world::Stall stall_as_stored(const Json* seller, const world::Stall& stall) {
  world::Stall out{stall.name, stall.items, {}};
  for (const world::StallPet& p : stall.pets)
    if (const Json* pet = seller ? pet_of(*seller, int_field(p.pet, "uid")) : nullptr)
      out.pets.push_back({*pet, p.price});
  return out;
}

StallBought buy_from_player(CharacterStore& store, std::string_view buyer_identity, std::int64_t buyer,
                            std::string_view seller_identity, std::int64_t seller, world::Stall& stall,
                            std::uint32_t kind, std::int64_t key, std::int64_t qty,
                            const world::ShownStalls* shown) {
  qty = std::max<std::int64_t>(qty, 1);
  const auto refuse = [&](std::uint32_t code) {
    logger()->info("buy_from_player: char={} at the shop of char={} refused with code {}", buyer, seller,
                   code);
    return StallBought{code};
  };
  if (buyer == seller) return refuse(ns::VENDOR_SELF);
  // The seller's record looked up last: no pointer is kept across another lookup's backfill.
  if (!store.record(buyer_identity, buyer)) return refuse(ns::VENDOR_GONE);
  Json* from = store.record(seller_identity, seller);
  if (!from) return refuse(ns::VENDOR_GONE);
  TradeSide pays{std::string(buyer_identity), buyer, 0, {}, {}};
  TradeSide sells{std::string(seller_identity), seller, 0, {}, {}};
  // The searches below use their result without testing for the end, so this check has to come
  // before them.
  if (!world::lists(stall, kind, key, qty)) return refuse(ns::VENDOR_SOLD);
  StallBought out{ns::VENDOR_OK, qty};
  if (kind == ns::VENDOR_KIND_PET) {
    const auto it = std::ranges::find_if(stall.pets, [&](const world::StallPet& p) {
      return p.pet.is_object() && int_field(p.pet, "uid") == key;
    });
    // The pet as it is stored now: still the seller's, neither in Battle nor following.
    const Json* pet = pet_of(*from, key);
    if (!pet || key == named_uid(*from, "active_pet") || key == named_uid(*from, "follow_pet")) {
      world::drop_listing(stall, kind, key);
      return refuse(ns::VENDOR_SOLD);
    }
    pays.gold = it->price;
    sells.pets = {key};
    out.what = text_field(*pet, "name");
  } else {
    const auto it = std::ranges::find(stall.items, key, &world::StallItem::slot);
    // The stack as it is stored now: a slot emptied or holding another type sold meanwhile.
    Json* e = bag_entry(*from, key);
    // With 5 listed and the stack down to 3, buying 4 takes the whole listing off, while buying 2
    // goes on and leaves the listing at 3.
    if (!e || number_at(*e, "type") != it->type || shown_qty(*e) < qty) {
      world::drop_listing(stall, kind, key);
      return refuse(ns::VENDOR_SOLD);
    }
    // The settlement reads a stored count strictly: the count the stack is shown with
    // (shown_qty; one stored without one, the whole part of one stored as text or a fraction,
    // at most the wire's largest) is written as a whole number first.
    (*e)["qty"] = shown_qty(*e);
    // The listing's price is for one: 4 at 250 take 1000 from the buyer's purse.
    pays.gold = core::checked_mul(it->price, qty);
    sells.pairs = {{key, qty}};
    out.type = it->type;
    out.what = rules::items_seam::name(it->type);
  }
  // Judged after the stock checks, so a listing with nothing behind it is dropped first and a
  // mismatch here means the goods are still there. A null `shown` skips the comparison. The
  // refusal is built by hand because `refuse` carries a code alone and would lose `judged`.
  if (shown) {
    out.judged = shown->judge(seller, shown_listings(from, stall), kind, key);
    if (out.judged != world::ShownStalls::Judged::AsShown) {
      logger()->info("buy_from_player: char={} at the shop of char={}: listing {} {}", buyer, seller, key,
                     out.judged == world::ShownStalls::Judged::Changed ? "changed since it was shown"
                                                                       : "has no showing held");
      return StallBought{ns::VENDOR_SOLD, 0, 0, 0, {}, out.judged};
    }
  }
  // The buyer goes first and the seller second: `done.who` is that position, which vendor_code
  // reads with 0 as the buyer.
  const TradeAnswer done = settle_trade(store, {pays, sells});
  if (done.why) return refuse(vendor_code(*done.why, done.who));
  out.paid = pays.gold;
  // Lowered only once the goods and gold have moved, so a refused settlement leaves the listing
  // whole.
  world::take_listing(stall, kind, key, qty);
  core::log::audit(logger())->info("buy_from_player: char={} bought {} x {} from char={} for {} gold", buyer,
                                   qty, out.what, seller, out.paid);
  return out;
}

}  // namespace ks2::server::accounts
