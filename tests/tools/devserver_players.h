// What the tests that run headless players against the development server share: a
// player's options for a server, the guard's practice fight that the players ask for, and
// a server's options for them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "client/headless/player.h"
#include "core/json.h"
#include "proto/codes.h"
#include "rules/encounters/tables.h"
#include "server/accounts/character/location.h"
#include "server/accounts/store/store.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/mailer.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::test {

namespace headless = client::headless;

// The guard and the practice fight its talk offers.
inline constexpr headless::FightAsk PRACTICE_ASK{9002, 1};

// The fields beside Amberfield, where the development world's wild packs roam, and a spot
// on the road in from the town.
inline constexpr std::int64_t FIELD_MAP = devkit::world::PINE_HOLLOW_MAP;
inline constexpr headless::Spot FIELD_SPOT{2200, 880};

// A map made a hunting ground while it stands (Amberfield's streets unless told another):
// every 100 map pixels walked on `map` meet a pack of one level-1 monster (the encounter
// table through KS2_ENCOUNTERS_PATH, read afresh as it comes and as it goes), and no other
// map meets any.
class WildField {
 public:
  explicit WildField(std::int64_t map = 1)
      : env_("KS2_ENCOUNTERS_PATH",
             tables_
                 .write("encounters.json",
                        core::dump_json(core::Json{{"zones", core::Json::array({core::Json{
                                                                 {"map", map},
                                                                 {"monsters", core::Json::array({1})},
                                                                 {"distance", core::Json::array({100, 100})},
                                                                 {"level_range", core::Json::array({1, 1})},
                                                                 {"exp_floor", 1},
                                                                 {"exp_ceiling", 99}}})}}))
                 .string()) {
    rules::encounters::testing::reset();
  }
  ~WildField() { rules::encounters::testing::reset(); }
  WildField(const WildField&) = delete;
  WildField& operator=(const WildField&) = delete;

 private:
  TempDir tables_;
  ScopedEnv env_;
};

// A server of the development world on `state` for headless players: no second player
// walking in, fights that wait `round_wait` for an order, hashing at the tests' cost.
inline devserver::Options players_server(
    const std::filesystem::path& state,
    std::chrono::milliseconds round_wait = std::chrono::milliseconds(5000)) {
  devserver::Options o{world(), state, 0, round_wait};
  o.visitor_after.reset();
  o.iterations = TEST_ITERATIONS;
  return o;
}

// A player of the development account on `port`, pinned to the certificate in `state`.
inline headless::Options player_options(int port, const std::filesystem::path& state) {
  headless::Options o;
  o.port = port;
  o.cert = state / std::string(devserver::CERT_FILE);
  o.account = std::string(devserver::DEV_ACCOUNT);
  o.password = devserver::dev_password();
  o.mail = state / std::string(devserver::OUTBOX_DIR);  // a registration's code is read there
  // Each answer is waited for; the bound only guards a hang, on a machine however busy.
  o.timeout = 60.0;
  return o;
}
inline headless::Options player_options(const devserver::DevServer& server) {
  return player_options(server.port(), server.cert_path().parent_path());
}

// The development account's player, in the world as its first character, waiting `timeout`
// seconds at most for each answer.
inline std::unique_ptr<headless::Player> dev_player(const devserver::DevServer& server, double timeout) {
  headless::Options o = player_options(server);
  o.timeout = timeout;
  auto p = std::make_unique<headless::Player>(o);
  p->connect();
  p->log_in();
  p->enter();
  return p;
}

// A player of its own account `account` (registered when `fresh`), in the world as its
// own character `name` (created the first time).
inline std::unique_ptr<headless::Player> own_player(const devserver::DevServer& server,
                                                    const std::string& account, const std::string& name,
                                                    bool fresh) {
  headless::Options o = player_options(server);
  o.account = account;
  o.email = o.account + "@example.com";
  o.password = account + "-password";
  o.timeout = 40.0;
  auto p = std::make_unique<headless::Player>(o);
  p->connect();
  if (fresh) p->register_account();
  p->log_in();
  p->enter(name);
  return p;
}

// A player of an account of its own on `server`, its e-mail and password made from the
// account's name, waiting `timeout` seconds at most.
inline headless::Options own_account_options(const devserver::DevServer& server, const std::string& account,
                                             double timeout) {
  headless::Options o = player_options(server);
  o.account = account;
  o.email = account + "@example.com";
  o.password = account + "-password";
  o.timeout = timeout;
  return o;
}

// Runs `f(store, identity)` on the character store of `server` for its stored character
// `char_id`, on the core's loop thread, and answers what `f` answers.
template <class F>
auto on_stored(devserver::DevServer& server, std::int64_t char_id, F&& f) {
  devserver::ServerCore& core = server.core();
  return core.call([&] {
    const auto found = core.characters().find_character_by_id(core::Json(char_id));
    return f(core.characters(), found->identity);
  });
}

// Sets character `char_id` of `server` down at (`map`, `at`) for its next entry, once its
// player has quit and the server holds it out of play; false when that takes over ten
// seconds or the store refuses the spot.
inline bool set_down(devserver::DevServer& server, std::int64_t char_id, std::int64_t map,
                     headless::Spot at) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.core().call([&] { return server.core().players().in_play(char_id); })) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return on_stored(
      server, char_id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
        return server::accounts::set_location(store, identity, char_id, map, at.x, at.y) != nullptr;
      });
}

// The stored record of character `char_id` on `server`, read on the core's loop thread.
inline core::Json stored_record(devserver::DevServer& server, std::int64_t char_id) {
  return on_stored(server, char_id,
                   [&](server::accounts::CharacterStore& store, const std::string& identity) {
                     return *store.record(identity, char_id);
                   });
}

// Waits until the client's chat log holds the server's System line `text`, as the chat
// window's System pane shows it.
inline void told_on_chat(headless::Player& p, const std::string& text) {
  p.wait_for("the System line '" + text + "'", [&] {
    const auto& lines = p.session().chat_lines;
    return std::any_of(lines.begin(), lines.end(), [&](const auto& l) {
      return l.channel == proto::CHAT_SYSTEM && l.from_id == 0 && l.text == text;
    });
  });
}

// Both sides fight a duel that a challenge started, to its end: (challenger's, challenged's).
inline std::pair<headless::FightOutcome, headless::FightOutcome> both_fight(headless::Player& ash,
                                                                            headless::Player& bo) {
  headless::FightOutcome bo_end;
  std::exception_ptr bo_failed;
  std::thread other([&] {
    try {
      bo_end = bo.fight_started(bo.wait_fight(client::net::session::FightKind::Start));
    } catch (...) {
      bo_failed = std::current_exception();
    }
  });
  headless::FightOutcome ash_end;
  try {
    ash_end = ash.fight_started(ash.wait_fight(client::net::session::FightKind::Start));
  } catch (...) {
    other.join();
    throw;
  }
  other.join();
  if (bo_failed) std::rethrow_exception(bo_failed);
  return {ash_end, bo_end};
}

}  // namespace ks2::test
