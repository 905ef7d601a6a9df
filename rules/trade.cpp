/*
 * Builds and reads offer bodies, keeps the two offers of a running trade, and moves gold, stacks
 * and pets between two character records. Cells read from a body are raw; stage cleans them into
 * an Offer, lock pins its stacks, and confirm succeeds once both sides are locked. settle looks at
 * no lock, confirm or pin, so those tests belong to its caller. It checks both sides again, works
 * on copies through take_from and put_into, and writes the records last, so a refusal leaves both
 * as they were.
 */
#include "rules/trade.h"

#include <algorithm>
#include <set>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/bank.h"
#include "rules/common/table_value.h"
#include "rules/pets/record.h"

namespace ks2::rules::trade {

namespace tv = table_value;
using core::Json;

namespace {

// Pre-incremented for a new Trade, so the first id is 1; being atomic, it gives trades made on
// different threads different ids.
std::atomic<std::int64_t> g_ids{0};

using core::member;

// A figure of a record: missing or null reads as `fallback`; a value that is not a whole
// number is the caller's error.
std::int64_t figure(const Json& record, std::string_view key, std::int64_t fallback = 0) {
  const Json& v = member(record, key);
  if (v.is_null()) return fallback;
  if (const auto n = tv::whole(v)) return *n;
  throw core::ValueError("\"" + std::string(key) + "\" is not a whole number: " + v.dump());
}

const Json& bag_of(const Json& character) {
  return member(character, "inventory");
}

// The pointer looks into `bag` itself, so it must not be kept past a change to the bag.
const Json* entry_at(const Json& bag, std::int64_t slot) {
  if (!bag.is_object()) return nullptr;
  const auto it = bag.find(std::to_string(slot));
  if (it == bag.end() || it->is_null()) return nullptr;
  return &*it;
}

// Drops the quantity and sorts the keys, so that neither a spent unit nor the key order shows up
// as a different item or state.
Json without_qty(const Json& entry) {
  Json copy = entry;
  if (copy.is_object()) copy.erase("qty");
  return core::sorted_keys(copy);
}

}  // namespace

// ---- offer bodies

core::Bytes offer_body(std::int64_t gold, const std::vector<Pair>& gifts) {
  core::ByteWriter w;
  w.u32(core::checked_u32(std::max<std::int64_t>(0, gold), "gold"));
  for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
    if (i < gifts.size()) {
      w.u32(core::checked_u32(gifts[i].first, "bag slot"))
          .u32(core::checked_u32(std::max<std::int64_t>(1, gifts[i].second), "quantity"));
    } else {
      w.u32(static_cast<std::uint32_t>(EMPTY_SLOT)).u32(0);
    }
  }
  return w.take();
}

core::Bytes trade_offer_body(std::int64_t gold, const std::vector<Pair>& gifts,
                             const std::vector<std::int64_t>& pets) {
  core::ByteWriter w;
  w.bytes(core::ByteView(offer_body(gold, gifts)));
  for (std::size_t i = 0; i < MAX_PETS; ++i)
    w.u32(i < pets.size() ? core::checked_u32(pets[i], "pet uid") : 0);
  return w.take();
}

OfferCells parse_offer(core::ByteView body) {
  core::ByteReader r(body);
  OfferCells out;
  out.gold = r.u32();
  for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
    // Read as unsigned into 64 bits, an empty cell's slot stays positive and compares equal to
    // EMPTY_SLOT in clean_items.
    const std::int64_t slot = r.u32();
    const std::int64_t qty = r.u32();
    out.items.emplace_back(slot, qty);
  }
  if (body.size() >= TRADE_OFFER_BODY)
    for (std::size_t i = 0; i < MAX_PETS; ++i) out.pets.push_back(r.u32());
  return out;
}

core::Bytes give_body(std::uint32_t to, std::int64_t gold, const std::vector<Pair>& gifts) {
  core::ByteWriter w;
  w.u32(to);
  w.bytes(core::ByteView(offer_body(gold, gifts)));
  return w.take();
}

std::optional<GiveCells> read_give(core::ByteView body) {
  // This leaves at least 28 bytes after the receiver, enough for parse_offer's fixed part. A body
  // of 44 bytes or more leaves 40, so the pet cells are filled in too.
  if (body.size() < GIVE_BODY) return std::nullopt;
  return GiveCells{core::load_u32(body.data()), parse_offer(body.subspan(4))};
}

