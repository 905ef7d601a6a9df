#include "tools/devserver/core.h"

#include <pthread.h>

#include <functional>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "rules/postbox.h"
#include "server/accounts/store/crossings.h"
#include "server/accounts/store/state_folder.h"
#include "server/accounts/store/world_stores.h"
#include "server/serve/handlers/guild_life.h"
#include "server/serve/start.h"
#include "server/serve/store_commit.h"
#include "server/serve/world_jobs.h"
#include "server/world/duels.h"
#include "server/world/presence.h"
#include "server/world/spawns.h"
#include "tools/devserver/cast.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// Nice steps the loop's thread stands above the connections' threads.
constexpr int LOOP_PRIORITY = 10;

}  // namespace

struct ServerCore::Impl {
  fs::path state;
  std::chrono::milliseconds online_wait;
  OnlineAccounts online;
  // Before the loop, so that a fight's state the loop still holds at its end finds it.
  std::unique_ptr<server::world::EventSpawns> spawns;
  std::unique_ptr<rules::postbox::Postbox> postbox;
  server::ThreadLoop loop;
  std::thread runner;
  std::unique_ptr<server::auth::Accounts> accounts;
  std::unique_ptr<server::accounts::CharacterStore> characters;
  std::unique_ptr<rules::deific::Board> deific;
  std::unique_ptr<rules::guilds::GuildStore> guilds;
  std::unique_ptr<FriendBook> friends;
  server::world::Players players;
  std::unique_ptr<server::world::KungFuHall> duels;
  Company company{players};
  std::unique_ptr<server::world::Fights> fights;   // made after the stores, let go before them
  std::unique_ptr<server::serve::WorldJobs> jobs;  // the world's timers, let go first
};

