// The staged fight's pet row: the pet out bites, casts from its own table (its MP
// spent), defends, dodges, drinks from the bag, is recalled, or is changed for another
// pet of the character's, which joins the field; the character brings a pet out with its
// own change once none is out. What the pet cannot do is refused as the game server
// refuses it, and the round stays open.
#include <algorithm>

#include "proto/wire.h"
#include "server/combat/staged.h"

namespace ks2::server::combat::staged {

namespace {

namespace ns = proto;
namespace sc = server::combat;

constexpr std::uint32_t uid_of(std::uint32_t unit) {
  return unit & static_cast<std::uint32_t>(sc::UNIT_ID_LOW_MASK);
}

}  // namespace

std::optional<Frame> StagedFight::refuse_change(std::uint32_t row, std::uint32_t uid) const {
  const bool owned = pet_named ? pet_named(uid).has_value() : (uid == HARE_UID || uid == FOX_UID);
  const bool out = pet_id_ != 0 && uid_of(pet_id_) == uid;
  if (uid == 0 || !owned || out) return fight_refusal(sc::REFUSE_BAD_PET, row, sc::CMD_CHANGE, 0);
  return std::nullopt;
}

std::optional<Frame> StagedFight::refuse_pet(const FightOrder& o) {
  const auto refuse = [&](std::uint32_t reason) {
    return fight_refusal(reason, sc::ROW_PET, o.pet_cmd, o.pet_skill);
  };
  const bool known =
      std::find(sc::PET_COMMANDS.begin(), sc::PET_COMMANDS.end(), o.pet_cmd) != sc::PET_COMMANDS.end();
  if (pet_id_ == 0 || !known) return refuse(sc::REFUSE_BAD_PET);
  const bool ally = o.pet_target == me_.id || o.pet_target == pet_id_;
  switch (o.pet_cmd) {
    case sc::CMD_ATTACK: {
      const std::int32_t* hp = monster_hp(o.pet_target);
      if (!hp || *hp <= 0) return refuse(sc::REFUSE_NO_TARGET);
      return std::nullopt;
    }
    case sc::CMD_SKILL:
      return refuse_cast(sc::ROW_PET, o.pet_skill, o.pet_target);
    case sc::CMD_CHANGE:
      return refuse_change(sc::ROW_PET, o.pet_target);
    case sc::CMD_ITEM:
      // One drink a round, and only something that restores, given to our side.
      if (!ally || !item_ok || !item_ok(o.words)) return refuse(sc::REFUSE_BAD_ITEM);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

void StagedFight::change_in(std::uint32_t from, std::uint32_t uid, std::vector<RoundEvent>& events,
                            std::vector<Frame>& joins) {
  const std::uint32_t id = sc::PET_ID_FLAG | uid;
  // The pet joins off the field on every change, one fielded before too (its last change
  // or recall took it off); the change brings it in, as the battle engine plays a change.
  const std::string name =
      pet_named ? pet_named(uid).value_or("Pet") : (uid == FOX_UID ? "Ember Fox" : "Meadow Hare");
  joins.push_back(
      join_frame(round_, {member_record(1, id, name, PET_HP, PET_HP, uid == FOX_UID ? FOX_SHEET : HARE_SHEET,
                                        ns::FIGHTER_PET, 12, PET_MP, PET_MP, 8, 0)}));
  pet_id_ = id;
  pet_hp_ = PET_HP;
  pet_mp_ = PET_MP;
  events.push_back({from, id, sc::CMD_CHANGE, 0, 0, pet_hp_});
}

bool StagedFight::pet_acts(const FightOrder& o, std::vector<RoundEvent>& events, std::vector<Frame>& joins) {
  if (pet_id_ == 0) return false;
  const std::uint32_t pet = pet_id_;
  if (o.pet_cmd != sc::CMD_ATTACK) pet_ordered_ = true;
  switch (o.pet_cmd) {
    case sc::CMD_ATTACK:
      return strike(pet, o.pet_target, PET_BITE, events);
    case sc::CMD_SKILL: {
      const std::size_t before = events.size();
      for (const RoundEvent& e : cast(sc::ROW_PET, o.pet_skill, o.pet_target)) events.push_back(e);
      return events.size() > before && monster_hp(events.back().tgt) != nullptr;
    }
    case sc::CMD_RECALL:
      events.push_back({pet, pet, sc::CMD_RECALL, 0, 0, pet_hp_});
      pet_id_ = 0;
      return false;
    case sc::CMD_CHANGE:
      change_in(pet, o.pet_target, events, joins);
      return false;
    case sc::CMD_ITEM: {
      std::int32_t& hp = o.pet_target == me_.id ? my_hp_ : pet_hp_;
      std::optional<ItemUsed> used = use_item ? use_item(sc::ROW_PET, o.words, hp) : std::nullopt;
      if (!used) return false;
      hp = std::min(o.pet_target == me_.id ? me_.max_hp : PET_HP, used->hp);
      events.push_back({pet, o.pet_target, sc::CMD_ITEM, used->gain, sc::FLAG_HEAL, hp});
      bag_ = std::move(used->bag);
      return false;
    }
    default:
      events.push_back({pet, pet, o.pet_cmd, 0, 0, pet_hp_});
      return false;
  }
}

}  // namespace ks2::server::combat::staged
