#include "tools/devserver/duels.h"

#include <algorithm>
#include <cstdlib>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/encounters/tables.h"
#include "rules/guilds/ranks.h"
#include "rules/npcgate.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "rules/pvp/pvp.h"
#include "server/accounts/location.h"
#include "server/accounts/pets.h"
#include "server/accounts/sentences.h"
#include "server/accounts/titles.h"
#include "server/combat/battle.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"
#include "tools/devserver/engine_fight.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace combat = server::combat;
namespace pvp = rules::pvp;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// Both characters are members of one stored guild.
bool same_guild(ServerCore& core, const Json& a, const Json& b) {
  const auto ga = rules::guilds::of_char(core.guilds(), rules::guilds::character_of(a));
  const auto gb = ga ? rules::guilds::of_char(core.guilds(), rules::guilds::character_of(b)) : std::nullopt;
  return ga && gb && ga->id == gb->id;
}

}  // namespace

Reply duel_notice(std::int64_t code, std::uint32_t value, std::string_view name) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(code)).u32(value);
  w.bytes(rules::charnames::encode(std::string(name), 16, false));
  return {ns::OP_WORLD, ns::SUB_PVP_NOTICE, w.take()};
}

// ---- One duel: two windows on one battle, touched only on the loop's thread.

struct Duel : std::enable_shared_from_this<Duel> {
  enum class Phase { Orders, Paused, Acks, Ending, Settling, Over };

  struct Window {
    DuelFighter who;
    std::shared_ptr<combat::ConnView> conn = std::make_shared<combat::ConnView>();
    bool away = false;
    bool ended = false;     // its FightEnd is in the outbox (or the duel was given up)
    bool escaping = false;  // it fled: its own FightEnd comes with its own save
    std::vector<Reply> outbox;
  };

  DuelHall& hall;
  std::weak_ptr<bool> hall_alive;  // a save's completion may come after the hall is gone
  std::array<Window, 2> w;         // the challenger, the challenged
  Clock::duration wait;
  StoreServices services;
  rules::rng::Source& rng;
  std::unique_ptr<combat::Battle> battle;
  Phase phase = Phase::Orders;
  std::optional<Clock::time_point> deadline;
  std::uint32_t end_mode = 0;
  int settle_tries = 0;
  bool counted = false;  // both stood in the arena as it began
  bool pk = false;       // a player kill: on a wild map, the challenger's Devil's Blood running

  Duel(ServerCore& core, DuelHall& h, DuelFighter a, DuelFighter b, Clock::duration wt)
      : hall(h),
        hall_alive(h.alive_token()),
        wait(wt),
        services(core.characters(), {{a.id, a.identity}, {b.id, b.identity}}, &core.random()),
        rng(core.random()) {
    w[0].who = std::move(a);
    w[1].who = std::move(b);
  }

  int side_of(std::int64_t id) const { return w[0].who.id == id ? 0 : w[1].who.id == id ? 1 : -1; }
  combat::Member& member(int side) const { return side == 0 ? battle->leader() : *battle->foes.front(); }

  void to_all(const Reply& r) {
    for (Window& x : w) {
      if (!x.away) x.outbox.push_back(r);
    }
  }

  void send_step(const combat::RoundStep& step, Clock::time_point now) {
    if (!battle->joined.empty()) {
      for (int s = 0; s < 2; ++s) {
        if (!w[s].away) w[s].outbox.push_back({ns::OP_ACTION, ns::SUB_FIGHT_JOIN, battle->join_body(s == 1)});
      }
      battle->take_joined();
    }
    to_all({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, step.frame});
    deadline = now + wait;
    if (step.waiting != nullptr) {
      phase = Phase::Paused;
    } else if (step.end != 0) {
      end_mode = step.end;
      phase = Phase::Ending;
      if (battle->end_waiting().empty()) settle(now);
    } else {
      phase = Phase::Acks;
      if (battle->all_played()) phase = Phase::Orders;
    }
  }

  void run_round(Clock::time_point now) {
    battle->begin_round();
    send_step(battle->continue_round(), now);
  }

  void go_on(Clock::time_point now) {
    battle->release(battle->waiting);
    send_step(battle->continue_round(), now);
  }