ServerCore::ServerCore(CoreOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->state = options.state;
  impl_->online_wait = options.online_wait;
  // The state folder is the user's alone before any store is read or written in it.
  server::accounts::private_state(options.state);
  // The world's stores of players' things in the state folder, each read before any is
  // used: a damaged one stops the start unless it is set aside on purpose.
  server::accounts::keep_blessings_in(options.state,
                                      options.world.empty() ? fs::path() : options.world / "data");
  server::accounts::keep_hunt_in(options.state);
  server::accounts::place_war_stores(options.state);
  server::accounts::check_world_stores(options.state, options.set_aside_damaged);
  // The rules' seams and the battle engine's settings, as every game server fills them.
  server::serve::prepare_rules();
  impl_->runner = std::thread([this] {
    // Every connection waits on this one thread: it runs before them when both could.
    if (!server::raise_thread_priority(LOOP_PRIORITY))
      logger()->info("devserver: the loop runs at the ordinary priority (raising it is not allowed here)");
    impl_->loop.run();
  });
  // Named, so that a profiler or a debugger finds the one thread every store runs on.
  pthread_setname_np(impl_->runner.native_handle(), "ks2-loop");
  try {
    call([&] {
      server::auth::Settings auth;
      auth.path = options.state / AUTH_FILE;
      auth.save_delay = options.save_delay;
      auth.iterations = options.iterations;
      auth.hash_workers = options.hash_workers;
      auth.registration_burst = static_cast<double>(options.registration_burst);
      impl_->accounts = std::make_unique<server::auth::Accounts>(auth, impl_->loop, random_);
      // The environment's figures (the reputation hour among them), in the state folder.
      server::accounts::Settings chars = server::accounts::settings_from_env();
      chars.path = options.state / ACCOUNTS_FILE;
      chars.save_delay = options.save_delay;
      chars.set_aside_damaged = options.set_aside_damaged;  // a journal damaged before its end
      // The stats the store gives count the member's guild blessing from the guild store.
      impl_->characters = std::make_unique<server::accounts::CharacterStore>(
          chars, impl_->loop,
          server::accounts::Services{.guild_blessing = server::serve::guild_blessing(
                                         [impl = impl_.get()] { return impl->guilds.get(); })});
      const bool keep = !options.set_aside_damaged;
      const auto characters_of = [impl = impl_.get()] { return impl->characters.get(); };
      impl_->deific = std::make_unique<rules::deific::Board>(
          server::accounts::deific_board_path(options.state), core::AtomicWriteOptions{}, keep);
      rules::guilds::Settings guilds;
      guilds.path = options.state / GUILDS_FILE;
      guilds.save_delay = options.save_delay;
      guilds.keep_on_damage = keep;
      guilds.commit = server::serve::pass_commit(impl_->loop, characters_of);
      impl_->guilds = std::make_unique<rules::guilds::GuildStore>(guilds);
      // The environment's figures (the block look-up's interval among them), in the state folder.
      rules::friends::Settings friends = rules::friends::settings_from_env();
      friends.path = options.state / FRIENDS_FILE;
      friends.save_delay = options.save_delay;
      friends.keep_on_damage = keep;
      friends.commit = server::serve::pass_commit(impl_->loop, characters_of);
      impl_->friends = std::make_unique<FriendBook>(friends, impl_->players);
      // A busy map's steps go once a tick to those who see them (the world's jobs flush them).
      impl_->players.batch_presence();
      // The world's scripted characters are stored before any connection is served, so that
      // no player's new character takes one of their names.
      server::serve::store_actors(*impl_->characters, world_cast());
      seat_world_people(*this);
      impl_->spawns = std::make_unique<server::world::EventSpawns>(
          options.state / server::world::EVENT_SPAWNS_FILE, keep);
      // As the friend and guild stores: what a player is answered for written at the loop
      // pass's end, a prune by its own thread after the save delay.
      impl_->postbox = std::make_unique<rules::postbox::Postbox>(
          options.state / LETTERS_FILE, options.save_delay, core::AtomicWriteOptions{}, keep,
          server::serve::pass_commit(impl_->loop, characters_of));
      // Each read now, so that a file that does not read stops the start.
      impl_->deific->ranking();
      impl_->guilds->read([](const core::Json&) {});
      impl_->friends->store().read([](const core::Json&) {});
      impl_->postbox->unopened(0);
      // A change across two stores that a stop cut is settled before anyone is served.
      server::accounts::settle_crossings(*impl_->characters, impl_->guilds.get(), impl_->postbox.get());
      impl_->duels =
          std::make_unique<server::world::KungFuHall>(server::accounts::pvp_board_path(options.state));
      impl_->fights = std::make_unique<server::world::Fights>(*impl_->characters, random_, impl_->players);
      impl_->fights->set_friends(&impl_->friends->store());  // a party's fight counts its friend pairs
      server::world::presence::follow_fights(
          {*impl_->characters, impl_->players, impl_->guilds.get(), &impl_->friends->store()});
      // The world-wide jobs run once on the loop's timers, not from each connection's tick,
      // from the start (the war's stores they look at are the state folder's). They flush the maps' presence,
      // run the fights' waits and tell the players in play when the store stops taking writes and takes them
      // again.
      server::serve::Context jobs =
          serve_context([](const server::serve::Session&) { return server::combat::ConnView{}; });
      jobs.stores = {.friends = &impl_->friends->store(),
                     .guilds = impl_->guilds.get(),
                     .postbox = impl_->postbox.get(),
                     .kung_fu = &impl_->duels->board(),
                     .deific = impl_->deific.get()};
      impl_->jobs = std::make_unique<server::serve::WorldJobs>(impl_->loop, std::move(jobs));
      impl_->jobs->unread({sable_actor().id});  // Sable, seated in play, reads nothing
    });
  } catch (...) {
    impl_->loop.stop();
    impl_->runner.join();
    throw;
  }
  logger()->info("devserver: stores of {} read", options.state.string());
}

ServerCore::~ServerCore() {
  try {
    call([&] {
      impl_->jobs.reset();
      impl_->fights.reset();  // a fight still running is settled away first
    });
  } catch (const std::exception& e) {
    logger()->error("devserver: the fights could not be left at exit: {}", e.what());
  }
  try {
    flush();
  } catch (const std::exception& e) {
    logger()->error("devserver: the stores could not be written at exit: {}", e.what());
  }
  server::serve::end_stores([this](const std::function<void()>& end) { call(end); },
                            {.others =
                                 [&] {
                                   impl_->postbox.reset();
                                   impl_->duels.reset();
                                   impl_->deific.reset();
                                   impl_->friends.reset();
                                 },
                             .characters = [&] { impl_->characters.reset(); },
                             .written_by_characters = [&] { impl_->guilds.reset(); },
                             .accounts = [&] { impl_->accounts.reset(); }});
  impl_->loop.stop();
  impl_->runner.join();
}

