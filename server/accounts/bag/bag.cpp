/*
 * Keeps a character's item bag and the queue of items owed to it, both as JSON inside the stored
 * record. A grant plans first and writes second: plan_stack reads the bag through a Layout, apply
 * carries the plan out, and add_item passes what is left to _queue_owed. deliver_owed_items later
 * runs the same plan over the queue. The room checks use that plan too, so they agree with a grant
 * made on the same bag with the same limit. Spending goes through take_from_slot, which makes its
 * checks before it touches the bag.
 */
#include "server/accounts/bag/bag.h"

#include <algorithm>
#include <bitset>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/holy/draws.h"
#include "rules/items/bag.h"
#include "rules/items/catalog.h"
#include "rules/items/seam.h"
#include "rules/quests/rewards.h"
#include "rules/trade.h"

namespace ks2::server::accounts {

namespace seam = rules::items_seam;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

constexpr std::int64_t TOTAL = seam::TOTAL_SLOTS;

// The most one slot (or one queue record) holds of a type: its stack cap when it stacks, else 1.
std::int64_t cap_of(std::int64_t item_type) {
  if (!seam::is_stackable(item_type)) return 1;
  // The floor of 1 keeps the placing loops moving: with a cap of 0 they would write entries of no
  // items and never bring the remainder down.
  return std::max<std::int64_t>(1, seam::max_stack(item_type));
}

// The slot number a key names: its own decimal text, 0 or more; nothing for any other key.
std::optional<std::int64_t> slot_of_key(const std::string& key) {
  const auto n = tv::integer_text(key);
  // The text must survive the round trip, so "07" is refused although it reads as 7. Otherwise two
  // keys of one bag could name the same slot.
  if (!n || *n < 0 || std::to_string(*n) != key) return std::nullopt;
  return n;
}

// One walk of a bag: the occupied slots in ascending order, and which of 0..95 are taken.
struct Layout {
  // `entry` points into the bag the Layout was built from, so a Layout is good only while that bag
  // stands unchanged.
  struct Held {
    std::int64_t slot;
    std::string key;
    const Json* entry;
    bool operator<(const Held& o) const { return slot < o.slot; }
  };
  std::vector<Held> occupied;
  std::bitset<TOTAL> taken;

