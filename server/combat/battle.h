// One server-side fight: its members (a character each, with its unit and its pet), the
// spectators, the monster units, the rosters and target picks, the end check and the
// 32-byte round event.
//
// Every unit is owned by a std::unique_ptr (a member owns its character's unit and every
// pet it fielded, the battle owns every monster unit), so a unit pointer stays valid for
// the life of the battle, whatever joins or leaves; the rosters are lists of those
// pointers and compare units by identity. Outside a duel the enemies are the battle's own
// monster list, so a capture's removal is seen by every later read.
//
// A battle reads the outside world only through BattleServices (the store's derived
// stats, stored pet records, holy-set lines, sheets) and the skill and pet rules; monster
// instances arrive as the encounter rules make them. Every draw goes through the injected
// rules::rng::Source. A battle is driven by one caller at a time on the event loop; it is
// neither copied nor moved. Log lines go to "ks2.combat".
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/pets/stats.h"
#include "server/combat/constants.h"
#include "server/combat/units.h"
#include "server/loop.h"

namespace ks2::server::combat {

using core::Json;
using UnitList = std::vector<Unit*>;
using EventRecord = std::array<std::uint8_t, EVENT_RECORD>;

// ---- What the connection handlers keep per connection and the engine may read.
struct ConnView {
  std::optional<std::pair<double, double>> position;  // the last accepted spot
  std::optional<double> pos_at;                       // when it was accepted
  std::optional<std::int64_t> enc_map;                // the map the server holds
  std::optional<std::int64_t> talk;                   // the NPC whose conversation is open
  bool closing = false;                               // the socket is closing
};

// A member's order for a round: the action frame's eight fields.
struct Order {
  std::uint32_t cmd = CMD_ATTACK;
  std::uint32_t target_id = 0;
  std::uint32_t pet_cmd = 0;
  std::uint32_t pet_target_id = 0;
  std::uint32_t skill_id = 0;
  std::uint32_t pet_skill_id = 0;
  std::uint32_t item_slot = 0;
  std::uint32_t pet_item_slot = 0;
  friend bool operator==(const Order&, const Order&) = default;
};

// A pet that took the field for a member, under its stored uid.
struct FoughtPet {
  std::int64_t uid = 0;
  Json record;
  Unit* unit = nullptr;
};

// One character's side of a fight.
class Member {
 public:
  // `character` needs a whole-number "id"; `pet_def` a whole-number "uid" when `pet` is
  // given with it. Throws core::ValueError otherwise.
  Member(std::string identity_hex, const Json& character, std::unique_ptr<Unit> unit, std::optional<Json> pet_def,
         std::unique_ptr<Unit> pet, std::int64_t index = 0, FigureMap char_resists = {}, std::int64_t side = 0);
  Member(const Member&) = delete;
  Member& operator=(const Member&) = delete;

  std::string identity_hex;
  std::int64_t side;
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
  std::pair<std::int64_t, std::int64_t> seg_played{0, -1};
  // Set by the payout: read as 1, unset and 1.0 while unset.
  std::optional<double> exp_mult;
  std::optional<double> exp_scale;
  std::optional<double> fight_bonus;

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

// A spectator: played rounds and gates like a fighter's window, no unit.
struct Watcher {
  // Throws core::ValueError for a record without a whole-number "id" or a "reborn" that
  // does not convert.
  Watcher(std::shared_ptr<ConnView> conn, std::string identity_hex, const Json& character, std::int64_t file);

