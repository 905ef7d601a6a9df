/*
 * Works out a character's stats from its stored record and moves pieces between the bag and the
 * doll. The stats are computed on each call, so a change of gear leaves no stored figure to
 * refresh except hp and mp, which _clamp_vitals brings back within the new maxima. equip_from_slot
 * and unequip keep the equipment, sockets and holy maps in step under one doll slot, then clamp,
 * then save. equipment_for, sockets_for and holy_for read through store.peek and hand out copies.
 */
#include "server/accounts/bag/gear.h"

#include <algorithm>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/gm.h"
#include "rules/holy/draws.h"
#include "rules/items/bonus.h"
#include "rules/items/equip.h"
#include "rules/items/named.h"
#include "rules/pets/stats.h"
#include "rules/shapeshift/shape.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace stats = rules::stats;
namespace items = rules::items;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A missing member answers with a reference to one static null, so callers can bind the result
// without a lifetime concern.
const Json& member_or_null(const Json& record, std::string_view key) {
  static const Json none;
  const Json* v = field(record, key);
  return v ? *v : none;
}

// A level that reads as 0 counts as level 1.
std::int64_t level_of(const Json& c) {
  const std::int64_t level = number_at(c, "level");
  return level == 0 ? 1 : level;
}

stats::BonusMap shape_bonus(const Json& c) {
  stats::BonusMap out;
  if (const Json* shape = rules::shapeshift::active(c))
    for (const auto& [key, value] : rules::shapeshift::bonus_of(*shape))
      out[key] += static_cast<double>(value);
  return out;
}

stats::Allocation allocation(const Json& c) {
  return rules::pets::allocation_of(member_or_null(c, "allocated"));
}

// A worn-set map as stored, or an empty object.
Json worn_map(const Json& c, std::string_view key) {
  const Json* v = field(c, key);
  return v && v->is_object() ? *v : Json::object();
}

// Empty strings, lists and objects count as nothing, while any number or boolean counts as
// something, even 0 or false.
bool holds_something(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_array() || v.is_object() || v.is_string()) return !v.empty();
  return true;
}

// Creates the member when it is absent and replaces anything that is not an object with an empty
// one, so the caller can write keys into it at once.
Json& map_on(Json& c, const char* key) {
  Json& m = c[key];
  if (!m.is_object()) m = Json::object();
  return m;
}

// Removes and answers what `m` holds under `slot` (null when nothing).
Json take_key(Json* m, std::string_view slot) {
  // A null pointer is accepted, so the result of field() can be passed in directly for a map the
  // record may lack.
  if (!m || !m->is_object()) return nullptr;
  const auto it = m->find(slot);
  if (it == m->end()) return nullptr;
  Json out = std::move(*it);
  m->erase(it);
  return out;
}

Json gem_list(const Json& v) {
  Json out = Json::array();
  if (v.is_array())
    for (const Json& g : v) out.push_back(rules::table_value::stored_integer(g));
  return out;
}

}  // namespace

stats::Stats derived_stats(const Json& c, const Blessing& blessing) {
  const stats::BonusMap worn = items::equip_bonus(member_or_null(c, "equipment"),
                                                  member_or_null(c, "sockets"), member_or_null(c, "holy"));
  const std::vector<stats::Pick> path = stats::path_of(c);
  // The blessing is tested before the call because calling an empty std::function throws.
  const stats::BonusMap bonus = stats::merge_bonus(
      worn, stats::path_resistances(path), blessing ? blessing(c) : stats::BonusMap{}, shape_bonus(c));
  stats::Stats s = stats::compute_stats(number_at(c, "class"), level_of(c), number_at(c, "reborn"),
                                        allocation(c), bonus, number_at(c, "gender"), stats::prev_pick_of(c));
  // The fixed figures are set last and replace only these four results, so gear and blessings do
  // not move them; the other stats stay as computed.
  if (rules::gm::is_gm_char(c)) {
    s.max_hp = rules::gm::STATS.max_hp;
    s.max_mp = rules::gm::STATS.max_mp;
    s.atk = rules::gm::STATS.atk;
    s.spd = rules::gm::STATS.spd;
  }
  return s;
}

stats::Stats char_stats(const CharacterStore& store, const Json& c) {
  return derived_stats(c, store.services().guild_blessing);
}

