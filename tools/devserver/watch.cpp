#include "tools/devserver/watch.h"

#include <algorithm>

#include "proto/wire.h"
#include "rules/charnames.h"
#include "server/combat/battle.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

constexpr std::uint32_t CMD_ATTACK = 1;
constexpr std::uint32_t FLAG_DIED = 8;
constexpr std::uint32_t ADA_SHEET = 3;
constexpr std::uint32_t WOLF_SHEET = 203;
constexpr std::uint32_t BEAR_SHEET = 102;
constexpr std::uint32_t BREN_SHEET = 5;

Reply one_word(std::uint16_t subop, std::initializer_list<std::uint32_t> words) {
  core::ByteWriter w;
  for (std::uint32_t v : words) w.u32(v);
  return {ns::OP_ACTION, subop, w.take()};
}

}  // namespace

WatchedFight::WatchedFight(const Figures& me, Clock::time_point now, Clock::duration wait)
    : me_(me),
      wait_(std::max<Clock::duration>(wait, std::chrono::seconds(6))),
      // The first segment follows once the client's entry dissolve has played.
      due_(now + std::min<Clock::duration>(wait, std::chrono::seconds(2))) {}

std::vector<Reply> WatchedFight::start() {
  std::vector<Reply> out;
  out.push_back(one_word(ns::SUB_FIGHT_WATCH, {1}));
  core::ByteWriter w;
  w.u32(PRACTICE_BACKGROUND).u32(3);
  write_member(w, 0, ADA_ID, "Recruit Ada", 50, 50, ADA_SHEET, ns::FIGHTER_CHARACTER, 4, 20, 20, 2800, 0);
  write_member(w, 1, WOLF_ID, "Grey Wolf", 30, 30, WOLF_SHEET, ns::FIGHTER_PET, 3, 0, 0, 2000, 0);
  write_member(w, 10, BEAR_ID, "Sparring Bear", 40, 40, BEAR_SHEET, ns::FIGHTER_MONSTER, 5, 0, 0, 10, 0);
  out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_START, w.take()});
  core::ByteWriter v;
  v.u32(2);
  v.u32(me_.id).u32(me_.sheet).u32(0).bytes(rules::charnames::encode(me_.name, 32, true));
  v.u32(BREN_ID).u32(BREN_SHEET).u32(1).bytes(rules::charnames::encode("Old Bren", 32, true));
  out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_WATCHERS, v.take()});
  out.push_back(one_word(ns::SUB_FIGHT_FACE, {BREN_ID, BREN_FACE}));
  return out;
}

std::vector<Reply> WatchedFight::ack(core::ByteView body, Clock::time_point now) {
  const std::optional<server::combat::AckFrame> frame = server::combat::read_ack(body);
  if (over() || beat_ == 0 || !frame || frame->round != round_) return {};
  if (frame->segment != segment_) return {};
  return next(now);
}

std::vector<Reply> WatchedFight::tick(Clock::time_point now) {
  if (over() || now < due_) return {};
  return next(now);
}

std::optional<Clock::time_point> WatchedFight::due() const {
  if (over()) return std::nullopt;
  return due_;
}

std::vector<Reply> WatchedFight::next(Clock::time_point now) {
  std::vector<Reply> out;
  due_ = now + wait_;
  switch (beat_++) {
    case 0:
      round_ = 1;
      segment_ = 0;
      out.push_back(round_frame(1, {{ADA_ID, BEAR_ID, CMD_ATTACK, 12, 0, 28}}, 0, BEAR_ID));
      break;
    case 1:
      segment_.reset();
      out.push_back(round_frame(1, {{BEAR_ID, ADA_ID, CMD_ATTACK, 9, 0, 41}}, 1));
      break;
    case 2: {
      core::ByteWriter w;
      w.u32(2).u32(1);
      write_member(w, 11, CUB_ID, "Bear Cub", 20, 20, BEAR_SHEET, ns::FIGHTER_MONSTER, 2, 0, 0, 10, 0);
      out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_JOIN, w.take()});
      round_ = 2;
      out.push_back(round_frame(
          2, {{WOLF_ID, BEAR_ID, CMD_ATTACK, 10, 0, 18}, {BEAR_ID, WOLF_ID, CMD_ATTACK, 7, 0, 23}}, 0));
      break;
    }
    case 3:
      round_ = 3;
      out.push_back(round_frame(3, {{ADA_ID, BEAR_ID, CMD_ATTACK, 18, FLAG_DIED, 0}}, 0));
      break;
    default:
      out.push_back(fight_end(true, WATCH_EXP, me_, WATCH_GOLD));
      break;
  }
  return out;
}

}  // namespace ks2::devserver
