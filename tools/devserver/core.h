// The server-side rules as the development server runs them: one event loop on a thread
// of its own, the account store (auth.json), the character store (accounts.json), the
// guild store (guilds.json), the friend store (friends.json, with the world's people:
// friends.h), the week's Deific board (deific_board.json), the Daily Blessings' climbs
// (daily_blessings.json, server/accounts/store/world_stores.h), the event spawns (event_spawns.json) and the
// mailbox (letters.json, one for every connection) in the server's state folder. Every connection thread
// reaches them through `call`, which runs its work on the loop's thread and waits for the answer, so the
// stores see one thread as their contract asks.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <thread>
#include <type_traits>
#include <utility>

#include "rules/deific/board.h"
#include "rules/guilds/store.h"
#include "server/accounts/store/store.h"
#include "server/auth/accounts.h"
#include "server/loop.h"
#include "server/random.h"
#include "server/serve/context.h"
#include "server/serve/online_hold.h"
#include "server/talkgate.h"
#include "tools/devserver/company.h"
#include "tools/devserver/friends.h"

namespace ks2::server::world {
class EventSpawns;
class KungFuHall;
}  // namespace ks2::server::world

namespace ks2::rules::postbox {
class Postbox;
}  // namespace ks2::rules::postbox

namespace ks2::devserver {

namespace fs = std::filesystem;

using server::serve::OnlineAccounts;

inline constexpr std::string_view AUTH_FILE = "auth.json";
inline constexpr std::string_view ACCOUNTS_FILE = "accounts.json";
// The world the server last served on its state folder (its path, one line): the
// operator's tools on the stopped folder read that world's tables, as the server did.
inline constexpr std::string_view WORLD_FILE = "world.txt";
inline constexpr std::string_view GUILDS_FILE = "guilds.json";

struct CoreOptions {
  fs::path state;  // the server's own folder; the stores live in it
  // Seconds from a change to its write (every store); 0 writes at once.
  double save_delay = 0.5;
  // Password hashing, at the account library's own defaults: PBKDF2 iterations of a new
  // hash and the hashing threads.
  int iterations = server::auth::Settings{}.iterations;
  int hash_workers = server::auth::Settings{}.hash_workers;
  // The new accounts one address may make at once (the host's crowd from one address,
  // which the server passes; the account library's own by default).
  std::size_t registration_burst = static_cast<std::size_t>(server::auth::Registrations::BURST);
  // How long a log-in waits for another connection to let its account go before it is
  // refused as already logged in.
  std::chrono::milliseconds online_wait{2000};
  // The development world served: a Daily Blessings store its data folder held before is
  // carried into the state folder (server/accounts/store/world_stores.h). Empty: nothing is carried.
  fs::path world;
  // A store of players' things (letters, guilds, friends, the boards, the event spawns)
  // whose file does not read is set aside and starts empty, as an operator asks on purpose;
  // otherwise such a file stops the start, as the account stores' do. The character
  // journal damaged before its end is then replayed up to the damage, its rest kept aside.
  bool set_aside_damaged = false;
};

class ServerCore {
 public:
  // Loads every store and starts the loop's thread. A store file that does not read stops
  // the start (core::Error naming the file and the place), unless `set_aside_damaged` has
  // the stores of players' things set it aside and start empty.
  explicit ServerCore(CoreOptions options);
  // Flushes the stores (a failure is logged) and stops the loop's thread.
  ~ServerCore();
  ServerCore(const ServerCore&) = delete;
  ServerCore& operator=(const ServerCore&) = delete;