// ---- the offer

void Offer::pin(const Json& character) {
  // The new map replaces the old one whole, so a slot pinned by an earlier lock but no longer
  // offered does not linger.
  std::map<std::int64_t, std::optional<Json>> next;
  const Json& bag = bag_of(character);
  for (const auto& [slot, qty] : items) {
    const Json* entry = entry_at(bag, slot);
    next[slot] = entry ? std::optional<Json>(*entry) : std::nullopt;
  }
  pinned = std::move(next);
}

bool Offer::changed_since_lock(const Json& character) const {
  const Json& bag = bag_of(character);
  for (const auto& [slot, qty] : items) {
    const auto was = pinned.find(slot);
    const Json* now = entry_at(bag, slot);
    // With 5 pinned and 3 offered, a stack now at 4 passes and one at 2 counts as changed. A slot
    // that was empty at the pin counts as changed even if something lies there now.
    if (was == pinned.end() || !was->second || !now) return true;
    if (figure(*now, "qty") < qty) return true;
    if (without_qty(*was->second) != without_qty(*now)) return true;
  }
  return false;
}

// ---- the trade

Trade::Trade(Connection& a, Connection& b) : id_(++g_ids), sides_{&a, &b} {}

// Sides are told apart by address and held as plain pointers, so both Connection objects must stay
// in place while the trade is used. A connection can then own the trade through its shared_ptr
// without a cycle.
std::size_t Trade::index(const Connection& conn) const {
  if (&conn == sides_[0]) return 0;
  if (&conn == sides_[1]) return 1;
  throw core::NotFoundError("not a side of trade " + std::to_string(id_));
}

Connection& Trade::other(const Connection& conn) const {
  return &conn == sides_[0] ? *sides_[1] : *sides_[0];
}
Offer& Trade::offer(const Connection& conn) {
  return offers_[index(conn)];
}
const Offer& Trade::offer(const Connection& conn) const {
  return offers_[index(conn)];
}

std::optional<Notice> Trade::stage(const Connection& conn, std::int64_t gold, const std::vector<Pair>& cells,
                                   const std::vector<std::int64_t>& pet_cells) {
  Offer& o = offer(conn);
  // No confirm needs clearing here: confirm asks for both locks and unlock clears both confirms,
  // so none stands while a side is unlocked.
  if (o.locked) return NOTICE_BAD_OFFER;
  o.gold = std::max<std::int64_t>(0, gold);
  o.items = clean_items(cells);
  o.pets = clean_pets(pet_cells);
  return std::nullopt;
}

void Trade::lock(const Connection& conn, const Json& character) {
  Offer& o = offer(conn);
  o.locked = true;
  o.pin(character);
}

void Trade::unlock(const Connection& conn) {
  offer(conn).locked = false;
  // The partner keeps its lock but loses its confirm, which was given for an offer that can now
  // change. The old pins stay until the next lock replaces them.
  for (Offer& o : offers_) o.confirmed = false;
}

std::optional<Notice> Trade::confirm(const Connection& conn) {
  Offer& o = offer(conn);
  if (!both_locked()) return NOTICE_NOT_LOCKED;
  o.confirmed = true;
  return std::nullopt;
}

Trade* trade_of(const Connection& conn) {
  return conn.trade.get();
}

bool is_member(const Connection& conn) {
  return conn.party && !conn.party->is_leader(conn);
}

std::optional<Notice> can_deal(const Connection& conn, bool trading) {
  if (conn.battle || conn.watching || conn.watch_pending) return NOTICE_BUSY;
  if (conn.vendor) return NOTICE_VENDING;
  if (trading && is_member(conn)) return NOTICE_IN_PARTY;
  if (trading && (trade_of(conn) || conn.trade_ask || conn.trade_asked)) return NOTICE_TRADING;
  return std::nullopt;
}

// ---- checks and bag moves

std::vector<Pair> clean_items(const std::vector<Pair>& cells) {
  std::vector<Pair> out;
  std::set<std::int64_t> seen;
  for (const auto& [slot, qty] : cells) {
    if (slot == EMPTY_SLOT || slot < 0 || slot >= items_seam::TOTAL_SLOTS) continue;
    // The first cell for a slot wins: (4, 0), (4, 9), (7, 2) comes out as (4, 1), (7, 2).
    if (!seen.insert(slot).second) continue;
    out.emplace_back(slot, std::max<std::int64_t>(1, qty));
  }
  if (out.size() > MAX_ITEMS) out.resize(MAX_ITEMS);
  return out;
}