// Adds the gear and shape bonuses to the character's own attributes; the guild blessing and the
// rebirth path's resistances are left out.
stats::Allocation stat_points_of(const Json& c, std::optional<std::string_view> without_slot) {
  const stats::Attributes own = stats::total_attributes(number_at(c, "class"), level_of(c), allocation(c));
  Json equipment = worn_map(c, "equipment");
  Json sockets = worn_map(c, "sockets");
  Json holy = worn_map(c, "holy");
  // The slot is erased from all three maps, so its gems and lines are left out along with the
  // piece. These are copies, and the record keeps what is worn.
  if (without_slot) {
    equipment.erase(*without_slot);
    sockets.erase(*without_slot);
    holy.erase(*without_slot);
  }
  const stats::BonusMap gear =
      stats::merge_bonus(items::equip_bonus(equipment, sockets, holy), shape_bonus(c));
  stats::Allocation out;
  // The cast drops the fraction of the bonus: 20 own points and a bonus of 3.7 give 23.
  for (const std::string_view key : stats::ATTRS)
    out[std::string(key)] = own[key] + static_cast<std::int64_t>(stats::bonus_value(gear, key));
  return out;
}

std::int64_t strength_of(const Json& c) {
  return stat_points_of(c).at("str");
}

void _clamp_vitals(const CharacterStore& store, Json& c) {
  // With a new maximum of 420, a stored hp of 500 becomes 420 and one of 100 stays. The inner max
  // keeps the upper bound from falling below 0, which std::clamp requires.
  const Maxima full = store.services().char_stats(c);
  if (c.contains("hp"))
    c["hp"] = std::clamp<std::int64_t>(number_at(c, "hp"), 0, std::max<std::int64_t>(0, full.max_hp));
  if (c.contains("mp"))
    c["mp"] = std::clamp<std::int64_t>(number_at(c, "mp"), 0, std::max<std::int64_t>(0, full.max_mp));
}

std::map<std::string, std::int64_t> equipment_for(CharacterStore& store, std::string_view identity_hex,
                                                  std::int64_t char_id) {
  std::map<std::string, std::int64_t> out;
  const Json* c = store.peek(identity_hex, char_id);
  if (!c) return out;
  // The copy is named so that it outlives the loop; items() refers to the object it is called on.
  const Json worn = worn_map(*c, "equipment");
  for (const auto& [slot, type] : worn.items()) out[slot] = rules::table_value::stored_integer(type);
  return out;
}

// With 300 in the bar, an amount of 500 strikes 300 and leaves 0. A negative amount strikes
// nothing, and a negative bar is written back as 0.
std::int64_t strike_exp(Json& c, std::int64_t amount) {
  const std::int64_t bar = std::max<std::int64_t>(0, number_at(c, "exp"));
  const std::int64_t struck = std::min(bar, std::max<std::int64_t>(0, amount));
  c["exp"] = bar - struck;
  return struck;
}

