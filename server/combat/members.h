// One character's side of a fight: its unit and the pets it fielded, its order and its
// window's acknowledgements, and what the payout keeps for it.
//
// A member owns its character's unit and every pet unit it fielded, so a unit pointer
// stays valid for the life of the battle, whatever joins or leaves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "server/combat/orders.h"
#include "server/combat/roster.h"
#include "server/combat/units.h"
#include "server/combat/windows.h"

namespace ks2::server::combat {

using core::Json;

// A pet that took the field for a member, under its stored uid.
struct FoughtPet {
  std::int64_t uid = 0;
  Json record;
  Unit* unit = nullptr;
};

// The side of a fight a member stands on: the starting side, or a duel's challenged side.
enum class FieldSide : std::int64_t { starting = 0, challenged = 1 };

// One character's side of a fight.
class Member {
 public:
  // `character` needs a whole-number "id"; `pet_def` a whole-number "uid" when `pet` is
  // given with it. Throws core::ValueError otherwise.
  Member(std::string identity_hex, const Json& character, std::unique_ptr<Unit> unit,
         std::optional<Json> pet_def, std::unique_ptr<Unit> pet, std::int64_t index = 0,
         FigureMap char_resists = {}, std::int64_t side = 0);
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  std::string identity_hex;
  FieldSide side;
  std::int64_t char_id;
  Unit* unit;
  std::optional<Json> pet_def;
  Unit* pet = nullptr;
  std::int64_t index;
  FigureMap char_resists;
  std::int64_t talent_gained = 0;
  std::int64_t rumor_paid = 0;
  std::int64_t rumor_left = -1;
  std::vector<FoughtPet> fought;  // by uid, in first-fielded order
  std::optional<Order> order;
  bool gone = false;
  bool away = false;
  bool fled = false;
  std::int64_t acked = 0;
  bool per_unit = false;
  std::optional<Order> latest;
  SegMark seg_played{0, -1};
  // Set by the payout: read as 1, unset and 1.0 while unset.
  std::optional<double> exp_mult;
  std::optional<double> exp_scale;
  std::optional<double> fight_bonus;
  // The item type each bag slot of the last accepted frame held when it was checked: an
  // item turn drinks only that type from that slot.
  std::map<std::int64_t, std::int64_t> item_types;
  // Settled: its FightEnd is built and its pay written; it is never paid again.
  bool settled = false;

  bool out() const { return gone || fled; }
  // The character's unit, then the pet's when one is on the field.
  UnitList units() const;
  bool standing() const;
  bool active() const { return !out() && standing(); }

  // Brings a pet onto the field: it becomes `pet` and `pet_def` and enters `fought` (a pet
  // of the same uid is replaced there). A pet whose unit id another fought pet of this
  // member already holds is refused (logged) and nothing changes: nullptr.
  Unit* field_pet(Json record, std::unique_ptr<Unit> unit);
  // Takes the pet off the field; it stays in `fought`.
  void recall_pet();

 private:
  std::unique_ptr<Unit> own_unit_;
  std::vector<std::unique_ptr<Unit>> own_pets_;  // every pet unit this member fielded
};

}  // namespace ks2::server::combat
