/*
 * Plays a scripted fight for one character while letting its potions be spent for real.
 * staged_show takes the stored character's figures, builds the staged fight and hangs callbacks on
 * it, then wraps it in StagedShow, which turns its frames into pushes for the holder. When the
 * script meets an item order, the callbacks build a throwaway engine battle from the store, check
 * the order against it and, on use, run its item turn. The show and that battle share no HP: the
 * script hands its own figure in and gets the changed one back. The callbacks read the character
 * from the store again each time, so they see the bag and pets as they stand then.
 */
#include "server/world/staged_show.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "proto/requests/battle.h"
#include "rules/gm.h"
#include "rules/items/bag.h"
#include "rules/skills/row.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/combat/encounters.h"

namespace ks2::server::world {

namespace {

namespace st = combat::staged;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.fights");
}

// The battle a staged fight's item is filed with: the character as stored with its battle
// pet, against the pack `fight` rolls. Null when the character is not stored or the world's
// table holds no such fight.
struct ItemBattle {
  ItemBattle(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who)
      : services(chars, &random) {}
  // Declared ahead of the battle, which is built with it: members are destroyed in reverse order,
  // so the battle goes first.
  StoreServices services;
  std::unique_ptr<combat::Battle> battle;
};

// Runs anew for each check and each use of an item, so nothing done to one battle carries over to
// the next. The pack roll is handed the shared random source.
std::unique_ptr<ItemBattle> item_battle(accounts::CharacterStore& chars, rules::rng::Source& random,
                                        const Fighter& who, std::int64_t fight) {
  std::optional<Json> character = chars.find_character(who.identity, who.character);
  if (!character) return nullptr;
  const std::int64_t level = character->value("level", std::int64_t{1});
  combat::Party party = combat::roll_scripted_fight(fight, level, &random);
  if (party.empty()) return nullptr;
  // The holder goes on the heap before the battle is made, so the services the battle is given
  // already sit at their final address when the pointer is returned.
  auto out = std::make_unique<ItemBattle>(chars, random, who);
  out->battle = std::make_unique<combat::Battle>(out->services, random,
                                                 fighter_setup(chars, who, *character, std::move(party)));
  return out;
}

// The item rows of an order, as filed; its other rows stand by (the script plays them).
combat::Order item_rows(const combat::Order& order) {
  // Works on a copy, leaving the script its full order. For example, an attack with a pet's item
  // becomes a defend with that item, and an item with a pet's attack keeps the item and clears the
  // pet's command to 0.
  combat::Order out = order;
  if (out[combat::O_CMD] != combat::CMD_ITEM) out[combat::O_CMD] = combat::CMD_DEFEND;
  if (out[combat::O_PET_CMD] != combat::CMD_ITEM) out[combat::O_PET_CMD] = 0;
  return out;
}

// The show held by the registry: the staged fight's frames as pushes.
class StagedShow final : public ScriptedFight {
 public:
  explicit StagedShow(std::unique_ptr<st::StagedFight> fight) : fight_(std::move(fight)) {}
  std::vector<Push> opening() const override { return pushes(fight_->opening()); }
  // The staged fight reads the request's wire form itself: it is handed the body the request
  // reads back as (the codec's own, which reads as the client's did).
  std::vector<Push> order(const proto::requests::FightOrder& order, FightClock::time_point now) override {
    return pushes(fight_->order(proto::requests::fight_order_body(order), now));
  }
  std::vector<Push> ack(const proto::requests::FightAck& ack, FightClock::time_point now) override {
    return pushes(fight_->ack(proto::requests::fight_ack_body(ack), now));
  }
  std::vector<Push> tick(FightClock::time_point now) override { return pushes(fight_->tick(now)); }
  std::optional<FightClock::time_point> due() const override { return fight_->due(); }
  bool over() const override { return fight_->over(); }
  std::uint32_t end_mode() const override { return fight_->end_mode(); }
  Left left() const override { return {fight_->end_hp(), fight_->end_mp()}; }
  std::int64_t round() const override { return fight_->round(); }
  core::Bytes unpaid_end() const override { return fight_->unpaid_end().body; }

 private:
  // Takes the frames by value so that each body can be moved out; their order is kept.
  static std::vector<Push> pushes(std::vector<st::Frame> frames) {
    std::vector<Push> out;
    for (st::Frame& f : frames) out.push_back({f.opcode, f.subop, std::move(f.body)});
    return out;
  }
  std::unique_ptr<st::StagedFight> fight_;
};

}  // namespace

st::Figures stored_figures(const accounts::CharacterStore& store, std::uint32_t id, const std::string& name,
                           const Json& character) {
  // Bounds a stored figure to what both the unsigned and the signed 32-bit fields can hold, so the
  // casts below never wrap: -5 becomes 0 and 3000000000 becomes 2147483647.
  const auto word = [](std::int64_t v) {
    return static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
  };
  // The figures the status page states, the same the store fields every fight with.
  const accounts::StatusFigures s = accounts::status_figures(store, character);
  st::Figures f;
  f.id = id;
  f.name = name;
  f.sheet = word(rules::gm::sprite_of(character));
  // Level and full HP are at least 1, even from a stored 0; current HP and MP may be 0.
  f.level = std::max(1u, word(s.level));
  f.max_hp = static_cast<std::int32_t>(std::max(1u, word(s.max_hp)));
  f.max_mp = static_cast<std::int32_t>(word(s.max_mp));
  f.atk = word(s.atk);
  f.spd = word(s.spd);
  f.hp = static_cast<std::int32_t>(word(s.hp));
  f.mp = static_cast<std::int32_t>(word(s.mp));
  return f;
}

