// The staged fight: a fight the server plays from a script of its own rather than with the
// rules of the battle engine, to show the client's playback every kind of round event
// whatever the rules would make of the orders. It is held by the registry of fights as a
// `world::ScriptedFight` (server/world/staged_show.h) and paid at its end by the engine's
// settlement of a fight it did not play.
//
// The character against a training dummy that never strikes back, with a goblin, a wisp and
// the character's hare on the field, played with the fight messages the client's session
// reads (start, rounds, refusals, joins, end). Each round plays both rows of the order: the
// character's attack on its target, a skill of the character's table (its MP spent, the
// enemy struck, the enemies it reaches or the ally healed), defend, dodge, a potion's
// restore on an ally, a change that brings a pet out, or an escape (which ends the fight);
// then the pet's row (staged_pet.cpp): its bite, a skill of its own table, defend, dodge, a
// potion, a recall or a change for the character's other pet. An order that does not come
// within the round wait counts as an attack, and a round that is not acknowledged within
// the same wait is taken as played, as the engine's own waits give up on a window.
//
// After the orders each round plays the script's beats: the hare strikes the goblin and
// takes a counter-attack; the wisp poisons the character, who shakes it off; the hare is
// recalled and a fresh one joins and is changed in, which fells the goblin (the beats on the
// goblin are left out once the orders felled it, the hare's once the orders took it off the
// field or gave it more than bites). A fight played as a loss instead ends with the
// character felled by the goblin.
//
// An order that asks for the round unit by unit pauses the round before the character acts
// (a round frame that waits on its unit); the order sent again is the character's go, and
// an acknowledgement of the paused segment plays the order held; the round goes on in a
// second, complete frame. A fight made to show every blow (`stage_every_blow`) opens with a
// round that stages every kind of event, against a dummy that stands long enough to see it.
// Every first round closes with one cast of the character's that puts a status of each
// look on a fighter.
//
// Nothing a client sends is trusted: an order is read as the engine reads it, a target,
// skill, pet or item the script does not hold is refused with the engine's refusal and the
// round stays open, and an acknowledgement never counts past the round (or pause) it is in.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "server/combat/battle.h"
#include "server/combat/constants.h"

