/*
 * Lets a scripted fight use real items and run inside the fight registry. For each item order it
 * builds a short-lived engine battle from the stored character, has the engine check the order or
 * play the item's turn, and then drops that battle. The scripted show reaches these functions
 * through callbacks set when it is created, and an adapter passes the registry's calls on to the
 * script. Nothing is kept between the check and the use except what the store holds, so the script
 * passes in the current HP.
 */
#include "tools/devserver/engine_fight.h"

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "server/combat/battle.h"
#include "tools/devserver/store_pets.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace combat = server::combat;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The setup of a fight of the seated character (its stored record `character`) and its
// battle pet against `party`; on the loop thread.
combat::BattleSetup seated_setup(server::accounts::CharacterStore& chars, const FightSeat& seat,
                                 const Json& character, combat::Party party) {
  return server::world::fighter_setup(chars, {seat.identity_hex, seat.char_id}, character, std::move(party));
}

}  // namespace

// ---- A scripted fight's potions

namespace {

// The battle a scripted fight's item is filed with: the character as stored with its
// battle pet, against the pack `fight` rolls. Loop thread only; nothing when the character
// is not stored or the world's table holds no such fight.
struct ItemBattle {
  ItemBattle(ServerCore& c, const FightSeat& s)
      : services(c.characters(), {{s.char_id, s.identity_hex}}, &c.random()) {}
  // The battle is built over these services, so they are declared first: members are destroyed in
  // reverse order, and the battle goes before what it was given.
  StoreServices services;
  std::unique_ptr<combat::Battle> battle;
};

std::unique_ptr<ItemBattle> item_battle(ServerCore& core, const FightSeat& seat, std::int64_t fight) {
  auto& chars = core.characters();
  std::optional<Json> character = chars.find_character(seat.identity_hex, seat.char_id);
  if (!character) return nullptr;
  const std::int64_t level = character->value("level", std::int64_t{1});
  combat::Party party = combat::roll_scripted_fight(fight, level, &core.random());
  if (party.empty()) return nullptr;
  // Allocated before the battle is made, so the services already have their final address when the
  // battle receives them.
  auto out = std::make_unique<ItemBattle>(core, seat);
  out->battle = std::make_unique<combat::Battle>(out->services, core.random(),
                                                 seated_setup(chars, seat, *character, std::move(party)));
  return out;
}

// The item rows of an order, as filed; its other rows stand by (the script plays them).
combat::Order item_rows(const combat::Order& order) {
  combat::Order out = order;
  if (out[combat::O_CMD] != combat::CMD_ITEM) out[combat::O_CMD] = combat::CMD_DEFEND;
  if (out[combat::O_PET_CMD] != combat::CMD_ITEM) out[combat::O_PET_CMD] = 0;
  return out;
}

}  // namespace

bool scripted_item_ok(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                      const combat::Order& order) {
  try {
    return core.call([&] {
      const std::unique_ptr<ItemBattle> held = item_battle(core, seat, fight);
      if (!held) return false;
      const combat::Battle& b = *held->battle;
      // The engine returns a refusal or nothing, so an empty result means the order may be filed.
      return !b.validate(item_rows(order), &b.leader());
    });
  } catch (const std::exception& e) {
    // A failure here, such as an exception carried back from the loop, counts as a refused item
    // and does not end the fight.
    logger()->warn("char {}: its item order does not read: {}", seat.char_id, e.what());
    return false;
  }
}

std::optional<ItemUsed> use_scripted_item(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                          std::uint32_t row, const combat::Order& order, std::int32_t hp) {
  try {
    return core.call([&]() -> std::optional<ItemUsed> {
      // A new battle is built even if the same order has just passed the check, because the bag
      // may have changed since. The order is therefore validated again below before anything is
      // taken.
      const std::unique_ptr<ItemBattle> held = item_battle(core, seat, fight);
      if (!held) return std::nullopt;
      combat::Battle& b = *held->battle;
      combat::Member& m = b.leader();
      std::map<std::int64_t, std::int64_t> types;
      if (const auto refused = b.validate(item_rows(order), &m, &types)) {
        logger()->warn("char {}: its item order is refused by the engine (reason {})", seat.char_id,
                       refused->reason);
        return std::nullopt;
      }
      // The item types the check filled in, keyed by bag slot, stay on the member; the log line
      // below looks the used item up there.
      m.item_types = std::move(types);
      const bool pet_row = row == combat::ROW_PET;
      combat::Unit* drinker = pet_row ? m.pet : m.unit;
      if (drinker == nullptr) return std::nullopt;
      const std::uint32_t target = order[pet_row ? combat::O_PET_TARGET : combat::O_TARGET];
      // Only the pet's own id selects the pet; with any other target, the HP is set and measured
      // on the character.
      combat::Unit* on = m.pet != nullptr && m.pet->id == target ? m.pet : m.unit;
      // The new battle starts from stored figures, so the script's HP is put in before the turn.
      // With a maximum of 300, an hp of 350 becomes 300 and -5 becomes 0. The starting value is
      // read after this clamp, so going from 250 to 300 reports 50 given back.
      on->hp = std::clamp<std::int32_t>(hp, 0, on->max_hp);
      const std::int32_t before = on->hp;
      std::vector<combat::EventRecord> events;
      const std::int64_t slot = order[pet_row ? combat::O_PET_ITEM_SLOT : combat::O_ITEM_SLOT];
      if (!b.item_turn(*drinker, m, slot, target, events)) return std::nullopt;
      logger()->info("char {} drinks item {} from bag slot {} in the scripted fight", seat.char_id,
                     m.item_types.contains(slot) ? m.item_types.at(slot) : 0, slot);
      // The character is read again after the item turn, so the snapshot shows the bag as the turn
      // left it. If the character is no longer found, the snapshot is made from a null inventory.
      const std::optional<Json> c = core.characters().find_character(seat.identity_hex, seat.char_id);
      return ItemUsed{
          on->hp - before, on->hp,
          rules::items::inventory_snapshot_body(c ? core::member(*c, "inventory") : Json(nullptr))};
    });
  } catch (const std::exception& e) {
    logger()->error("char {}: its item use in the scripted fight failed: {}", seat.char_id, e.what());
    return std::nullopt;
  }
}

