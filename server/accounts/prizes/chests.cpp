/*
 * Opens containers from a character's bag and rolls the drops of a won wild fight. An opening
 * finds the container, draws its contents, checks the room, spends the container with any key, and
 * only then adds the prizes. The draws come before the room check, so an opening refused for lack
 * of room has still advanced the random source. Pointers into the record are read only before the
 * spending, which changes the bag they point into.
 */
#include "server/accounts/prizes/chests.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/rumors/rumors.h"
#include "rules/trade.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/keys.h"
#include "server/accounts/prizes/pools.h"

namespace ks2::server::accounts {

namespace items = rules::items;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// The first slot, in the bag's stored order, whose type is one of `types`: only keys that
// name a slot count, and the entry is the bag's own lookup of that slot.
template <class Types>
std::optional<std::int64_t> first_slot_of(const Json& character, const Types& types) {
  // A missing or malformed inventory gives no slot, which callers treat as not holding the item.
  const Json* inv = field(character, "inventory");
  if (!inv || !inv->is_object()) return std::nullopt;
  for (auto it = inv->begin(); it != inv->end(); ++it) {
    const std::optional<std::int64_t> slot = slot_of_key(it.key());
    const Json* entry = slot ? bag_entry(character, *slot) : nullptr;
    if (!entry) continue;
    const std::int64_t t = number_at(*entry, "type");
    if (std::find(types.begin(), types.end(), t) != types.end()) return slot;
  }
  return std::nullopt;
}

// Does each stack fit the bag as it stands, tried alone? What does not fit together waits
// in the owed-item queue once they land.
bool each_fits(const CharacterStore& store, const Json& character, const Stacks& stacks) {
  const Json* inv = field(character, "inventory");
  const Json bag = inv && inv->is_object() ? *inv : Json::object();
  const std::int64_t limit = open_slots(store, &character);
  // With one free slot and two prizes that cannot share it, each passes alone and the answer is
  // yes, where all_fit would say no.
  return std::all_of(stacks.begin(), stacks.end(),
                     [&](const auto& s) { return bag_room(bag, s.first, s.second, limit); });
}

// Does every stack fit the bag together, landed one after another on a copy?
bool all_fit(const CharacterStore& store, const Json& character, const Stacks& stacks) {
  const Json* inv = field(character, "inventory");
  Json copy = inv && inv->is_object() ? *inv : Json::object();
  const std::int64_t limit = open_slots(store, &character);
  for (const auto& [type, qty] : stacks) {
    // A count of zero or less lands nothing, so it needs no room.
    if (qty <= 0) continue;
    // Each stack put into the copy uses up room for the next, and the first that fails settles the
    // answer. The real bag is never touched.
    if (!rules::trade::put_into(copy, Json{{"type", type}, {"qty", qty}}, limit)) return false;
  }
  return true;
}

// Spends the container and its key as one change: both or neither (a refusal of either
// puts the record back as it was).
std::optional<std::string> spend_pair(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id, std::int64_t slot, std::int64_t type,
                                      std::optional<std::int64_t> key_slot, std::int64_t key_type) {
  // The whole record is copied before the first spend, because the key can be refused when the
  // container is already gone. Callers must have found the character beforehand, as the lookup is
  // dereferenced unchecked.
  Json before = *store.record(identity_hex, char_id);
  Outcome spent = consume_item(store, identity_hex, char_id, slot, type, 1);
  // The key is tried only after the container was spent, and not at all when no key slot is given,
  // as for a chest that is forced open.
  if (!spent.refusal && key_slot) spent = consume_item(store, identity_hex, char_id, *key_slot, key_type, 1);
  if (!spent.refusal) return std::nullopt;
  *store.record(identity_hex, char_id) = std::move(before);
  // Saving again makes the store keep the restored record and not the half-finished spend.
  store.save(identity_hex);
  logger()->warn("character {}: the opening of slot {} was not spent ({}); nothing moved", char_id, slot,
                 *spent.refusal);
  return spent.refusal;
}

void land(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, const Stacks& stacks) {
  // This runs only after the spending succeeded, so nothing lands from a container that is still
  // in the bag.
  for (const auto& [type, qty] : stacks) add_item(store, identity_hex, char_id, type, qty);
}

// Rewrites the built-in loot table as the JSON that roll_loot reads. It is built on the first call
// and shared by reference afterwards, so callers must not expect it to follow later changes.
const Json& sealed_box_loot() {
  static const Json loot = [] {
    Json rolls = Json::array();
    for (const items::LootBlock& block : items::SEALED_BOX_LOOT) {
      Json pools = Json::array();
      for (const items::LootPool& p : block.pools) {
        Json pool{{"weight", p.weight}};
        const Json values(std::vector<std::int64_t>(p.values.begin(), p.values.end()));
        // The prize kind decides the form: a shape wraps its values as grades, a tier is stored by
        // name, and any other kind uses its own name as the key for the list of values.
        if (p.prize == "shape") {
          pool["shape"] = Json{{"grades", values}};
        } else if (p.prize == "tier") {
          pool["tier"] = std::string(p.tier);
        } else {
          pool[std::string(p.prize)] = values;
        }
        // The count and the announce mark are written only when they differ from 1 and false, so a
        // pool lacking them stands for one quiet prize.
        if (p.qty != 1) pool["qty"] = p.qty;
        if (p.announce) pool["announce"] = true;
        pools.push_back(std::move(pool));
      }
      rolls.push_back(Json{{"chance", block.chance}, {"pools", std::move(pools)}});
    }
    return rolls;
  }();
  return loot;
}

}  // namespace