// The wear rules and the room for a swapped piece are settled before take_from_slot, so a refusal
// from them leaves the doll and the bag's pieces where they were.
Outcome equip_from_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t bag_slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  const std::string key = std::to_string(bag_slot);
  Json* inv = field(*c, "inventory");
  if (!inv || !inv->is_object() || !inv->contains(key) || !(*inv)[key].is_object())
    return {*c, std::string(REFUSE_EMPTY_SLOT)};
  const std::int64_t type = number_at((*inv)[key], "type");
  const std::int64_t held = stack_qty((*inv)[key]);
  // Runs before the wear check because need_of reads the same entry. The answer is kept so that a
  // refusal can still save the entry.
  const bool drew = rules::holy::ensure_lines(type, (*inv)[key]);

  items::Wearer wearer{.class_byte = number_at(*c, "class"),
                       .gender_byte = number_at(*c, "gender"),
                       .level = level_of(*c),
                       .reborn = number_at(*c, "reborn"),
                       .attrs = stat_points_of(*c),
                       .need = rules::holy::need_of(type, (*inv)[key])};
  std::optional<std::string> why = items::can_equip(type, wearer);
  const auto eq = items::equip_info(type);
  const auto curse = items::curse(type);
  const std::string doll = eq ? eq->slot : std::string();
  const Json* worn = field(*c, "equipment");
  // A cursed piece is consumed and never reaches the doll, so it swaps nothing out.
  const bool swapping = !curse && worn && worn->is_object() && worn->contains(doll);
  // A piece swapped out of the doll goes back to the slot the new one left, or, when the
  // rest of a stack still stands there, to a free slot of its own.
  std::optional<std::int64_t> back_to = bag_slot;
  // A single piece empties its own slot, so even a full bag can swap. With 3 held, 2 stay behind
  // and another slot has to be found before anything moves.
  if (!why && swapping && held > 1) {
    back_to = _first_empty_slot(*inv, open_slots(store, c));
    if (!back_to) why = std::string(REFUSE_BAG_FULL);
  }
  if (why) {
    // Lines just drawn are saved even though the piece is refused; otherwise they would depend on
    // some later save.
    if (drew) store.save(identity_hex);
    return {*c, why};
  }

  Taken piece = take_from_slot(*inv, bag_slot, type, 1);
  if (!piece.entry) return {*c, piece.refusal};  // held is at least 1 here; never met

  // The piece has already left the bag here. The worn set is unchanged, so hp and mp need no
  // clamping.
  if (curse) {
    const std::int64_t struck = strike_exp(*c, number_at(*curse, "exp"));
    logger()->info("equip_from_slot: id={} put on cursed item {} -- {} exp struck off, the piece gone",
                   char_id, type, struck);
    store.save(identity_hex);
    return {*c, std::nullopt};
  }

  Json& equipment = map_on(*c, "equipment");
  // The old type has to be taken out before the new one is written under the same key, or it would
  // be lost.
  const Json previous = take_key(&equipment, doll);
  equipment[doll] = type;
  Json& sockets = map_on(*c, "sockets");
  const Json gems_in = gem_list(member_or_null(*piece.entry, "gems"));
  // The old gems leave the doll slot even when the new piece has none, so a piece never inherits
  // the gems of the one before it. The holy lines below follow the same order.
  const Json gems_out = gem_list(take_key(&sockets, doll));
  if (!gems_in.empty()) sockets[doll] = gems_in;
  Json& holy = map_on(*c, "holy");
  const Json lines_in = member_or_null(*piece.entry, "holy");
  const Json lines_out = take_key(&holy, doll);
  if (holds_something(lines_in)) holy[doll] = lines_in;

  // Only a piece that was really worn goes back, carrying its own gems and lines; gem and line
  // members are added only when they hold something.
  if (!previous.is_null()) {
    Json back{{"type", rules::table_value::stored_integer(previous)}, {"qty", 1}};
    if (!gems_out.empty()) back["gems"] = gems_out;
    if (holds_something(lines_out)) back["holy"] = lines_out;
    (*c)["inventory"][std::to_string(*back_to)] = std::move(back);
  }
  // Clamped after all three maps are updated, since the maxima depend on each of them.
  _clamp_vitals(store, *c);
  store.save(identity_hex);
  return {*c, std::nullopt};
}

Unequipped unequip(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::string_view slot_name) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), std::nullopt};
  const Json* worn = field(*c, "equipment");
  if (!worn || !worn->is_object() || !worn->contains(slot_name))
    return {*c, std::string(REFUSE_NOTHING_WORN), std::nullopt};
  const Json* inv = field(*c, "inventory");
  // The free slot is found before anything leaves the doll, so a full bag refuses with the piece
  // still worn. No limit from open_slots is passed here, unlike in equip_from_slot.
  const auto slot = _first_empty_slot(inv ? *inv : Json::object());
  if (!slot) return {*c, std::string(REFUSE_BAG_FULL), std::nullopt};

  Json entry{{"type", rules::table_value::stored_integer(take_key(field(*c, "equipment"), slot_name))},
             {"qty", 1}};
  // A record without sockets gives an empty list here, and the bag entry then carries no gems
  // member.
  const Json gems = gem_list(take_key(field(*c, "sockets"), slot_name));
  if (!gems.empty()) entry["gems"] = gems;
  const Json lines = take_key(field(*c, "holy"), slot_name);
  if (holds_something(lines)) entry["holy"] = lines;
  Json& bag = (*c)["inventory"];
  // A record with no bag yet gets an empty one, so that the piece has somewhere to go.
  if (!bag.is_object()) bag = Json::object();
  bag[std::to_string(*slot)] = std::move(entry);
  _clamp_vitals(store, *c);
  store.save(identity_hex);
  return {*c, std::nullopt, slot};
}

namespace {

// Shared by the two readers below. A missing character gives an empty map, and slots whose value
// is empty are left out.
std::map<std::string, Json> worn_copies(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, std::string_view key) {
  std::map<std::string, Json> out;
  const Json* c = store.peek(identity_hex, char_id);
  if (!c) return out;
  const Json worn = worn_map(*c, key);
  for (const auto& [slot, value] : worn.items())
    if (holds_something(value)) out[slot] = value;
  return out;
}

}  // namespace

std::map<std::string, Json> sockets_for(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id) {
  return worn_copies(store, identity_hex, char_id, "sockets");
}

std::map<std::string, Json> holy_for(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id) {
  return worn_copies(store, identity_hex, char_id, "holy");
}

}  // namespace ks2::server::accounts
