/*
 * Changes the look stored on a character and moves shape potions through its bag. Each operation
 * first reads what it needs and returns while a refusal is still possible, so nothing is written
 * or spent before that point. The two potion uses then write the look and hand over to one helper
 * that spends the potion, holds the bars and saves, while the two timed endings clamp and save for
 * themselves. Gifts, containers and the tripod share the slot lookup or the bag count instead, and
 * leave the adding of potions to the bag's own functions.
 */
#include "server/accounts/character/shapes.h"

#include <cstdlib>
#include <string_view>

#include "rules/shapeshift/forms.h"
#include "rules/shapeshift/shape.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/gear.h"

namespace ks2::server::accounts {

namespace shapeshift = rules::shapeshift;

namespace {

// The type in `slot` when the slot holds at least one of it; nothing otherwise.
std::optional<std::int64_t> type_in(const Json& character, std::int64_t slot) {
  // An entry that is not an object, or a pile below one piece, counts as an empty slot, so callers
  // test one optional and never look at the entry themselves.
  const Json& inv = core::member(character, "inventory");
  const Json& e = core::member(inv, std::to_string(slot));
  if (!e.is_object() || stack_qty(e) < 1) return std::nullopt;
  return number_at(e, "type");
}

// A count that does not read as an integer stays in the map as 0; a value that is not an object
// gives an empty map.
shapeshift::Held held_of(const Json& v) {
  shapeshift::Held out;
  if (!v.is_object()) return out;
  for (const auto& [k, n] : v.items()) out[k] = integer_of(n).value_or(0);
  return out;
}

// Starts from an object so that an emptied map is written as {} and not as null: container_state
// tells an opened container from a fresh one by that.
Json held_json(const shapeshift::Held& h) {
  Json out = Json::object();
  for (const auto& [k, n] : h) out[k] = n;
  return out;
}

// Spends the potion and finishes a change of look: the bars held, the save asked for.
Json settle(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
            std::int64_t type) {
  // The caller has already written the new look. The record is looked up again after the bag call,
  // and the bars are clamped last because the maxima depend on the look.
  consume_item(store, identity_hex, char_id, slot, type, 1);
  Json* c = store.record(identity_hex, char_id);
  _clamp_vitals(store, *c);
  store.save(identity_hex);
  return *c;
}

}  // namespace

ShapeOutcome set_shape(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  const auto type = type_in(*c, slot);
  // An item without a potion row and a row that is not live are refused alike: the record comes
  // back unchanged with a null spec.
  auto spec = type ? shapeshift::potion(*type) : nullptr;
  if (!spec || !spec->live()) return {*c, nullptr};
  (*c)["shape"] = Json{{"item", *type},
                       {"file", *spec->file},
                       {"until", store.now() + static_cast<double>(shapeshift::duration_seconds())}};
  return {settle(store, identity_hex, char_id, slot, *type), spec};
}

ReduceOutcome reduce_shape(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  // An empty slot gives no type, which never equals the potion's number, so this one test also
  // covers it.
  if (type_in(*c, slot) != shapeshift::REDUCTIVE_POTION) return {*c, std::nullopt};
  // Taken before the erase below, since both the "reduced" mark and the reported result depend on
  // whether a shape was worn.
  const bool had_shape = shapeshift::active(*c) != nullptr;
  const std::int64_t reborn = number_at(*c, "reborn");
  // A worn shape always gets through. For a reborn character wearing one, the first potion takes
  // the shape off, the second sets "reduced", and a third is refused here and stays in the bag.
  if (!had_shape && (reborn <= 0 || core::member(*c, "reduced") == Json(true))) return {*c, std::nullopt};
  c->erase("shape");
  if (reborn > 0 && !had_shape) (*c)["reduced"] = true;
  return {settle(store, identity_hex, char_id, slot, shapeshift::REDUCTIVE_POTION),
          had_shape ? Reduction::shape : Reduction::reduced};
}

double shape_left(const CharacterStore& store, const Json* character) {
  return character ? shapeshift::left(*character, store.now()) : 0.0;
}

bool expire_shape(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  // This test writes nothing when the shape still runs, so a call that finds no change costs no
  // save.
  if (!c || !shapeshift::expired(*c, store.now())) return false;
  c->erase("shape");
  _clamp_vitals(store, *c);
  store.save(identity_hex);
  return true;
}

std::vector<std::string> end_shape_session(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id) {
  std::vector<std::string> out;
  Json* c = store.record(identity_hex, char_id);
  if (!c) return out;
  // The mark goes whatever its value, but only a true one is reported.
  if (c->contains("reduced")) {
    if ((*c)["reduced"] == Json(true)) out.emplace_back("reduced");
    c->erase("reduced");
  }
  // A shape with time left is kept through the logoff; its "until" goes on counting.
  if (shapeshift::expired(*c, store.now())) {
    c->erase("shape");
    out.emplace_back("shape");
  }
  if (out.empty()) return out;
  _clamp_vitals(store, *c);
  store.save(identity_hex);
  return out;
}

std::optional<std::vector<shapeshift::GiftRow>> grant_shape_gift(CharacterStore& store,
                                                                 std::string_view identity_hex,
                                                                 std::int64_t char_id, std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const auto type = type_in(*c, slot);
  if (!type) return std::vector<shapeshift::GiftRow>{};
  // The rows are drawn before the room is checked, because their number is the room the gift
  // needs.
  const auto rows = shapeshift::gift_rows(*type, store.services().rng);
  if (rows.empty()) return rows;
  // Counts on a copy with the gift's last piece already gone, so its own slot can take a row. With
  // 5 open slots, four filled by other things and a single gift in the fifth, one row fits and two
  // are refused.
  Json copy = core::member(*c, "inventory");
  const std::string key = std::to_string(slot);
  if (stack_qty(copy[key]) <= 1) copy.erase(key);
  std::int64_t free = 0;
  for (std::int64_t s = 0; s < open_slots(store, c); ++s)
    if (!copy.contains(std::to_string(s))) ++free;
  // Asks for one free slot per row even where a potion could join a pile, so the gift is given
  // whole or not touched.
  if (free < static_cast<std::int64_t>(rows.size())) return std::nullopt;
  // Spent before the adds, so that the slot counted as free above really is free when the rows
  // arrive.
  consume_item(store, identity_hex, char_id, slot, *type, 1);
  for (const auto& r : rows) add_item(store, identity_hex, char_id, r.potion, r.count);
  return rows;
}

std::optional<std::pair<std::int64_t, shapeshift::Held>> container_state(const Json& character,
                                                                         std::int64_t slot) {
  const auto type = type_in(character, slot);
  if (!type || !shapeshift::is_container(*type)) return std::nullopt;
  const Json& held =
      core::member(core::member(core::member(character, "inventory"), std::to_string(slot)), "held");
  // A container without a "held" map has not been drawn from and reads as full; an empty map stays
  // empty.
  return std::make_pair(*type, held.is_object() ? held_of(held) : shapeshift::fresh_held(*type));
}

std::pair<std::optional<std::int64_t>, std::optional<std::string_view>> take_from_container(
    CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
    std::int64_t choice) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, "no character"};
  const auto state = container_state(*c, slot);
  if (!state) return {std::nullopt, "no container"};
  // Draws from a copy of the contents; the record changes only after the room check has passed.
  const shapeshift::Draw d = shapeshift::take(state->first, state->second, choice, store.services().rng);
  if (!d.potion) return {std::nullopt, "nothing left"};
  // The container still fills its slot here, so a last potion needs room beside it.
  if (!bag_room(core::member(*c, "inventory"), *d.potion, 1, open_slots(store, c)))
    return {std::nullopt, "no room"};
  Json& entry = (*c)["inventory"][std::to_string(slot)];
  // The contents are dropped before one container is consumed, so a further one in the same pile
  // starts with fresh contents.
  if (d.emptied) {
    entry.erase("held");
    consume_item(store, identity_hex, char_id, slot, state->first, 1);
  } else {
    entry["held"] = held_json(d.held);
  }
  add_item(store, identity_hex, char_id, *d.potion, 1);
  return {*d.potion, std::nullopt};
}

