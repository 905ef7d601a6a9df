// What a request handler reaches: the stores, the event loop that owns them, the random
// source, the clock, the server's record of where the character stands (for the NPC
// gate), and the outbox its answers go to. The program that owns the sockets fills it (the
// development server's ServerCore; a test with a store in a temporary folder), so a
// handler never sees that program.
//
// Threads: the stores are touched only inside `call`, which runs the work on the loop's
// thread and waits for it (on the loop's thread it runs at once); `call_async` starts an
// operation whose answer comes back later (a PIN hashed on the hashing threads) and waits
// for it without holding the loop; `park` starts one and waits for nothing, the request
// going on with its answer later (a log-in's hash). What a handler reads
// out of a store is copied inside the call; no reference into a record leaves it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "core/paced.h"
#include "rules/common/rng.h"
#include "server/accounts/character/renames.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/store/store.h"
#include "server/combat/battle.h"
#include "server/loop.h"
#include "server/movement/grids.h"
#include "server/serve/session.h"
#include "server/talkgate.h"
#include "server/world/fights.h"
#include "server/world/players.h"

namespace ks2::server::world {
class EventSpawns;
}  // namespace ks2::server::world

namespace ks2::server::auth {
class Accounts;
class HashPool;
}  // namespace ks2::server::auth

namespace ks2::server::serve {

// One frame to send: its message numbers and body (the same frame the world leaves for
// another player in play).
using Answer = world::Push;

// The answers of one request, in the order they go out, each marked with the moment it was
// made (world::Push::made): that of the last hand-off to the loop (`Context::call`), so
// that the program that owns the connection sends it after the frames other players'
// requests had left for the character by then and before those left later
// (world::in_order).
class Outbox {
 public:
  void send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    answers_.push_back({op, sub, std::move(body), made_});
  }
  void send(Answer a) {
    a.made = made_;
    answers_.push_back(std::move(a));
  }
  void send(std::vector<Answer> many) {
    for (Answer& a : many) send(std::move(a));
  }
  // The moment the answers sent from now on were made (0: not known, as at the start of a
  // request before its first hand-off).
  void made_at(std::uint64_t made) { made_ = made; }
  // The answers so far, leaving the outbox empty.
  std::vector<Answer> take() { return std::exchange(answers_, {}); }

  // Asks the program that owns the connection to close it once the answers are sent: the
  // player logs in again (a rename or a rebirth that went through). Asked once, it stays
  // asked until `take_close` reads it.
  void close_after() { close_ = true; }
  // Whether a close was asked for, leaving it unasked.
  bool take_close() { return std::exchange(close_, false); }

 private:
  std::vector<Answer> answers_;
  bool close_ = false;
  std::uint64_t made_ = 0;
};

// Runs a piece of work on the stores' loop thread and waits for it; what it throws is
// thrown to the caller.
using LoopCall = std::function<void(const std::function<void()>&)>;
// Starts work on the loop's thread whose answer comes back later, through the loop (as the
// hashing threads' answers do), and waits for it: `start(done)` runs on the loop and the
// work calls `done()` there once its answer is in. Never called on the loop's own thread.
using LoopAsync = std::function<void(const std::function<void(std::function<void()> done)>& start)>;
// Starts work on the loop's thread whose answer comes back later, as LoopAsync does, without
// waiting for it: `start(done)` runs on the loop before it returns, and `then()` runs once
// the work called `done()`, on a thread that serves the connection (Connection::park_with).
using LoopPark = std::function<void(const std::function<void(std::function<void()> done)>& start,
                                    std::function<void()> then)>;
// The server's record of where the session's character stands: its accepted spot and map
// (the talk member is the session's own and is laid over it).
using HeldSpot = std::function<combat::ConnView(const Session&)>;