  std::shared_ptr<ConnView> conn;
  std::string identity_hex;
  std::int64_t char_id;
  std::string name;
  std::int64_t file;
  std::int64_t reborn;
  std::int64_t acked = 0;
  std::pair<std::int64_t, std::int64_t> seg_played{0, -1};
};

// ---- What a battle reads from outside. The character store, the bag and the pet rules
// implement it; tests pass fakes.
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
  // The stored record of one of a character's pets as it stands now, or nothing.
  virtual std::optional<Json> stored_pet(std::int64_t char_id, std::int64_t uid) const = 0;
  // The Neglect and Max lines of a worn holy set (null: none). Default: the holy rules.
  virtual HolyLines holy_lines(const Json& worn_holy) const;
  // The sheet a character draws with. Default: the developer's sheet for a developer
  // character, else the race sheet of class, gender and rebirth.
  virtual std::int64_t sprite_of(const Json& character) const;
  // A pet's derived stats and its species. Default: the pet rules.
  virtual rules::pets::PetStats pet_stats(const Json& pet) const;
  virtual std::shared_ptr<const Json> species(std::int64_t species_id) const;
};

// One character joining a fight: its login identity, its stored record, its battle pet.
struct Joiner {
  std::string identity_hex;
  Json character;
  std::optional<Json> pet;
};

struct BattleSetup {
  std::string identity_hex;       // the leader's
  Json character;                 // the leader's stored record
  std::vector<Json> monsters;     // monster instances (a single one: a list of one)
  std::optional<Json> pet;        // the leader's battle pet
  bool wild = false;              // met while walking
  std::vector<Joiner> others;     // the rest of the party, in join order (four at most)
  std::vector<Joiner> foes;       // a duel's challenged side (five at most)
  std::int64_t fight_bg = 0;      // the backdrop when the first instance names none
};

// The units one side fields: outside a duel the battle's own monster list, otherwise a
// list of its own.
class Side {
 public:
  explicit Side(const UnitList* shared) : shared_(shared) {}
  explicit Side(UnitList own) : own_(std::move(own)) {}
  const UnitList& units() const { return shared_ ? *shared_ : own_; }
  auto begin() const { return units().begin(); }
  auto end() const { return units().end(); }
  std::size_t size() const { return units().size(); }
  bool empty() const { return units().empty(); }
  Unit* operator[](std::size_t i) const { return units()[i]; }
  bool contains(const Unit* u) const;

 private:
  const UnitList* shared_ = nullptr;
  UnitList own_;
};

class Battle {
 public:
  static constexpr std::uint32_t PER_UNIT = 1;
  static constexpr std::uint32_t TURN_DONE = 0;
  static constexpr std::uint32_t TURN_WAIT = 1;

  // Builds the fight. Throws core::ValueError "a battle needs at least one monster" with
  // no monster and no challenged side, and core::ValueError for a record or instance
  // that does not build. `services` and `rng` outlive the battle.
  Battle(const BattleServices& services, rules::rng::Source& rng, BattleSetup setup);
  Battle(const Battle&) = delete;
  Battle& operator=(const Battle&) = delete;

  // ---- Fields, in the order the set-up sets them.
  bool pvp;
  std::optional<Json> war;
  std::string identity_hex;
  std::int64_t char_id;
  bool wild;
  bool survival = false;
  bool quest_fight = false;
  std::vector<Json> enemy_defs;
  std::int64_t fight_bg = 0;
  std::optional<Json> exp_bonus;
  std::optional<Json> exp_band;
  std::int64_t talent_above = 0;
  std::int64_t exp_above = 0;
  std::optional<Json> exp_share;
  Json fixed_exp = 0;
  std::int64_t round = 0;
  std::vector<std::unique_ptr<Member>> members;
  std::vector<std::unique_ptr<Member>> foes;
  std::map<std::int64_t, std::shared_ptr<ConnView>> conns;
  std::map<std::int64_t, Watcher> watchers;
  std::vector<std::int64_t> watch_queue;
  bool countdowns = false;
  std::optional<TimerHandle> timer;
  std::optional<TimerHandle> ack_timer;
  std::int64_t ending = 0;
  std::vector<EventRecord> pending_events;
  UnitList _monsters;
  std::map<std::uint32_t, Json> enemy_def_of;
  std::vector<std::int64_t> captured;
  UnitList joined;
  std::vector<std::pair<std::int64_t, std::int64_t>> used_items;
  std::optional<UnitList> turn_queue;
  std::vector<EventRecord> turn_events;
  std::map<std::int64_t, Order> turn_orders;
  Unit* waiting = nullptr;
  Unit* released = nullptr;
  std::uint32_t round_end = 0;
  std::int64_t segment = 0;
  std::optional<TimerHandle> turn_timer;
  std::int64_t pause_seg = -1;
  bool go_ready = false;
  bool pk = false;
  std::int64_t fight_id = 0;