  // The engine's settlement of both fighters, their FightEnds handed out once the save
  // holding it is on disk; then the hall counts the duel.
  void settle(Clock::time_point now) {
    phase = Phase::Settling;
    deadline.reset();
    ++settle_tries;
    battle->finish_all(end_mode, [self = shared_from_this(), now](combat::Battle::Settled s) {
      if (s.error) {
        self->deadline = now + self->wait;  // the next tick asks again; nobody is paid twice
        return;
      }
      for (Window& x : self->w) {
        auto it = s.bodies.find(x.who.id);
        if (it == s.bodies.end() || x.away) continue;
        x.outbox.push_back({ns::OP_ACTION, ns::SUB_FIGHT_END, it->second});
      }
      logger()->info("the duel of chars {} and {} is settled (end mode {})", self->w[0].who.id,
                     self->w[1].who.id, self->end_mode);
      self->over();
    });
  }

  void over() {
    if (phase == Phase::Over) return;
    phase = Phase::Over;
    deadline.reset();
    for (Window& x : w) x.ended = x.ended || !x.escaping;
    if (hall_alive.lock()) hall.settled(*this);
  }

  // The escaper's own round and FightEnd; its side has lost, and the other side's end is
  // settled at once.
  void flee(int side, Clock::time_point now) {
    combat::Member& m = member(side);
    w[side].outbox.push_back({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, battle->flee(m)});
    const std::int64_t id = w[side].who.id;
    w[side].escaping = true;
    auto escaped = [self = shared_from_this(), side, id](std::optional<core::Bytes> body) {
      logger()->info("char {} escaped its duel", id);
      Window& x = self->w[side];
      if (body && !x.away) x.outbox.push_back({ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(*body)});
      x.escaping = false;
      x.ended = true;
    };
    battle->finish_one(m, combat::END_FLED, std::move(escaped));
    end_mode = side == 0 ? combat::END_DEFEAT : combat::END_VICTORY;
    settle(now);
  }

  void order(int side, core::ByteView body, Clock::time_point now) {
    if (phase == Phase::Settling || phase == Phase::Over || phase == Phase::Ending || w[side].away) return;
    const combat::ActionFrame frame = combat::read_action(body);
    const std::span<const std::uint32_t> order_words = frame.words();
    const std::int64_t id = w[side].who.id;
    if (phase == Phase::Acks) battle->ack_round(id, battle->round);
    const combat::Filing filed = battle->file_action(id, order_words, frame.per_unit);
    if (filed.refused) {
      w[side].outbox.push_back(
          {ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, combat::Battle::refuse_body(*filed.refused)});
      return;
    }
    if (!filed.filed) return;
    if (!order_words.empty() && order_words[combat::O_CMD] == combat::CMD_FLEE) {
      flee(side, now);
      return;
    }
    if (phase == Phase::Paused) {
      if (filed.go && battle->pause_played()) go_on(now);
      return;
    }
    if (phase == Phase::Acks && battle->all_played()) phase = Phase::Orders;
    if (phase == Phase::Orders && battle->ready()) run_round(now);
  }

  void ack(int side, core::ByteView body, Clock::time_point now) {
    const std::optional<combat::AckFrame> frame = combat::read_ack(body);
    if (w[side].away || !frame) return;
    const std::int64_t id = w[side].who.id;
    const std::int64_t round_no = std::min<std::int64_t>(frame->round, battle->round);
    if (frame->segment) {
      if (phase != Phase::Paused || round_no != battle->round) return;
      const std::int64_t seg = std::min<std::int64_t>(*frame->segment, battle->pause_seg);
      if (battle->ack_pause(id, round_no, seg)) go_on(now);
      return;
    }
    battle->ack_round(id, round_no);
    if (phase == Phase::Acks && battle->all_played()) phase = Phase::Orders;
    if (phase == Phase::Ending && battle->end_waiting().empty()) settle(now);
  }

  void tick(Clock::time_point now) {
    if (!deadline || now < *deadline) return;
    switch (phase) {
      case Phase::Orders:
        run_round(now);
        break;
      case Phase::Paused:
        go_on(now);
        break;
      case Phase::Acks:
        battle->give_up_acks();
        phase = Phase::Orders;
        deadline = now + wait;
        break;
      case Phase::Ending:
        battle->give_up_acks();
        settle(now);
        break;
      case Phase::Settling:
        if (settle_tries >= SETTLE_TRIES) {
          logger()->error("the duel of chars {} and {} could not be settled; it ends without it", w[0].who.id,
                          w[1].who.id);
          end_mode = 0;
          over();
        } else {
          settle(now);
        }
        break;
      case Phase::Over:
        deadline.reset();
        break;
    }
  }

