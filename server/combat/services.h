// What a battle reads from outside (the character store's derived stats, holy-set lines,
// sheets, the pet and settlement rules) and the turns that reach the bag and the pet page.
// The character store, the bag and the pet rules implement them; tests pass fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/pets/stats.h"
#include "rules/stats/stats.h"
#include "server/combat/event.h"
#include "server/combat/members.h"
#include "server/combat/store.h"
#include "server/combat/units.h"

namespace ks2::server::combat {

class Battle;
using core::Json;

struct CharStats {
  std::int64_t level = 1;
  std::int64_t max_hp = 1;
  std::int64_t max_mp = 0;
  std::int64_t atk = 0;
  std::int64_t spd = 0;
  double def = 0.0;  // the worn set's defence figure
  rules::stats::BonusMap gear;
  std::optional<double> mp_floor;
  std::optional<std::int64_t> mp_ref;
};
struct HolyLines {
  FigureMap neglect;
  FigureMap maxed;
};

class BattleServices {
 public:
  virtual ~BattleServices() = default;
  // The derived stats of a stored character record with its worn set (the developer's
  // figures laid over for a developer character).
  virtual CharStats char_stats(const Json& character) const = 0;
  // The Neglect and Max lines of a worn holy set (null: none). Default: the holy rules.
  virtual HolyLines holy_lines(const Json& worn_holy) const;
  // The sheet a character draws with. Default: the developer's sheet for a developer
  // character, else the race sheet of class, gender and rebirth.
  virtual std::int64_t sprite_of(const Json& character) const;
  // A pet's derived stats and its species. Default: the pet rules.
  virtual rules::pets::PetStats pet_stats(const Json& pet) const;
  virtual std::shared_ptr<const Json> species(std::int64_t species_id) const;
  // The level-gap factors of one unit's hit on another. Default: the encounter rules'
  // level_gap and over_gap.
  virtual double level_gap(std::int64_t attacker_level, std::int64_t defender_level) const;
  virtual double over_gap(std::int64_t attacker_level, std::int64_t defender_level) const;
  // The resistance a hit meets: a raw figure less the attacker's Neglect (and Pierce)
  // points. Default: the holy rules' after_neglect.
  virtual std::int64_t after_neglect(std::int64_t raw, std::int64_t neglect) const;
  // What `points` of Max do to a cast of their element. Default: the holy rules'
  // max_multiplier.
  virtual double max_multiplier(std::int64_t points) const;
  // The character store the fight writes (the bag, the pet page); nothing: no store, so no
  // bag slot holds an item, no pet can be changed in and no capture can hatch.
  virtual BattleStore* store() const { return nullptr; }
  // One member's FightEnd body (0x0c/0x24), with whatever the payout persists for it:
  // nothing when its pay could not be written (it stays unpaid). Default: the settlement
  // rules (`Battle::_settle`).
  virtual std::optional<core::Bytes> finish_member(const Battle& battle, Member& m, EndKind kind,
                                                   std::uint32_t end_mode, std::int64_t base_exp) const;
  // The quest rules' exp factor of a fight. Default: 1.0.
  virtual double fight_exp_bonus(std::int64_t fight_id) const;
  // The fight rumour that doubles a fight's exp ({"id": its scroll}), or nothing. Default:
  // the rumours rules' rumour of that fight.
  virtual std::optional<Json> rumor_for_fight(std::int64_t fight_id) const;
};

// The turns that reach the bag and the pet page: item use, recall, pet change and capture.
// The defaults are the battle's own operations (`Battle::item_turn`, `recall_turn`,
// `change_turn`, `capture_turn`); a test may set others through `Battle::set_hooks`. The
// hooks outlive the battle.
class TurnHooks {
 public:
  virtual ~TurnHooks() = default;
  // True when the item in `slot` was used (its events appended): false, the turn swings.
  virtual bool use_item(Battle& b, Unit& unit, Member& owner, std::int64_t slot, std::uint32_t target_id,
                        std::vector<EventRecord>& events) const;
  virtual void recall_pet(Battle& b, Member& m, std::vector<EventRecord>& events) const;
  virtual void change_pet(Battle& b, Member& m, Unit& actor, std::uint32_t row, std::uint32_t uid,
                          std::vector<EventRecord>& events) const;
  // One capture attempt by `actor` on `tgt`: the event the turn appends.
  virtual EventRecord capture(Battle& b, Unit& tgt, Member* member, Unit& actor) const;
};

}  // namespace ks2::server::combat
