#include "tools/devserver/market.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/items/catalog.h"
#include "rules/items/shops.h"
#include "rules/pets/record.h"
#include "rules/stats/stats.h"
#include "server/accounts/shop.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/purse.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

constexpr int KEEPER_CLASS = 1, KEEPER_GENDER = 0, KEEPER_LEVEL = 21;
constexpr std::uint32_t STALL_PET_PRICE = 900;

void latin1(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text), width);
}

std::string name_of(std::int64_t type) {
  try {
    return rules::items::get(type)->name;
  } catch (const std::exception&) {
    return fmt::format("item {}", type);
  }
}

// The little-endian u32 at byte `i` of `body` when it is wholly inside.
std::optional<std::uint32_t> word_at(core::ByteView body, std::size_t i) {
  if (i + 4 > body.size()) return std::nullopt;
  return core::load_u32(body.data() + i);
}

}  // namespace

Reply shop_answer(std::uint16_t sub, std::uint32_t code, std::string_view words) {
  core::ByteWriter w;
  w.u32(code).bytes(words);
  return {ns::OP_SHOP, sub, w.take()};
}

Reply vendor_answer(std::uint32_t code, std::uint32_t arg, std::string_view text) {
  core::ByteWriter w;
  w.u32(code).u32(arg);
  w.bytes(core::codec::to_latin1(text));
  return {ns::OP_WORLD, ns::SUB_VENDOR_ANSWER, w.take()};
}

Market::Market() {
  stall = {{2, 7001, 10, 15}, {5, 7004, 1, 120}, {6, 7005, 3, 60}};
}

bool Market::serves(const proto::QKFrame& f) {
  if (f.opcode == ns::OP_STATUS) return f.subop == ns::SUB_SHOP_STOCK;
  if (f.opcode == ns::OP_WORLD) {
    return f.subop == ns::SUB_VENDOR_OPEN || f.subop == ns::SUB_VENDOR_CLOSE ||
           f.subop == ns::SUB_VENDOR_BROWSE || f.subop == ns::SUB_VENDOR_BUY;
  }
  return false;
}

void Market::entered(std::uint32_t map, std::uint32_t x, std::uint32_t y, Clock::time_point now) {
  map_ = map, x_ = x, y_ = y;
  arrival_due_ = now + STALL_KEEPER_AFTER;
}

std::optional<Clock::time_point> Market::due() const {
  if (arrival_due_ && rival_due_) return std::min(*arrival_due_, *rival_due_);
  return arrival_due_ ? arrival_due_ : rival_due_;
}

Reply Market::presence(std::uint32_t map, std::uint32_t x, std::uint32_t y) const {
  core::ByteWriter w;
  w.u32(STALL_KEEPER_ID).u32(map);
  w.u32(static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{x} + STALL_EAST)));
  w.u32(static_cast<std::uint32_t>(std::max<std::int64_t>(0, std::int64_t{y} - STALL_NORTH)));
  w.u32(static_cast<std::uint32_t>(rules::stats::sprite_file(KEEPER_CLASS, KEEPER_GENDER, 0)));
  w.u32(KEEPER_LEVEL).u32(0).u32(0).u32(0);
  w.u32(KEEPER_CLASS).u32(KEEPER_GENDER).u32(0);
  w.bytes(rules::charnames::encode(STALL_KEEPER_NAME, 16));
  w.u32(8).u32(0);    // skill total, no title
  latin1(w, "", 16);  // no guild
  w.u32(0).u32(0);    // no pet beside him
  latin1(w, "", 16);
  w.bytes(rules::charnames::encode("", 16));  // no spouse
  w.u32(0);
  latin1(w, STALL_NAME, ns::VENDOR_NAME_BYTES);
  return {ns::OP_WORLD, ns::SUB_PLAYER_HERE, w.take()};
}

std::vector<Reply> Market::handle(const proto::QKFrame& f, StoreBag& stored, Clock::time_point now) {
  if (f.opcode == ns::OP_STATUS) return stock(f.body, stored.gold());
  switch (f.subop) {
    case ns::SUB_VENDOR_OPEN:
      return open_shop(f.body, stored.bag());
    case ns::SUB_VENDOR_CLOSE:
      return close_shop();
    case ns::SUB_VENDOR_BROWSE:
      return browse(f.body, now);
    default:
      return stall_buy(f.body, stored);
  }
}

// ---- the NPC shops ----

