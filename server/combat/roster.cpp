// Who leads, who fights, the two sides, finding a member, disloyal pets, disobedience and
// the count of pet falls.
#include <algorithm>

#include "rules/pets/pets.h"
#include "server/combat/battle.h"

namespace ks2::server::combat {

// Compares addresses, not ids, so a copy of a unit is not found.
bool Side::contains(const Unit* u) const {
  const UnitList& list = units();
  return std::find(list.begin(), list.end(), u) != list.end();
}

// Members come first, then foes, including those who have left, so callers that need only present
// fighters must test out() themselves. The pointers are borrowed from the two lists.
std::vector<Member*> Battle::fighters() const {
  std::vector<Member*> out;
  out.reserve(members_.size() + foes_.size());
  for (const auto& m : members_) out.push_back(m.get());
  for (const auto& m : foes_) out.push_back(m.get());
  return out;
}

Side Battle::enemies() const {
  // Outside player fights the Side refers to the battle's own list without copying it, so it must
  // not outlive the battle. In a player fight it owns a list built for this call.
  if (!pvp_) return Side(&_monsters);
  UnitList out(_monsters);
  for (const auto& m : foes_) {
    if (m->out()) continue;
    for (Unit* u : m->units()) out.push_back(u);
  }
  return Side(std::move(out));
}

UnitList Battle::living_enemies() const {
  UnitList out;
  out.reserve(_monsters.size() + (pvp_ ? 2 * foes_.size() : 0));
  // The false after the comma keeps the walk going; a true would stop it at the first living
  // enemy.
  each_enemy([&](Unit* u) { return u->alive() && (out.push_back(u), false); });
  return out;
}

UnitList Battle::allies() const {
  UnitList out;
  out.reserve(2 * members_.size());  // a character and its pet each
  each_ally([&](Unit* u) { return out.push_back(u), false; });
  return out;
}

std::vector<std::uint32_t> Battle::disloyal_pets(const std::optional<UnitList>& units) const {
  UnitList pool;
  // An empty list is not the same as none: it yields no pets, while nullopt looks through the
  // units of all fighters on both sides.
  if (units) {
    pool = *units;
  } else {
    for (Member* m : fighters()) {
      for (Unit* u : m->units()) pool.push_back(u);
    }
  }
  std::vector<std::uint32_t> out;
  for (const Unit* u : pool) {
    if (u->type == TYPE_PET && rules::pets::disobey_chance(static_cast<double>(u->loyalty)) > 0.0)
      out.push_back(u->id);
  }
  return out;
}

Member* Battle::member_for(std::int64_t id) const {
  for (Member* m : fighters()) {
    if (m->char_id == id) return m;
  }
  return nullptr;
}

// Only the current pet is matched, so a pet that fought earlier and was replaced has no owner
// here, and neither does a monster. Callers must expect null.
Member* Battle::_member_of(const Unit* unit) const {
  for (Member* m : fighters()) {
    if (m->unit == unit || (m->pet != nullptr && m->pet == unit)) return m;
  }
  return nullptr;
}

bool Battle::in_enemies(const Unit* unit) const {
  return each_enemy([&](Unit* u) { return u == unit; });
}

// The unit's own side comes first and the opposing one second. A unit found on neither side is
// treated as an ally.
std::pair<Side, Side> Battle::_sides_of(const Unit* unit) const {
  if (in_enemies(unit)) return {enemies(), Side(allies())};
  return {Side(allies()), enemies()};
}

bool Battle::_disobeys(const Unit& unit) {
  if (unit.type != TYPE_PET) return false;
  const double chance = rules::pets::disobey_chance(static_cast<double>(unit.loyalty));
  // A loyal pet returns before the draw, so it does not advance the random source.
  if (chance <= 0.0) return false;
  return rng_->random() < chance;
}

// `fallen` remembers that a death was already counted, so repeated calls over one dead pet add a
// single death. Once a call finds the pet alive the mark is cleared, and its next fall counts
// again.
void Battle::_note_falls() {
  for (Member* m : fighters()) {
    for (FoughtPet& f : m->fought) {
      Unit& u = *f.unit;
      if (u.alive()) {
        u.fallen = false;
      } else if (!u.fallen) {
        u.fallen = true;
        u.deaths += 1;
      }
    }
  }
}

}  // namespace ks2::server::combat
