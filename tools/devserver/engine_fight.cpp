#include "tools/devserver/engine_fight.h"

#include <algorithm>
#include <cmath>
#include <future>
#include <mutex>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/items/bag.h"
#include "server/accounts/battle_store.h"
#include "server/accounts/effects.h"
#include "server/accounts/gear.h"
#include "server/accounts/pets.h"
#include "server/accounts/services.h"
#include "server/accounts/status_page.h"
#include "server/combat/battle.h"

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
                                 Json character, combat::Party party, bool wild = false) {
  combat::BattleSetup setup;
  setup.identity_hex = seat.identity_hex;
  setup.character = std::move(character);
  setup.pet = server::accounts::active_pet(chars, seat.identity_hex, seat.char_id);
  setup.monsters = std::move(party);
  setup.wild = wild;
  return setup;
}

}  // namespace

// ---- What a fight reads from the store

StoreServices::StoreServices(server::accounts::CharacterStore& chars,
                             std::map<std::int64_t, std::string> identities, rules::rng::Source* rng)
    : chars_(chars), identities_(std::move(identities)), store_(chars, rng) {}

combat::CharStats StoreServices::char_stats(const Json& character) const {
  const rules::stats::Stats st = server::accounts::fight_stats(chars_, character);
  combat::CharStats out;
  out.level = st.level;
  out.max_hp = st.max_hp;
  out.max_mp = st.max_mp;
  out.atk = st.atk;
  out.spd = st.spd;
  out.def = static_cast<double>(st.def);
  out.gear = st.gear;
  if (st.mp_floor != 0) out.mp_floor = static_cast<double>(st.mp_floor);
  if (st.mp_ref != 0) out.mp_ref = st.mp_ref;
  return out;
}

std::optional<Json> StoreServices::stored_pet(std::int64_t char_id, std::int64_t uid) const {
  const auto who = identities_.find(char_id);
  if (who == identities_.end()) return std::nullopt;
  std::optional<Json> character = chars_.find_character(who->second, char_id);
  if (!character) return std::nullopt;
  const Json* pet = server::accounts::find_pet(*character, uid);
  if (pet == nullptr) return std::nullopt;
  return *pet;
}

// ---- A fight nobody watches

std::uint32_t fight_out_away(combat::Battle& battle) {
  std::uint32_t end = 0;
  if (battle.in_round()) {
    combat::RoundStep step = battle.continue_round();
    while (step.waiting != nullptr) {
      battle.release(step.waiting);
      step = battle.continue_round();
    }
    end = step.end;
  }
  for (int r = 0; end == 0 && r < AWAY_ROUNDS; ++r) end = battle.resolve_orders().end;
  return end;
}

// ---- The fight's state: touched only on the loop's thread, but for the outbox.

struct EngineFight::State : std::enable_shared_from_this<State> {
  enum class Phase { Orders, Paused, Acks, Ending, Settling, Over };

  FightSeat seat;
  Clock::duration wait;
  StoreServices services;
  rules::rng::Source& rng;
  std::unique_ptr<combat::Battle> battle;
  std::shared_ptr<combat::ConnView> conn = std::make_shared<combat::ConnView>();
  Phase phase = Phase::Orders;
  std::optional<Clock::time_point> deadline;
  std::uint32_t end_mode = 0;
  int settle_tries = 0;
  bool away = false;
  std::function<void(std::uint32_t)> settled;  // run once, by finished()

  // Filled by a save's completion on the loop's thread, emptied by the connection's tick.
  std::mutex mu;
  std::vector<Reply> outbox;  // guarded by mu
  bool ended = false;         // guarded by mu: the FightEnd is in the outbox (or the fight was given up)

  State(ServerCore& core, FightSeat s, Clock::duration w)
      : seat(std::move(s)),
        wait(w),
        services(core.characters(), {{seat.char_id, seat.identity_hex}}, &core.random()),
        rng(core.random()) {}

  ~State() { finished(0); }

  combat::Member& me() const { return battle->leader(); }