  explicit Layout(const Json& inv) {
    if (!inv.is_object()) return;
    for (auto it = inv.begin(); it != inv.end(); ++it) {
      // A key that is not a slot number, or a null left where an entry was, holds nothing.
      const auto slot = slot_of_key(it.key());
      if (!slot || it.value().is_null()) continue;
      occupied.push_back({*slot, it.key(), &it.value()});
      // A key of 96 or above still joins `occupied`, so its stack can be topped up, but it has no
      // bit here and is never offered as a free slot.
      if (*slot < TOTAL) taken.set(static_cast<std::size_t>(*slot));
    }
    // Keys are text, and as text "10" comes before "2", so the ascending order that top-ups follow
    // has to be made by number.
    std::sort(occupied.begin(), occupied.end());
  }
  std::optional<std::int64_t> first_free(std::int64_t limit) {
    // Clamped because testing a bit past the bitset's size throws. A limit of 0 or less leaves no
    // slot to try and answers nothing.
    const std::int64_t end = std::min(limit, TOTAL);
    for (std::int64_t s = 0; s < end; ++s)
      if (!taken.test(static_cast<std::size_t>(s))) return s;
    return std::nullopt;
  }
};

// Where `qty` of a plain `item_type` goes in `inv`: top-ups of its plain stacks (ascending,
// any slot), then new slots below `limit`, each at most the cap. Writes nothing.
struct Plan {
  std::vector<std::pair<std::string, std::int64_t>> top_ups;  // key, amount
  std::vector<std::pair<std::int64_t, std::int64_t>> fresh;   // slot, count
  std::int64_t left = 0;
};
// `limit` bounds new slots only, not top-ups. With a cap of 100, 70 already in slot 0 and 150 to
// place, 30 go onto slot 0, then 100 into slot 1 and 20 into slot 2 if those are free, and `left`
// ends at 0. When free slots run out, `left` is what found no place.
Plan plan_stack(const Json& inv, std::int64_t item_type, std::int64_t qty, std::int64_t limit, bool tops) {
  Plan p;
  p.left = qty;
  // `left` stays at 0 or below here, which is why bag_room tests for <= 0 and takes such a count
  // as fitting.
  if (qty <= 0) return p;
  const std::int64_t cap = cap_of(item_type);
  Layout layout(inv);
  if (tops && seam::is_stackable(item_type)) {
    for (const auto& [slot, key, entry] : layout.occupied) {
      if (p.left <= 0) break;
      const Json& held = *entry;
      if (!held.is_object() || tv::stored_member(held, "type") != item_type || seam::has_state(held))
        continue;
      const std::int64_t room = cap - stack_qty(held);
      // A stack stored at or over its cap gives a room of 0 or less. Going on would plan a top-up
      // that shrinks it.
      if (room <= 0) continue;
      const std::int64_t add = std::min(room, p.left);
      p.top_ups.emplace_back(key, add);
      p.left -= add;
    }
  }
  while (p.left > 0) {
    const auto slot = layout.first_free(limit);
    if (!slot) break;
    const std::int64_t n = std::min(cap, p.left);
    p.fresh.emplace_back(*slot, n);
    // Marks the slot in the layout, since the bag itself is not written yet. Without it the next
    // turn would be given the same slot again.
    layout.taken.set(static_cast<std::size_t>(*slot));
    p.left -= n;
  }
  return p;
}

// Writes a plan into the bag; the slots written, top-ups first.
std::vector<std::int64_t> apply(Json& inv, const Plan& p, std::int64_t item_type, rules::rng::Source* rng) {
  if (!inv.is_object()) inv = Json::object();
  std::vector<std::int64_t> written;
  for (const auto& [key, add] : p.top_ups) {
    Json& held = inv[key];
    held["qty"] = stack_qty(held) + add;
    // The dereference holds because each top-up key came through Layout, which keeps only keys
    // slot_of_key accepts.
    written.push_back(*slot_of_key(key));
  }
  for (const auto& [slot, n] : p.fresh) {
    inv[std::to_string(slot)] = _new_entry(item_type, n, rng);
    written.push_back(slot);
  }
  return written;
}

Json& bag_of(Json& character) {
  Json& inv = character["inventory"];
  // Indexing creates a missing "inventory" as null, and this turns that, or any other value that
  // is not an object, into an empty bag.
  if (!inv.is_object()) inv = Json::object();
  return inv;
}

}  // namespace

std::int64_t number_at(const Json& record, std::string_view key) {
  return tv::stored_member(record, key);
}

std::int64_t stack_qty(const Json& entry) {
  // Something that is not an entry at all counts 0, unlike an entry without "qty", which counts 1.
  // deliver_owed_items relies on this to pass over such records.
  if (!entry.is_object()) return 0;
  const auto it = entry.find("qty");
  if (it == entry.end() || it->is_null()) return 1;
  // A count below none is damage: read as none, so no top-up or merge adds to it and
  // loses what it adds.
  return std::max<std::int64_t>(0, tv::stored_integer(*it));
}

Json counted_bag(Json inv) {
  if (!inv.is_object()) return inv;
  for (auto& [key, entry] : inv.items()) {
    if (!entry.is_object() || entry.empty()) continue;
    const auto stored = entry.find("qty");
    const std::optional<std::int64_t> n =
        stored != entry.end() && stored->is_number_integer() ? tv::whole(*stored) : std::nullopt;
    // Rewrites only what fails the test: a "qty" of 7.9 becomes 7, and an entry with no "qty" is
    // given 1. An empty entry was skipped above and gets no count.
    if (!n || *n < 0 || *n > rules::items::WIRE_MAX) entry["qty"] = shown_qty(entry);
  }
  return inv;
}