// Opens the chest with a key or by force. Only a key gives a certain toll draw and the egg rolls;
// force has one chance at a toll prize and no egg. The chest is spent even when force yields
// nothing, since an empty prize list passes the room check.
ChestOpened open_gods_chest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t slot, rules::rng::Source* rng, std::int64_t how) {
  auto refuse = [](std::string_view why) { return ChestOpened{std::string(why), {}, 0, false}; };
  const Json* c = store.record(identity_hex, char_id);
  const Json* chest = c ? bag_entry(*c, slot) : nullptr;
  if (!chest || number_at(*chest, "type") != items::GODS_CHEST) return refuse(REFUSE_NOT_A_CHEST);
  const auto key = first_slot_of(*c, items::MASTER_KEYS);
  if (how == items::CHEST_USE_KEY && !key) return refuse(REFUSE_NO_MASTER_KEY);
  // With `how` at 0, a held key is used and its absence means force. CHEST_BREAK forces the chest
  // even when a key is held, and CHEST_USE_KEY without one was refused above.
  const bool use_key = key && how != items::CHEST_BREAK;
  rules::rng::Source& r = rules::rng::or_default(rng);
  Stacks stacks;
  std::int64_t egg = 0;
  if (use_key) {
    stacks = draw_toll_entry(*c, items::CHEST_TOLL_POOL, &r);
    // The eggs are tried in table order and the first success ends the loop, so a chest gives at
    // most one. Each try costs one draw, which makes the order of the table part of the outcome.
    for (const items::ChestEgg& roll : items::CHEST_EGGS) {
      // A draw equal to the chance is a miss: at a chance of 0.25, 0.24 wins and 0.25 does not.
      if (r.random() >= roll.chance) continue;
      // An egg roll names either a tier or one item type; both are put into the form of a pool so
      // that the same call resolves them.
      const Json spec = std::holds_alternative<std::string_view>(roll.what)
                            ? Json{{"tier", std::string(std::get<std::string_view>(roll.what))}}
                            : Json{{"items", Json::array({std::get<items::ItemType>(roll.what)})}};
      const auto eggs = redeem_pool_items(*c, spec, &r);
      // A won roll that offers this character no item is passed over, and the next egg gets its
      // try.
      if (eggs.empty()) continue;
      egg = eggs[r.index(eggs.size())];
      break;
    }
  } else if (r.random() < items::CHEST_FORCE_CHANCE) {
    stacks = draw_toll_entry(*c, items::CHEST_TOLL_POOL, &r, true);
  }
  // The egg joins the toll prizes only for the room check and the landing; the answer reports it
  // apart from the stacks.
  Stacks all = stacks;
  if (egg) all.emplace_back(egg, 1);
  if (!each_fits(store, *c, all)) return refuse(REFUSE_NO_ROOM_INSIDE);
  // The key's type is read now because spending may remove its entry, and MASTER_KEYS can match
  // more than one type. Without a key the 0 is never used.
  const std::int64_t key_type = use_key ? number_at(*bag_entry(*c, *key), "type") : 0;
  if (auto no = spend_pair(store, identity_hex, char_id, slot, items::GODS_CHEST,
                           use_key ? key : std::nullopt, key_type))
    return refuse(*no);
  land(store, identity_hex, char_id, all);
  logger()->info("gods chest: id={} {} -> {}{}", char_id, use_key ? "with a key" : "forced",
                 stacks.empty() ? std::string("nothing") : stacks_text(stacks),
                 egg ? " + egg " + std::to_string(egg) : std::string());
  return {std::nullopt, stacks, egg, use_key};
}