std::optional<Notice> check_offer(const Json& character, std::int64_t gold, const std::vector<Pair>& pairs) {
  if (gold < 0 || gold > figure(character, "gold")) return NOTICE_BAD_OFFER;
  const Json& bag = bag_of(character);
  for (const auto& [slot, qty] : pairs) {
    const Json* entry = entry_at(bag, slot);
    if (!entry || qty < 1 || qty > figure(*entry, "qty")) return NOTICE_BAD_OFFER;
    if (items_seam::is_quest_item(figure(*entry, "type"))) return NOTICE_NOT_QUEST_ITEM;
  }
  return std::nullopt;
}

std::vector<std::int64_t> clean_pets(const std::vector<std::int64_t>& cells) {
  std::vector<std::int64_t> out;
  for (std::int64_t uid : cells) {
    if (uid <= 0 || uid == EMPTY_SLOT) continue;
    if (std::find(out.begin(), out.end(), uid) != out.end()) continue;
    out.push_back(uid);
  }
  // Cutting after the filter keeps empty places and repeats from using up room: 0, 5, 5, 8 gives
  // 5, 8, where cutting first would lose the 8.
  if (out.size() > MAX_PETS) out.resize(MAX_PETS);
  return out;
}

bool pet_locked(const Json& pet) {
  return pets::is_locked(&pet);
}

std::optional<Notice> check_pets(const Json& character, const std::vector<std::int64_t>& uids) {
  std::map<std::int64_t, const Json*> by_uid;
  const Json& pets = member(character, "pets");
  if (pets.is_array())
    for (const Json& pet : pets) by_uid[figure(pet, "uid")] = &pet;
  for (std::int64_t uid : uids) {
    const auto it = by_uid.find(uid);
    if (it == by_uid.end()) return NOTICE_BAD_OFFER;
    if (pet_locked(*it->second)) return NOTICE_PET_LOCKED;
  }
  return std::nullopt;
}

std::optional<Json> take_from(Json& inv, std::int64_t slot, std::int64_t qty) {
  if (qty <= 0 || !inv.is_object()) return std::nullopt;
  const auto it = inv.find(std::to_string(slot));
  if (it == inv.end() || it->is_null()) return std::nullopt;
  const std::int64_t held = figure(*it, "qty");
  if (qty > held) return std::nullopt;
  // Taking 5 of 5 moves the entry out with all its fields and erases the key, so no stack of 0
  // stays behind. Taking 2 of 5 leaves 3 in the slot with the state and hands over a plain entry
  // of 2.
  if (qty == held) {
    Json whole = std::move(*it);
    inv.erase(it);
    return whole;
  }
  (*it)["qty"] = held - qty;
  return Json{{"type", figure(*it, "type")}, {"qty", qty}};
}

