// Who stands on the field while a round plays: a pet recalled, a pet changed out and the
// unit the change brings in (our next pet, another member's pet, a late joiner), a unit
// that escaped (with its pet), and a downed character a heal stood up again.
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "client/net/session.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

// The pet place of a character at `slot` of its own side (0 to 9), or nothing: the
// field's own table (PET_SLOT_OF) read with the wire's unsigned places.
std::optional<std::uint32_t> pet_place_of(std::uint32_t slot) {
  if (slot > 9) return std::nullopt;
  const auto pet = pet_slot_of(static_cast<int>(slot));
  return pet ? std::optional(static_cast<std::uint32_t>(*pet)) : std::nullopt;
}

void fresh_pet_row(BattleScene& s) {
  s.orders().set("pet", Order{std::nullopt, 0, 0, s.orders().pet_armed_item()});
  s.orders().stop_pet_aiming();
  s.orders().set_pet_charge(0.0);
  s.orders().set_pet_charge_held(false);
}

void drop_from(std::vector<Unit*>& list, Unit* u) {
  std::erase(list, u);
}

}  // namespace

void BattleScene::_play_recall(Unit* src) {
  if (!src || !src->is_pet()) return;
  _leave_field(*src);
  if (src->foe) return;
  if (src == pet_) {
    pet_ = nullptr;
    fresh_pet_row(*this);
    if (orders_.active_row() == "pet") orders_.set_active_row("player");
    _refresh_committed();
    return;
  }
  drop_from(party_units_, src);
}

void BattleScene::_play_change(Unit* src, std::int64_t new_id) {
  // The place in its side's list of the pet that steps off: the unit it brings in takes it,
  // so a side's list never grows by a change, however many rounds change a pet.
  std::optional<std::size_t> place;
  if (src && src->is_pet()) {
    _leave_field(*src);
    if (src != pet_) {
      std::vector<Unit*>& own = src->foe ? enemies_ : party_units_;
      if (const auto at = std::find(own.begin(), own.end(), src); at != own.end())
        place = static_cast<std::size_t>(at - own.begin());
      drop_from(own, src);
    }
  }
  Unit* in = nullptr;
  bool arrived = false;
  if (auto it = _arrivals.find(new_id); it != _arrivals.end()) {
    in = it->second;
    arrived = true;
    _arrivals.erase(it);
  } else {
    in = _unit_by_id(new_id);
  }
  if (!in) return;
  in->gone = false;
  in->dead = in->hp <= 0;
  if (in->sprite) in->sprite->set_pose("stance");

  const std::uint32_t our_place = player_ ? pet_place_of(player_->m.slot).value_or(1) : 1;
  if (in->is_pet() && !in->foe && in->m.slot == our_place) {
    if (pet_ && pet_ != in) _leave_field(*pet_);
    pet_ = in;
    fresh_pet_row(*this);
    if (session_) {
      try {
        session_->request_pet_skills(in->id & 0xFFFFu);
      } catch (const std::exception& e) {
        core::log::get("ks2.battle")->warn("the new pet's skills could not be asked for ({})", e.what());
      }
    }
    if (src && src == player_) {
      orders_.set("player", Order{static_cast<int>(CMD_ATTACK), 0, 0, orders_.armed_item()});
    }
    _refresh_committed();
    return;
  }
  std::vector<Unit*>& side = in->foe ? enemies_ : party_units_;
  if (std::find(side.begin(), side.end(), in) != side.end()) return;
  // A pet brought in where a pet of its side lies off the field (recalled or downed) takes
  // that one's place in the list, so that a side recalling and calling in pets round after
  // round keeps its length; the one that left is freed once nothing shows it.
  if (in->is_pet()) {
    const auto left = std::find_if(side.begin(), side.end(), [&](const Unit* u) {
      return u->is_pet() && u->gone && u->m.slot == in->m.slot;
    });
    if (left != side.end()) {
      *left = in;
      return;
    }
  }
  // A side lists at most MAX_SIDE_UNITS, as at the start, however many units changes bring
  // in (a character calling pets in over its own standing one, round after round): past
  // that, the one brought in takes the list place of the first unit off the field (freed
  // once nothing shows it), and with every listed unit standing it stays off.
  if (side.size() >= MAX_SIDE_UNITS) {
    const auto off = std::find_if(side.begin(), side.end(), [](const Unit* u) { return u->gone; });
    if (off == side.end()) {
      if (arrived) in->gone = true;
      core::log::get("ks2.battle")
          ->warn("unit {} is brought in where {} already stand a side; it stays off the field", new_id,
                 MAX_SIDE_UNITS);
      return;
    }
    side.erase(off);
  }
  const bool same_side = place && src->foe == in->foe;
  side.insert(
      same_side ? side.begin() + static_cast<std::ptrdiff_t>(std::min(*place, side.size())) : side.end(), in);
}

void BattleScene::_recall(Unit& unit) {
  unit.dead = true;
  unit.gone = true;
  unit.clear_statuses();
  _forget_unit(unit);
  if (!unit.is_player()) return;
  // Places run 0 to 19; one beyond names no pet place.
  const auto place = unit.m.slot < 20 ? pet_place_of(unit.m.slot % 10) : std::nullopt;
  if (!place) return;
  const std::uint32_t slot = *place + (unit.foe ? 10 : 0);
  for (Unit* u : unit.foe ? enemies_ : allies()) {
    if (!u->is_pet() || u->m.slot != slot || u->gone) continue;
    u->dead = true;
    u->gone = true;
    u->clear_statuses();
    _forget_unit(*u);
  }
}

void BattleScene::_revive(Unit& unit) {
  unit.dead = false;
  unit.crossed = false;
  if (unit.sprite) unit.sprite->set_pose("stance");
}

}  // namespace ks2::client::world::battle