std::vector<rules::treasure::Prize> roll_sealed_box(const Json& character, rules::rng::Source* rng) {
  return roll_loot(character, sealed_box_loot(), rng).prizes;
}

std::optional<std::string> sealed_box_key_slot(const Json& character) {
  const auto slot = first_slot_of(character, std::array<items::ItemType, 1>{items::SEALED_BOX_KEY});
  return slot ? std::optional(std::to_string(*slot)) : std::nullopt;
}

// Opens the box with the gem as its key. A roll without prizes still spends both, as an empty list
// fits any bag.
BoxOpened open_sealed_box(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          std::int64_t slot, rules::rng::Source* rng) {
  const Json* c = store.record(identity_hex, char_id);
  const Json* box = c ? bag_entry(*c, slot) : nullptr;
  if (!box || number_at(*box, "type") != items::SEALED_BOX) return {std::string(REFUSE_NOT_A_SEALED_BOX), {}};
  // The gem's slot key is one this file wrote from a slot number, so it reads back whole.
  const std::optional<std::string> gem_key = sealed_box_key_slot(*c);
  if (!gem_key) return {std::string(REFUSE_SEALED_SHUT), {}};
  const std::optional<std::int64_t> gem = std::stoll(*gem_key);
  Stacks prizes, rare;
  for (const auto& p : roll_sealed_box(*c, rng)) {
    prizes.emplace_back(p.item, p.qty);
    // A rare prize is listed in both stacks, but only `prizes` is landed, so it is not given
    // twice.
    if (p.announce) rare.emplace_back(p.item, p.qty);
  }
  // Room is tested while the box and the gem are still in the bag, so slots they would free do not
  // count.
  if (!all_fit(store, *c, prizes)) return {std::string(REFUSE_NO_ROOM_INSIDE), {}};
  if (auto no = spend_pair(store, identity_hex, char_id, slot, items::SEALED_BOX, gem, items::SEALED_BOX_KEY))
    return {std::move(no), {}};
  land(store, identity_hex, char_id, prizes);
  logger()->info("sealed box: id={} -> {}", char_id, stacks_text(prizes));
  return {std::nullopt, prizes, rare};
}

// Collects the gear a Gold Box can hold by the ending of its name. Without a gear table the list
// is empty, and open_gold_box then refuses before it spends anything.
std::vector<std::int64_t> gold_box_pieces() {
  std::vector<std::int64_t> out;
  const auto table = items::gear();
  if (!table) return out;
  for (const auto& [id, entry] : *table) {
    if (id < 600 || id >= 920 || !entry) continue;
    const std::string& name = entry->name;
    for (const std::int64_t plus : items::GOLD_BOX_PLUSES) {
      // The leading space is part of the match: " +1" fits a name ending in " +1" but not one
      // ending in " +10", whose last three characters are "+10".
      const std::string tail = " +" + std::to_string(plus);
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
        out.push_back(id);
        break;
      }
    }
  }
  // Sorting ties each position to a fixed id whatever order the table is walked in, so the same
  // random index picks the same piece.
  std::sort(out.begin(), out.end());
  return out;
}