std::optional<std::vector<std::int64_t>> put_into(Json& inv, const Json& entry,
                                                  std::optional<std::int64_t> limit) {
  if (!inv.is_object()) {
    if (!inv.is_null()) throw core::ValueError("a bag is not a map");
    inv = Json::object();
  }
  if (!entry.is_object() || !tv::whole(member(entry, "type")) || !tv::whole(member(entry, "qty")))
    throw core::ValueError("a bag entry needs a whole \"type\" and \"qty\"");
  const std::int64_t type = *tv::whole(entry["type"]);
  const std::int64_t count = *tv::whole(entry["qty"]);
  std::int64_t left = count;

  // Steps are gathered first and applied once the whole quantity has a place, so a lack of room is
  // found before any stack changes. A step carries either `store`, an entry for an empty slot, or
  // an `amount` to add to a stack.
  struct Step {
    std::int64_t slot;
    std::int64_t amount;  // a top-up
    std::optional<Json> store;
  };
  std::vector<Step> plan;
  std::int64_t per_slot = 1;
  if (items_seam::has_state(entry)) {
    per_slot = count;
  } else if (items_seam::is_stackable(type)) {
    per_slot = items_seam::max_stack(type);
    // Only a slot number's own decimal text names a slot (as entry_at reads the bag).
    std::vector<std::pair<std::int64_t, const Json*>> occupied;
    for (auto it = inv.begin(); it != inv.end(); ++it) {
      const auto slot = tv::integer_text(it.key());
      // The write below uses the plain decimal key, so topping up a stack kept under "05" would
      // land in "5" instead.
      if (slot && std::to_string(*slot) == it.key() && !it.value().is_null())
        occupied.emplace_back(*slot, &it.value());
    }
    // As text "10" comes before "2"; sorting by number fills the lowest slot first.
    std::sort(occupied.begin(), occupied.end());
    for (const auto& [slot, entry] : occupied) {
      if (left <= 0) break;
      const Json& held = *entry;
      if (!held.is_object() || figure(held, "type") != type || items_seam::has_state(held)) continue;
      // With a cap of 20, a stack of 15 and 12 to place, room is 5: the stack is filled and 7 go
      // on to the next stack or an empty slot.
      const std::int64_t room = per_slot - figure(held, "qty");
      if (room <= 0) continue;
      const std::int64_t add = std::min(room, left);
      plan.push_back({slot, add, std::nullopt});
      left -= add;
    }
  }
  // A cap of 0 or less would make `take` 0 or less, and `left` would not fall in the loop below.
  if (per_slot < 1) per_slot = 1;
  // The limit bounds the empty slots alone; a top-up planned above may lie beyond it.
  const std::int64_t end = std::min(limit.value_or(items_seam::TOTAL_SLOTS), items_seam::TOTAL_SLOTS);
  std::int64_t next = 0;
  while (left > 0) {
    while (next < end && entry_at(inv, next)) ++next;
    if (next >= end) return std::nullopt;
    const std::int64_t take = std::min(per_slot, left);
    // The entry keeps its other fields when its full count lands in one empty slot. Once it is
    // split or partly topped up, the parts are plain type and quantity.
    if (take == count && plan.empty()) {
      plan.push_back({next, 0, entry});
    } else {
      plan.push_back({next, 0, Json{{"type", type}, {"qty", take}}});
    }
    left -= take;
    // The bag is not written yet, so entry_at would still call the slot just planned empty;
    // stepping past it prevents planning it twice.
    ++next;
  }
  std::vector<std::int64_t> written;
  for (Step& s : plan) {
    const std::string key = std::to_string(s.slot);
    if (s.store) {
      inv[key] = std::move(*s.store);
    } else {
      inv[key]["qty"] = figure(inv[key], "qty") + s.amount;
    }
    written.push_back(s.slot);
  }
  return written;
}

// ---- settlement