// Only asks: validate answers a refusal or nothing, and nothing means the order may be filed. A
// character not stored, an unknown fight or an exception all count as no.
bool staged_item_ok(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who,
                    std::int64_t fight, const combat::Order& order) {
  try {
    const std::unique_ptr<ItemBattle> held = item_battle(chars, random, who, fight);
    if (!held) return false;
    const combat::Battle& b = *held->battle;
    return !b.validate(item_rows(order), &b.leader());
  } catch (const std::exception& e) {
    logger()->warn("char {}: its item order does not read: {}", who.character, e.what());
    return false;
  }
}

std::optional<st::ItemUsed> use_staged_item(accounts::CharacterStore& chars, rules::rng::Source& random,
                                            const Fighter& who, std::int64_t fight, std::uint32_t row,
                                            const combat::Order& order, std::int32_t hp) {
  try {
    const std::unique_ptr<ItemBattle> held = item_battle(chars, random, who, fight);
    if (!held) return std::nullopt;
    combat::Battle& b = *held->battle;
    combat::Member& m = b.leader();
    std::map<std::int64_t, std::int64_t> types;
    // Both item rows are checked, though only one is used in this call, so a refused pet item also
    // stops the character's. The check also fills the item types by bag slot, which the leader
    // needs set before its turn.
    if (const auto refused = b.validate(item_rows(order), &m, &types)) {
      logger()->warn("char {}: its item order is refused by the engine (reason {})", who.character,
                     refused->reason);
      return std::nullopt;
    }
    m.item_types = std::move(types);
    const bool pet_row = row == combat::ROW_PET;
    combat::Unit* drinker = pet_row ? m.pet : m.unit;
    // A pet row without a battle pet uses nothing.
    if (drinker == nullptr) return std::nullopt;
    const std::uint32_t target = order[pet_row ? combat::O_PET_TARGET : combat::O_TARGET];
    // Any target id other than the battle pet's counts as the character.
    combat::Unit* on = m.pet != nullptr && m.pet->id == target ? m.pet : m.unit;
    // The fresh battle starts from stored HP, so the script's current figure is put in first,
    // within 0 and the unit's maximum. The gain is measured from the bounded figure: handed 80 and
    // left at 100 by the turn, the answer is a gain of 20 and HP of 100.
    on->hp = std::clamp<std::int32_t>(hp, 0, on->max_hp);
    const std::int32_t before = on->hp;
    std::vector<combat::EventRecord> events;
    const std::int64_t slot = order[pet_row ? combat::O_PET_ITEM_SLOT : combat::O_ITEM_SLOT];
    if (!b.item_turn(*drinker, m, slot, target, events)) return std::nullopt;
    logger()->info("char {} drinks item {} from bag slot {} in the staged fight", who.character,
                   m.item_types.contains(slot) ? m.item_types.at(slot) : 0, slot);
    // Read again after the turn, so that the snapshot shows the bag without what was used.
    const std::optional<Json> c = chars.find_character(who.identity, who.character);
    return st::ItemUsed{on->hp - before, on->hp,
                        rules::items::inventory_snapshot_body(
                            accounts::counted_bag(c ? core::member(*c, "inventory") : Json(nullptr)))};
  } catch (const std::exception& e) {
    logger()->error("char {}: its item use in the staged fight failed: {}", who.character, e.what());
    return std::nullopt;
  }
}

std::unique_ptr<ScriptedFight> staged_show(accounts::CharacterStore& chars, rules::rng::Source& random,
                                           const Fighter& who, std::int64_t pack,
                                           std::vector<st::Skill> skills, FightClock::time_point now,
                                           FightClock::duration wait) {
  const Json* c = chars.peek(who.identity, who.character);
  if (c == nullptr) return nullptr;
  const st::Figures me =
      stored_figures(chars, static_cast<std::uint32_t>(who.character), c->value("name", std::string()), *c);
  auto fight = std::make_unique<st::StagedFight>(me, now, wait);
  fight->stage_every_blow();
  fight->owner_settles = true;
  fight->character_skills = std::move(skills);
  // A potion is the engine's item order, used by its item turn on the stored bag.
  fight->item_ok = [&chars, &random, who, pack](const combat::Order& order) {
    return staged_item_ok(chars, random, who, pack, order);
  };
  fight->use_item = [&chars, &random, who, pack](std::uint32_t row, const combat::Order& order,
                                                 std::int32_t hp) {
    return use_staged_item(chars, random, who, pack, row, order, hp);
  };
  // A pet with an empty name is called "Pet"; a uid not among the character's pets gives nothing.
  fight->pet_named = [&chars, who](std::uint32_t uid) -> std::optional<std::string> {
    const Json page = accounts::pets_for(chars, who.identity, who.character);
    for (const Json& p : page) {
      if (!p.is_object() || accounts::int_field(p, "uid") != uid) continue;
      const std::string name = accounts::text_field(p, "name");
      return name.empty() ? std::string("Pet") : name;
    }
    return std::nullopt;
  };
  // A pet casts the skills its stored skill table holds.
  fight->pet_skills = [&chars, who](std::uint32_t uid) {
    std::vector<st::Skill> out;
    const auto rows = accounts::pet_skill_rows(chars, who.identity, who.character, uid);
    if (!rows) return out;
    for (const rules::skills::SkillRow& row : *rows)
      out.push_back({row.id, row.rank, row.target, std::max(1u, row.targets)});
    return out;
  };
  logger()->info("char {}: the show of every blow starts", who.character);
  return std::make_unique<StagedShow>(std::move(fight));
}

}  // namespace ks2::server::world