struct Context {
  accounts::CharacterStore& characters;  // only inside `call`
  LoopCall loop_call;
  rules::rng::Source& random;
  const Clock& clock;
  HeldSpot held_spot;
  const talkgate::Gate& gate;
  Outbox out;
  auth::HashPool& hashing;  // the hashing threads: a PIN's derivation never runs on the loop
  LoopAsync loop_async;
  // The stores beside the character store (the mailbox, the friend and guild stores, the
  // boards), only inside `call`; one left empty is not kept by this program.
  accounts::NameCopies stores{};
  // The players in play (server/world), only inside `call`: where each stands, its party
  // and fight, and the frames a request leaves for another player (`Players::push`), which
  // that player's connection sends with its next answers. Empty: a program with one player.
  world::Players* players = nullptr;
  // The fights the battle engine runs (server/world/fights.h), only inside `call`; empty: a
  // program that runs none.
  world::Fights* fights = nullptr;
  // How long a fight a request begins (a Survival round, an event spawn's) waits for each
  // order before its round starts on what stands.
  world::FightClock::duration fight_wait = std::chrono::seconds(30);
  // The program's own dialogue fights (the fight request's row asks it for every fight id a
  // dialogue starts): the authored fight whose pack the battle engine fights it against
  // (0: the fight's own id), the backdrop, and what the program's world adds to its end (on
  // the loop's thread, after the settlement of a fight that started; the end mode, 0 for a
  // fight cancelled); nothing: a fight the program does not fight, which the row refuses.
  // Empty: every fight is the authored fight of its own id. A fight with a `bout` is one
  // the character only watches: the bout of the program's own scripted fighter, found running
  // or started in `fights` by it (on the loop's thread; nothing: it could not start), which
  // the row seats the character to watch. A fight with a `scripted` factory is one the
  // program's own script plays rather than the battle engine (on the loop's thread, the
  // moment handed; null: it could not start): the registry holds it for the character and
  // pays its end as the authored fight `pack` (0: its own id), then runs `ended`. A fight
  // with a `prize` hands it, after the settlement and before `ended`, to each fighter who
  // stayed in the fight to an end that brings one (combat::end_brings_prize; never to one
  // who fled): called once per such fighter, on the loop's thread, with the store and the
  // server's random source; the frames it answers go to that fighter (crystal_prize,
  // handlers/families.h, is the Magical Crystal's).
  using Prize = std::function<std::vector<Answer>(accounts::CharacterStore&, const Session& fighter,
                                                  rules::rng::Source& rng)>;
  struct DialogueFight {
    std::int64_t pack = 0;
    std::int64_t background = 0;
    std::function<void(std::uint32_t end)> ended;
    Prize prize;
    std::function<std::optional<std::int64_t>()> bout;
    std::function<std::unique_ptr<world::ScriptedFight>(const Session&, world::FightClock::time_point now)>
        scripted;
  };
  std::function<std::optional<DialogueFight>(const Session&, std::int64_t fight)> dialogue_fight;
  // The program's wild packs (server/world/wild.h): a taken position tick walks toward the
  // next one only when this is set, and a pack met is fought in `fights`. What it answers
  // for the session and the map runs at that fight's end, on the loop's thread after the
  // settlement (the end mode, 0 for a fight cancelled); it may run after the connection is
  // gone, so it holds nothing of the connection's. Empty: the program meets no wild packs.
  using WildEnd = std::function<void(std::uint32_t end)>;
  std::function<WildEnd(const Session&, std::int64_t map)> wild_fight;
  // The timed events' spawns standing in the world (server/world/spawns.h), only inside
  // `call`; empty: a program that stands none.
  world::EventSpawns* spawns = nullptr;
  // The maps the program serves and their walk grids (server/movement), which the spots a
  // client reports are judged on; empty: any map above 0, no grid.
  const movement::MapGrids* maps = nullptr;
  // The log-in's reach (a program that serves no log-in leaves it empty): the account
  // store, only inside `call`, and the hold of the one connection an account may have,
  // kept while this connection lives (false: another connection holds the account still);
  // and what the owner seats of its own once a chosen character entered the world (the
  // session's character set, empty: nothing).
  // `mail` sends an account its e-mail code (purpose "verify" or "reset"), false when it
  // could not go; empty: no code can be sent.
  struct Mail {
    std::string name, email, purpose, code;
  };
  struct Door {
    auth::Accounts* accounts = nullptr;
    std::function<bool(std::int64_t account)> hold;
    std::function<void(const Session&)> entered;
    std::function<bool(const Mail&)> mail;
  };
  Door door{};
  // The files the content sync serves by name (the NPC file under "npcs.json"), read by
  // the program at start-up; empty: none served.
  const std::map<std::string, std::string>* content = nullptr;
  // How a request parks (`park`); empty: a program whose requests wait for their answers.
  LoopPark loop_park;

