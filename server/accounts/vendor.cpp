/*
 * Turns a vendor's request into a stall and sells from it. The raw body is decoded into a listing,
 * the listing is checked against the seller's record to build a stall holding its own copies of
 * types, prices and pets, and purchases then work on that stall and the buyer's record. Opening
 * changes no record; a purchase shrinks the stall only after the buyer's side has succeeded.
 */
#include "server/accounts/vendor.h"

#include <algorithm>
#include <set>

#include "core/arith.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/codes.h"
#include "proto/records.h"
#include "rules/items/seam.h"
#include "server/accounts/bag.h"
#include "server/accounts/pet_moves.h"
#include "server/accounts/pets.h"
#include "server/accounts/record.h"
#include "server/accounts/shop.h"

namespace ks2::server::accounts {

namespace {

namespace ns = proto;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A missing or non-integer member gives nothing rather than 0, so it can't match a pet's uid in a
// comparison.
std::optional<std::int64_t> named_uid(const Json& character, std::string_view key) {
  const Json* v = field(character, key);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

bool price_fits(std::int64_t price) {
  return price >= 1 && price <= std::int64_t{ns::VENDOR_MAX_PRICE};
}

// The pointer leads into the character's own record, so it holds only while that pet list is
// unchanged.
const Json* pet_of(const Json& character, std::int64_t uid) {
  const Json* page = field(character, "pets");
  if (!page || !page->is_array()) return nullptr;
  for (const Json& p : *page)
    if (p.is_object() && int_field(p, "uid") == uid) return &p;
  return nullptr;
}

std::size_t pet_count(const Json& character) {
  const Json* page = field(character, "pets");
  return page && page->is_array() ? page->size() : 0;
}

}  // namespace

// The body is a fixed-width name, a count and that many slot and price pairs, then optionally a
// pet count with uid and price pairs, then optionally the item count again with one quantity per
// item. Each optional part may be absent, and what was read so far then stands.
VendorRead read_vendor_open(core::ByteView body) {
  if (body.size() < ns::VENDOR_NAME_BYTES + 4) return {std::nullopt, ns::VENDOR_EMPTY};
  core::ByteReader r(body);
  VendorOpen out;
  try {
    out.name = r.fixed_str(ns::VENDOR_NAME_BYTES);
    const std::uint32_t n = r.u32();
    // The count is bounded before the loop, so a huge number is refused without reading or storing
    // entries.
    if (n > ns::VENDOR_MAX_ITEMS) return {std::nullopt, ns::VENDOR_BAD_LISTING};
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::int64_t slot = r.u32(), price = r.u32();
      // The quantity stays unset until the last part of the body supplies it; open_vendor takes an
      // unset one as the whole stack.
      out.items.push_back({slot, price, std::nullopt});
    }
    // The pets' count and the quantities are sent by every client that lists any.
    if (r.remaining() < 4) return {std::move(out), 0};
    const std::uint32_t m = r.u32();
    if (m > MAX_PETS) return {std::nullopt, ns::VENDOR_BAD_LISTING};
    for (std::uint32_t j = 0; j < m; ++j) {
      const std::int64_t uid = r.u32(), price = r.u32();
      out.pets.emplace_back(uid, price);
    }
    if (r.remaining() >= 4) {
      // Quantities belong to items by position, so a count other than `n` drops them all and the
      // listing stands without them.
      if (r.u32() != n) return {std::move(out), 0};
      for (VendorOpen::Item& i : out.items) i.qty = r.u32();
    }
  } catch (const core::DecodeError&) {
    // A body that ends inside a pair or a quantity lands here, and the part already decoded is
    // discarded.
    return {std::nullopt, ns::VENDOR_BAD_LISTING};
  }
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
  // The length is tested on the Latin-1 bytes, where size equals letters, before the name is
  // converted.
  if (tidy.empty() || tidy.size() > ns::VENDOR_NAME_MAX) return refuse(ns::VENDOR_NO_NAME);
  if (open.items.empty() && open.pets.empty()) return refuse(ns::VENDOR_EMPTY);
  world::Stall stall;
  stall.name = core::codec::from_latin1(tidy);
  std::set<std::int64_t> slots, uids;
  for (const VendorOpen::Item& i : open.items) {
    const Json* e = bag_entry(*c, i.slot);
    // The insert comes last and fails for a slot already listed, so one stack can't be offered
    // twice.
    if (!e || !price_fits(i.price) || !slots.insert(i.slot).second) return refuse(ns::VENDOR_BAD_LISTING);
    const std::int64_t held = number_at(*e, "qty"), type = number_at(*e, "type");
    // For a stack of 10, an unset quantity offers 10, while a sent 0 or 11 is refused below.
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
    // An empty optional never equals a uid, so a character with no such pet named passes this
    // test.
    if (uid == battle || uid == follow) return refuse(ns::VENDOR_PET_BUSY);
    if (pet->value("locked", false)) return refuse(ns::VENDOR_PET_LOCKED);
    // The pet is copied whole into the stall, and that copy is what a buyer later receives.
    stall.pets.push_back({*pet, price});
  }
  logger()->info("open_vendor: char={} shop '{}' with {} item(s) and {} pet(s)", char_id, stall.name,
                 stall.items.size(), stall.pets.size());
  return {std::move(stall), ns::VENDOR_OK};
}

// The identity and character id name the buyer. Each refusal returns before the stall is touched,
// so its listings stay on offer.
StallBought buy_from_stall(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           world::Stall& stall, std::uint32_t kind, std::int64_t key, std::int64_t qty) {
  qty = std::max<std::int64_t>(qty, 1);
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {ns::VENDOR_GONE};
  if (kind == ns::VENDOR_KIND_PET) {
    const auto it = std::ranges::find_if(stall.pets, [&](const world::StallPet& p) {
      return p.pet.is_object() && int_field(p.pet, "uid") == key;
    });
    // A quantity of 0 or less was raised to 1 above, so only a request for several is turned away
    // here.
    if (it == stall.pets.end() || qty != 1) return {ns::VENDOR_SOLD};
    if (pet_count(*c) >= static_cast<std::size_t>(MAX_PETS)) return {ns::VENDOR_PETS_FULL};
    if (int_field(*c, "gold") < it->price) return {ns::VENDOR_NO_GOLD};
    (*c)["gold"] = int_field(*c, "gold") - it->price;
    // The gold is already taken in memory at this point; the one save below writes payment and pet
    // together.
    RecordPetMoves().place_pet(*c, it->pet);
    store.save(identity_hex);
    // The reply is filled before the erase, which destroys the listing that `it` points to.
    StallBought b{ns::VENDOR_OK, 1, 0, it->price, text_field(it->pet, "name")};
    stall.pets.erase(it);
    return b;
  }
  const auto it = std::ranges::find(stall.items, key, &world::StallItem::slot);
  // Any kind other than pet or item ends here too, as does a request for more than the listing
  // still holds.
  if (kind != ns::VENDOR_KIND_ITEM || it == stall.items.end() || qty > it->qty) return {ns::VENDOR_SOLD};
  const Bought b = buy_item(store, identity_hex, char_id, it->type, qty, it->price);
  if (b.refusal) {
    if (*b.refusal == REFUSE_NO_GOLD) return {ns::VENDOR_NO_GOLD};
    if (*b.refusal == REFUSE_BAG_FULL) return {ns::VENDOR_NO_ROOM};
    return {ns::VENDOR_SOLD};
  }
  // Built while the listing still exists: 3 pieces at 200 each report a total of 600.
  StallBought out{ns::VENDOR_OK, qty, it->type, core::checked_mul(it->price, qty),
                  rules::items_seam::name(it->type)};
  // A listing of 5 that sells 3 stays with 2 on offer; it leaves the stall only at 0.
  it->qty -= qty;
  if (it->qty == 0) stall.items.erase(it);
  return out;
}

}  // namespace ks2::server::accounts