  // The fight's end as its terms take it: once, the first word standing.
  void finished(std::uint32_t end) {
    if (!settled) return;
    auto run = std::move(settled);
    settled = nullptr;
    try {
      run(end);
    } catch (const std::exception& e) {
      logger()->error("char {}: what its fight's end runs failed: {}", seat.char_id, e.what());
    }
  }

  void post(std::vector<Reply> replies, bool end) {
    std::lock_guard lock(mu);
    if (!away) std::ranges::move(replies, std::back_inserter(outbox));  // a dropped window is sent nothing
    ended = ended || end;
  }

  // One step of the round driver as frames: the join of units that came onto the field,
  // then the round frame; the phase that follows it.
  void send_step(const combat::RoundStep& step, std::vector<Reply>& out, Clock::time_point now) {
    if (!battle->joined.empty()) {
      out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_JOIN, battle->join_body()});
      battle->take_joined();
    }
    out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, step.frame});
    if (step.waiting != nullptr) {
      phase = Phase::Paused;
      deadline = now + wait;
    } else if (step.end != 0) {
      end_mode = step.end;
      phase = Phase::Ending;
      deadline = now + wait;
      if (battle->end_waiting().empty()) settle(out, now);
    } else {
      phase = Phase::Acks;
      deadline = now + wait;
      if (battle->all_played()) open_orders(now);
    }
  }

  void open_orders(Clock::time_point now) {
    phase = Phase::Orders;
    deadline = now + wait;
  }

  void run_round(std::vector<Reply>& out, Clock::time_point now) {
    battle->begin_round();
    send_step(battle->continue_round(), out, now);
  }

  void go_on(std::vector<Reply>& out, Clock::time_point now) {
    battle->release(battle->waiting);
    send_step(battle->continue_round(), out, now);
  }

  // The engine's settlement of every fighter; the FightEnd goes out once one save holds
  // the whole pay.
  void settle(std::vector<Reply>& out, Clock::time_point now) {
    phase = Phase::Settling;
    deadline.reset();
    ++settle_tries;
    const std::int64_t id = seat.char_id;
    battle->finish_all(end_mode, [self = shared_from_this(), id, now](combat::Battle::Settled s) {
      if (s.error) {
        // Nothing went out: the next tick asks again (a second call pays nobody twice).
        self->deadline = now + self->wait;
        return;
      }
      self->finished(self->end_mode);
      auto it = s.bodies.find(id);
      if (it == s.bodies.end()) {
        logger()->error("char {}: its fight settled with no end body (unpaid {})", id, s.unpaid.size());
        self->post({}, true);
        return;
      }
      logger()->info("char {}: the fight is settled (end mode {})", id, self->end_mode);
      self->post({{ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(it->second)}}, true);
    });
    (void)out;
  }

  void flee(std::vector<Reply>& out) {
    combat::Member& m = me();
    out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, battle->flee(m)});
    phase = Phase::Settling;
    deadline.reset();
    const std::int64_t id = seat.char_id;
    battle->finish_one(m, combat::END_FLED, [self = shared_from_this(), id](std::optional<core::Bytes> body) {
      logger()->info("char {} escaped its fight", id);
      self->finished(combat::END_FLED);
      std::vector<Reply> end;
      if (body) end.push_back({ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(*body)});
      self->post(std::move(end), true);
    });
  }

  std::vector<Reply> order(core::ByteView body, Clock::time_point now) {
    std::vector<Reply> out;
    if (phase == Phase::Settling || phase == Phase::Over || phase == Phase::Ending || away) return out;
    // Filed as the client sent it: the engine checks the rows, targets, skills and slots.
    const combat::ActionFrame frame = combat::read_action(body);
    const std::span<const std::uint32_t> order_words = frame.words();
    // An order for the next round stands for the window's acknowledgement of the last.
    if (phase == Phase::Acks) battle->ack_round(seat.char_id, battle->round);
    const combat::Filing filed = battle->file_action(seat.char_id, order_words, frame.per_unit);
    if (filed.refused) {
      out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, combat::Battle::refuse_body(*filed.refused)});
      return out;
    }
    if (!filed.filed) return out;
    if (!order_words.empty() && order_words[combat::O_CMD] == combat::CMD_FLEE) {
      flee(out);
      return out;
    }
    if (phase == Phase::Paused) {
      if (filed.go && battle->pause_played()) go_on(out, now);
      return out;
    }
    if (phase == Phase::Acks && battle->all_played()) open_orders(now);
    if (phase == Phase::Orders && filed.ready) run_round(out, now);
    return out;
  }

  std::vector<Reply> ack(core::ByteView body, Clock::time_point now) {
    std::vector<Reply> out;
    const std::optional<combat::AckFrame> frame = combat::read_ack(body);
    if (!frame || away) return out;
    // A window acknowledges what it was sent: never a round (or pause) still to come.
    const std::int64_t round_no = std::min<std::int64_t>(frame->round, battle->round);
    if (frame->segment) {
      if (phase != Phase::Paused || round_no != battle->round) return out;
      const std::int64_t seg = std::min<std::int64_t>(*frame->segment, battle->pause_seg);
      if (battle->ack_pause(seat.char_id, round_no, seg)) go_on(out, now);
      return out;
    }
    battle->ack_round(seat.char_id, round_no);
    if (phase == Phase::Acks && battle->all_played()) open_orders(now);
    if (phase == Phase::Ending && battle->end_waiting().empty()) settle(out, now);
    return out;
  }

  std::vector<Reply> tick(Clock::time_point now) {
    std::vector<Reply> out;
    if (!deadline || now < *deadline) return out;
    switch (phase) {
      case Phase::Orders:
        if (!battle->waiting_on().empty())
          logger()->info("char {}: no order came in time; the round plays on", seat.char_id);
        run_round(out, now);
        break;
      case Phase::Paused:
        go_on(out, now);
        break;
      case Phase::Acks:
        battle->give_up_acks();
        open_orders(now);
        break;
      case Phase::Ending:
        battle->give_up_acks();
        settle(out, now);
        break;
      case Phase::Settling:
        if (settle_tries >= SETTLE_TRIES) {
          logger()->error("char {}: its fight's settlement could not be saved; the fight ends without it",
                          seat.char_id);
          finished(0);
          deadline.reset();
          post({}, true);
        } else {
          settle(out, now);
        }
        break;
      case Phase::Over:
        deadline.reset();
        break;
    }
    return out;
  }

  // The fighter fights on away: the open round and the rounds after it play on the cleaned
  // standing order until an end, which is settled; without one the fight is cancelled.
  void drop() {
    if (away) return;
    away = true;
    conn->closing = true;
    battle->conns.erase(seat.char_id);
    if (phase == Phase::Settling || phase == Phase::Over) return;
    battle->go_away(me());
    const Clock::time_point now = Clock::now();
    std::vector<Reply> unsent;
    if (phase == Phase::Ending) {
      settle(unsent, now);
      return;
    }
    const std::uint32_t end = fight_out_away(*battle);
    if (end == 0) {
      logger()->warn("char {}: its fight found no end in {} rounds away; cancelled, nothing paid",
                     seat.char_id, AWAY_ROUNDS);
      phase = Phase::Over;
      deadline.reset();
      finished(0);
      post({}, true);
      return;
    }
    logger()->info("char {}: its fight ended away (end mode {}) and is settled", seat.char_id, end);
    end_mode = end;
    settle(unsent, now);
  }
};