std::pair<std::optional<std::string>, std::int64_t> open_gold_box(CharacterStore& store,
                                                                  std::string_view identity_hex,
                                                                  std::int64_t char_id, std::int64_t slot,
                                                                  rules::rng::Source* rng) {
  const Json* c = store.record(identity_hex, char_id);
  const Json* box = c ? bag_entry(*c, slot) : nullptr;
  const std::int64_t type = box ? number_at(*box, "type") : 0;
  if (!box || std::find(items::GOLD_BOXES.begin(), items::GOLD_BOXES.end(), type) == items::GOLD_BOXES.end())
    return {std::string(REFUSE_NOT_A_GOLD_BOX), 0};
  const auto pool = gold_box_pieces();
  if (pool.empty()) return {std::string(REFUSE_BOX_EMPTY), 0};
  const std::int64_t piece = pool[rules::rng::or_default(rng).index(pool.size())];
  // A single box frees its own slot when spent, so the piece can take its place and no check is
  // needed. From a stack of 2, one box stays behind and the piece must find room elsewhere.
  if (number_at(*box, "qty") > 1 && !all_fit(store, *c, {{piece, 1}}))
    return {std::string(REFUSE_NO_ROOM_INSIDE), 0};
  // A box the bag cannot give up (a stored count under one) opens nothing.
  if (auto no = consume_item(store, identity_hex, char_id, slot, type, 1).refusal) {
    logger()->warn("character {}: the Gold Box of slot {} was not spent ({}); nothing moved", char_id, slot,
                   *no);
    return {std::move(no), 0};
  }
  // The piece is added after the box is gone, which is what lets it use the freed slot.
  add_item(store, identity_hex, char_id, piece, 1);
  logger()->info("gold box: id={} -> {} ({})", char_id, piece, items::get(piece)->name);
  return {std::nullopt, piece};
}

namespace {

// A drop switch holding exactly "1" makes its drop certain, without a draw; read at every call.
bool forced(const char* variable) {
  // An unset variable or any other text, such as "true" or "01", leaves the drop to chance.
  const char* v = std::getenv(variable);
  return v != nullptr && std::string_view(v) == "1";
}

std::optional<std::pair<std::int64_t, std::int64_t>> drop(CharacterStore& store,
                                                          std::string_view identity_hex, std::int64_t char_id,
                                                          std::int64_t item) {
  const auto added = add_item(store, identity_hex, char_id, item, 1);
  // The item is reported even if none landed, so callers can tell a waiting drop (count 0) from no
  // drop at all.
  return std::make_pair(item, added ? added->landed : 0);
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> roll_gold_box(CharacterStore& store,
                                                                   std::string_view identity_hex,
                                                                   std::int64_t char_id,
                                                                   rules::rng::Source* rng) {
  if (!store.peek(identity_hex, char_id)) return std::nullopt;  // the drop marks what it changes
  // The forced case is tested first and skips the draw, so later rolls from the same source see
  // different numbers than in an unforced run.
  if (!forced("KS2_GOLD_BOX_FORCE") && rules::rng::or_default(rng).random() >= items::GOLD_BOX_DROP_CHANCE)
    return std::nullopt;
  // The dropped box is the lowest id among GOLD_BOXES, with no draw to choose between them.
  return drop(store, identity_hex, char_id,
              *std::min_element(items::GOLD_BOXES.begin(), items::GOLD_BOXES.end()));
}

std::optional<std::pair<std::int64_t, std::int64_t>> roll_rumor_drop(CharacterStore& store,
                                                                     std::string_view identity_hex,
                                                                     std::int64_t char_id,
                                                                     rules::rng::Source* rng) {
  if (!store.peek(identity_hex, char_id)) return std::nullopt;  // the drop marks what it changes
  rules::rng::Source& r = rules::rng::or_default(rng);
  if (!forced("KS2_RUMOR_DROP_FORCE") && r.random() >= rules::rumors::WILD_DROP_CHANCE) return std::nullopt;
  // A second draw picks the scroll, and it is taken even when the drop is forced, so forcing
  // settles whether one drops but not which.
  return drop(store, identity_hex, char_id,
              rules::rumors::WILD_DROPS[r.index(rules::rumors::WILD_DROPS.size())]);
}

std::vector<std::int64_t> wild_win_drops(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, rules::rng::Source* rng) {
  std::vector<std::int64_t> out;
  // Both rolls share one random source, so swapping them would change the results of a scripted
  // run. Neither depends on the other's success: a fight can give both, one or none.
  for (const auto roll : {roll_gold_box, roll_rumor_drop})
    if (const auto got = roll(store, identity_hex, char_id, rng)) out.push_back(got->first);
  if (!out.empty()) logger()->info("wild drops: id={} -> {} item(s)", char_id, out.size());
  return out;
}

}  // namespace ks2::server::accounts
