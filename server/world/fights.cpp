#include "server/world/fights.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <span>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "server/accounts/pets.h"
#include "server/accounts/status_page.h"

namespace ks2::server::world {

namespace {

namespace ns = proto;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.fights");
}

}  // namespace

// ---- What a fight reads from the store

StoreServices::StoreServices(accounts::CharacterStore& chars, std::map<std::int64_t, std::string> identities,
                             rules::rng::Source* rng)
    : chars_(chars), identities_(std::move(identities)), store_(chars, rng) {}

combat::CharStats StoreServices::char_stats(const Json& character) const {
  const rules::stats::Stats st = accounts::fight_stats(chars_, character);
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
  const Json* pet = accounts::find_pet(*character, uid);
  if (pet == nullptr) return std::nullopt;
  return *pet;
}

combat::BattleSetup fighter_setup(accounts::CharacterStore& chars, const Fighter& who, Json character,
                                  combat::Party party, bool wild) {
  combat::BattleSetup setup;
  setup.identity_hex = who.identity;
  setup.character = std::move(character);
  setup.pet = accounts::active_pet(chars, who.identity, who.character);
  setup.monsters = std::move(party);
  setup.wild = wild;
  return setup;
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

// ---- A fight the engine did not play

void settle_unplayed(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who,
                     combat::Party party, std::uint32_t end_mode, std::optional<Left> left,
                     std::function<void(std::optional<core::Bytes>)> done) {
  // The battle lives until its save answers.
  struct Held {
    Held(accounts::CharacterStore& c, const Fighter& w, rules::rng::Source& r)
        : services(c, {{w.character, w.identity}}, &r) {}
    StoreServices services;
    std::unique_ptr<combat::Battle> battle;
  };
  try {
    std::optional<Json> character = chars.find_character(who.identity, who.character);
    if (!character) {
      logger()->error("char {}: its scripted fight is not settled: the character is not stored",
                      who.character);
      done(std::nullopt);
      return;
    }
    if (party.empty()) {
      logger()->error("char {}: its scripted fight is not settled: it rolled no pack", who.character);
      done(std::nullopt);
      return;
    }
    auto held = std::make_shared<Held>(chars, who, random);
    held->battle = std::make_unique<combat::Battle>(
        held->services, random, fighter_setup(chars, who, std::move(*character), std::move(party)));
    if (left) {
      combat::Unit& me = held->battle->player();
      me.hp = std::clamp(left->hp, 0, me.max_hp);
      me.mp = std::clamp(left->mp, 0, me.max_mp);
    }
    const std::int64_t id = who.character;
    held->battle->finish_all(end_mode, [held, done = std::move(done), id](combat::Battle::Settled s) mutable {
      std::optional<core::Bytes> body;
      if (auto it = s.bodies.find(id); !s.error && it != s.bodies.end()) body = std::move(it->second);
      if (!body) logger()->error("char {}: its scripted fight settled with no end body", id);
      done(std::move(body));
      held.reset();
    });
  } catch (const std::exception& e) {
    logger()->error("char {}: its scripted fight's settlement failed: {}", who.character, e.what());
    done(std::nullopt);
  }
}

// ---- One fight: touched only on the loop's thread

struct Fights::Fight : std::enable_shared_from_this<Fight> {
  enum class Phase { Orders, Paused, Acks, Ending, Settling, Over };

  std::int64_t id = 0;
  Fighter who;
  FightClock::duration wait;
  Players& players;
  StoreServices services;
  rules::rng::Source& rng;
  std::unique_ptr<combat::Battle> battle;
  std::shared_ptr<combat::ConnView> conn = std::make_shared<combat::ConnView>();
  Phase phase = Phase::Orders;
  std::optional<FightClock::time_point> deadline;
  std::uint32_t end_mode = 0;
  int settle_tries = 0;
  bool away = false;
  std::function<void(std::uint32_t)> settled;  // run once, by finished()

  Fight(std::int64_t i, Fighter w, FightClock::duration d, accounts::CharacterStore& chars,
        rules::rng::Source& r, Players& p)
      : id(i),
        who(std::move(w)),
        wait(d),
        players(p),
        services(chars, {{who.character, who.identity}}, &r),
        rng(r) {}

  ~Fight() { finished(0); }

  combat::Member& me() const { return battle->leader(); }

  // The fight's end as its terms take it: once, the first word standing. The fighter's
  // record among the players in play stands in it no more.
  void finished(std::uint32_t end) {
    if (Player* p = players.find(who.character); p != nullptr && p->fight == id) p->fight.reset();
    if (!settled) return;
    auto run = std::move(settled);
    settled = nullptr;
    try {
      run(end);
    } catch (const std::exception& e) {
      logger()->error("char {}: what its fight's end runs failed: {}", who.character, e.what());
    }
  }

  // Frames no request of the fighter's asked for: left for its connection (none away).
  void post(std::vector<Push> frames) {
    if (away) return;
    for (Push& f : frames) players.push(who.character, std::move(f));
  }

  void over() {
    phase = Phase::Over;
    deadline.reset();
  }

  // One step of the round driver as frames: the join of units that came onto the field,
  // then the round frame; the phase that follows it.
  void send_step(const combat::RoundStep& step, std::vector<Push>& out, FightClock::time_point now) {
    if (!battle->joined.empty()) {
      out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_JOIN, battle->join_body()});
      battle->take_joined();
    }
    out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, step.frame});
    deadline = now + wait;
    if (step.waiting != nullptr) {
      phase = Phase::Paused;
    } else if (step.end != 0) {
      end_mode = step.end;
      phase = Phase::Ending;
      if (battle->end_waiting().empty()) settle(now);
    } else {
      phase = Phase::Acks;
      if (battle->all_played()) open_orders(now);
    }
  }

  void open_orders(FightClock::time_point now) {
    phase = Phase::Orders;
    deadline = now + wait;
  }

  void run_round(std::vector<Push>& out, FightClock::time_point now) {
    battle->begin_round();
    send_step(battle->continue_round(), out, now);
  }

  void go_on(std::vector<Push>& out, FightClock::time_point now) {
    battle->release(battle->waiting);
    send_step(battle->continue_round(), out, now);
  }

  // The engine's settlement of every fighter; the FightEnd goes out once one save holds
  // the whole pay.
  void settle(FightClock::time_point now) {
    phase = Phase::Settling;
    deadline.reset();
    ++settle_tries;
    battle->finish_all(end_mode, [self = shared_from_this(), now](combat::Battle::Settled s) {
      if (s.error) {
        // Nothing went out: the next tick asks again (a second call pays nobody twice).
        self->deadline = now + self->wait;
        return;
      }
      self->finished(self->end_mode);
      self->over();
      const std::int64_t c = self->who.character;
      auto it = s.bodies.find(c);
      if (it == s.bodies.end()) {
        logger()->error("char {}: its fight settled with no end body (unpaid {})", c, s.unpaid.size());
        return;
      }
      logger()->info("char {}: fight {} is settled (end mode {})", c, self->id, self->end_mode);
      self->post({{ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(it->second)}});
    });
  }

  void flee(std::vector<Push>& out) {
    combat::Member& m = me();
    out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, battle->flee(m)});
    phase = Phase::Settling;
    deadline.reset();
    battle->finish_one(m, combat::END_FLED, [self = shared_from_this()](std::optional<core::Bytes> body) {
      logger()->info("char {} escaped fight {}", self->who.character, self->id);
      self->finished(combat::END_FLED);
      self->over();
      if (body) self->post({{ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(*body)}});
    });
  }

  std::vector<Push> order(core::ByteView body, FightClock::time_point now) {
    std::vector<Push> out;
    if (phase == Phase::Settling || phase == Phase::Over || phase == Phase::Ending || away) return out;
    // Filed as the client sent it: the engine checks the rows, targets, skills and slots.
    const combat::ActionFrame frame = combat::read_action(body);
    const std::span<const std::uint32_t> words = frame.words();
    // An order for the next round stands for the window's acknowledgement of the last.
    if (phase == Phase::Acks) battle->ack_round(who.character, battle->round);
    const combat::Filing filed = battle->file_action(who.character, words, frame.per_unit);
    if (filed.refused) {
      out.push_back({ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, combat::Battle::refuse_body(*filed.refused)});
      return out;
    }
    if (!filed.filed) return out;
    if (!words.empty() && words[combat::O_CMD] == combat::CMD_FLEE) {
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

  std::vector<Push> ack(core::ByteView body, FightClock::time_point now) {
    std::vector<Push> out;
    const std::optional<combat::AckFrame> frame = combat::read_ack(body);
    if (!frame || away) return out;
    // A window acknowledges what it was sent: the round the fight stands in, never one
    // still to come or one gone by.
    if (frame->round != battle->round) {
      logger()->info("char {}: an acknowledgement of round {} in round {} of fight {} counts nothing",
                     who.character, frame->round, battle->round, id);
      return out;
    }
    const std::int64_t round_no = frame->round;
    if (frame->segment) {
      if (phase != Phase::Paused || round_no != battle->round) return out;
      const std::int64_t seg = std::min<std::int64_t>(*frame->segment, battle->pause_seg);
      if (battle->ack_pause(who.character, round_no, seg)) go_on(out, now);
      return out;
    }
    battle->ack_round(who.character, round_no);
    if (phase == Phase::Acks && battle->all_played()) open_orders(now);
    if (phase == Phase::Ending && battle->end_waiting().empty()) settle(now);
    return out;
  }

  void tick(FightClock::time_point now) {
    if (!deadline || now < *deadline) return;
    std::vector<Push> out;
    switch (phase) {
      case Phase::Orders:
        if (!battle->waiting_on().empty())
          logger()->info("char {}: no order came in time; the round plays on", who.character);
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
        settle(now);
        break;
      case Phase::Settling:
        if (settle_tries >= SETTLE_TRIES) {
          logger()->error("char {}: its fight's settlement could not be saved; the fight ends without it",
                          who.character);
          finished(0);
          over();
        } else {
          settle(now);
        }
        break;
      case Phase::Over:
        deadline.reset();
        break;
    }
    post(std::move(out));
  }

  // The fighter fights on away: the open round and the rounds after it play on the cleaned
  // standing order until an end, which is settled; without one the fight is cancelled.
  void drop() {
    if (away) return;
    away = true;
    conn->closing = true;
    battle->conns.erase(who.character);
    if (phase == Phase::Settling || phase == Phase::Over) return;
    battle->go_away(me());
    const FightClock::time_point now = FightClock::now();
    if (phase == Phase::Ending) {
      settle(now);
      return;
    }
    const std::uint32_t end = fight_out_away(*battle);
    if (end == 0) {
      logger()->warn("char {}: its fight found no end in {} rounds away; cancelled, nothing paid",
                     who.character, AWAY_ROUNDS);
      finished(0);
      over();
      return;
    }
    logger()->info("char {}: its fight ended away (end mode {}) and is settled", who.character, end);
    end_mode = end;
    settle(now);
  }
};

// ---- The registry

Fights::Fights(accounts::CharacterStore& chars, rules::rng::Source& random, Players& players)
    : chars_(chars), random_(random), players_(players) {}

Fights::~Fights() {
  for (auto& [id, f] : fights_) {
    try {
      f->drop();
    } catch (const std::exception& e) {
      logger()->error("fight {} could not be left: {}", id, e.what());
    }
  }
}

Fights::Started Fights::start(Fighter who, combat::Party party, FightTerms terms, FightClock::time_point now,
                              FightClock::duration wait) {
  if (const auto already = fight_of(who.character))
    throw core::ValueError("character " + std::to_string(who.character) + " fights in fight " +
                           std::to_string(*already) + " already");
  std::optional<Json> character = chars_.find_character(who.identity, who.character);
  if (!character) throw core::NotFoundError("character " + std::to_string(who.character) + " is not stored");
  const std::int64_t id = next_++;
  auto f = std::make_shared<Fight>(id, std::move(who), wait, chars_, random_, players_);
  combat::BattleSetup setup =
      fighter_setup(chars_, f->who, std::move(*character), std::move(party), terms.wild);
  setup.fight_bg = terms.fight_bg;
  f->battle = std::make_unique<combat::Battle>(f->services, f->rng, std::move(setup));
  f->battle->conns[f->who.character] = f->conn;
  f->deadline = now + wait;
  f->settled = std::move(terms.settled);
  if (Player* p = players_.find(f->who.character)) p->fight = id;
  logger()->info("char {}: a{} fight {} against {} starts", f->who.character,
                 terms.wild ? " wild" : "n asked", id, f->battle->enemy_defs.size());
  Started out{id, {{ns::OP_ACTION, ns::SUB_FIGHT_START, f->battle->start_body()}}};
  fights_.emplace(id, std::move(f));
  return out;
}

std::vector<Push> Fights::order(std::int64_t fight, std::int64_t character, core::ByteView body,
                                FightClock::time_point now) {
  if (!fights_in(fight, character)) return {};
  return fights_.at(fight)->order(body, now);
}

std::vector<Push> Fights::ack(std::int64_t fight, std::int64_t character, core::ByteView body,
                              FightClock::time_point now) {
  if (!fights_in(fight, character)) return {};
  return fights_.at(fight)->ack(body, now);
}

void Fights::tick(FightClock::time_point now) {
  // A tick may settle a fight whose end runs what its terms hold: a copy is walked.
  const auto running = fights_;
  for (const auto& [id, f] : running) {
    try {
      f->tick(now);
    } catch (const std::exception& e) {
      logger()->error("fight {} failed ({}); its fighter is left away", id, e.what());
      try {
        f->drop();
      } catch (const std::exception& again) {
        logger()->error("fight {} could not be left: {}", id, again.what());
        f->finished(0);
        f->over();
      }
    }
  }
  sweep();
}

void Fights::sweep() {
  std::erase_if(fights_, [](const auto& kv) { return kv.second->phase == Fight::Phase::Over; });
}

std::optional<FightClock::time_point> Fights::due(FightClock::time_point now) const {
  std::optional<FightClock::time_point> at;
  for (const auto& [id, f] : fights_) {
    std::optional<FightClock::time_point> d = f->deadline;
    // A settlement waits on its save, which the next tick collects.
    if (f->phase == Fight::Phase::Settling) d = now + std::chrono::milliseconds(50);
    if (f->phase == Fight::Phase::Over) d = now;
    if (d && (!at || *d < *at)) at = d;
  }
  return at;
}

bool Fights::running(std::int64_t fight) const {
  const auto it = fights_.find(fight);
  return it != fights_.end() && it->second->phase != Fight::Phase::Over;
}

bool Fights::fights_in(std::int64_t fight, std::int64_t character) const {
  const auto it = fights_.find(fight);
  return it != fights_.end() && it->second->phase != Fight::Phase::Over && !it->second->away &&
         it->second->who.character == character;
}

std::optional<std::int64_t> Fights::round(std::int64_t fight) const {
  const auto it = fights_.find(fight);
  if (it == fights_.end()) return std::nullopt;
  return it->second->battle->round;
}

std::optional<std::int64_t> Fights::fight_of(std::int64_t character) const {
  for (const auto& [id, f] : fights_)
    if (f->phase != Fight::Phase::Over && !f->away && f->who.character == character) return id;
  return std::nullopt;
}

void Fights::drop(std::int64_t character) {
  if (const auto id = fight_of(character)) {
    const std::shared_ptr<Fight> f = fights_.at(*id);
    f->drop();
    if (Player* p = players_.find(character); p != nullptr && p->fight == *id) p->fight.reset();
  }
}

}  // namespace ks2::server::world