  // The outbox's moment for one hand-off, on the loop's thread: the next frame's number as
  // it begins (and again as it ends, past any call it made inside).
  struct Made {
    explicit Made(Context& ctx) : ctx(ctx), at(ctx.players ? ctx.players->made() + 1 : 0) {
      ctx.out.made_at(at);
    }
    ~Made() { ctx.out.made_at(at); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
    Context& ctx;
    std::uint64_t at;
  };

  // `f()` on the loop's thread, its result handed back. What the outbox is sent from
  // within `f` and after it (until the next call) was made as the hand-off began
  // (Outbox::made_at): after the frames left for the players by then.
  template <class F>
  auto call(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    // The lines the work writes count for whom the calling thread's lines count.
    const core::log::Paced::Mark paced = core::log::Paced::current();
    if constexpr (std::is_void_v<R>) {
      loop_call([&] {
        const core::log::Paced scope(paced);
        const Made made(*this);
        std::forward<F>(f)();
      });
    } else {
      std::optional<R> r;
      loop_call([&] {
        const core::log::Paced scope(paced);
        const Made made(*this);
        r.emplace(std::forward<F>(f)());
      });
      return std::move(*r);
    }
  }

  // `start(done)` on the loop's thread, with a `done(R)` its work calls later on the loop
  // (an asynchronous store operation's answer); waits for that answer, leaving the loop
  // free meanwhile. Its answer counts as made when the work began.
  template <class R, class F>
  R call_async(F&& start) {
    auto answer = std::make_shared<std::optional<R>>();
    const core::log::Paced::Mark paced = core::log::Paced::current();
    loop_async([&](std::function<void()> finished) {
      const core::log::Paced scope(paced);
      const Made made(*this);
      std::forward<F>(start)([answer, finished = std::move(finished)](R r) {
        answer->emplace(std::move(r));
        finished();
      });
    });
    return std::move(**answer);
  }

  // `start(done)` on the loop's thread as `call_async`, but nothing waits for its answer:
  // the request is parked, its thread let go, and `then(R)` runs with the answer later, on
  // the thread that serves the connection's next turn, which sends what it answers; the
  // connection's next requests wait until then. What `then` parks in its turn waits so too.
  // A program that parks nothing (`loop_park` empty) waits here as `call_async` does and
  // runs `then` at once. Whatever `start` hands its work must outlive the request: the
  // connection may be gone when the answer comes, and nothing then runs `then`.
  template <class R, class F, class Then>
  void park(F&& start, Then then) {
    if (!loop_park) {
      then(call_async<R>(std::forward<F>(start)));
      return;
    }
    auto answer = std::make_shared<std::optional<R>>();
    const core::log::Paced::Mark paced = core::log::Paced::current();
    loop_park(
        [&](std::function<void()> finished) {
          const core::log::Paced scope(paced);
          const Made made(*this);
          std::forward<F>(start)([answer, finished = std::move(finished)](R r) {
            answer->emplace(std::move(r));
            finished();
          });
        },
        [answer, then = std::move(then)]() mutable { then(std::move(**answer)); });
  }

  // What the NPC gate reads of the session: the held spot with the session's talk.
  combat::ConnView view(const Session& s) const {
    combat::ConnView v = held_spot ? held_spot(s) : combat::ConnView{};
    v.talk = s.talk;
    return v;
  }
};

}  // namespace ks2::server::serve