std::int64_t shown_qty(const Json& entry) {
  return std::min(stack_qty(entry), rules::items::WIRE_MAX);
}

Json sound_row(Json entry) {
  if (!entry.is_object()) return entry;
  const auto stored = entry.find("qty");
  // Unlike counted_bag, which fills in a missing count, this leaves the row without one.
  if (stored == entry.end() || stored->is_null()) return entry;
  const std::int64_t n = shown_qty(entry);
  // The type is tested as well as the value, so a count stored as text or as a fraction is
  // replaced by a plain integer even where it reads as the same number.
  if (!stored->is_number_integer() || tv::whole(*stored) != n) entry["qty"] = n;
  return entry;
}

std::int64_t open_slots(const CharacterStore& store, const Json* character) {
  if (!character) return TOTAL;
  const std::int64_t reborn = number_at(*character, "reborn");
  // Measured against the store's clock, so the answer for one record can change with time and is
  // worked out anew for each grant or delivery.
  const bool royal = rules::quests::effect_left(*character, "royal_card_until", store.now()) > 0;
  return rules::items::open_slots(reborn, royal);
}

std::optional<std::int64_t> _first_empty_slot(const Json& inv, std::optional<std::int64_t> limit) {
  return Layout(inv).first_free(limit.value_or(TOTAL));
}

std::map<std::int64_t, Json> inventory_for(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id) {
  std::map<std::int64_t, Json> out;
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return out;
  const Json* inv = field(*c, "inventory");
  if (!inv || !inv->is_object()) return out;
  // Slots of 96 and above and null values are copied too, so a key in this map does not by itself
  // mean that the slot holds an item.
  for (auto it = inv->begin(); it != inv->end(); ++it)
    if (const auto slot = slot_of_key(it.key())) out[*slot] = it.value();
  return out;
}

Json _new_entry(std::int64_t item_type, std::int64_t qty, rules::rng::Source* rng) {
  Json entry{{"type", item_type}, {"qty", qty}};
  // The lines make the entry stateful, so later grants of the same type will not be stacked onto
  // it.
  if (auto lines = rules::holy::birth_lines(item_type, rng)) entry["holy"] = std::move(*lines);
  return entry;
}

bool bag_room(const Json& inv, std::int64_t item_type, std::int64_t qty, std::optional<std::int64_t> limit) {
  return plan_stack(inv, item_type, qty, limit.value_or(TOTAL), true).left <= 0;
}

std::optional<Added> add_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t item_type, std::int64_t qty, bool queue) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Added out;
  // A count of 0 or less falls through to an empty Added and no save. That is a different answer
  // from the nullopt given for a missing character.
  if (qty > 0) {
    Json& inv = bag_of(*c);
    // The whole quantity is planned before the first write. For 5 items with room for 3, `landed`
    // becomes 3 and the other 2 go to the queue, or are dropped when `queue` is false.
    const Plan p = plan_stack(inv, item_type, qty, open_slots(store, c), true);
    out.changed_slots = apply(inv, p, item_type, store.services().rng);
    out.landed = qty - p.left;
    if (p.left > 0) {
      if (queue) {
        std::tie(out.queued, out.lost) = _queue_owed(store, identity_hex, *c, item_type, p.left);
      } else {
        logger()->warn("add_item: id={} bag full, {} x type {} didn't fit", char_id, p.left, item_type);
      }
    }
  }
  // Items that were only lost do not cause a save. They are still reported in the result and in
  // the character's note.
  if (!out.changed_slots.empty() || out.queued > 0) store.save(identity_hex);
  return out;
}

bool handed(const std::optional<Added>& result) {
  // One item landed or queued is enough, even if the rest of the grant was lost, so a caller that
  // needs the exact figures has to read the Added itself.
  return result && (!result->changed_slots.empty() || result->queued > 0);
}