// ---- The show of every blow in the registry

namespace {

// Owns the scripted fight and presents it through the registry's interface. The fight keeps all
// the state; this class only forwards calls and converts results, so the two cannot drift apart.
class StagedShow final : public server::world::ScriptedFight {
 public:
  explicit StagedShow(std::unique_ptr<PracticeFight> fight) : fight_(std::move(fight)) {}
  std::vector<server::world::Push> opening() const override { return pushes(fight_->opening()); }
  std::vector<server::world::Push> order(core::ByteView body, Clock::time_point now) override {
    return pushes(fight_->order(body, now));
  }
  std::vector<server::world::Push> ack(core::ByteView body, Clock::time_point now) override {
    return pushes(fight_->ack(body, now));
  }
  std::vector<server::world::Push> tick(Clock::time_point now) override { return pushes(fight_->tick(now)); }
  std::optional<Clock::time_point> due() const override { return fight_->due(); }
  bool over() const override { return fight_->over(); }
  std::uint32_t end_mode() const override { return fight_->end_mode(); }
  server::world::Left left() const override { return {fight_->end_hp(), fight_->end_mp()}; }
  std::int64_t round() const override { return fight_->round(); }
  core::Bytes unpaid_end() const override { return fight_->unpaid_end().body; }

 private:
  // Takes the replies by value so that each body can be moved into its push without a copy; order
  // is kept.
  static std::vector<server::world::Push> pushes(std::vector<Reply> replies) {
    std::vector<server::world::Push> out;
    for (Reply& r : replies) out.push_back({r.opcode, r.subop, std::move(r.body)});
    return out;
  }
  std::unique_ptr<PracticeFight> fight_;
};

}  // namespace

std::unique_ptr<server::world::ScriptedFight> staged_show(ServerCore& core, const FightSeat& seat,
                                                          Clock::time_point now, Clock::duration wait) {
  auto& chars = core.characters();
  // The record behind this pointer is used only to build the starting figures. The callbacks below
  // look the character up again by its ids.
  const Json* c = chars.peek(seat.identity_hex, seat.char_id);
  if (c == nullptr) return nullptr;
  const Figures me =
      stored_figures(chars, static_cast<std::uint32_t>(seat.char_id), c->value("name", std::string()), *c);
  auto fight = std::make_unique<PracticeFight>(me, now, wait);
  fight->stage_every_blow();
  fight->owner_settles = true;
  // A potion is the engine's item order, used by its item turn on the stored bag.
  fight->item_ok = [&core, seat](const combat::Order& order) {
    return scripted_item_ok(core, seat, GUARD_PACK, order);
  };
  fight->use_item = [&core, seat](std::uint32_t row, const combat::Order& order, std::int32_t hp) {
    return use_scripted_item(core, seat, GUARD_PACK, row, order, hp);
  };
  // One pet reader is made at the start and held by shared pointer, so copies of the callback use
  // the same one.
  fight->pet_named = [pets = std::make_shared<StoredPets>(
                          core, StoredCharacter{seat.identity_hex, seat.char_id})](std::uint32_t uid) {
    return pets->name_of(uid);
  };
  fight->pet_skills = [&core, seat](std::uint32_t uid) {
    return stored_pet_skills(core, seat.identity_hex, seat.char_id, uid);
  };
  logger()->info("char {}: the guard's show of every blow starts", seat.char_id);
  return std::make_unique<StagedShow>(std::move(fight));
}

}  // namespace ks2::devserver