std::vector<Reply> Market::stock(core::ByteView body, std::int64_t purse) {
  const auto id = word_at(body, 0);
  if (!id) return {};
  const auto shop = rules::items::shop(*id);
  core::ByteWriter w;
  const std::size_t rows = shop ? shop->items.size() : 0;
  w.u32(static_cast<std::uint32_t>(rows));
  for (std::size_t i = 0; i < rows; ++i) {
    const auto& row = shop->items[i];
    w.u32(static_cast<std::uint32_t>(i)).u32(0).u32(1).u32(static_cast<std::uint32_t>(row.type));
    w.u32(static_cast<std::uint32_t>(row.price)).u32(0);
  }
  logger()->info("the stock of shop {}: {} row(s)", *id, rows);
  return {{ns::OP_STATUS, ns::SUB_SHOP_STOCK, w.take()}, gold_push(purse)};
}

// ---- the character's own shop ----

Reply Market::mine_push() const {
  core::ByteWriter w;
  w.u32(open ? 1 : 0);
  latin1(w, name, ns::VENDOR_NAME_BYTES);
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const auto& [slot, price] : items) w.u32(slot).u32(price);
  w.u32(static_cast<std::uint32_t>(pets.size()));
  for (const auto& [uid, price] : pets) w.u32(uid).u32(price);
  w.u32(static_cast<std::uint32_t>(items.size()));
  for (const auto& [slot, price] : items) w.u32(qtys.contains(slot) ? qtys.at(slot) : 0);
  return {ns::OP_WORLD, ns::SUB_VENDOR_MINE, w.take()};
}

std::vector<Reply> Market::open_shop(core::ByteView body, const Bag& bag) {
  const auto refuse = [](std::uint32_t code) { return std::vector<Reply>{vendor_answer(code, 0)}; };
  if (open) return refuse(ns::VENDOR_OPEN_ALREADY);
  if (body.size() < ns::VENDOR_NAME_BYTES + 4) return refuse(ns::VENDOR_EMPTY);
  std::string shop_name;
  for (std::size_t i = 0; i < ns::VENDOR_NAME_BYTES && body[i] != 0; ++i)
    shop_name.push_back(static_cast<char>(body[i]));
  shop_name = core::codec::from_latin1(shop_name);
  std::size_t at = ns::VENDOR_NAME_BYTES;
  const std::uint32_t n = *word_at(body, at);
  at += 4;
  if (n > ns::VENDOR_MAX_ITEMS) return refuse(ns::VENDOR_BAD_LISTING);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> listed, pet_rows;
  for (std::uint32_t i = 0; i < n; ++i, at += 8) {
    const auto slot = word_at(body, at), price = word_at(body, at + 4);
    if (!slot || !price) return refuse(ns::VENDOR_BAD_LISTING);
    listed.emplace_back(*slot, *price);
  }
  const auto m = word_at(body, at);
  at += 4;
  // Pets are not sold from the development character's shop: its two pets walk with it.
  if (m && *m > 0) return refuse(ns::VENDOR_PET_BUSY);
  std::map<std::uint32_t, std::uint32_t> counts;
  if (const auto q = word_at(body, at); q && *q == n) {
    at += 4;
    for (std::uint32_t i = 0; i < n; ++i, at += 4) {
      const auto v = word_at(body, at);
      if (!v) return refuse(ns::VENDOR_BAD_LISTING);
      counts[listed[i].first] = *v;
    }
  }
  const std::string tidy = core::text::strip(shop_name);
  if (tidy.empty() || shop_name.size() > ns::VENDOR_NAME_MAX) return refuse(ns::VENDOR_NO_NAME);
  if (listed.empty()) return refuse(ns::VENDOR_EMPTY);
  for (const auto& [slot, price] : listed) {
    const auto it = bag.find(slot);
    if (it == bag.end() || price < 1 || price > ns::VENDOR_MAX_PRICE) return refuse(ns::VENDOR_BAD_LISTING);
    const auto q = counts.find(slot);
    if (q != counts.end() && (q->second < 1 || q->second > it->second.second))
      return refuse(ns::VENDOR_BAD_LISTING);
    try {
      if (rules::items::get(it->second.first)->quest) return refuse(ns::VENDOR_QUEST_ITEM);
    } catch (const std::exception&) {
      return refuse(ns::VENDOR_BAD_LISTING);
    }
  }
  open = true;
  name = tidy;
  items = std::move(listed);
  pets.clear();
  qtys.clear();
  for (const auto& [slot, price] : items) {
    const auto q = counts.find(slot);
    qtys[slot] = q != counts.end() ? q->second : static_cast<std::uint32_t>(bag.at(slot).second);
  }
  logger()->info("the character's shop '{}' opened with {} listing(s)", name, items.size());
  return {vendor_answer(ns::VENDOR_OK, 0, name), mine_push()};
}