  // A side's connection dropped: it fights on with its standing order. With both sides
  // gone the duel is fought out at once, or cancelled with nothing counted.
  void drop(int side) {
    if (w[side].away) return;
    w[side].away = true;
    w[side].outbox.clear();
    w[side].conn->closing = true;
    battle->conns.erase(w[side].who.id);
    if (phase == Phase::Settling || phase == Phase::Over) return;
    battle->go_away(member(side));
    const Clock::time_point now = Clock::now();
    if (!w[1 - side].away) {
      if (phase == Phase::Orders && battle->ready()) run_round(now);
      return;
    }
    if (phase == Phase::Ending) {
      settle(now);
      return;
    }
    const std::uint32_t end = fight_out_away(*battle);
    if (end == 0) {
      logger()->warn("the duel of chars {} and {} found no end away; cancelled", w[0].who.id, w[1].who.id);
      end_mode = 0;
      over();
      return;
    }
    end_mode = end;
    settle(now);
  }
};

// ---- The hall

DuelHall::DuelHall(ServerCore& core)
    : core_(core), board_(core.state() / std::string(rules::pvpboard::FILE_NAME)) {
  week_timer_ = core_.loop().call_later(WEEK_CHECK_EVERY, [this] { check_week(); });
}

DuelHall::~DuelHall() {
  week_timer_.cancel();
}

double DuelHall::now() const {
  return core_.loop().clock().now();
}

void DuelHall::check_week() {
  try {
    turn_week(now());
  } catch (const std::exception& e) {
    logger()->error("the Kung Fu board's week could not be turned: {}", e.what());
  }
  week_timer_ = core_.loop().call_later(WEEK_CHECK_EVERY, [this] { check_week(); });
}

void DuelHall::enter(const StoredCharacter& who, std::string name) {
  Seat& s = seats_[who.id];
  s.who = who;
  s.name = std::move(name);
}

void DuelHall::stand(std::int64_t id, const DuelStanding& st) {
  if (auto it = seats_.find(id); it != seats_.end()) it->second.st = st;
}

void DuelHall::allow(std::int64_t id, bool allow) {
  if (auto it = seats_.find(id); it != seats_.end()) it->second.allows = allow;
}

void DuelHall::leave(std::int64_t id) {
  auto it = seats_.find(id);
  if (it == seats_.end()) return;
  std::shared_ptr<Duel> d = std::move(it->second.duel);
  seats_.erase(it);
  if (d && d->side_of(id) >= 0) d->drop(d->side_of(id));
}

std::optional<DuelStanding> DuelHall::standing_of(std::int64_t id) const {
  auto it = seats_.find(id);
  if (it == seats_.end()) return std::nullopt;
  return it->second.st;
}

std::shared_ptr<Duel> DuelHall::duel_of(std::int64_t id) const {
  auto it = seats_.find(id);
  return it != seats_.end() ? it->second.duel : nullptr;
}