void _note_landed(Json& got, std::int64_t item_type, const Added& result) {
  if (!got.is_object()) got = Json::object();
  auto append = [&](const char* key, std::int64_t n) {
    Json& list = got[key];
    if (!list.is_array()) list = Json::array();
    list.push_back(Json::array({item_type, n}));
  };
  // A list appears only once it has something in it. A grant with 3 landed and 2 queued adds
  // [type, 3] to "items" and [type, 2] to "waiting", and raises "queued" by 2.
  if (result.landed > 0) append("items", result.landed);
  if (result.queued > 0) append("waiting", result.queued);
  // An absent total reads as 0, so the first grant on an empty receipt needs no setup.
  got["queued"] = number_at(got, "queued") + result.queued;
  got["lost"] = number_at(got, "lost") + result.lost;
}

std::optional<Json> set_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t slot, std::int64_t item_type, std::int64_t qty) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  if (slot < 0 || slot >= TOTAL) {
    logger()->warn("set_slot: id={} slot {} is outside the bag (0..{}): refused", char_id, slot, TOTAL - 1);
    return std::nullopt;
  }
  Json& inv = bag_of(*c);
  const std::string key = std::to_string(slot);
  if (qty <= 0) {
    inv.erase(key);
  } else {
    inv[key] = _new_entry(item_type, qty, store.services().rng);
  }
  store.save(identity_hex);
  return *c;
}

std::optional<Json> clear_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::int64_t slot) {
  // The count of 0 picks set_slot's erasing branch, where the type is never looked at.
  return set_slot(store, identity_hex, char_id, slot, 0, 0);
}

Taken take_from_slot(Json& inv, std::int64_t slot, std::int64_t item_type, std::int64_t count) {
  if (slot < 0 || slot >= TOTAL || !inv.is_object()) return {std::nullopt, std::string(REFUSE_NOT_IN_BAG)};
  const auto it = inv.find(std::to_string(slot));
  if (it == inv.end() || !it->is_object()) return {std::nullopt, std::string(REFUSE_NOT_IN_BAG)};
  // Tested after the slot, so a bad count aimed at an empty slot is answered with
  // REFUSE_NOT_IN_BAG.
  if (count < 1) return {std::nullopt, std::string(REFUSE_BAD_COUNT)};
  if (number_at(*it, "type") != item_type || stack_qty(*it) < count)
    return {std::nullopt, std::string(REFUSE_SLOT_CHANGED)};
  // The stored figures as integers, so that the trade rules' strict reading holds.
  (*it)["type"] = item_type;
  (*it)["qty"] = stack_qty(*it);
  return {rules::trade::take_from(inv, slot, count), std::nullopt};
}

Outcome consume_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type, std::int64_t count) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  Json* inv = field(*c, "inventory");
  // Stands in for a missing bag, so that case is refused as an empty slot by the same check.
  Json none = Json::object();
  Taken t = take_from_slot(inv ? *inv : none, slot, item_type, count);
  // A refusal still returns the character's record beside the reason. Only a missing character
  // comes back without a record.
  if (t.refusal) return {*c, t.refusal};
  store.save(identity_hex);
  return {*c, std::nullopt};
}

std::optional<Json> BagConsumer::consume_item(std::string_view identity_hex, std::int64_t char_id,
                                              std::int64_t slot, std::int64_t item_type, std::int64_t count) {
  // The qualified name reaches the free function; unqualified, the call would find this member
  // instead. The seam has no place for a reason, so any refusal becomes nothing.
  Outcome spent = accounts::consume_item(store_, identity_hex, char_id, slot, item_type, count);
  if (spent.refusal) return std::nullopt;
  return std::move(spent.record);
}

// ---- the owed-item queue