std::optional<std::pair<std::int64_t, bool>> roll_shape_drop(CharacterStore& store,
                                                             std::string_view identity_hex,
                                                             std::int64_t char_id,
                                                             const std::vector<std::string>& names) {
  // Asked after every fight won: a look that marks nothing unless a tripod is carried.
  const Json* seen = store.peek(identity_hex, char_id);
  if (!seen || count_items_bag(*seen, shapeshift::DRAGON_TRIPOD) <= 0) return std::nullopt;
  rules::rng::Source* rng = store.services().rng;
  const Json chance = shapeshift::knob("tripod_chance", 0.15);
  // KS2_SHAPE_FORCE_DROP=1 makes every roll hit, for test harnesses.
  const char* forced = std::getenv("KS2_SHAPE_FORCE_DROP");
  // With the force set, no number is drawn for the chance. Otherwise a draw of 0.15 misses at a
  // chance of 0.15 and 0.14 hits; a knob that is not a number falls back to 0.15.
  if ((forced == nullptr || std::string_view(forced) != "1") &&
      rules::rng::or_default(rng).random() >= (chance.is_number() ? chance.get<double>() : 0.15))
    return std::nullopt;
  const auto potion = shapeshift::drop_for(names, rng);
  // A hit that yields no potion for these names ends here and does not count against the tripod.
  if (!potion) return std::nullopt;
  add_item(store, identity_hex, char_id, *potion, 1);
  Json* c = store.record(identity_hex, char_id);
  const std::int64_t absorbed = number_at(*c, "tripod_absorbed") + 1;
  const std::int64_t charges = store.services().tripod_charges();
  // With 10 charges the ninth potion stores 9; the tenth stores 0 and takes one tripod from the
  // bag. Comparing with >= also ends a tripod whose count already stands above a lowered limit.
  const bool spent = absorbed >= charges;
  (*c)["tripod_absorbed"] = spent ? 0 : absorbed;
  if (spent) remove_items(*c, Json(shapeshift::DRAGON_TRIPOD), 1);
  store.save(identity_hex);
  return std::make_pair(*potion, spent);
}

}  // namespace ks2::server::accounts