// ---- The connection's side

EngineFight::EngineFight(ServerCore& core, FightSeat seat, server::combat::Party party, Clock::time_point now,
                         Clock::duration wait, FightTerms terms)
    : core_(core) {
  state_ = core_.call([&] {
    auto s = std::make_shared<State>(core_, std::move(seat), wait);
    s->settled = std::move(terms.settled);
    auto& chars = core_.characters();
    std::optional<Json> character = chars.find_character(s->seat.identity_hex, s->seat.char_id);
    if (!character)
      throw core::NotFoundError("character " + std::to_string(s->seat.char_id) + " is not stored");
    combat::BattleSetup setup =
        seated_setup(chars, s->seat, std::move(*character), std::move(party), terms.wild);
    setup.fight_bg = terms.fight_bg;
    s->battle = std::make_unique<combat::Battle>(s->services, s->rng, std::move(setup));
    s->battle->conns[s->seat.char_id] = s->conn;
    s->deadline = now + wait;
    logger()->info("char {}: a{} fight against {} starts", s->seat.char_id, terms.wild ? " wild" : "n event",
                   s->battle->enemy_defs.size());
    return s;
  });
}

EngineFight::~EngineFight() {
  try {
    core_.call([s = std::move(state_)]() mutable {
      s->drop();
      s.reset();  // the battle goes on the loop's thread (a pending save keeps its own hold)
    });
  } catch (const std::exception& e) {
    logger()->error("a fight could not be left: {}", e.what());
  }
}

