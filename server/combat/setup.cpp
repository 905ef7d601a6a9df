// A battle's construction: the leader, its party or a duel's challenged side, the place
// rules of the first monster instance, and the monster units.
#include <spdlog/spdlog.h>

#include <set>

#include "core/error.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using values::int_of;

namespace {

// The member `key` of the first instance, or nothing when it lacks it or holds null.
std::optional<Json> place_key(const Json& first, const char* key) {
  const Json& v = core::member(first, key);
  if (v.is_null()) return std::nullopt;
  return v;
}

// A whole number; 0 when absent, null, 0 or empty text.
std::int64_t place_int(const Json& first, const char* key) {
  const Json& v = core::member(first, key);
  if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return 0;
  return int_of(v, key);
}

}  // namespace

Battle::Battle(const BattleServices& services, rules::rng::Source& rng, BattleSetup setup)
    : pvp_(!setup.foes.empty()), services_(&services), rng_(&rng) {
  if (setup.monsters.empty() && !pvp_) throw core::ValueError("a battle needs at least one monster");
  if (setup.monsters.size() > MAX_PARTY) setup.monsters.resize(MAX_PARTY);
  identity_hex_ = setup.identity_hex;
  char_id_ = int_of(core::member(setup.record(), "id"), "the leader's id");
  wild_ = setup.wild;
  fight_id_ = setup.fight_id;

  const Json first = setup.monsters.empty() ? Json::object() : setup.monsters.front();
  const std::optional<Json> bg = place_key(first, "fight_bg");
  fight_bg_ = bg ? int_of(*bg, "fight_bg") : setup.fight_bg;
  exp_bonus_ = place_key(first, "low_level_exp");
  exp_band_ = place_key(first, "exp_band");
  talent_above_ = place_int(first, "talent_above");
  exp_above_ = place_int(first, "exp_above");
  exp_share_ = place_key(first, "exp_share");
  const Json& fixed = core::member(first, "fixed_exp");
  fixed_exp_ = fixed.is_null() ? Json(0) : fixed;
  round_ = 0;

  constexpr auto starting = static_cast<std::int64_t>(FieldSide::starting);
  constexpr auto challenged = static_cast<std::int64_t>(FieldSide::challenged);
  members_.push_back(_build_member(services, setup.identity_hex, setup.record(), setup.pet, 0, starting));
  for (std::size_t k = 0; k < setup.others.size() && k + 1 < CHAR_SLOTS.size(); ++k) {
    const Joiner& j = setup.others[k];
    members_.push_back(_build_member(services, j.identity_hex, j.record(), j.pet,
                                     static_cast<std::int64_t>(k + 1), starting));
  }
  for (std::size_t k = 0; k < setup.foes.size() && k < CHAR_SLOTS.size(); ++k) {
    const Joiner& j = setup.foes[k];
    foes_.push_back(
        _build_member(services, j.identity_hex, j.record(), j.pet, static_cast<std::int64_t>(k), challenged));
  }
  // Every event addresses its units by id: two characters of one fight never share one.
  std::set<std::uint32_t> ids;
  for (Member* m : fighters()) {
    for (Unit* u : m->units()) {
      if (!ids.insert(u->id).second) {
        throw core::ValueError("two units of the fight share the id " + std::to_string(u->id) +
                               ": a character may join a fight once");
      }
    }
  }

  build_monsters(std::move(setup.monsters));
  if (_monsters.empty() && !pvp_) throw core::ValueError("a battle needs at least one monster");
}

}  // namespace ks2::server::combat