std::pair<std::int64_t, std::int64_t> _queue_owed(CharacterStore& store, std::string_view identity_hex,
                                                  Json& character, std::int64_t item_type, std::int64_t qty) {
  if (qty <= 0) return {0, 0};
  Json& queue = character["owed_items"];
  if (!queue.is_array()) queue = Json::array();
  std::int64_t left = qty;
  std::int64_t queued = 0;
  const std::int64_t cap = cap_of(item_type);
  if (seam::is_stackable(item_type)) {
    for (Json& rec : queue) {
      if (left <= 0) break;
      if (!rec.is_object() || number_at(rec, "type") != item_type || seam::has_state(rec)) continue;
      // Can be 0 or less when a record already holds its cap or more, hence the skip below.
      const std::int64_t add = std::min(cap - stack_qty(rec), left);
      if (add <= 0) continue;
      rec["qty"] = stack_qty(rec) + add;
      left -= add;
      queued += add;
    }
  }
  // The size counts records of all types, so a queue full of other items leaves no place here.
  // With a cap of 100, a plain record holding 90, one place left and 250 to queue, 10 merge, 100
  // take the last place and 140 are lost.
  while (left > 0 && static_cast<std::int64_t>(queue.size()) < OWED_MAX) {
    const std::int64_t n = std::min(cap, left);
    queue.push_back(_new_entry(item_type, n, store.services().rng));
    left -= n;
    queued += n;
  }
  const std::int64_t lost = std::max<std::int64_t>(0, left);
  const std::int64_t id = number_at(character, "id");
  // Figures add up over grants until take_owed_note removes them. Since `qty` is above 0 and is
  // split between queued and lost, a note raised here has something to tell, and its mere presence
  // is what owed_note_pending tests.
  auto& note = store.owed_notes()[{std::string(identity_hex), id}];
  note.queued += queued;
  note.lost += lost;
  const std::string id_text = text_field(character, "id");
  if (queued > 0)
    logger()->info("owed: id={} bag full, {} x type {} queued ({} entries waiting)", id_text, queued,
                   item_type, queue.size());
  if (lost > 0)
    logger()->warn("owed: id={} bag full and the queue at {}, {} x type {} ({}) LOST", id_text, OWED_MAX,
                   lost, item_type, seam::name(item_type));
  return {queued, lost};
}