std::vector<Reply> EngineFight::opening() {
  return core_.call([&] {
    std::vector<Reply> out;
    out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_START, state_->battle->start_body()});
    return out;
  });
}

std::vector<Reply> EngineFight::order(core::ByteView body, Clock::time_point now) {
  return core_.call([&] { return state_->order(body, now); });
}

std::vector<Reply> EngineFight::ack(core::ByteView body, Clock::time_point now) {
  return core_.call([&] { return state_->ack(body, now); });
}

std::vector<Reply> EngineFight::tick(Clock::time_point now) {
  std::vector<Reply> out = core_.call([&] { return state_->tick(now); });
  bool ended = false;
  {
    std::lock_guard lock(state_->mu);
    std::ranges::move(state_->outbox, std::back_inserter(out));
    state_->outbox.clear();
    ended = state_->ended;
  }
  if (ended) {
    core_.call([&] {
      state_->phase = State::Phase::Over;
      state_->deadline.reset();
    });
  }
  return out;
}

std::optional<Clock::time_point> EngineFight::due() const {
  return core_.call([&]() -> std::optional<Clock::time_point> {
    // A settlement waits on its save, which the next tick collects.
    if (state_->phase == State::Phase::Settling) return Clock::now() + std::chrono::milliseconds(50);
    if (state_->phase == State::Phase::Over) return std::nullopt;
    return state_->deadline;
  });
}

bool EngineFight::over() const {
  return core_.call([&] { return state_->phase == State::Phase::Over; });
}

std::int64_t EngineFight::round() const {
  return core_.call([&] { return state_->battle->round; });
}

void EngineFight::drop() {
  core_.call([&] { state_->drop(); });
}

// ---- A scripted fight's pay

std::optional<core::Bytes> settle_scripted(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                           std::uint32_t end_mode, Clock::duration wait) {
  // The battle lives until its save answers; the answer crosses to the caller's thread.
  struct Held {
    Held(ServerCore& c, const FightSeat& s)
        : services(c.characters(), {{s.char_id, s.identity_hex}}, &c.random()) {}
    StoreServices services;
    std::unique_ptr<combat::Battle> battle;
  };
  auto answer = std::make_shared<std::promise<std::optional<core::Bytes>>>();
  std::future<std::optional<core::Bytes>> settled = answer->get_future();
  try {
    core.call([&] {
      auto& chars = core.characters();
      std::optional<Json> character = chars.find_character(seat.identity_hex, seat.char_id);
      if (!character) {
        logger()->error("char {}: its scripted fight is not settled: the character is not stored",
                        seat.char_id);
        answer->set_value(std::nullopt);
        return;
      }
      const std::int64_t level = character->value("level", std::int64_t{1});
      combat::Party party = combat::roll_scripted_fight(fight, level, &core.random());
      if (party.empty()) {
        logger()->error(
            "char {}: its scripted fight is not settled: the world's fight table holds no fight {}",
            seat.char_id, fight);
        answer->set_value(std::nullopt);
        return;
      }
      auto held = std::make_shared<Held>(core, seat);
      held->battle = std::make_unique<combat::Battle>(
          held->services, core.random(), seated_setup(chars, seat, std::move(*character), std::move(party)));
      const std::int64_t id = seat.char_id;
      held->battle->finish_all(end_mode, [held, answer, id](combat::Battle::Settled s) mutable {
        std::optional<core::Bytes> body;
        if (auto it = s.bodies.find(id); !s.error && it != s.bodies.end()) body = std::move(it->second);
        answer->set_value(std::move(body));
        held.reset();  // the battle goes on the loop's thread
      });
    });
  } catch (const std::exception& e) {
    logger()->error("char {}: its scripted fight's settlement failed: {}", seat.char_id, e.what());
    return std::nullopt;
  }
  if (settled.wait_for(wait) != std::future_status::ready) {
    logger()->error("char {}: its scripted fight's settlement was not saved in time", seat.char_id);
    return std::nullopt;
  }
  std::optional<core::Bytes> body = settled.get();
  if (!body) logger()->error("char {}: its scripted fight settled with no end body", seat.char_id);
  return body;
}