server::serve::Context ServerCore::serve_context(server::serve::HeldSpot spot) {
  return {
      .characters = *impl_->characters,
      .loop_call = [this](const std::function<void()>& work) { call(work); },
      .random = random_,
      .clock = impl_->loop.clock(),
      .held_spot = std::move(spot),
      .gate = gate_,
      .out = {},
      .hashing = impl_->accounts->hasher(),
      .loop_async =
          [this](const std::function<void(std::function<void()>)>& start) {
            // Its answer comes back through the loop: waited for on the loop's own thread
            // it never would (a row that waits so is served off the loop, Row::off_loop).
            if (loop().in_loop()) {
              logger()->error("devserver: an asynchronous call was asked on the loop's own thread; refused");
              throw std::logic_error("an asynchronous call waited on the loop's own thread");
            }
            auto promise = std::make_shared<std::promise<void>>();
            auto answer = promise->get_future();
            // Only the work holds the promise: a job the hashing threads dropped (at the exit,
            // or its connection gone) breaks it, and the wait ends with an error.
            call([&] {
              start([this, promise = std::exchange(promise, nullptr)] {
                answer_after_batch(loop(), [promise] { promise->set_value(); });
              });
            });
            answer.get();
          },
      .players = &impl_->players,
      .fights = impl_->fights.get(),
      .spawns = impl_->spawns.get()};
}

const fs::path& ServerCore::state() const {
  return impl_->state;
}

server::EventLoop& ServerCore::loop() {
  return impl_->loop;
}

server::auth::Accounts& ServerCore::accounts() {
  return *impl_->accounts;
}

server::accounts::CharacterStore& ServerCore::characters() {
  return *impl_->characters;
}

rules::deific::Board& ServerCore::deific_board() {
  return *impl_->deific;
}

rules::guilds::GuildStore& ServerCore::guilds() {
  return *impl_->guilds;
}

server::world::Players& ServerCore::players() {
  return impl_->players;
}

server::world::Fights& ServerCore::fights() {
  return *impl_->fights;
}

FriendBook& ServerCore::friends() {
  return *impl_->friends;
}

Company& ServerCore::company() {
  return impl_->company;
}

server::world::KungFuHall& ServerCore::duels() {
  return *impl_->duels;
}

server::world::EventSpawns& ServerCore::event_spawns() {
  return *impl_->spawns;
}

rules::postbox::Postbox& ServerCore::postbox() {
  return *impl_->postbox;
}

OnlineAccounts& ServerCore::online() {
  return impl_->online;
}

std::chrono::milliseconds ServerCore::online_wait() const {
  return impl_->online_wait;
}

void ServerCore::flush() {
  call([&] {
    std::vector<server::serve::StoreWrite> stores{
        {impl_->state / AUTH_FILE,
         [&] {
           impl_->accounts->flush();
           return true;
         }},
        {impl_->state / ACCOUNTS_FILE,
         [&] {
           impl_->characters->flush();
           return true;
         }},
        {impl_->friends->store().path(),
         [&] { return impl_->friends->store().flush() && !impl_->friends->store().pending(); }},
        // The guild store logs a write that fails.
        {impl_->guilds->path(), [&] { return impl_->guilds->flush() && !impl_->guilds->pending(); }}};
    if (impl_->postbox)
      stores.push_back({impl_->postbox->path(), [&] {
                          impl_->postbox->flush();
                          return true;
                        }});
    server::serve::write_stores(stores);
  });
}

int flush_at_stop(ServerCore& core, std::ostream& err) {
  return server::serve::stop_status([&core] { core.flush(); }, err, "devserver");
}

}  // namespace ks2::devserver