namespace ks2::server::combat::staged {

using Clock = std::chrono::steady_clock;

// One frame the staged fight sends: its message numbers and body.
struct Frame {
  std::uint16_t opcode = 0;
  std::uint16_t subop = 0;
  core::Bytes body;
};

// The show's cast and what it displays of them.
// The dummy's unit id and figures.
inline constexpr std::uint32_t DUMMY_ID = 900001;
inline constexpr std::int32_t DUMMY_HP = 40;
inline constexpr std::uint32_t DUMMY_SHEET = 101;
// The character's two pets as the show knows them: the hare out beside it, and the fox a
// change brings onto the field. Their unit ids are the engine's pet mark over their uids.
inline constexpr std::uint32_t HARE_UID = 1;
inline constexpr std::uint32_t FOX_UID = 2;
inline constexpr std::uint32_t HARE_ID = PET_ID_FLAG | HARE_UID;
inline constexpr std::uint32_t HARE_SHEET = 203;
KS2_TEST_SEAM inline constexpr std::uint32_t FOX_ID = PET_ID_FLAG | FOX_UID;
inline constexpr std::uint32_t FOX_SHEET = 205;
// What a pet of the show comes onto the field with.
inline constexpr std::int32_t PET_HP = 30;
inline constexpr std::int32_t PET_MP = 25;
// A goblin, and a wisp whose battle sheet no install holds (the client shows a placeholder
// figure).
inline constexpr std::uint32_t GOBLIN_ID = 900002;
inline constexpr std::uint32_t GOBLIN_SHEET = 102;
inline constexpr std::uint32_t WISP_ID = 900003;
inline constexpr std::uint32_t WISP_SHEET = 404;
// The fresh hare that joins the fight in its second round and is changed in.
inline constexpr std::uint32_t FRESH_HARE_ID = 900102;
// The dummy's HP in a fight that shows every blow.
inline constexpr std::int32_t STAGING_DUMMY_HP = 400;
// The fight background: the second picture of system/fightback.mda.
inline constexpr std::uint32_t BACKGROUND = 1;
// What the end of a show no settlement pays tells (a fight fed its orders directly).
inline constexpr std::uint32_t SHOW_EXP = 25;
inline constexpr std::uint32_t SHOW_GOLD = 10;
// The looks the first round's closing cast of the character's puts on the fighters
// (staged_looks.cpp): status art (Chaos) on the dummy, the grey of Frailty on the goblin,
// the flash of Doom on the hare.
inline constexpr std::uint16_t LOOK_ART = 3;
inline constexpr std::uint16_t LOOK_GREY = 2;
inline constexpr std::uint16_t LOOK_FLASH = 11;
inline constexpr std::uint16_t LOOK_ROUNDS = 3;
// The face the character shows as the fight opens; for the second round the server marks
// it away (0x0C/0x28), and back for the third.
inline constexpr std::uint32_t FACE = 23;
inline constexpr std::uint32_t AWAY_FROM_ROUND = 2;
// What a pet's bite takes when the character orders it.
inline constexpr std::int32_t PET_BITE = 2;
// The MP a cast takes for each rank of its skill.
inline constexpr std::int32_t MP_PER_RANK = 10;

// One event of a round frame.
struct RoundEvent {
  std::uint32_t src = 0, tgt = 0, cmd = 0;
  std::int32_t damage = 0;
  std::uint32_t flags = 0;
  std::int32_t tgt_hp = 0;
  std::uint16_t status = 0, status_rounds = 0;
  // The skill cast, a combo hit's place in its string, or the item used; 0 for none.
  std::uint32_t skill = 0;
};
// One 80-byte fighter record of a fight start or join.
core::Bytes member_record(std::uint32_t slot, std::uint32_t id, const std::string& name, std::int32_t hp,
                          std::int32_t max_hp, std::uint32_t sheet, std::uint32_t type, std::uint32_t level,
                          std::int32_t mp, std::int32_t max_mp, std::uint32_t speed, std::uint32_t marks);
// A join (0x0C/0x27) of the fighters `records` that come onto the field in `round`.
Frame join_frame(std::uint32_t round, const std::vector<core::Bytes>& records);
// A round frame (0x0C/0x23); `waits_on` names the unit a paused segment waits on.
Frame round_frame(std::uint32_t round, const std::vector<RoundEvent>& events, std::uint32_t seq,
                  std::uint32_t waits_on = 0);

// The figures of the character a fight shows.
struct Figures {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t sheet = 1;  // the battle sheet: class x 2 + gender + 1
  std::uint32_t level = 1;
  std::int32_t max_hp = 0;
  std::int32_t max_mp = 0;
  std::uint32_t atk = 0;
  std::uint32_t spd = 0;
  // The HP and MP it comes into a fight with; nothing: full.
  std::optional<std::int32_t> hp, mp;
};

// One skill of a fighter's table: its id, rank (its MP cost is MP_PER_RANK a rank), the side
// it is cast on (rules::skills' side codes) and how many fighters one cast reaches.
struct Skill {
  std::uint32_t id = 0;
  std::uint32_t rank = 1;
  std::uint32_t side = 0;
  std::uint32_t targets = 1;
};
// What a cast of a skill does in the show: its MP cost, the damage it deals each enemy it
// reaches, or the HP it gives back to the ally picked.
struct Cast {
  std::uint32_t skill = 0;
  std::int32_t mp_cost = 0;
  std::int32_t damage = 0;
  std::int32_t heal = 0;
  bool ally = false;  // picked from the caster's side
  std::uint32_t targets = 1;
};
// The cast of skill `id` out of the table `known`; nothing for a skill it does not hold or
// the show gives no effect (staged_skills.cpp: Spark and Arc strike, Mend heals, Ward only
// stands).
std::optional<Cast> cast_of(std::uint32_t id, const std::vector<Skill>& known);

// A fight's end (0x0C/0x24): a win or a flight, the experience and gold it pays, the
// character's level and figures, no pet. `levels`: the levels gained (the record then names
// the level reached).
Frame fight_end(bool won, std::uint32_t exp, const Figures& me, std::uint32_t gold, std::uint32_t levels = 0);

// A fight refusal (0x0C/0x25): the reason, the row (ROW_PLAYER, ROW_PET), its command and
// skill.
Frame fight_refusal(std::uint32_t reason, std::uint32_t row, std::uint32_t cmd, std::uint32_t skill);

// Both rows of an order as the fight plays them, and the order's words as the client filed
// them (what the engine's item use is handed).
struct FightOrder {
  std::uint32_t cmd = 0, target = 0, pet_cmd = 0, pet_target = 0, item_slot = 0, skill = 0;
  std::uint32_t pet_skill = 0, pet_item = 0;
  Order words{};
};

// A restorative used by the engine's item turn on the stored bag: what it gave back, the
// target's HP after it, and the stored bag's snapshot body (0x07/0x01) after the use.
struct ItemUsed {
  std::int32_t gain = 0;
  std::int32_t hp = 0;
  core::Bytes bag;
};

class StagedFight {
 public:
  // The engine's side of a restorative, on the stored bag: whether the order may be filed
  // (the engine's order checks of its item rows), and the use of row `row`'s item
  // (ROW_PLAYER, ROW_PET) by the engine's item turn, its target at `hp`: nothing when the
  // engine used nothing. Unset: no item can be used.
  std::function<bool(const Order& order)> item_ok;
  std::function<std::optional<ItemUsed>(std::uint32_t row, const Order& order, std::int32_t hp)> use_item;
  // The name of the character's pet `uid`, nothing for a pet it does not own; unset: the
  // show's two pets under their first names.
  std::function<std::optional<std::string>(std::uint32_t uid)> pet_named;
  // The skills pet `uid` casts; unset: a pet casts nothing.
  std::function<std::vector<Skill>(std::uint32_t uid)> pet_skills;
  // The skills the character casts; none by default.
  std::vector<Skill> character_skills;
  // Set when the owner pays the end itself (the registry of fights): a decided fight ends
  // with no end frame of its own, and `end_mode`, `end_hp`, `end_mp` and `unpaid_end` tell
  // the owner what to settle. Unset: the end tells the show's own figures and nothing is
  // paid (a fight fed its orders directly).
  bool owner_settles = false;
  // `lose`: the goblin fells the character in the second round and the fight is lost.
  StagedFight(const Figures& me, Clock::time_point now, Clock::duration wait, bool lose = false);