std::vector<Reply> DuelHall::challenge(std::int64_t from, std::uint32_t target, Clock::duration wait,
                                       Clock::time_point now) {
  auto me = seats_.find(from);
  if (me == seats_.end()) return {};
  auto& chars = core_.characters();
  const Json* mine = chars.record(me->second.who.identity, from);
  if (mine == nullptr) return {};
  const auto refuse = [&](std::int64_t code, std::string_view name = {}) {
    logger()->info("char {}: its challenge of {} is refused ({})", from, target, pvp::line(code, name));
    return std::vector<Reply>{duel_notice(code, target, name)};
  };
  if (server::accounts::jail_of(mine) != nullptr) return refuse(pvp::NOTICE_PRISON);
  if (me->second.st.busy || me->second.duel) return refuse(pvp::NOTICE_SELF_BUSY);
  auto them = seats_.find(target);
  if (them == seats_.end() || them->first == from) return refuse(pvp::NOTICE_NOT_HERE);
  const DuelStanding& a = me->second.st;
  const DuelStanding& b = them->second.st;
  // On the challenger's map, within the reach a talk has.
  if (a.here[0] != b.here[0] || std::llabs(a.here[1] - b.here[1]) > rules::npcgate::REACH_X ||
      std::llabs(a.here[2] - b.here[2]) > rules::npcgate::REACH_Y) {
    return refuse(pvp::NOTICE_NOT_HERE);
  }
  const Json* theirs = chars.record(them->second.who.identity, target);
  if (theirs == nullptr) return refuse(pvp::NOTICE_NOT_HERE);
  const std::string& their_name = them->second.name;
  if (server::accounts::jail_of(theirs) != nullptr) return refuse(pvp::NOTICE_PRISONER, their_name);
  if (b.busy || them->second.duel) return refuse(pvp::NOTICE_BUSY, their_name);
  if (same_guild(core_, *mine, *theirs)) return refuse(pvp::NOTICE_OWN_GUILD);

  auto d = std::make_shared<Duel>(core_, *this, DuelFighter{me->second.who.identity, from, me->second.name},
                                  DuelFighter{them->second.who.identity, target, their_name}, wait);
  // Under the Devil's Blood on a wild map the challenge is a player kill, whatever the
  // target's setting.
  d->pk = rules::encounters::encounter_table(a.here[0]) != nullptr &&
          d->services.store()->effect_left(*mine, std::string(BLOOD_EFFECT)) > 0;
  if (!d->pk && !them->second.allows) return refuse(pvp::NOTICE_CLOSED);
  try {
    combat::BattleSetup setup;
    setup.identity_hex = me->second.who.identity;
    setup.character = *mine;
    setup.pet = server::accounts::active_pet(chars, me->second.who.identity, from);
    setup.foes.push_back({them->second.who.identity, *theirs,
                          server::accounts::active_pet(chars, them->second.who.identity, target)});
    setup.fight_bg = pvp::backdrop(a.here[0]);
    d->battle = std::make_unique<combat::Battle>(d->services, d->rng, std::move(setup));
    d->battle->pk = d->pk;
    d->battle->conns[from] = d->w[0].conn;
    d->battle->conns[target] = d->w[1].conn;
    d->w[0].outbox.push_back({ns::OP_ACTION, ns::SUB_FIGHT_START, d->battle->start_body(false)});
    d->w[1].outbox.push_back({ns::OP_ACTION, ns::SUB_FIGHT_START, d->battle->start_body(true)});
  } catch (const std::exception& e) {
    logger()->error("the duel of chars {} and {} does not build: {}", from, target, e.what());
    return refuse(pvp::NOTICE_REFUSED, their_name);
  }
  d->counted = !d->pk &&
               rules::pvpboard::in_arena(a.here[0], std::pair<double, double>(a.here[1], a.here[2])) &&
               rules::pvpboard::in_arena(b.here[0], std::pair<double, double>(b.here[1], b.here[2]));
  d->deadline = now + wait;
  me->second.duel = d;
  them->second.duel = d;
  logger()->info("char {} challenges char {}: the duel starts on map {}{}", from, target, a.here[0],
                 d->pk        ? " (a player kill)"
                 : d->counted ? " (counted on the Kung Fu board)"
                              : "");
  return take(from);
}

std::vector<Reply> DuelHall::take(std::int64_t id) {
  auto it = seats_.find(id);
  if (it == seats_.end()) return {};
  Seat& s = it->second;
  std::vector<Reply> out;
  if (s.duel) {
    const int side = s.duel->side_of(id);
    if (side >= 0) {
      Duel::Window& win = s.duel->w[side];
      std::ranges::move(win.outbox, std::back_inserter(out));
      win.outbox.clear();
      if (win.ended) s.duel.reset();
    }
  }
  std::ranges::move(s.inbox, std::back_inserter(out));
  s.inbox.clear();
  return out;
}

void DuelHall::push_board(double now) {
  for (auto& [id, s] : seats_)
    s.inbox.push_back({ns::OP_WORLD, ns::SUB_PVP_BOARD, board_.rules().body(id, now)});
}