std::vector<Reply> Market::close_shop() {
  if (!open) return {mine_push()};
  open = false;
  logger()->info("the character's shop '{}' closed", name);
  return {vendor_answer(ns::VENDOR_CLOSED, 0), mine_push()};
}

// ---- Marlo's stall ----

Reply Market::stall_push() const {
  core::ByteWriter w;
  w.u32(STALL_KEEPER_ID);
  latin1(w, STALL_NAME, ns::VENDOR_NAME_BYTES);
  w.u32(static_cast<std::uint32_t>(stall.size()));
  for (const StallRow& r : stall) w.u32(r.slot).u32(r.type).u32(r.qty).u32(r.price);
  if (stall_pet) {
    w.u32(1).u32(STALL_PET_PRICE);
    DevPets kept;
    core::Json pet = kept.pets.front();
    pet["uid"] = STALL_PET_UID;
    pet["name"] = "Bramble";
    w.bytes(rules::pets::list_body({pet}, std::nullopt, std::nullopt));
  } else {
    w.u32(0);
  }
  return {ns::OP_WORLD, ns::SUB_VENDOR_STALL, w.take()};
}

std::vector<Reply> Market::browse(core::ByteView body, Clock::time_point now) {
  const auto seller = word_at(body, 0);
  if (!seller) return {};
  if (*seller != STALL_KEEPER_ID) return {vendor_answer(ns::VENDOR_GONE, 0)};
  if (!browsed_) {
    browsed_ = true;
    rival_due_ = now + RIVAL_BUYER_AFTER;
  }
  return {stall_push()};
}

std::vector<Reply> Market::stall_buy(core::ByteView body, StoreBag& stored) {
  namespace sa = server::accounts;
  if (body.size() < 16) return {};
  const std::uint32_t seller = *word_at(body, 0), kind = *word_at(body, 4), key = *word_at(body, 8);
  const std::uint32_t qty = std::max<std::uint32_t>(1, *word_at(body, 12));
  if (seller != STALL_KEEPER_ID) return {vendor_answer(ns::VENDOR_GONE, 0)};
  if (kind == ns::VENDOR_KIND_PET) {
    if (!stall_pet || key != STALL_PET_UID) return {vendor_answer(ns::VENDOR_SOLD, 0)};
    return {vendor_answer(ns::VENDOR_PETS_FULL, 0)};
  }
  const auto it = std::ranges::find(stall, key, &StallRow::slot);
  if (kind != ns::VENDOR_KIND_ITEM || it == stall.end() || qty > it->qty)
    return {vendor_answer(ns::VENDOR_SOLD, 0)};
  // Marlo's asking price, paid from the stored purse into the stored bag by the store.
  auto& core = stored.core();
  const StoredCharacter& who = stored.who();
  const sa::Bought b = core.call(
      [&] { return sa::buy_item(core.characters(), who.identity, who.id, it->type, qty, it->price); });
  if (b.refusal) {
    logger()->info("a purchase at {}'s stall refused: {}", STALL_KEEPER_NAME, *b.refusal);
    if (*b.refusal == sa::REFUSE_NO_GOLD) return {vendor_answer(ns::VENDOR_NO_GOLD, 0)};
    if (*b.refusal == sa::REFUSE_BAG_FULL) return {vendor_answer(ns::VENDOR_NO_ROOM, 0)};
    return {vendor_answer(ns::VENDOR_SOLD, 0)};
  }
  const std::string what = name_of(it->type);
  logger()->info("bought {} x {} at {}'s stall for {} gold each", qty, what, STALL_KEEPER_NAME, it->price);
  it->qty -= qty;
  if (it->qty == 0) stall.erase(it);
  std::vector<Reply> out{vendor_answer(ns::VENDOR_OK, qty, what), gold_push(stored.gold()), stall_push()};
  std::ranges::move(stored.dump(), std::back_inserter(out));
  return out;
}

std::vector<Reply> Market::tick(Clock::time_point now) {
  std::vector<Reply> out;
  if (arrival_due_ && now >= *arrival_due_) {
    arrival_due_.reset();
    out.push_back(presence(map_, x_, y_));
  }
  if (rival_due_ && now >= *rival_due_) {
    rival_due_.reset();
    if (!stall.empty()) {
      logger()->info("another buyer takes the {} from {}'s stall", name_of(stall.front().type),
                     STALL_KEEPER_NAME);
      stall.erase(stall.begin());
      out.push_back(stall_push());
    }
  }
  return out;
}

}  // namespace ks2::devserver