  // The fight start (0x0C/0x21): BACKGROUND, the character at slot 0 and its hare at 1, the
  // dummy at 10, the goblin at 11 and the wisp at 12.
  Frame start() const;
  // The start followed by a face notice (0x0C/0x29) for the character: what opens the fight.
  std::vector<Frame> opening() const;
  // An order (0x0C/0x22): the round's frame (after the join of the fresh hare in the second
  // round), or a refusal that leaves the round open.
  std::vector<Frame> order(core::ByteView body, Clock::time_point now);
  // A round acknowledgement (0x0C/0x26): the end when the fight is decided, else nothing.
  std::vector<Frame> ack(core::ByteView body, Clock::time_point now);
  // What the waits run out into by `now`.
  std::vector<Frame> tick(Clock::time_point now);
  // When the running wait runs out; nothing once the fight is over.
  std::optional<Clock::time_point> due() const;
  bool over() const { return stage_ == Stage::Over; }
  // Makes this a fight that shows every blow: its first round stages every kind of event.
  void stage_every_blow();
  std::uint32_t round() const { return round_; }
  // The fight is over and won.
  KS2_TEST_SEAM bool won() const { return stage_ == Stage::Over && outcome_ == Outcome::Won; }
  // The end mode the decided fight settles with, and the HP (1 for a loss) and MP its last
  // round left the character at.
  std::uint32_t end_mode() const;
  std::int32_t end_hp() const;
  std::int32_t end_mp() const { return my_mp_; }
  // The end that tells no pay (0x0C/0x24): what a fight whose settlement paid nothing ends
  // with.
  Frame unpaid_end() const;