std::vector<rules::pvpboard::King> DuelHall::turn_week(double now) {
  std::vector<rules::pvpboard::King> kings = board_.turn(core_, now);
  if (!kings.empty()) push_board(now);
  return kings;
}

void DuelHall::settled(Duel& d) {
  if (d.pk) {
    try {
      killed(d);
    } catch (const std::exception& e) {
      logger()->error("the player kill of chars {} and {} is not settled: {}", d.w[0].who.id, d.w[1].who.id,
                      e.what());
    }
    return;
  }
  if (!d.counted || (d.end_mode != server::combat::END_VICTORY && d.end_mode != server::combat::END_DEFEAT))
    return;
  const int won = d.end_mode == server::combat::END_VICTORY ? 0 : 1;
  const double at = now();
  try {
    if (d.member(won).fled) return;
    const std::int64_t got = board_.credit(core_, d.w[won].who, {d.w[1 - won].who}, at);
    if (auto it = seats_.find(d.w[won].who.id); it != seats_.end()) {
      it->second.inbox.push_back(got != 0 ? duel_notice(pvp::NOTICE_POINTS, static_cast<std::uint32_t>(got))
                                          : duel_notice(pvp::NOTICE_FOUGHT, 0));
    }
    push_board(at);
  } catch (const std::exception& e) {
    logger()->error("the duel of chars {} and {} is not counted on the board: {}", d.w[0].who.id,
                    d.w[1].who.id, e.what());
  }
}

void DuelHall::killed(Duel& d) {
  namespace pr = rules::prison;
  namespace sa = server::accounts;
  using core::text::replace_all;
  if (d.end_mode != server::combat::END_VICTORY && d.end_mode != server::combat::END_DEFEAT) return;
  const int won = d.end_mode == server::combat::END_VICTORY ? 0 : 1;
  auto& chars = core_.characters();
  const auto tell = [&](std::int64_t id, Reply r) {
    if (auto it = seats_.find(id); it != seats_.end()) it->second.inbox.push_back(std::move(r));
  };
  for (int side = 0; side < 2; ++side) {
    const bool fled = d.member(side).fled;
    if (side == won && !fled) continue;
    // The loser (or the fighter who fled) pays the toll and wakes in the home town.
    const DuelFighter& who = d.w[side].who;
    const std::int64_t exp = sa::pk_toll(chars, who.identity, who.id).second;
    sa::set_location(chars, who.identity, who.id, pr::HOME_MAP, HOME_SPOT.first, HOME_SPOT.second);
    const std::string words =
        replace_all(replace_all(fled ? pr::FLED() : pr::SLAIN(), "{name}", d.w[1 - side].who.name), "{exp}",
                    std::to_string(exp));
    tell(who.id, system_line(words));
    core::ByteWriter at;
    at.u32(static_cast<std::uint32_t>(pr::HOME_MAP))
        .u32(static_cast<std::uint32_t>(HOME_SPOT.first))
        .u32(static_cast<std::uint32_t>(HOME_SPOT.second));
    tell(who.id, {ns::OP_WORLD, ns::SUB_LOCATION_STATE, at.take()});
    logger()->info("char {}: slain in a player kill, {} exp lost; it wakes in the home town", who.id, exp);
  }
  // A kill counts for the challenger alone, while its Devil's Blood still runs.
  const DuelFighter& killer = d.w[0].who;
  const Json* rec = chars.record(killer.identity, killer.id);
  if (won != 0 || d.member(0).fled || rec == nullptr ||
      d.services.store()->effect_left(*rec, std::string(BLOOD_EFFECT)) <= 0) {
    return;
  }
  const std::int64_t kills = sa::note_pk_kill(chars, killer.identity, killer.id);
  tell(killer.id, system_line(replace_all(pr::KILL, "{name}", d.w[1].who.name)));
  if (kills == 2 && sa::grant_title(chars, killer.identity, killer.id, pr::ASSASSIN_TITLE)) {
    tell(killer.id, system_line(pr::ASSASSIN));
  }
  const pr::Sentence due = pr::sentence(static_cast<double>(kills));
  if (!pr::roll(due.chance, &core_.random())) {
    logger()->info("char {}: kill {} goes unpunished this time", killer.id, kills);
    return;
  }
  std::int64_t cell = 0;
  try {
    cell = pr::pick_cell({}, &core_.random());
  } catch (const std::exception& e) {
    logger()->warn("the prison map does not read ({}); the sentence is served in cell 0", e.what());
  }
  sa::jail_character(chars, killer.identity, killer.id, due.seconds, cell, JAILED_FOR_KILLS);
  logger()->info("char {}: kill {} sends it to prison for {} s", killer.id, kills, due.seconds);
}

