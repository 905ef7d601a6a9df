/*
 * Plays the practice fight as a small state machine and writes its frames. A round waits in
 * Orders, may stop in Paused when the client plays unit by unit, and is Played once resolve has
 * settled it; finish_round then opens the next round or ends the fight. Orders, acknowledgements
 * and ticks all move the same stage, deadline and outcome. The time comes from the caller, so a
 * silent client's fight advances only while tick is called.
 */
#include "tools/devserver/fight.h"

#include <algorithm>

#include "client/net/session_consts.h"
#include "rules/charnames.h"

namespace ks2::devserver {

namespace {

namespace ns = client::net::session;

// The battle command codes, event flags and end modes the game's battle engine shares.
constexpr std::uint32_t CMD_ATTACK = 1;
constexpr std::uint32_t CMD_DEFEND = 2;
constexpr std::uint32_t CMD_FLEE = 3;
constexpr std::uint32_t CMD_DODGE = 4;
constexpr std::uint32_t CMD_CAPTURE = 5;
constexpr std::uint32_t CMD_SKILL = 6;
constexpr std::uint32_t CMD_CHANGE = 9;
constexpr std::uint32_t CMD_ITEM = 10;
constexpr std::uint32_t FLAG_DIED = 8;
constexpr std::uint32_t END_VICTORY = 1;
constexpr std::uint32_t END_FLED = 3;
constexpr std::uint32_t REFUSE_BAD_PET = 4;
constexpr std::uint32_t REFUSE_BAD_ITEM = 5;
// The dummy stays on the field under a cross once it is down.
constexpr std::uint32_t MARK_CROSS = 1;

Reply refusal(std::uint32_t reason, std::uint32_t row, std::uint32_t cmd, std::uint32_t skill) {
  core::ByteWriter w;
  w.u32(reason).u32(row).u32(cmd).u32(skill);
  return {ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, w.take()};
}

// A notice about one unit: its id and a flag (away) or a face number (face).
Reply unit_notice(std::uint16_t subop, std::uint32_t unit, std::uint32_t value) {
  core::ByteWriter w;
  w.u32(unit).u32(value);
  return {ns::OP_ACTION, subop, w.take()};
}

}  // namespace

// Appends one fighter's record. The fields carry no tags, so their order and widths are the
// format. A speed of 0 is written as 1.
void write_member(core::ByteWriter& w, std::uint32_t slot, std::uint32_t id, const std::string& name, std::int32_t hp,
                  std::int32_t max_hp, std::uint32_t sheet, std::uint32_t type, std::uint32_t level, std::int32_t mp,
                  std::int32_t max_mp, std::uint32_t speed, std::uint32_t marks) {
  w.u32(slot).u32(id).bytes(rules::charnames::encode(name, 32, true));
  w.i32(hp).i32(max_hp).u32(sheet).u32(type).u32(level).i32(mp).i32(max_mp).u32(std::max(1u, speed));
  w.u32(0).u32(marks);
}

// A nonzero `waits_on` marks the frame as a pause on that unit, and 0 marks the round as done, so
// 0 cannot serve as the id of a unit to wait on.
Reply round_frame(std::uint32_t round, const std::vector<RoundEvent>& events, std::uint32_t seq,
                  std::uint32_t waits_on) {
  core::ByteWriter w;
  w.u32(round).u32(static_cast<std::uint32_t>(events.size()));
  for (const RoundEvent& e : events) {
    w.u32(e.src).u32(e.tgt).u32(e.cmd).i32(e.damage).u32(e.flags).i32(e.tgt_hp).u32(0).u16(0).u16(0);
  }
  w.u32(waits_on != 0 ? ns::ROUND_WAIT : ns::ROUND_DONE).u32(waits_on).u32(seq);
  return {ns::OP_ACTION, ns::SUB_FIGHT_ROUND, w.take()};
}

// Class and gender are clamped, which keeps the sheet within 1 to 8, and a level below 1 counts as
// 1. Class 2, gender 1, level 10 gives sheet 2 * 2 + 1 + 1 = 6, 180 HP, 90 MP, attack 40 and speed
// 20.
Figures figures_for(std::uint32_t id, const std::string& name, int cls, int gender, int level) {
  Figures f;
  f.id = id;
  f.name = name;
  f.sheet = static_cast<std::uint32_t>(std::clamp(cls, 0, 3) * 2 + std::clamp(gender, 0, 1) + 1);
  f.level = static_cast<std::uint32_t>(std::max(1, level));
  f.max_hp = 60 + 12 * static_cast<std::int32_t>(f.level);
  f.max_mp = 30 + 6 * static_cast<std::int32_t>(f.level);
  f.atk = 10 + 3 * f.level;
  f.spd = 10 + f.level;
  return f;
}

PracticeFight::PracticeFight(const Figures& me, Clock::time_point now, Clock::duration wait)
    : me_(me), wait_(wait), due_(now + wait) {}

Reply PracticeFight::start() const {
  core::ByteWriter w;
  // The 5 is the number of member records written below; adding or removing a fighter has to
  // change it too.
  w.u32(PRACTICE_BACKGROUND).u32(5);
  write_member(w, 0, me_.id, me_.name, me_.max_hp, me_.max_hp, me_.sheet, ns::FIGHTER_CHARACTER, me_.level, me_.max_mp,
         me_.max_mp, me_.spd, 0);
  write_member(w, 1, HARE_ID, "Hare", 30, 30, HARE_SHEET, ns::FIGHTER_PET, 1, 10, 10, 8, 0);
  write_member(w, 10, DUMMY_ID, "Training Dummy", dummy_hp_, DUMMY_HP, DUMMY_SHEET, ns::FIGHTER_MONSTER, 1, 0, 0, 1,
         MARK_CROSS);
  write_member(w, 11, GOBLIN_ID, "Goblin", 25, 25, GOBLIN_SHEET, ns::FIGHTER_MONSTER, 1, 0, 0, 1, 0);
  write_member(w, 12, WISP_ID, "Lost Wisp", 15, 15, WISP_SHEET, ns::FIGHTER_MONSTER, 1, 0, 0, 1, 0);
  return {ns::OP_ACTION, ns::SUB_FIGHT_START, w.take()};
}

std::vector<Reply> PracticeFight::opening() const {
  return {start(), unit_notice(ns::SUB_FIGHT_FACE, me_.id, PRACTICE_FACE)};
}

// Answers one order with a refusal, a pause or a resolved round. A refusal leaves stage and
// deadline as they are, so the client may order again until tick acts in its place.
std::vector<Reply> PracticeFight::order(core::ByteView body, Clock::time_point now) {
  std::vector<Reply> out;
  if (stage_ == Stage::Over) return out;
  if (stage_ == Stage::Played) {
    // An order for the next round stands for the acknowledgement of this one.
    out = finish_round(now);
    // The last round was already decided, so the late order is not carried out and only the end
    // frame goes back.
    if (stage_ == Stage::Over) return out;
  }
  // The fields a short body lacks read as 0, as the game server reads them.
  std::uint32_t f[9] = {};
  // Only whole 4-byte words are read: a 10-byte body fills f[0] and f[1], and its last 2 bytes are
  // ignored.
  for (std::size_t i = 0; i < 9 && (i + 1) * 4 <= body.size(); ++i) f[i] = core::load_u32(body.data() + i * 4);
  const std::uint32_t cmd = f[0], target = f[1], pet_cmd = f[2], skill = f[4];
  const bool per_unit = (f[8] & ns::FIGHT_PER_UNIT) != 0;
  if (pet_cmd != 0) {
    // Tested before the character's own command, so a pet order holds back the whole order, even a
    // valid attack.
    out.push_back(refusal(REFUSE_BAD_PET, 1, pet_cmd, f[5]));  // the hare only stands by
  } else if (cmd == CMD_SKILL) {
    out.push_back(refusal(ns::REFUSE_UNKNOWN_SKILL, 0, cmd, skill));
  } else if (cmd == CMD_CHANGE) {
    out.push_back(refusal(REFUSE_BAD_PET, 0, cmd, 0));
  } else if (cmd == CMD_ITEM) {
    out.push_back(refusal(REFUSE_BAD_ITEM, 0, cmd, 0));
  } else if (cmd == CMD_CAPTURE || (cmd == CMD_ATTACK && target != DUMMY_ID) ||
             (cmd != CMD_ATTACK && cmd != CMD_DEFEND && cmd != CMD_FLEE && cmd != CMD_DODGE)) {
    // Codes outside the known ones land here too; an empty body reads as command 0 and gets this
    // refusal.
    out.push_back(refusal(ns::REFUSE_NO_TARGET, 0, cmd, 0));
  } else if (per_unit && stage_ == Stage::Orders) {
    out.push_back(pause(cmd, now));
  } else {
    // An order that comes during a pause also lands here: it replaces the held command and settles
    // the round.
    out.push_back(resolve(cmd, now));
  }
  return out;
}

// Counts only for the round on show, so a repeated or late acknowledgement cannot skip a round.
std::vector<Reply> PracticeFight::ack(core::ByteView body, Clock::time_point now) {
  if (stage_ != Stage::Played || body.size() < 4 || core::load_u32(body.data()) != round_) return {};
  return finish_round(now);
}

// Stands in for a silent client once the deadline has passed: no order becomes an attack, a pause
// plays its held command, and a played round is closed. Each call takes one step at most, as the
// step sets a new deadline from `now`.
std::vector<Reply> PracticeFight::tick(Clock::time_point now) {
  if (stage_ == Stage::Over || now < due_) return {};
  if (stage_ == Stage::Orders) return {resolve(CMD_ATTACK, now)};
  if (stage_ == Stage::Paused) return {resolve(held_, now)};
  return finish_round(now);
}

std::optional<Clock::time_point> PracticeFight::due() const {
  if (stage_ == Stage::Over) return std::nullopt;
  return due_;
}

Reply PracticeFight::pause(std::uint32_t cmd, Clock::time_point now) {
  // The dummy is too slow to act before the character: the paused frame holds no event.
  held_ = cmd;
  stage_ = Stage::Paused;
  due_ = now + wait_;
  // The paused frame takes the current number and moves it on, so the same round's resolved frame
  // carries 1 after a pause and 0 without one.
  return round_frame(round_, {}, seq_++, me_.id);
}

// Defend and dodge change nothing but the stage: the event names the character as its own target
// at full HP, and the fight stays open.
Reply PracticeFight::resolve(std::uint32_t cmd, Clock::time_point now) {
  RoundEvent e{me_.id, me_.id, cmd, 0, 0, me_.max_hp};
  if (cmd == CMD_ATTACK) {
    dummy_hp_ = std::max<std::int32_t>(0, dummy_hp_ - static_cast<std::int32_t>(me_.atk / 2));
    e.tgt = DUMMY_ID;
    // The full blow is told even when less HP was left: at attack 40, a dummy on 15 HP takes a
    // told 20 and stands at 0.
    e.damage = static_cast<std::int32_t>(me_.atk / 2);
    e.tgt_hp = dummy_hp_;
    if (dummy_hp_ == 0) {
      e.flags = FLAG_DIED;
      outcome_ = Outcome::Won;
    }
  } else if (cmd == CMD_FLEE) {
    outcome_ = Outcome::Fled;
  }
  stage_ = Stage::Played;
  due_ = now + wait_;
  return round_frame(round_, {e}, seq_);
}

// Leaves Played, either to Over with the end frame when the outcome is settled, or to the next
// round's orders.
std::vector<Reply> PracticeFight::finish_round(Clock::time_point now) {
  if (outcome_ != Outcome::Open) {
    stage_ = Stage::Over;
    return {end()};
  }
  ++round_;
  seq_ = 0;
  stage_ = Stage::Orders;
  due_ = now + wait_;
  // The round number has already moved on here, so the character is marked away as AWAY_FROM_ROUND
  // opens and back as the following round opens.
  if (round_ == AWAY_FROM_ROUND) return {unit_notice(ns::SUB_FIGHT_AWAY, me_.id, 1)};
  if (round_ == AWAY_FROM_ROUND + 1) return {unit_notice(ns::SUB_FIGHT_AWAY, me_.id, 0)};
  return {};
}

Reply PracticeFight::end() const {
  const bool won = outcome_ == Outcome::Won;
  return fight_end(won, won ? PRACTICE_EXP : 0, me_, won ? PRACTICE_GOLD : 0);
}

// Whatever is not a win is told as fled; there is no end mode for a defeat here.
Reply fight_end(bool won, std::uint32_t exp, const Figures& me, std::uint32_t gold) {
  core::ByteWriter w;
  w.u32(won ? END_VICTORY : END_FLED).u32(exp).u32(0).u32(me.level);
  w.i32(me.max_hp).i32(me.max_mp).u32(0);
  w.zeros(28);  // no pet fought
  w.u32(gold).u32(0);
  return {ns::OP_ACTION, ns::SUB_FIGHT_END, w.take()};
}

}  // namespace ks2::devserver
