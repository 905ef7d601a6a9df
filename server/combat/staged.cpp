/*
 * Plays a short scripted fight in which one character and its pet face three fixed monsters, and
 * builds each step as wire frames. A round goes from Orders, through Paused when the client plays
 * unit by unit, to Played, and then either to the next round's Orders or to Over. Client input
 * enters through `order` and `ack`, and `tick` stands in for it once the shared deadline `due_`
 * has passed. All of them lead to `resolve`, which plays a round, or to `finish_round`, which
 * closes it. Hit points, the pet on the field and the outcome live in the object, so the order of
 * events inside a round decides what later events report.
 */
#include "server/combat/staged.h"

#include <algorithm>
#include <array>

#include "proto/wire.h"
#include "rules/fight_wire.h"

namespace ks2::server::combat::staged {

namespace {

namespace ns = proto;

constexpr auto STATUS_POISON = static_cast<std::uint16_t>(rules::skills::ST_POISON);
// The standing fighters' hit points, as the start gives them.
constexpr std::int32_t GOBLIN_HP = 25;
// What the script's blows take.
constexpr std::int32_t HARE_BLOW = 8;
constexpr std::int32_t GOBLIN_BLOW = 5;
constexpr std::int32_t POISON_BLOW = 4;

// A notice about one unit: its id and a flag (away) or a face number (face).
Frame unit_notice(std::uint16_t subop, std::uint32_t unit, std::uint32_t value) {
  core::ByteWriter w;
  w.u32(unit).u32(value);
  return {ns::OP_ACTION, subop, w.take()};
}

}  // namespace

// The body is four fields in a fixed order. Refusals that are not about a skill pass 0 as the last
// one.
Frame fight_refusal(std::uint32_t reason, std::uint32_t row, std::uint32_t cmd, std::uint32_t skill) {
  core::ByteWriter w;
  w.u32(reason).u32(row).u32(cmd).u32(skill);
  return {ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, w.take()};
}

// Speed is raised to at least 1, so a caller's 0 goes out as 1, while the other figures pass
// through as given.
core::Bytes member_record(std::uint32_t slot, std::uint32_t id, const std::string& name, std::int32_t hp,
                          std::int32_t max_hp, std::uint32_t sheet, std::uint32_t type, std::uint32_t level,
                          std::int32_t mp, std::int32_t max_mp, std::uint32_t speed, std::uint32_t marks) {
  return rules::fight::fighter_record({.slot = slot,
                                       .id = id,
                                       .name = name,
                                       .hp = hp,
                                       .max_hp = max_hp,
                                       .file = sheet,
                                       .type = type,
                                       .level = level,
                                       .mp = mp,
                                       .max_mp = max_mp,
                                       .speed = std::max(1u, speed),
                                       .reborn = 0,
                                       .marks = marks});
}

// `start` uses the same body builder, but puts the backdrop where this frame puts the round.
Frame join_frame(std::uint32_t round, const std::vector<core::Bytes>& records) {
  // The head the battle engine's join gives: the round the fighters first appear in.
  return {ns::OP_ACTION, ns::SUB_FIGHT_JOIN, rules::fight::fighters_body(round, records)};
}

// A nonzero `waits_on` marks the frame as one segment of a round that waits on that unit; 0 marks
// the round as fully played. `seq` numbers the frames within a round, and an empty event list is
// valid.
Frame round_frame(std::uint32_t round, const std::vector<RoundEvent>& events, std::uint32_t seq,
                  std::uint32_t waits_on) {
  std::vector<rules::fight::EventRecord> records;
  records.reserve(events.size());
  for (const RoundEvent& e : events)
    records.push_back(rules::fight::event_record({.src = e.src,
                                                  .tgt = e.tgt,
                                                  .cmd = e.cmd,
                                                  .damage = e.damage,
                                                  .flags = e.flags,
                                                  .tgt_hp = e.tgt_hp,
                                                  .skill = e.skill,
                                                  .status = e.status,
                                                  .status_rounds = e.status_rounds}));
  return {ns::OP_ACTION, ns::SUB_FIGHT_ROUND,
          rules::fight::round_body(round, records, waits_on != 0 ? ns::ROUND_WAIT : ns::ROUND_DONE, waits_on,
                                   seq)};
}

// Absent hit points or mana mean full ones, and stored values are clamped into range: mana 50 of
// 40 becomes 40, and 0 hit points become 1. The inner `std::max` calls keep the upper bound from
// falling below the lower one, which `std::clamp` does not allow.
StagedFight::StagedFight(const Figures& me, Clock::time_point now, Clock::duration wait, bool lose)
    : me_(me),
      wait_(wait),
      my_hp_(std::clamp(me.hp.value_or(me.max_hp), 1, std::max(1, me.max_hp))),
      my_mp_(std::clamp(me.mp.value_or(me.max_mp), 0, std::max(0, me.max_mp))),
      lose_(lose),
      due_(now + wait) {}

// The pointer leads to the live counter, so writing through it changes the fight. Ids that are not
// a monster's, the character's and the pets' included, give null, which callers must test.
std::int32_t* StagedFight::monster_hp(std::uint32_t id) {
  if (id == DUMMY_ID) return &dummy_hp_;
  if (id == GOBLIN_ID) return &goblin_hp_;
  if (id == WISP_ID) return &wisp_hp_;
  return nullptr;
}
// The character and the three monsters carry their current hit points, but the hare is written
// with full ones, so this describes the field before any round has been played.
Frame StagedFight::start() const {
  return {ns::OP_ACTION, ns::SUB_FIGHT_START,
          rules::fight::fighters_body(
              BACKGROUND, {member_record(0, me_.id, me_.name, my_hp_, me_.max_hp, me_.sheet,
                                         ns::FIGHTER_CHARACTER, me_.level, my_mp_, me_.max_mp, me_.spd, 0),
                           member_record(1, HARE_ID, "Meadow Hare", PET_HP, PET_HP, HARE_SHEET,
                                         ns::FIGHTER_PET, 12, PET_MP, PET_MP, 8, 0),
                           member_record(10, DUMMY_ID, "Training Dummy", dummy_hp_, dummy_max_, DUMMY_SHEET,
                                         ns::FIGHTER_MONSTER, 1, 0, 0, 1, MARK_CROSS),
                           member_record(11, GOBLIN_ID, "Goblin", goblin_hp_, GOBLIN_HP, GOBLIN_SHEET,
                                         ns::FIGHTER_MONSTER, 1, 0, 0, 1, 0),
                           member_record(12, WISP_ID, "Lost Wisp", wisp_hp_, 15, WISP_SHEET,
                                         ns::FIGHTER_MONSTER, 1, 0, 0, 1, 0)})};
}

// The face notice names the character by id, so it follows the frame that introduces that id.
std::vector<Frame> StagedFight::opening() const {
  return {start(), unit_notice(ns::SUB_FIGHT_FACE, me_.id, FACE)};
}

// Closes a played round if need be, checks the order, then refuses, pauses or plays it. A refusal
// changes neither stage nor deadline, so the client may order again until `tick` plays the round
// for it.
std::vector<Frame> StagedFight::order(core::ByteView body, Clock::time_point now) {
  std::vector<Frame> out;
  if (stage_ == Stage::Over) return out;
  if (stage_ == Stage::Played) {
    // An order for the next round stands for the acknowledgement of this one.
    out = finish_round(now);
    // The fight ended with the round just closed: whatever that produced goes out and the order
    // itself is dropped.
    if (stage_ == Stage::Over) return out;
  }
  // Read as the engine reads it: the fields a short body lacks read as 0.
  namespace c = server::combat;
  const c::ActionFrame frame = c::read_action(body);
  const c::Order& f = frame.order;
  const FightOrder o{f[c::O_CMD],        f[c::O_TARGET],        f[c::O_PET_CMD],
                     f[c::O_PET_TARGET], f[c::O_ITEM_SLOT],     f[c::O_SKILL],
                     f[c::O_PET_SKILL],  f[c::O_PET_ITEM_SLOT], f};
  const bool per_unit = frame.per_unit;
  // An unknown id counts as not living, the same as a fallen monster.
  const auto living = [this](std::uint32_t id) {
    const std::int32_t* hp = monster_hp(id);
    return hp && *hp > 0;
  };
  // `pet_id_` is 0 when no pet is out, and a target missing from a short body also reads as 0.
  // Without the first test such an order would pass as one aimed at the pet.
  const bool ally = o.target == me_.id || (pet_id_ != 0 && o.target == pet_id_);
  // With no `item_ok` set, every item order of the character is refused.
  const bool drinks = o.cmd == CMD_ITEM && ally && item_ok && item_ok(o.words);
  // The pet's row is checked first, and its refusal turns down the whole order, the character's
  // part included.
  const std::optional<Frame> pet_refused = o.pet_cmd != 0 ? refuse_pet(o) : std::nullopt;
  if (pet_refused) {
    out.push_back(*pet_refused);
  } else if (o.cmd == CMD_SKILL && refuse_cast(ROW_PLAYER, o.skill, o.target)) {
    // The check runs once to decide and once more for the frame, so `refuse_cast` has to give the
    // same answer twice in a row; the same goes for `refuse_change` below.
    out.push_back(*refuse_cast(ROW_PLAYER, o.skill, o.target));
  } else if (o.cmd == CMD_CHANGE && refuse_change(ROW_PLAYER, o.target)) {
    out.push_back(*refuse_change(ROW_PLAYER, o.target));
  } else if (o.cmd == CMD_ITEM && (!drinks || o.pet_cmd == CMD_ITEM)) {
    // One drink a round: the pet's row has it when both rows ask.
    out.push_back(fight_refusal(REFUSE_BAD_ITEM, ROW_PLAYER, o.cmd, 0));
  } else if (o.cmd == CMD_CAPTURE || (o.cmd == CMD_ATTACK && !living(o.target)) ||
             (o.cmd != CMD_ATTACK && o.cmd != CMD_DEFEND && o.cmd != CMD_FLEE && o.cmd != CMD_DODGE &&
              o.cmd != CMD_ITEM && o.cmd != CMD_SKILL && o.cmd != CMD_CHANGE)) {
    // Capture is refused whatever its target, as is an attack on a fallen or unknown monster and
    // any command outside the listed ones.
    out.push_back(fight_refusal(REFUSE_NO_TARGET, ROW_PLAYER, o.cmd, 0));
  } else if (per_unit && stage_ == Stage::Orders) {
    // Only the first order of a round pauses. An order that arrives while paused goes to `resolve`
    // below and is played in place of the held one.
    out.push_back(pause(o, now));
  } else {
    // Appended, since `out` may already hold the notices of the round closed above.
    for (Frame& r : resolve(o, now)) out.push_back(std::move(r));
  }
  return out;
}

// Malformed acknowledgements and those for another round are ignored, so a late or repeated one
// cannot advance the fight.
std::vector<Frame> StagedFight::ack(core::ByteView body, Clock::time_point now) {
  const std::optional<AckFrame> frame = read_ack(body);
  if (!frame || frame->round != round_) return {};
  // The acknowledgement of the paused segment: the character plays the order held.
  if (stage_ == Stage::Paused) {
    // `pause` has already moved `seq_` on, so the segment acknowledged must be one behind it: a
    // paused frame sent as 0 leaves `seq_` at 1, and only segment 0 matches.
    if (!frame->segment || *frame->segment + 1 != seq_) return {};
    return resolve(held_, now);
  }
  if (stage_ != Stage::Played) return {};
  return finish_round(now);
}

// Does what the silent client would have done once the deadline has passed: attacks the dummy,
// plays the held order, or acknowledges the round.
std::vector<Frame> StagedFight::tick(Clock::time_point now) {
  if (stage_ == Stage::Over || now < due_) return {};
  if (stage_ == Stage::Orders) return resolve({CMD_ATTACK, DUMMY_ID}, now);
  if (stage_ == Stage::Paused) return resolve(held_, now);
  return finish_round(now);
}

// Gives no time once the fight is over, as `tick` then has nothing left to do.
std::optional<Clock::time_point> StagedFight::due() const {
  if (stage_ == Stage::Over) return std::nullopt;
  return due_;
}

// Keeps the order for `ack` or `tick` to play and tells the client that the round waits on the
// character. The sequence number advances here so that the frame from `resolve` gets the next one.
Frame StagedFight::pause(const FightOrder& order, Clock::time_point now) {
  // The dummy is too slow to act before the character: the paused frame holds no event.
  held_ = order;
  stage_ = Stage::Paused;
  due_ = now + wait_;
  return round_frame(round_, {}, seq_++, me_.id);
}

// Plays the character's act, then the pet's, then the script, and collects them in one round
// frame. It checks nothing itself: the orders reaching it have passed `order` or are the default
// attack from `tick`.
std::vector<Frame> StagedFight::resolve(const FightOrder& order, Clock::time_point now) {
  std::vector<RoundEvent> events;
  std::vector<Frame> joins;
  if (order.cmd == CMD_ATTACK) {
    strike(me_.id, order.target, static_cast<std::int32_t>(me_.atk / 2), events);
  } else if (order.cmd == CMD_SKILL) {
    for (const RoundEvent& e : cast(ROW_PLAYER, order.skill, order.target)) events.push_back(e);
  } else if (order.cmd == CMD_ITEM) {
    // The engine's item turn takes the potion out of the stored bag and says what it gave.
    std::int32_t& hp = order.target == me_.id ? my_hp_ : pet_hp_;
    // If `use_item` is unset or gives nothing, the turn yields no event but the round still plays.
    // The new hit points are capped at the maximum of whoever drinks.
    if (auto used = use_item ? use_item(ROW_PLAYER, order.words, hp) : std::nullopt) {
      hp = std::min(order.target == me_.id ? me_.max_hp : PET_HP, used->hp);
      events.push_back({me_.id, order.target, CMD_ITEM, used->gain, FLAG_HEAL, hp});
      bag_ = std::move(used->bag);
    }
  } else if (order.cmd == CMD_CHANGE) {
    change_in(me_.id, order.target, events, joins);
  } else {
    // Fleeing settles the outcome here, which keeps both the pet and the script below from acting.
    if (order.cmd == CMD_FLEE) outcome_ = Outcome::Fled;
    events.push_back({me_.id, me_.id, order.cmd, 0, 0, my_hp_});
  }
  // A character's act that already decided the fight leaves the pet no turn. The result tells
  // `script` whether the hare's bite has already happened.
  const bool hare_struck = outcome_ == Outcome::Open && order.pet_cmd != 0 && pet_acts(order, events, joins);
  std::vector<Frame> out = std::move(joins);
  if (order.cmd != CMD_FLEE) {
    // This has to be tested before `script` runs, because the swap there zeroes `goblin_hp_` and
    // replaces the pet. The join frame also goes ahead of the round frame whose events name the
    // new hare.
    if (!lose_ && round_ == 2 && goblin_hp_ > 0 && scripted_swap()) {
      // The fresh hare waits off the field until the change brings it in.
      out.push_back(
          join_frame(round_, {member_record(1, FRESH_HARE_ID, "Fresh Hare", PET_HP, PET_HP, HARE_SHEET,
                                            ns::FIGHTER_PET, 1, PET_MP, PET_MP, 8, 0)}));
    }
    for (const RoundEvent& extra : script(hare_struck)) events.push_back(extra);
    if (staging_ && round_ == 1 && outcome_ == Outcome::Open) {
      for (const RoundEvent& extra : staging_script()) events.push_back(extra);
    }
    if (round_ == 1 && outcome_ == Outcome::Open) {
      // The loop walks the list that `looks_script` returns, so appending to `events` meanwhile
      // does not disturb it.
      for (const RoundEvent& extra : looks_script(events)) events.push_back(extra);
    }
  }
  stage_ = Stage::Played;
  due_ = now + wait_;
  // The bag as stored after the item the round used, then the round.
  if (bag_) out.push_back({ns::OP_STATUS, ns::SUB_INVENTORY, std::move(*std::exchange(bag_, std::nullopt))});
  // `seq_` is 1 here after a pause that began at 0, and still 0 if the round ran straight through.
  out.push_back(round_frame(round_, events, seq_));
  return out;
}

// Returns false, with no event, for an unknown or fallen target. The event reports the full damage
// even when less was left: 10 against 3 hit points reads as 10, with 0 remaining. Only the dummy's
// fall wins the fight.
bool StagedFight::strike(std::uint32_t src, std::uint32_t target, std::int32_t damage,
                         std::vector<RoundEvent>& events) {
  std::int32_t* hp = monster_hp(target);
  if (!hp || *hp <= 0) return false;
  *hp = std::max<std::int32_t>(0, *hp - damage);
  RoundEvent e{src, target, CMD_ATTACK, damage, 0, *hp};
  if (*hp == 0) {
    e.flags = FLAG_DIED;
    if (target == DUMMY_ID) outcome_ = Outcome::Won;
  }
  events.push_back(e);
  return true;
}

// Gives the scripted blows for rounds 1 and 2 and applies them to the counters; later rounds add
// nothing.
std::vector<RoundEvent> StagedFight::script(bool hare_struck) {
  const std::uint32_t me = me_.id;
  if (lose_) {
    if (round_ == 1) {
      const std::int32_t before = my_hp_;
      // Halves the hit points but leaves at least 1: 25 becomes 12, reported as a blow of 13.
      my_hp_ = std::max<std::int32_t>(1, my_hp_ / 2);
      return {{GOBLIN_ID, me, CMD_ATTACK, before - my_hp_, 0, my_hp_}};
    }
    if (round_ != 2) return {};
    const std::int32_t blow = my_hp_;
    my_hp_ = 0;
    outcome_ = Outcome::Lost;
    return {{GOBLIN_ID, me, CMD_ATTACK, blow, FLAG_DIED, 0}};
  }
  // The goblin may have fallen to the character's own orders: the script plays on without
  // it. A hare that bit on the character's order takes the counter-attack for that bite;
  // a hare the orders recalled or changed out has no part in it.
  if (round_ == 1 && goblin_hp_ > 0 && pet_id_ == HARE_ID) {
    std::vector<RoundEvent> out;
    if (!hare_struck) {
      // An untouched goblin goes from 25 to 17. One the character left at 5 falls here, so the
      // event carries the death flag and no counter follows.
      goblin_hp_ = std::max<std::int32_t>(0, goblin_hp_ - HARE_BLOW);
      out.push_back(
          {HARE_ID, GOBLIN_ID, CMD_ATTACK, HARE_BLOW, goblin_hp_ == 0 ? FLAG_DIED : 0u, goblin_hp_});
    }
    if (goblin_hp_ > 0) {
      pet_hp_ = std::max<std::int32_t>(1, pet_hp_ - GOBLIN_BLOW);
      out.push_back({GOBLIN_ID, HARE_ID, CMD_ATTACK, GOBLIN_BLOW, FLAG_COUNTER, pet_hp_});
    }
    return out;
  }
  if (round_ != 2) return {};
  // The poison stops at 1 hit point, so it cannot decide the fight.
  my_hp_ = std::max<std::int32_t>(1, my_hp_ - POISON_BLOW);
  std::vector<RoundEvent> out{{WISP_ID, me, CMD_SKILL, POISON_BLOW, FLAG_STATUS_ON, my_hp_, STATUS_POISON, 2},
                              {me, me, CMD_STATUS, 0, FLAG_STATUS_OFF, my_hp_, STATUS_POISON, 0}};
  if (goblin_hp_ > 0 && scripted_swap()) {
    // The blow is whatever the goblin has left, so it falls whatever happened to it earlier.
    const std::int32_t blow = goblin_hp_;
    goblin_hp_ = 0;
    // Must come before `pet_hp_` is reset, as it reports the hit points of the hare that leaves.
    out.push_back({HARE_ID, HARE_ID, CMD_RECALL, 0, 0, pet_hp_});
    pet_id_ = FRESH_HARE_ID;
    pet_hp_ = PET_HP;
    pet_mp_ = PET_MP;
    out.push_back({me, FRESH_HARE_ID, CMD_CHANGE, 0, 0, PET_HP});
    out.push_back({FRESH_HARE_ID, GOBLIN_ID, CMD_ATTACK, blow, FLAG_DIED, 0});
  }
  return out;
}
// Also cancels a losing script. `start` reports the dummy's figures, so this must be called before
// the opening is sent.
void StagedFight::stage_every_blow() {
  staging_ = true;
  lose_ = false;
  dummy_hp_ = dummy_max_ = STAGING_DUMMY_HP;
}

// Adds one event of each further kind to round 1 while keeping the dummy standing, since the fight
// must stay open.
std::vector<RoundEvent> StagedFight::staging_script() {
  // The development class's Spark (rank I) and the catalog's Arc, Flare and Nova (II to
  // IV); the wisp's Sap drains mana.
  constexpr std::array<std::uint32_t, 4> RANKED_SKILLS{1, 4, 5, 6};
  constexpr std::uint32_t SAP = 7;
  const std::uint32_t me = me_.id;
  std::vector<RoundEvent> out;
  // A blow on the dummy that leaves it standing.
  const auto on_dummy = [&](std::uint32_t cmd, std::int32_t damage, std::uint32_t flags,
                            std::uint32_t skill) {
    // Caps the blow so that 1 hit point remains: with 2 left, a blow of 2 deals 1, and the
    // following ones deal 0.
    const std::int32_t dealt = std::min(damage, std::max<std::int32_t>(0, dummy_hp_ - 1));
    dummy_hp_ -= dealt;
    RoundEvent e{me, DUMMY_ID, cmd, dealt, flags, dummy_hp_};
    e.skill = skill;
    out.push_back(e);
  };
  if (dummy_hp_ > 1) {
    for (std::uint32_t skill : RANKED_SKILLS) on_dummy(CMD_SKILL, 2, 0, skill);
    on_dummy(CMD_ATTACK, 0, FLAG_MISS, 0);
    // The skill field carries the blow's place in the combo, 1 to 3, rather than a skill.
    for (std::uint32_t place = 1; place <= 3; ++place) on_dummy(CMD_ATTACK, 1, FLAG_COMBO, place);
  }
  if (wisp_hp_ > 1) {
    // The guard above leaves the wisp at least 1 hit point, so the drain and the capture below
    // still take place.
    wisp_hp_ -= 1;
    out.push_back({me, WISP_ID, CMD_ATTACK, 1, 0, wisp_hp_});
    my_hp_ = std::max<std::int32_t>(1, my_hp_ - 2);
    out.push_back({WISP_ID, me, CMD_ATTACK, 2, FLAG_COUNTER, my_hp_});
  }
  my_hp_ = std::min(me_.max_hp, my_hp_ + 5);
  out.push_back({me, me, CMD_ITEM, 5, FLAG_HEAL, my_hp_});
  if (wisp_hp_ > 0) {
    RoundEvent drain{WISP_ID, me, CMD_SKILL, 6, FLAG_MANA, my_hp_};
    drain.skill = SAP;
    RoundEvent gain{WISP_ID, WISP_ID, CMD_SKILL, 6, FLAG_MANA | FLAG_HEAL, wisp_hp_};
    gain.skill = SAP;
    out.push_back(drain);
    out.push_back(gain);
    // The first attempt lacks the captured flag and the second has it, so both results are shown.
    out.push_back({me, WISP_ID, CMD_CAPTURE, 0, 0, wisp_hp_});
    out.push_back({me, WISP_ID, CMD_CAPTURE, 0, FLAG_CAPTURED, wisp_hp_});
    // Zeroed only after the events have reported its hit points; from then on attacks on it are
    // refused.
    wisp_hp_ = 0;  // caught: off the field for good
  }
  return out;
}

// Called for an acknowledgement, a new order or a passed deadline. A decided fight goes to Over,
// and with `owner_settles` set no end frame is produced here. Otherwise the next round opens with
// a fresh deadline and sequence numbers from 0.
std::vector<Frame> StagedFight::finish_round(Clock::time_point now) {
  if (outcome_ != Outcome::Open) {
    stage_ = Stage::Over;
    if (owner_settles) return {};
    return {end()};
  }
  ++round_;
  seq_ = 0;
  stage_ = Stage::Orders;
  due_ = now + wait_;
  // The away flag is raised on entering this round and cleared on entering the next, so it lasts
  // exactly one round.
  if (round_ == AWAY_FROM_ROUND) return {unit_notice(ns::SUB_FIGHT_AWAY, me_.id, 1)};
  if (round_ == AWAY_FROM_ROUND + 1) return {unit_notice(ns::SUB_FIGHT_AWAY, me_.id, 0)};
  return {};
}

namespace {

// The level sent already includes the levels gained: level 3 with 2 gained goes out as 5. Mana is
// sent as full.
Frame end_of(std::uint32_t mode, std::uint32_t exp, const Figures& me, std::int32_t hp, std::uint32_t gold,
             std::uint32_t levels = 0) {
  // No pet fought.
  return {ns::OP_ACTION, ns::SUB_FIGHT_END,
          rules::fight::end_body({.mode = mode,
                                  .exp = exp,
                                  .levels = levels,
                                  .level = me.level + levels,
                                  .hp = hp,
                                  .mp = me.max_mp,
                                  .unspent = 0,
                                  .pet = std::nullopt,
                                  .gold = gold,
                                  .talent = 0})};
}

}  // namespace

// An outcome that is still open reads as fled.
std::uint32_t StagedFight::end_mode() const {
  return outcome_ == Outcome::Lost ? END_DEFEAT : outcome_ == Outcome::Won ? END_VICTORY : END_FLED;
}

// A lost fight leaves `my_hp_` at 0, so the end reports 1 instead.
std::int32_t StagedFight::end_hp() const {
  return outcome_ == Outcome::Lost ? 1 : my_hp_;
}

// Carries no experience or gold and reports the hit points the fight left, unlike `fight_end`,
// which reports full ones.
Frame StagedFight::unpaid_end() const {
  return end_of(end_mode(), 0, me_, end_hp(), 0);
}

// Only a win shows rewards; fleeing sends zeros through the same path, and a defeat takes the
// unpaid end.
Frame StagedFight::end() const {
  if (outcome_ == Outcome::Lost) return unpaid_end();
  const bool won = outcome_ == Outcome::Won;
  return fight_end(won, won ? SHOW_EXP : 0, me_, won ? SHOW_GOLD : 0);
}

// Knows only victory and flight, so a defeat has to go through `unpaid_end`.
Frame fight_end(bool won, std::uint32_t exp, const Figures& me, std::uint32_t gold, std::uint32_t levels) {
  return end_of(won ? END_VICTORY : END_FLED, exp, me, me.max_hp, gold, levels);
}

}  // namespace ks2::server::combat::staged