// ---- The conversation's side

DuelDesk::DuelDesk(ServerCore& core, StoredCharacter who, std::string name, Clock::duration wait)
    : core_(core), who_(std::move(who)), wait_(wait) {
  core_.call([&] {
    DuelHall& hall = core_.duels();
    hall.enter(who_, std::move(name));
    try {
      prizes_ = hall.board().pay_owed(core_, who_.identity, who_.id);
    } catch (const std::exception& e) {
      logger()->error("char {}: its Kung Fu prizes are not handed over: {}", who_.id, e.what());
    }
  });
}

DuelDesk::~DuelDesk() {
  try {
    core_.call([&] { core_.duels().leave(who_.id); });
  } catch (const std::exception& e) {
    logger()->error("char {} could not leave the duel hall: {}", who_.id, e.what());
  }
}

bool DuelDesk::serves(const proto::QKFrame& f) {
  return f.opcode == ns::OP_WORLD && (f.subop == ns::SUB_PVP_CHALLENGE || f.subop == ns::SUB_PVP_SETTING);
}

void DuelDesk::tell(const DuelStanding& st) {
  if (told_ == st) return;
  told_ = st;
  core_.duels().stand(who_.id, st);
}

std::optional<std::vector<Reply>> DuelDesk::handle(const proto::QKFrame& f, const DuelStanding& st,
                                                   Clock::time_point now) {
  if (f.body.size() < 4) return std::vector<Reply>{};
  const std::uint32_t word = u32_at(f.body, 0);
  if (f.subop == ns::SUB_PVP_SETTING) {
    core_.call([&] { core_.duels().allow(who_.id, word != 0); });
    return std::vector<Reply>{};
  }
  if (word == VISITOR_ID) return std::nullopt;
  return core_.call([&] {
    tell(st);
    std::vector<Reply> out = core_.duels().challenge(who_.id, word, wait_, now);
    fighting_ = core_.duels().duel_of(who_.id) != nullptr;
    return out;
  });
}

std::vector<Reply> DuelDesk::frame(const proto::QKFrame& f, Clock::time_point now) {
  return core_.call([&] {
    DuelHall& hall = core_.duels();
    if (std::shared_ptr<Duel> d = hall.duel_of(who_.id)) {
      const int side = d->side_of(who_.id);
      try {
        if (f.subop == ns::SUB_FIGHT_ACTION) d->order(side, f.body, now);
        if (f.subop == ns::SUB_FIGHT_ACK) d->ack(side, f.body, now);
      } catch (const std::exception& e) {
        logger()->error("char {}: its duel failed ({}); it fights on away", who_.id, e.what());
        d->drop(side);
      }
    }
    std::vector<Reply> out = hall.take(who_.id);
    fighting_ = hall.duel_of(who_.id) != nullptr;
    return out;
  });
}

std::vector<Reply> DuelDesk::tick(const DuelStanding& st, Clock::time_point now) {
  std::vector<Reply> out;
  for (const std::string& line : prizes_) out.push_back(system_line(line));
  prizes_.clear();
  std::ranges::move(core_.call([&] {
    DuelHall& hall = core_.duels();
    tell(st);
    std::vector<Reply> got = serve(st, now);
    if (std::shared_ptr<Duel> d = hall.duel_of(who_.id)) {
      try {
        d->tick(now);
      } catch (const std::exception& e) {
        logger()->error("char {}: its duel's waits failed ({}); it fights on away", who_.id, e.what());
        d->drop(d->side_of(who_.id));
      }
    }
    std::ranges::move(hall.take(who_.id), std::back_inserter(got));
    fighting_ = hall.duel_of(who_.id) != nullptr;
    return got;
  }),
                    std::back_inserter(out));
  return out;
}

std::optional<Clock::time_point> DuelDesk::due() const {
  if (!fighting_ && prizes_.empty()) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(50);
}

}  // namespace ks2::devserver