Settlement settle(Side& a, Side& b, std::size_t pets_max) {
  Settlement out;
  std::array<Side*, 2> sides{&a, &b};
  auto refuse = [&](Notice why, int who) {
    out.why = why;
    out.who = who;
    return out;
  };
  for (int i = 0; i < 2; ++i) {
    Side& s = *sides[static_cast<std::size_t>(i)];
    if (!s.character || !s.character->is_object()) return refuse(NOTICE_NOT_HERE, i);
    if (const auto why = check_offer(*s.character, s.gold, s.items)) return refuse(*why, i);
    if (const auto why = check_pets(*s.character, s.pets)) return refuse(*why, i);
  }
  // One record on both sides would be written twice, the second write replacing the first one's
  // bag.
  if (a.character == b.character) return refuse(NOTICE_NOT_HERE, 1);
  for (int i = 0; i < 2; ++i) {
    const Side& s = *sides[static_cast<std::size_t>(i)];
    const Side& o = *sides[static_cast<std::size_t>(1 - i)];
    const Json& pets = member(*s.character, "pets");
    const auto have = static_cast<std::int64_t>(pets.is_array() ? pets.size() : 0);
    // With a limit of 10, a side that has 9 pets, gives 2 and gets 3 ends at 10 and passes; giving
    // 1, it would end at 11. The count relies on uids without repeats, as clean_pets leaves them.
    const auto after =
        have - static_cast<std::int64_t>(s.pets.size()) + static_cast<std::int64_t>(o.pets.size());
    if (after > static_cast<std::int64_t>(pets_max)) return refuse(NOTICE_PETS_FULL, i);
  }
  // A purse holds at most bank::PURSE_MAX (the purse's gold push is 32 bits), as the bank
  // refuses a withdrawal that would pass it; a side that would carry more has no room.
  for (int i = 0; i < 2; ++i) {
    const Side& s = *sides[static_cast<std::size_t>(i)];
    const Side& o = *sides[static_cast<std::size_t>(1 - i)];
    const std::int64_t kept = std::max<std::int64_t>(0, figure(*s.character, "gold") - s.gold);
    // Comparing with what is left of PURSE_MAX avoids a sum that could overflow. A side that gets
    // no gold is not refused here, whatever its purse holds.
    if (o.gold > 0 && (kept > bank::PURSE_MAX || o.gold > bank::PURSE_MAX - kept))
      return refuse(NOTICE_NO_ROOM, i);
  }

  // The stacks, on copies of both bags.
  std::array<Json, 2> bags{bag_of(*a.character), bag_of(*b.character)};
  for (Json& bag : bags)
    if (!bag.is_object()) bag = Json::object();
  std::array<std::vector<Json>, 2> outgoing;
  std::array<std::set<std::int64_t>, 2> changed;
  for (int i = 0; i < 2; ++i) {
    for (const auto& [slot, qty] : sides[static_cast<std::size_t>(i)]->items) {
      // check_offer measures pairs one at a time, so two pairs of 4 on a stack of 5 both pass
      // there; here the second finds 1 left and is refused.
      auto taken = take_from(bags[static_cast<std::size_t>(i)], slot, qty);
      if (!taken) return refuse(NOTICE_BAD_OFFER, i);
      outgoing[static_cast<std::size_t>(i)].push_back(std::move(*taken));
      changed[static_cast<std::size_t>(i)].insert(slot);
    }
  }
  // Both sides have given before either receives, so two full bags can swap stacks through the
  // slots just emptied.
  for (int i = 0; i < 2; ++i) {
    const std::size_t to = static_cast<std::size_t>(1 - i);
    for (const Json& entry : outgoing[static_cast<std::size_t>(i)]) {
      const auto slots = put_into(bags[to], entry, sides[to]->open_slots);
      if (!slots) return refuse(NOTICE_NO_ROOM, static_cast<int>(to));
      // The set lists a slot once, in rising order, even when it was emptied and then filled
      // again.
      changed[to].insert(slots->begin(), slots->end());
    }
  }

  // The pets, on copies of both lists.
  std::array<Json, 2> pets{member(*a.character, "pets"), member(*b.character, "pets")};
  for (Json& list : pets)
    if (!list.is_array()) list = Json::array();
  std::array<std::int64_t, 2> next_uid{};
  for (std::size_t i = 0; i < 2; ++i) {
    std::int64_t top = 0;
    // This runs before any pet leaves, so the uid of a pet being given away is not handed out
    // again. With pets 4 and 7 and a stored next uid of 5, the counter starts at 8.
    for (const Json& pet : pets[i]) top = std::max(top, figure(pet, "uid"));
    next_uid[i] = std::max(figure(*sides[i]->character, "next_pet_uid", 1), top + 1);
  }
  std::array<std::vector<Json>, 2> leaving;
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::int64_t uid : sides[i]->pets) {
      auto& list = pets[i];
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (figure(*it, "uid") != uid) continue;
        leaving[i].push_back(std::move(*it));
        list.erase(it);
        break;
      }
    }
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const std::size_t to = 1 - i;
    for (Json& pet : leaving[i]) {
      const std::int64_t old_uid = figure(pet, "uid");
      // The old uid was chosen for the giver's list and may already be in use on this side.
      pet["uid"] = next_uid[to]++;
      pet.erase("locked");
      core::log::get("ks2.trade")
          ->info("settle: pet {} -> uid {} on the other side", old_uid, pet["uid"].get<std::int64_t>());
      pets[to].push_back(std::move(pet));
    }
  }

  // Everything checked: write both records.
  for (std::size_t i = 0; i < 2; ++i) {
    Json& ch = *sides[i]->character;
    const Side& o = *sides[1 - i];
    // The amounts come from the Side values, so writing the first record does not affect the
    // second. Holding 100, giving 30 and getting 50 leaves 120.
    ch["gold"] = std::max<std::int64_t>(0, figure(ch, "gold") - sides[i]->gold + o.gold);
    ch["inventory"] = std::move(bags[i]);
    // When no pet moves either way, the list and the uid counter are left alone, so a record
    // without them does not gain them.
    if (!sides[i]->pets.empty() || !o.pets.empty()) {
      ch["pets"] = std::move(pets[i]);
      ch["next_pet_uid"] = next_uid[i];
    }
    out.changed[i].assign(changed[i].begin(), changed[i].end());
  }
  return out;
}

}  // namespace ks2::rules::trade