  // ---- Building units (no battle state touched).
  static std::unique_ptr<Member> _build_member(const BattleServices& services, const std::string& identity_hex,
                                               const Json& character, const std::optional<Json>& pet,
                                               std::int64_t index, std::int64_t side = 0);
  static std::unique_ptr<Unit> _pet_unit(const BattleServices& services, const Json& pet, std::int64_t index,
                                         const FigureMap& char_resists, std::int64_t side = 0);
  // The resistance map of a character: the ten elements, then drain, death, crit, pierce.
  static FigureMap _char_resists(const Json& character, const CharStats& derived);

  // ---- Roster queries.
  Member& leader() const { return *members.front(); }
  Unit& player() const { return *leader().unit; }
  Unit* pet() const { return leader().pet; }
  const std::optional<Json>& pet_def() const { return leader().pet_def; }
  std::vector<Member*> fighters() const;
  Side enemies() const;
  UnitList living_enemies() const;
  UnitList allies() const;
  std::vector<std::uint32_t> disloyal_pets(const std::optional<UnitList>& units = std::nullopt) const;
  Member* member_for(std::int64_t char_id) const;
  Member* _member_of(const Unit* unit) const;
  // (the side `unit` fights for, the side it fights against)
  std::pair<Side, Side> _sides_of(const Unit* unit) const;
  std::uint32_t _random_enemy_id(const Unit* actor = nullptr);
  bool _disobeys(const Unit& unit);
  void _note_falls();

  // ---- Target picks and the end check.
  Unit* _pick_target(std::uint32_t target_id, const Unit* actor = nullptr, bool stoned = false) const;
  Unit* _pick_named_ally(std::uint32_t target_id, bool revive = false, bool stoned = false,
                         const Unit* actor = nullptr) const;
  Unit* _pick_ally();
  Unit* _pick_anyone(const Unit* exclude = nullptr);
  std::uint32_t _check_end() const;

  // ---- The round event. Every field fits by type; only the status fields are clamped
  // (status id to 65535, status rounds to 0..65535), so packing never fails.
  static EventRecord _event(const Unit& src, const Unit& tgt, std::uint32_t cmd, std::int32_t damage = 0,
                            std::uint32_t flags = 0, std::uint32_t skill_id = 0, std::int64_t status_id = 0,
                            std::int64_t status_rounds = 0);

  // ---- Storage for units that join mid-fight.
  // Brings a pet of `m` onto the field, built from its record as stored now; the pet
  // becomes the member's and joins `joined`. Refused (logged, nullptr) when its unit id
  // clashes with another pet this member fielded.
  Unit* bring_pet(Member& m, const Json& pet_record);

  const BattleServices& services() const { return *services_; }
  rules::rng::Source& rng() const { return *rng_; }

 private:
  void build_monsters(std::vector<Json> instances);

  // Walk a side without building a list: `f(unit)` answers true to stop; the walk answers
  // whether it was stopped. The allies are each member's units (members that are out left
  // out); the enemies are the monster list, then in a duel the challenged side likewise.
  template <class F>
  bool each_ally(F&& f) const {
    for (const auto& m : members) {
      if (m->out()) continue;
      if (f(m->unit) || (m->pet && f(m->pet))) return true;
    }
    return false;
  }
  template <class F>
  bool each_enemy(F&& f) const {
    for (Unit* u : _monsters) {
      if (f(u)) return true;
    }
    if (!pvp) return false;
    for (const auto& m : foes) {
      if (m->out()) continue;
      if (f(m->unit) || (m->pet && f(m->pet))) return true;
    }
    return false;
  }
  // Whether `unit` is one of the enemies (the very unit).
  bool in_enemies(const Unit* unit) const;
  // Walk the side `actor` fights against (`against`) or for.
  template <class F>
  bool each_of_side(const Unit* actor, bool against, F&& f) const {
    const bool enemy_side = actor != nullptr && in_enemies(actor);
    return enemy_side == against ? each_ally(f) : each_enemy(f);
  }

  const BattleServices* services_;
  rules::rng::Source* rng_;
  std::vector<std::unique_ptr<Unit>> monster_units_;  // every monster unit, captured ones included
};

namespace detail {
// An amount as a round event's damage: cut toward zero, held within the 32-bit field.
std::int32_t held_damage(double amount);
std::int32_t held_damage(std::int64_t amount);
// A whole figure read for a unit's 32-bit field; core::ValueError naming `what` outside it.
std::int32_t bar(std::int64_t value, const char* what);
}  // namespace detail

}  // namespace ks2::server::combat