  server::EventLoop& loop();
  server::SecureRandom& random() { return random_; }
  // Only on the loop's thread (inside `call` or work posted to the loop).
  server::auth::Accounts& accounts();
  server::accounts::CharacterStore& characters();
  rules::guilds::GuildStore& guilds();
  // The week's Deific board the quest payout adds to (any thread: it keeps its own lock).
  rules::deific::Board& deific_board();
  FriendBook& friends();
  // The players in play (server/world): only on the loop's thread.
  server::world::Players& players();
  // The fights the battle engine runs (server/world/fights.h): only on the loop's thread.
  server::world::Fights& fights();
  // Who talks to which NPC now (company.h). Only on the loop's thread.
  Company& company();
  // The duels' hall: the characters in play for duels and the Kung Fu board
  // (server/world/duels.h). Only on the loop's thread.
  server::world::KungFuHall& duels();
  // The timed events' spawns (server/world/spawns.h): its version from any thread, the rest
  // only on the loop's thread.
  server::world::EventSpawns& event_spawns();
  // The mailbox every conversation posts to and reads: only on the loop's thread.
  rules::postbox::Postbox& postbox();
  // The accounts live connections hold (any thread), and how long a log-in waits for one.
  OnlineAccounts& online();
  std::chrono::milliseconds online_wait() const;

  // Runs `release` at the end of the loop's wake-up when called on the loop's thread, else
  // at once.
  static void answer_after_batch(server::EventLoop& loop, std::function<void()> release) {
    if (loop.in_loop()) {
      loop.at_batch_end(server::EventLoop::AtEnd::Answer, std::move(release));
    } else {
      release();
    }
  }

  // Runs `f()` on the loop's thread and answers its result; what it throws is thrown here.
  // The answer comes once the loop's wake-up that ran `f` is over (its stores' journal
  // appended, EventLoop::at_batch_end), so a change is written before the caller tells a
  // player it is done. Called on the loop's thread, it runs `f` at once.
  template <class F>
  auto call(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if (loop().in_loop()) return std::forward<F>(f)();
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    // `f` stays the caller's: it waits below until the work has run.
    loop().post([&f, promise, &loop = loop()] {
      std::function<void()> release;
      try {
        if constexpr (std::is_void_v<R>) {
          f();
          release = [promise] { promise->set_value(); };
        } else if constexpr (std::is_reference_v<R>) {
          release = [promise, r = &f()] { promise->set_value(*r); };
        } else {
          release = [promise, r = std::make_shared<R>(f())] { promise->set_value(std::move(*r)); };
        }
      } catch (...) {
        release = [promise, e = std::current_exception()] { promise->set_exception(e); };
      }
      loop.at_batch_end(server::EventLoop::AtEnd::Answer, std::move(release));
    });
    return answer.get();
  }

  // Starts `start(done)` on the loop's thread and waits until the work it began hands its
  // answer to `done` (on any thread; the hashing pool's answers come back on the loop).
  // `failed` from the work, or what `start` throws, is thrown here.
  template <class R, class F>
  R call_async(F&& start) {
    auto promise = std::make_shared<std::promise<R>>();
    auto answer = promise->get_future();
    server::EventLoop& on = loop();
    call([&] {
      try {
        // An answer handed back on the loop goes once its wake-up is over, as `call`'s.
        start(
            [promise, &on](R r) {
              answer_after_batch(on, [promise, r = std::make_shared<R>(std::move(r))] {
                promise->set_value(std::move(*r));
              });
            },
            [promise, &on](std::exception_ptr e) {
              answer_after_batch(on, [promise, e] { promise->set_exception(e); });
            });
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
    return answer.get();
  }

  // What the request layer's handlers reach (server/serve/context.h): the character store,
  // this loop's `call` and `call_async` (over the accounts' hashing threads), the secure
  // random source, the loop's clock, the NPC gate and the players in play; the spot the
  // server holds for a session's character comes from `spot`.
  server::serve::Context serve_context(server::serve::HeldSpot spot);

  // The server's own folder, where the stores live.
  const fs::path& state() const;

  // Writes what the stores hold unsaved and waits for it (the server's exit, a test's
  // restart). Throws core::IoError when a write of the account, character or guild store
  // fails; the friend store's failure is logged and its save stays pending.
  void flush();

 private:
  struct Impl;
  server::SecureRandom random_;
  server::talkgate::Gate gate_;
  std::unique_ptr<Impl> impl_;
};

// The stop's write of every store: 0 when all are on disk, else 1 once `err` and the log
// say which were not written (the server's exit status).
int flush_at_stop(ServerCore& core, std::ostream& err);

}  // namespace ks2::devserver