// ---- A scripted fight's figures

struct ScriptedFigures::Held {
  Held(ServerCore& c, const FightSeat& s, std::unique_ptr<rules::rng::Source> own)
      : services(c.characters(), {{s.char_id, s.identity_hex}}, own ? own.get() : &c.random()),
        owned(std::move(own)),
        rng(owned ? *owned : static_cast<rules::rng::Source&>(c.random())),
        char_id(s.char_id) {}
  StoreServices services;
  std::unique_ptr<rules::rng::Source> owned;
  rules::rng::Source& rng;
  std::int64_t char_id;
  std::unique_ptr<combat::Battle> battle;
};

std::shared_ptr<ScriptedFigures> ScriptedFigures::open(ServerCore& core, const FightSeat& seat,
                                                       std::int64_t fight,
                                                       std::unique_ptr<rules::rng::Source> rng) {
  try {
    std::shared_ptr<Held> held = core.call([&]() -> std::shared_ptr<Held> {
      auto& chars = core.characters();
      std::optional<Json> character = chars.find_character(seat.identity_hex, seat.char_id);
      if (!character) {
        logger()->error("char {}: no scripted fight's figures: the character is not stored", seat.char_id);
        return nullptr;
      }
      auto h = std::make_shared<Held>(core, seat, std::move(rng));
      const std::int64_t level = character->value("level", std::int64_t{1});
      combat::Party party = combat::roll_scripted_fight(fight, level, &h->rng);
      if (party.empty()) {
        logger()->error("char {}: no scripted fight's figures: the world's fight table holds no fight {}",
                        seat.char_id, fight);
        return nullptr;
      }
      h->battle = std::make_unique<combat::Battle>(
          h->services, h->rng, seated_setup(chars, seat, std::move(*character), std::move(party)));
      return h;
    });
    if (!held) return nullptr;
    return std::shared_ptr<ScriptedFigures>(new ScriptedFigures(core, std::move(held)));
  } catch (const std::exception& e) {
    logger()->error("char {}: the scripted fight's figures do not build: {}", seat.char_id, e.what());
    return nullptr;
  }
}

ScriptedFigures::~ScriptedFigures() {
  try {
    core_.call([h = std::move(held_)]() mutable { h.reset(); });  // the battle goes on the loop's thread
  } catch (const std::exception& e) {
    logger()->error("the scripted fight's battle could not be let go: {}", e.what());
  }
}

Figures ScriptedFigures::me(Figures shown) const {
  return core_.call([&] {
    const combat::Unit& u = held_->battle->player();
    shown.level = static_cast<std::uint32_t>(std::max<std::int64_t>(1, u.level));
    shown.max_hp = u.max_hp;
    shown.max_mp = u.max_mp;
    shown.atk = static_cast<std::uint32_t>(std::clamp<std::int64_t>(u.atk, 0, UINT32_MAX));
    shown.spd = static_cast<std::uint32_t>(std::clamp<std::int64_t>(u.spd, 0, UINT32_MAX));
    return shown;
  });
}

RoundEvent ScriptedFigures::swing(std::uint32_t src, std::uint32_t tgt, std::size_t place, std::int32_t hp) {
  return core_.call([&] {
    combat::Battle& b = *held_->battle;
    combat::Unit& me = b.player();
    combat::Unit& on = *b._monsters.at(place % b._monsters.size());
    on.max_hp = std::max(on.max_hp, hp);
    on.hp = std::max<std::int32_t>(0, hp);
    on.fallen = on.hp == 0;
    const combat::EventRecord record = b._swing(me, on).event;
    core::ByteReader r(record);
    RoundEvent e;
    r.u32();
    r.u32();
    e.cmd = r.u32();
    e.damage = r.i32();
    e.flags = r.u32();
    e.tgt_hp = r.i32();
    e.skill = r.u32();
    e.status = r.u16();
    e.status_rounds = r.u16();
    e.src = src;
    e.tgt = tgt;
    logger()->debug("char {}: the engine's swing on {} at {} HP: {} damage, flags {:#x}, {} left",
                    held_->char_id, tgt, hp, e.damage, e.flags, e.tgt_hp);
    return e;
  });
}