std::vector<std::pair<std::int64_t, std::int64_t>> deliver_owed_items(CharacterStore& store,
                                                                      std::string_view identity_hex,
                                                                      std::int64_t char_id) {
  std::vector<std::pair<std::int64_t, std::int64_t>> landed;
  Json* c = store.record(identity_hex, char_id);
  if (!c) return landed;
  Json* queue = field(*c, "owed_items");
  if (!queue || !queue->is_array() || queue->empty()) return landed;
  // Work on a copy of the bag and the queue: nothing is written unless something lands.
  Json inv = field(*c, "inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  // Taken once for the whole delivery, so every record is placed under the same limit.
  const std::int64_t limit = open_slots(store, c);
  Json keep = Json::array();
  for (const Json& rec : *queue) {
    const std::int64_t type = rec.is_object() ? number_at(rec, "type") : 0;
    // A record stored without its count owes one, as a bag stack holds one; a damaged count
    // owes what the bag would show of it (shown_qty), and lands written as that.
    const std::int64_t count = shown_qty(rec);
    // Leaves the record out of `keep`, so it disappears from the queue, but only when something
    // else lands and the queue is rewritten.
    if (count <= 0) continue;
    if (seam::has_state(rec) || !seam::is_stackable(type)) {
      const auto slot = _first_empty_slot(inv, limit);
      if (!slot) {
        // The walk goes on after a record that finds no slot, because a later one may still fit
        // onto a stack already in the bag.
        keep.push_back(rec);
        continue;
      }
      inv[std::to_string(*slot)] = sound_row(rec);
      landed.emplace_back(type, count);
      continue;
    }
    // Plans against the working copy, so each record sees what earlier ones took. If 30 of 50 fit,
    // (type, 30) is reported and a record of 20 keeps its place in the queue.
    const Plan p = plan_stack(inv, type, count, limit, true);
    apply(inv, p, type, store.services().rng);
    if (p.left < count) landed.emplace_back(type, count - p.left);
    if (p.left > 0) {
      Json rest = rec;
      rest["qty"] = p.left;
      keep.push_back(std::move(rest));
    }
  }
  // Leaves without touching the record: the changed copy and `keep` are dropped, and no save is
  // made.
  if (landed.empty()) return landed;
  (*c)["inventory"] = std::move(inv);
  // Read now because `keep` is moved from below, and the log line still needs its size.
  const std::size_t waiting = keep.size();
  if (keep.empty()) {
    // An emptied queue loses its key altogether, and the next call then returns early.
    c->erase("owed_items");
  } else {
    (*c)["owed_items"] = std::move(keep);
  }
  store.save(identity_hex);
  logger()->info("owed: id={} delivered {} ({} entries still waiting)", char_id, stacks_text(landed),
                 waiting);
  return landed;
}

std::int64_t owed_count(const Json* character, std::int64_t item_type) {
  if (!character) return 0;
  const Json* queue = field(*character, "owed_items");
  if (!queue || !queue->is_array()) return 0;
  std::int64_t n = 0;
  // The sum saturates, so very large stored counts stop at the limit rather than overflow.
  for (const Json& rec : *queue)
    if (number_at(rec, "type") == item_type) n = saturating_add(n, stack_qty(rec));
  return n;
}

bool owed_note_pending(const CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  return store.owed_notes().contains(
      std::pair<std::string, std::int64_t>{std::string(identity_hex), char_id});
}

std::pair<std::int64_t, std::int64_t> take_owed_note(CharacterStore& store, std::string_view identity_hex,
                                                     std::int64_t char_id) {
  auto& notes = store.owed_notes();
  const auto it = notes.find(std::pair<std::string, std::int64_t>{std::string(identity_hex), char_id});
  if (it == notes.end()) return {0, 0};
  // Copied out before the erase, which ends the life of the iterator.
  const auto out = std::make_pair(it->second.queued, it->second.lost);
  notes.erase(it);
  return out;
}

bool bag_room_for(const Json& inv, const Stacks& stacks, std::optional<std::int64_t> limit) {
  Json copy = inv.is_object() ? inv : Json::object();
  for (const auto& [item_type, qty] : stacks) {
    // Each stack is planned on a copy that already holds the earlier ones. With a cap of 100 and
    // one free slot in a bag without that type, two stacks of 60 do not fit: the first takes the
    // slot, the second adds 40 to it and 20 are left over.
    const Plan p = plan_stack(copy, item_type, qty, limit.value_or(TOTAL), true);
    if (p.left > 0) return false;
    // Plain rows stand in for what add_item writes: the room is the same, no lines drawn.
    for (const auto& [key, add] : p.top_ups) copy[key]["qty"] = stack_qty(copy[key]) + add;
    for (const auto& [slot, n] : p.fresh) copy[std::to_string(slot)] = Json{{"type", item_type}, {"qty", n}};
  }
  return true;
}

// The pointer leads into the record itself and is good only until the bag is next changed.
const Json* bag_entry(const Json& character, std::int64_t slot) {
  const Json* inv = field(character, "inventory");
  if (!inv || !inv->is_object() || slot < 0 || slot >= TOTAL) return nullptr;
  const auto it = inv->find(std::to_string(slot));
  return it == inv->end() || !it->is_object() ? nullptr : &*it;
}

Json* bag_entry(Json& character, std::int64_t slot) {
  // The cast to const picks the other overload; without it this one would call itself. Taking the
  // const off again is sound because `character` came in as non-const.
  return const_cast<Json*>(bag_entry(static_cast<const Json&>(character), slot));
}

std::string stacks_text(const Stacks& stacks) {
  std::string out = "[";
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    if (i) out += ", ";
    out += "(" + std::to_string(stacks[i].first) + ", " + std::to_string(stacks[i].second) + ")";
  }
  return out + "]";
}

}  // namespace ks2::server::accounts