 private:
  enum class Stage { Orders, Paused, Played, Over };
  enum class Outcome { Open, Won, Lost, Fled };

  std::vector<Frame> resolve(const FightOrder& order, Clock::time_point now);
  // The skills row `row` (ROW_PLAYER, ROW_PET) may cast: the character's table, or the
  // table of the pet out (none without one) (staged_skills.cpp).
  std::vector<Skill> known_skills(std::uint32_t row) const;
  // A row's skill order: a refusal, or nothing when it can be cast; its events, one for
  // each fighter the cast reaches.
  std::optional<Frame> refuse_cast(std::uint32_t row, std::uint32_t skill, std::uint32_t target);
  std::vector<RoundEvent> cast(std::uint32_t row, std::uint32_t skill, std::uint32_t target);
  // The pet's row and the changes (staged_pet.cpp): the refusal of an order's pet row or of
  // a change, or nothing when it stands.
  std::optional<Frame> refuse_pet(const FightOrder& order);
  std::optional<Frame> refuse_change(std::uint32_t row, std::uint32_t uid) const;
  // The pet row played (`joins`: the fighters a change brings onto the field); whether the
  // pet struck a monster.
  bool pet_acts(const FightOrder& order, std::vector<RoundEvent>& events, std::vector<Frame>& joins);
  // The character's own change of pet (with none out): its join and event.
  void change_in(std::uint32_t from, std::uint32_t uid, std::vector<RoundEvent>& events,
                 std::vector<Frame>& joins);
  // Whether the second round's script recalls the hare and changes the fresh one in: the
  // hare is still out and the character has left it to its bites.
  bool scripted_swap() const { return pet_id_ == HARE_ID && !pet_ordered_; }
  // A blow on a standing monster (nothing on any other): its event; whether it landed.
  bool strike(std::uint32_t src, std::uint32_t target, std::int32_t damage, std::vector<RoundEvent>& events);
  // The round's scripted events after the order's own (`hare_struck`: the hare bit on the
  // character's order this round).
  std::vector<RoundEvent> script(bool hare_struck);
  // The staging round: a cast of each rank on the dummy, a miss, a combo of three, a
  // counter from the wisp, a healing item, the wisp's mana drain, and a capture of the wisp
  // that fails and then holds. The dummy keeps at least 1 HP through it.
  std::vector<RoundEvent> staging_script();
  // The first round's looks on the fighters still standing, after `events` (whose last blow
  // on the hare gives its hit points) (staged_looks.cpp).
  std::vector<RoundEvent> looks_script(const std::vector<RoundEvent>& events) const;
  Frame pause(const FightOrder& order, Clock::time_point now);
  // The HP the monster `id` has left; nothing for no monster of the fight.
  std::int32_t* monster_hp(std::uint32_t id);
  std::vector<Frame> finish_round(Clock::time_point now);
  Frame end() const;

  Figures me_;
  Clock::duration wait_;
  Stage stage_ = Stage::Orders;
  Outcome outcome_ = Outcome::Open;
  std::uint32_t round_ = 1;
  FightOrder held_;        // the order a paused round plays when its go or wait comes
  std::uint32_t seq_ = 0;  // the next frame's segment within the round
  std::int32_t dummy_hp_ = DUMMY_HP;
  std::int32_t dummy_max_ = DUMMY_HP;
  bool staging_ = false;
  std::int32_t goblin_hp_ = 25;
  std::int32_t wisp_hp_ = 15;
  std::int32_t my_hp_ = 0;  // the character's
  std::int32_t my_mp_ = 0;
  bool lose_ = false;
  std::optional<core::Bytes> bag_;  // the stored bag after an item the round used
  Clock::time_point due_;
  std::uint32_t pet_id_ = HARE_ID;  // the unit id of the pet out; 0 for none
  std::int32_t pet_hp_ = PET_HP;
  std::int32_t pet_mp_ = PET_MP;
  // The character gave the pet an order other than a bite: the script leaves it alone.
  bool pet_ordered_ = false;
};

}  // namespace ks2::server::combat::staged