std::optional<core::Bytes> ScriptedFigures::settle(std::uint32_t end_mode, std::int32_t hp, std::int32_t mp,
                                                   Clock::duration wait) {
  auto answer = std::make_shared<std::promise<std::optional<core::Bytes>>>();
  std::future<std::optional<core::Bytes>> settled = answer->get_future();
  const std::int64_t id = held_->char_id;
  try {
    core_.call([&] {
      combat::Unit& me = held_->battle->player();
      me.hp = std::clamp(hp, 0, me.max_hp);
      me.mp = std::clamp(mp, 0, me.max_mp);
      held_->battle->finish_all(end_mode, [held = held_, answer, id](combat::Battle::Settled s) mutable {
        std::optional<core::Bytes> body;
        if (auto it = s.bodies.find(id); !s.error && it != s.bodies.end()) body = std::move(it->second);
        answer->set_value(std::move(body));
        held.reset();
      });
    });
  } catch (const std::exception& e) {
    logger()->error("char {}: its scripted fight's settlement failed: {}", id, e.what());
    return std::nullopt;
  }
  if (settled.wait_for(wait) != std::future_status::ready) {
    logger()->error("char {}: its scripted fight's settlement was not saved in time", id);
    return std::nullopt;
  }
  std::optional<core::Bytes> body = settled.get();
  if (!body) logger()->error("char {}: its scripted fight settled with no end body", id);
  return body;
}

// ---- A scripted fight's potions

namespace {

// The battle a scripted fight's item is filed with: the character as stored with its
// battle pet, against the pack `fight` rolls. Loop thread only; nothing when the character
// is not stored or the world's table holds no such fight.
struct ItemBattle {
  ItemBattle(ServerCore& c, const FightSeat& s)
      : services(c.characters(), {{s.char_id, s.identity_hex}}, &c.random()) {}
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
  auto out = std::make_unique<ItemBattle>(core, seat);
  out->battle = std::make_unique<combat::Battle>(
      out->services, core.random(), seated_setup(chars, seat, std::move(*character), std::move(party)));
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
      return !b.validate(item_rows(order), &b.leader());
    });
  } catch (const std::exception& e) {
    logger()->warn("char {}: its item order does not read: {}", seat.char_id, e.what());
    return false;
  }
}

