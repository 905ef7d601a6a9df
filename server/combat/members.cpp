// Members, watchers and the building of a member's units from the stored records: the
// character's unit with its fourteen resistances and the developer's figures, its pet's
// unit in the front cell of its row, and a pet brought onto the field mid-fight.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "rules/gm.h"
#include "rules/holy/lines.h"
#include "rules/pets/fight.h"
#include "rules/skills/skills.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

namespace st = rules::stats;
using values::int_of;
using values::int_or;

namespace detail {

// Clamped while still 64 bits wide, so the cast cannot wrap: 3000000000 becomes 2147483647.
std::int32_t held_damage(std::int64_t amount) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(amount, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Cuts toward zero, so 2.9 gives 2 and -2.9 gives -2.
std::int32_t held_damage(double amount) {
  // NaN compares false with both bounds below and would reach the cast, whose result is then
  // undefined, so it is answered first.
  if (std::isnan(amount)) return 0;
  const double cut = std::trunc(amount);
  // The bounds are tested as reals because casting a real outside the 32-bit range is undefined.
  if (cut >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (cut <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(cut);
}

// Unlike held_damage this refuses a figure out of range instead of clamping it, so a bad record
// stops the build rather than giving a unit an altered bar.
std::int32_t bar(std::int64_t value, const char* what) {
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    throw core::ValueError(std::string(what) + " does not fit a fight figure: " + std::to_string(value));
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace detail

namespace {

// Accepts 0 to 4294967295. The range is checked before the cast, which would otherwise wrap -1 to
// the highest id.
std::uint32_t unit_id_of(const Json& v, const char* what) {
  const std::int64_t id = int_of(v, what);
  if (id < 0 || id > std::numeric_limits<std::uint32_t>::max()) {
    throw core::ValueError(std::string(what) + " does not fit a unit id: " + std::to_string(id));
  }
  return static_cast<std::uint32_t>(id);
}

// A key that holds null counts as missing. `whose` only words the error.
const Json& required(const Json& record, const char* key, const char* whose) {
  const Json& v = core::member(record, key);
  if (v.is_null()) throw core::ValueError(std::string(whose) + " has no \"" + key + "\"");
  return v;
}

// Null reads as empty text, and a value that is not a string as its JSON text, so the number 12
// becomes "12".
std::string text_of(const Json& v) {
  if (v.is_null()) return {};
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A stored bar: the record's figure (full when absent) never above the maximum.
std::int32_t stored_bar(const Json& record, const char* key, std::int64_t max) {
  // The maximum doubles as the default: with a maximum of 100, no figure gives 100, 150 gives 100
  // and 40 stays 40.
  const std::int64_t v = int_or(record, key, max);
  return detail::bar(std::min(v, max), key);
}

// Anything but an object gives an empty map. The key is passed to int_of as the name of the value
// being read.
FigureMap figures_of(const Json& lines) {
  FigureMap out;
  if (!lines.is_object()) return out;
  for (const auto& [k, v] : lines.items()) out.emplace_back(k, int_of(v, k));
  return out;
}

// Both builders call this before they index the slot tables, so a bad place throws instead of
// reading past the array's end.
std::int64_t checked_index(std::int64_t index, std::int64_t side) {
  if (index < 0 || index >= static_cast<std::int64_t>(CHAR_SLOTS.size())) {
    throw core::ValueError("a member's place must be 0 to 4: " + std::to_string(index));
  }
  if (side != 0 && side != 1)
    throw core::ValueError("a member's side must be 0 or 1: " + std::to_string(side));
  return index;
}

}  // namespace

// ---- Services' defaults

HolyLines BattleServices::holy_lines(const Json& worn_holy) const {
  // A character wearing nothing holy gets two empty maps, and the holy rules are not asked.
  if (worn_holy.is_null()) return {};
  return {figures_of(rules::holy::neglect_of(worn_holy)), figures_of(rules::holy::max_of(worn_holy))};
}

std::int64_t BattleServices::sprite_of(const Json& character) const {
  return rules::gm::sprite_of(character);
}

rules::pets::PetStats BattleServices::pet_stats(const Json& pet) const {
  return rules::pets::stats_for(pet);
}

std::shared_ptr<const Json> BattleServices::species(std::int64_t species_id) const {
  return rules::pets::species(species_id);
}

// ---- Member and Watcher

Member::Member(std::string identity_hex_, const Json& character, std::unique_ptr<Unit> unit_,
               std::optional<Json> pet_def_, std::unique_ptr<Unit> pet_, std::int64_t index_,
               FigureMap char_resists_, std::int64_t side_)
    : identity_hex(std::move(identity_hex_)),
      side(FieldSide{side_}),
      char_id(int_of(required(character, "id", "a character record"), "a character's id")),
      unit(unit_.get()),
      pet_def(std::move(pet_def_)),
      pet(pet_.get()),
      index(index_),
      char_resists(std::move(char_resists_)),
      own_unit_(std::move(unit_)) {
  // `unit` and `pet` were read from the owning pointers before those were moved. The initialisers
  // run in the order the header declares the fields, so own_unit_ must stay declared after `unit`.
  if (!unit) throw core::ValueError("a member needs its character's unit");
  // A pet enters `fought` only when both its record and its unit were given; with one missing
  // there is no uid or no unit to list.
  if (pet_def && pet) {
    const std::int64_t uid = int_of(required(*pet_def, "uid", "a pet record"), "a pet's uid");
    fought.push_back({uid, *pet_def, pet});
  }
  // Growth of this vector moves the owning pointers, not the units, so raw pointers to earlier
  // pets stay valid.
  if (pet_) own_pets_.push_back(std::move(pet_));
}

UnitList Member::units() const {
  UnitList out{unit};
  if (pet) out.push_back(pet);
  return out;
}

// A living pet keeps its member standing after the character has fallen.
bool Member::standing() const {
  return unit->alive() || (pet && pet->alive());
}

// Every check runs before the first change, so a refusal leaves `pet`, `pet_def` and `fought` as
// they were, and the refused unit is destroyed with the parameter.
Unit* Member::field_pet(Json record, std::unique_ptr<Unit> unit_) {
  const std::int64_t uid = int_of(required(record, "uid", "a pet record"), "a pet's uid");
  for (const FoughtPet& f : fought) {
    // A unit id holds only the low bits of the uid, so two different pets can end up with the same
    // one. The same uid is let through, because that pet replaces its own entry below.
    if (f.uid != uid && f.unit->id == unit_->id) {
      detail::logger()->error(
          "pet {} of character {} cannot take the field: its unit id {:#010x} is pet {}'s", uid, char_id,
          unit_->id, f.uid);
      return nullptr;
    }
  }
  // The raw pointer is taken before the move empties unit_. A replaced pet's older unit stays in
  // own_pets_, so pointers held elsewhere to it do not dangle.
  Unit* u = unit_.get();
  own_pets_.push_back(std::move(unit_));
  auto it = std::find_if(fought.begin(), fought.end(), [&](const FoughtPet& f) { return f.uid == uid; });
  if (it == fought.end()) {
    fought.push_back({uid, record, u});
  } else {
    it->record = record;
    it->unit = u;
  }
  // The record is moved only here, after `fought` has taken its copy.
  pet = u;
  pet_def = std::move(record);
  return u;
}

// Only the current pet is cleared. The unit stays owned, and its unit id still counts as held when
// another pet is fielded.
void Member::recall_pet() {
  pet = nullptr;
  pet_def.reset();
}

Watcher::Watcher(std::shared_ptr<ConnView> conn_, std::string identity_hex_, const Json& character,
                 std::int64_t file_)
    : conn(std::move(conn_)),
      identity_hex(std::move(identity_hex_)),
      char_id(int_of(required(character, "id", "a spectator's record"), "a spectator's id")),
      name(text_of(core::member(character, "name"))),
      file(file_),
      reborn(0) {
  // Null and an empty string leave `reborn` at 0; any other value has to read as a whole number.
  const Json& r = core::member(character, "reborn");
  if (!(r.is_null() || (r.is_string() && r.get<std::string>().empty()))) reborn = int_of(r, "reborn");
}

// ---- Building a member's units

FigureMap Battle::_char_resists(const Json& character, const CharStats& derived) {
  // The figures come from the gear totals already derived for the character, so they match the
  // ones its unit is built from.
  const st::BonusMap& gear = derived.gear;
  FigureMap out;
  for (std::string_view e : st::ELEMENTS) out.emplace_back(std::string(e), st::element_resistance(e, gear));
  out.emplace_back("drain", st::cap_resist(gear.find("drain")));
  out.emplace_back("death", st::cap_resist(gear.find("death")));
  // The two crit lines are added before the cap, so together they cannot pass the limit one line
  // has.
  out.emplace_back("crit", st::cap_resist(st::bonus_value(gear, "crit") + st::bonus_value(gear, "res_crit")));
  // Pierce is taken as a plain whole number and does not go through cap_resist.
  out.emplace_back("pierce", st::bonus_int(gear, "res_pierce"));
  // Done last so that it replaces every entry above, pierce included, whatever the gear gave.
  if (rules::gm::is_gm_char(character)) {
    for (auto& [key, value] : out) value = rules::gm::RESIST;
  }
  return out;
}

// Builds the character's unit, then the pet's if there is one, and hands both to a Member. Until
// that last step local owning pointers hold them, so a throw on a bad record frees what was built.
std::unique_ptr<Member> Battle::_build_member(const BattleServices& services, const std::string& identity_hex,
                                              const Json& character, const std::optional<Json>& pet,
                                              std::int64_t index, std::int64_t side) {
  // Has to come first, since `index` picks the slot below.
  checked_index(index, side);
  const char* whose = "a character record";
  const std::uint32_t id = unit_id_of(required(character, "id", whose), "a character's id");
  const std::string name = text_of(required(character, "name", whose));
  (void)int_of(required(character, "class", whose), "a character's class");
  // Derived once and shared: the bars, the resistances and the gear lines below read this one
  // result.
  const CharStats d = services.char_stats(character);
  const st::BonusMap& gear = d.gear;
  FigureMap resists = _char_resists(character, d);
  const HolyLines holy = services.holy_lines(core::member(character, "holy"));

  UnitOptions o;
  // The challenged side's slots are the starting side's plus 10.
  o.slot = CHAR_SLOTS[static_cast<std::size_t>(index)] + 10 * side;
  o.id = id;
  o.name = name;
  o.max_hp = detail::bar(d.max_hp, "max_hp");
  // The stored health is held to the maximum just derived, so a character whose maximum has
  // dropped does not enter above it.
  o.hp = stored_bar(character, "hp", d.max_hp);
  o.atk = d.atk;
  o.spd = d.spd;
  o.file = services.sprite_of(character);
  o.type = TYPE_PLAYER;
  o.level = d.level;
  o.max_mp = detail::bar(d.max_mp, "max_mp");
  o.mp = stored_bar(character, "mp", d.max_mp);
  o.skills = rules::skills::loadout(character);
  // The difference is taken in reals (the floor is cut first) and held to 64 bits.
  o.spell_mp =
      values::nearest(std::max(1.0, static_cast<double>(d.max_mp) - std::trunc(d.mp_floor.value_or(0.0))));
  o.bill_mp = rules::skills::bill_mp(d.max_mp, d.mp_ref);
  // Copied, not moved: the same map is still needed for the pet call and for the Member.
  o.resists = resists;
  o.reborn = int_or(character, "reborn", 0);
  o.gear_defence = d.def;
  o.gear_dodge = st::bonus_int(gear, "dodge");
  // Hit and crit start from a base that every character has, with gear added on top. The berserk,
  // combo, pierce and counter figures are gear alone.
  o.hit_rate = st::BASE_HIT_RATE + st::bonus_int(gear, "hit");
  o.berserk_rate = st::bonus_int(gear, "berserk_rate");
  o.berserk_dmg = st::bonus_int(gear, "berserk_dmg");
  o.crit_rate = st::CRIT_RATE + st::bonus_int(gear, "crit_rate");
  o.crit_dmg = st::CRIT_DAMAGE + st::bonus_int(gear, "crit_dmg");
  o.combo_rate = st::bonus_int(gear, "combo_rate");
  o.combo_count = st::bonus_int(gear, "combo_count");
  o.neglect = holy.neglect;
  o.maxed = holy.maxed;
  o.pierce_rate = st::bonus_int(gear, "pierce_rate");
  o.pierce_dmg = st::bonus_int(gear, "pierce_dmg");
  o.counter_rate = st::bonus_int(gear, "counter_rate");
  o.counter_dmg = st::bonus_int(gear, "counter_dmg");
  o.reflect = st::reflect_figures(gear);
  auto unit = std::make_unique<Unit>(std::move(o));

  // Runs after the unit is built because these values replace the gear figures rather than add to
  // them. A field name not listed here is passed over, so a new entry in the table needs its own
  // branch.
  if (rules::gm::is_gm_char(character)) {
    for (const auto& [field, value] : rules::gm::FIGHT) {
      if (field == "crit_rate")
        unit->crit_rate = value;
      else if (field == "crit_dmg")
        unit->crit_dmg = value;
      else if (field == "berserk_rate")
        unit->berserk_rate = value;
      else if (field == "berserk_dmg")
        unit->berserk_dmg = value;
      else if (field == "combo_rate")
        unit->combo_rate = value;
      else if (field == "combo_count")
        unit->combo_count = value;
      else if (field == "counter_rate")
        unit->counter_rate = value;
      else if (field == "counter_dmg")
        unit->counter_dmg = value;
    }
  }

  std::unique_ptr<Unit> pet_unit;
  // The pet gets its owner's index and side, which puts it in the owner's place of the pet row.
  if (pet) pet_unit = _pet_unit(services, *pet, index, resists, side);
  return std::make_unique<Member>(identity_hex, character, std::move(unit), pet, std::move(pet_unit), index,
                                  std::move(resists), side);
}

// Also called by bring_pet in the middle of a fight, so it checks the place itself instead of
// relying on _build_member.
std::unique_ptr<Unit> Battle::_pet_unit(const BattleServices& services, const Json& pet, std::int64_t index,
                                        const FigureMap& /*char_resists: a pet's resistances are its own*/,
                                        std::int64_t side) {
  checked_index(index, side);
  const std::int64_t uid = int_of(required(pet, "uid", "a pet record"), "a pet's uid");
  const rules::pets::PetStats d = services.pet_stats(pet);
  // An unknown species gives an empty object, so the reads from `spec` below fall back to their
  // defaults.
  const std::shared_ptr<const Json> found = services.species(int_or(pet, "species", 0));
  const Json spec = found ? *found : Json::object();
  const rules::pets::FightFigures f = rules::pets::swing_figures(&spec, &pet);

  UnitOptions o;
  o.slot = PET_SLOTS[static_cast<std::size_t>(index)] + 10 * side;
  // The place goes in from bit 16 up and the low bits of the uid below it. Index 2 on side 1 gives
  // 2 + 8 = 10. An index is at most 4, so adding 8 keeps the two sides' pets apart.
  o.id = PET_ID_FLAG | (static_cast<std::uint32_t>(index + 8 * side) << 16) |
         static_cast<std::uint32_t>(uid & UNIT_ID_LOW_MASK);
  const Json& name = core::member(pet, "name");
  o.name = name.is_null() ? std::string("Pet") : text_of(name);
  o.max_hp = detail::bar(d.max_hp, "a pet's max_hp");
  o.hp = stored_bar(pet, "hp", d.max_hp);
  o.atk = d.atk;
  o.spd = d.spd;
  o.file = int_or(spec, "file", 0);
  o.type = TYPE_PET;
  o.level = int_or(pet, "level", 1);
  o.max_mp = detail::bar(d.max_mp, "a pet's max_mp");
  o.mp = stored_bar(pet, "mp", d.max_mp);
  o.skills = rules::skills::pet_loadout(pet, spec);
  // The negation would overflow for the lowest 64-bit value, so the floor is raised by one there
  // first. A maximum of 300 with a floor of 120 gives 180; with a floor of 300 it gives 1, never
  // 0.
  o.spell_mp = std::max<std::int64_t>(1, values::add_sat(d.max_mp, -std::max(d.mp_floor, -INT64_MAX)));
  o.bill_mp = rules::skills::bill_mp(d.max_mp, d.mp_ref);
  // Taken from the species and the pet's own record; the owner's resistances play no part.
  o.resists = rules::pets::pet_resists(&spec, &pet);
  o.reborn = rules::pets::reborn_of(pet);
  o.loyalty = rules::pets::loyalty_of(pet);
  o.hit_rate = f.hit_rate;
  o.gear_dodge = f.gear_dodge;
  o.crit_rate = f.crit_rate;
  o.crit_dmg = f.crit_dmg;
  o.berserk_rate = f.berserk_rate;
  o.berserk_dmg = f.berserk_dmg;
  o.combo_rate = f.combo_rate;
  o.combo_count = f.combo_count;
  o.counter_rate = f.counter_rate;
  o.counter_dmg = f.counter_dmg;
  o.pierce_rate = f.pierce_rate;
  o.pierce_dmg = f.pierce_dmg;
  o.reflect = {{f.reflect_physical.first, f.reflect_physical.second},
               {f.reflect_magic.first, f.reflect_magic.second}};
  return std::make_unique<Unit>(std::move(o));
}

// Throws before the member changes if the record is bad, and returns null if field_pet refuses the
// pet.
Unit* Battle::bring_pet(Member& m, const Json& pet_record) {
  Unit* u = m.field_pet(pet_record, _pet_unit(*services_, pet_record, m.index, m.char_resists,
                                              static_cast<std::int64_t>(m.side)));
  // Only a pet that took the field is noted as joined. The member owns the unit, and this list
  // just points at it.
  if (u) joined_.push_back(u);
  return u;
}

}  // namespace ks2::server::combat