std::optional<ItemUsed> use_scripted_item(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                          std::uint32_t row, const combat::Order& order, std::int32_t hp) {
  try {
    return core.call([&]() -> std::optional<ItemUsed> {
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
      m.item_types = std::move(types);
      const bool pet_row = row == combat::ROW_PET;
      combat::Unit* drinker = pet_row ? m.pet : m.unit;
      if (drinker == nullptr) return std::nullopt;
      const std::uint32_t target = order[pet_row ? combat::O_PET_TARGET : combat::O_TARGET];
      combat::Unit* on = m.pet != nullptr && m.pet->id == target ? m.pet : m.unit;
      on->hp = std::clamp<std::int32_t>(hp, 0, on->max_hp);
      const std::int32_t before = on->hp;
      std::vector<combat::EventRecord> events;
      const std::int64_t slot = order[pet_row ? combat::O_PET_ITEM_SLOT : combat::O_ITEM_SLOT];
      if (!b.item_turn(*drinker, m, slot, target, events)) return std::nullopt;
      logger()->info("char {} drinks item {} from bag slot {} in the scripted fight", seat.char_id,
                     m.item_types.contains(slot) ? m.item_types.at(slot) : 0, slot);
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

// ---- The walk between wild rolls

std::optional<server::combat::Party> WildWalk::step(ServerCore& core, const FightSeat& seat,
                                                    std::int64_t map_no, double x, double y) {
  rules::rng::Source& rng = core.random();
  if (map_ != map_no) {
    map_ = map_no;
    at_ = {x, y};
    walked_ = 0.0;
    budget_ = combat::next_encounter_distance(map_no, &rng);
    return std::nullopt;
  }
  const double d = std::hypot(x - at_.first, y - at_.second);
  at_ = {x, y};
  if (budget_ <= 0.0 || !std::isfinite(d)) return std::nullopt;
  walked_ += std::min(d, WALK_STEP_MAX);
  if (walked_ < budget_) return std::nullopt;
  walked_ = 0.0;
  budget_ = combat::next_encounter_distance(map_no, &rng);
  auto& chars = core.characters();
  const std::optional<Json> character = chars.find_character(seat.identity_hex, seat.char_id);
  if (!character) return std::nullopt;
  const std::int64_t level = character->value("level", std::int64_t{1});
  const bool has_pet = server::accounts::active_pet(chars, seat.identity_hex, seat.char_id).has_value();
  server::accounts::AccountsBattleStore store(chars);
  const bool full_mob = store.effect_left(*character, "full_mob_until") > 0.0;
  server::combat::Party party = combat::roll_encounter(map_no, level, has_pet, 1, full_mob, &rng);
  if (party.empty()) return std::nullopt;
  if (server::accounts::encounter_avoided(*character, Json(party), chars.now())) {
    logger()->info("char {}: a wild pack on map {} keeps away (no-encounter timer)", seat.char_id, map_no);
    return std::nullopt;
  }
  return party;
}

// ---- The field

std::vector<Reply> FieldFights::walked(const FightSeat& seat, std::int64_t map_no, double x, double y,
                                       Clock::time_point now) {
  if (fight_) return {};
  std::optional<server::combat::Party> party;
  try {
    party = core_.call([&] { return walk_.step(core_, seat, map_no, x, y); });
  } catch (const std::exception& e) {
    logger()->error("char {}: the wild roll on map {} failed: {}", seat.char_id, map_no, e.what());
    return {};
  }
  if (!party) return {};
  try {
    FightTerms terms;
    if (wild_won) {
      terms.settled = [won = wild_won, map_no](std::uint32_t end) {
        if (end == server::combat::END_VICTORY) won(map_no);
      };
    }
    fight_ = std::make_unique<EngineFight>(core_, seat, std::move(*party), now, wait_, std::move(terms));
  } catch (const std::exception& e) {
    logger()->error("char {}: the wild fight on map {} does not build: {}", seat.char_id, map_no, e.what());
    return {};
  }
  return fight_->opening();
}

std::vector<Reply> FieldFights::begin(const FightSeat& seat, server::combat::Party party, FightTerms terms,
                                      Clock::time_point now) {
  if (fight_) {
    if (terms.settled) core_.call([&] { terms.settled(0); });
    return {};
  }
  try {
    fight_ = std::make_unique<EngineFight>(core_, seat, std::move(party), now, wait_, std::move(terms));
  } catch (const std::exception& e) {
    logger()->error("char {}: the fight asked for does not build: {}", seat.char_id, e.what());
    return {};
  }
  walk_.reset();
  return fight_->opening();
}

std::vector<Reply> FieldFights::frame(std::uint16_t subop, core::ByteView body, Clock::time_point now) {
  if (!fight_) return {};
  try {
    if (subop == ns::SUB_FIGHT_ACTION) return fight_->order(body, now);
    if (subop == ns::SUB_FIGHT_ACK) return fight_->ack(body, now);
  } catch (const std::exception& e) {
    give_up(e);
  }
  return {};
}

std::vector<Reply> FieldFights::tick(Clock::time_point now) {
  if (!fight_) return {};
  try {
    std::vector<Reply> out = fight_->tick(now);
    if (fight_->over()) leave();
    return out;
  } catch (const std::exception& e) {
    give_up(e);
    return {};
  }
}

void FieldFights::give_up(const std::exception& e) {
  logger()->error("a wild fight failed ({}); it is left as if its connection had dropped", e.what());
  leave();
}

void FieldFights::leave() {
  fight_.reset();  // drops it
  walk_.reset();
}

}  // namespace ks2::devserver
