// The development server's faults, met by headless players: the devserver program killed
// (SIGKILL) while a player's saves stream in, again and again on one state folder, loses
// no store and leaves none half written; a player gone in the middle of a fight leaves no
// fight stuck: the character logs in again and fights to an end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "tests/support/build_paths.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_process.h"
#include "tools/devserver/guard.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace ns = client::net::session;
using namespace std::chrono_literals;

// What is wrong with the stores in `state`: a JSON file that does not parse or is empty,
// a file kept aside as unreadable; empty when nothing is.
std::vector<std::string> store_faults(const fs::path& state) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(state)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".bad-") != std::string::npos) out.push_back(name + " was kept aside as unreadable");
    if (entry.path().extension() != ".json" || name.front() == '.') continue;
    const std::string text = core::read_file(entry.path());
    try {
      if (text.empty()) throw core::DecodeError("empty");
      (void)core::parse_json(text);
    } catch (const core::Error& e) {
      out.push_back(name + " is half written: " + e.what());
    }
  }
  return out;
}

// Temporary files of interrupted writes in `state`.
std::size_t leftovers(const fs::path& state) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(state))
    n += entry.path().filename().string().front() == '.';
  return n;
}

// A player that enters and streams location saves (each one written at once) with a
// practice fight (settled into the store) between every fifty, until the connection goes.
// Every spot is noted before it is sent.
void stream_saves(int port, const fs::path& state, std::atomic<bool>& entered, std::mutex& mu,
                  std::set<headless::Spot>& sent, std::uint32_t& from) {
  try {
    headless::Player p(player_options(port, state));
    p.connect();
    p.log_in();
    p.enter();
    const headless::Spot at = p.spot();
    entered = true;
    // Each save a step or two from the one before, as a walk's would be.
    for (std::uint32_t k = 0;; ++k) {
      const headless::Spot to{at.x + (k + from) % 48, at.y};
      {
        std::lock_guard lock(mu);
        sent.insert(to);
      }
      p.session().save_location(p.map(), to.x, to.y);
      if (k % 50 == 49) p.fight(PRACTICE_ASK);
      if (k % 10 == 9) p.pump_for(1ms);
    }
  } catch (const headless::PlayerError&) {
  }
  from += 7;
}

TEST(DevServerFaults, AServerKilledDuringItsSavesLosesNoStoreAndLeavesNoneHalfWritten) {
  const fs::path binary = devserver_binary();
  if (!fs::exists(binary)) GTEST_SKIP() << binary << " is not built";
  IsolatedUser user;
  TempDir state;
  std::mutex mu;
  std::set<headless::Spot> sent;
  std::uint32_t from = 0;
  std::mt19937 rng(115);
  constexpr int KILLS = 20;
  int cut_short = 0;  // kills that left a temporary file behind
  for (int kill = 0; kill < KILLS; ++kill) {
    ServerProcess server(binary, world(), state.path(), {"--save-delay", "0"});
    ASSERT_GT(server.port(), 0) << "the devserver program did not start";
    std::atomic<bool> entered = false;
    std::jthread player([&] { stream_saves(server.port(), state.path(), entered, mu, sent, from); });
    // Entering takes a hand-shake and a real password hash: waited for, however slow the machine.
    for (int i = 0; i < 12000 && !entered; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(entered) << "the player did not enter";
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 400)(rng)));
    server.kill();
    player.join();
    for (const std::string& f : store_faults(state.path()))
      ADD_FAILURE() << "after kill " << kill << ": " << f;
    cut_short += leftovers(state.path()) > 0;
  }
  std::cout << cut_short << " of " << KILLS << " kills cut a write short" << std::endl;
  // Started again, the server clears what the killed writes left and serves the roster
  // whole, the character standing on a spot it was sent.
  ServerProcess server(binary, world(), state.path(), {"--save-delay", "0"});
  ASSERT_GT(server.port(), 0);
  headless::Player p(player_options(server.port(), state.path()));
  p.connect();
  p.log_in();
  EXPECT_EQ(p.session().characters.size(), 3u);
  p.enter();
  EXPECT_EQ(p.map(), devserver::SPAWN_MAP);
  EXPECT_TRUE(sent.contains(p.spot())) << p.spot().x << ", " << p.spot().y;
  EXPECT_EQ(leftovers(state.path()), 0u);
  EXPECT_TRUE(store_faults(state.path()).empty());
}

// Where the player goes: after the fight's start, after its first order, after a round
// was played and before it is acknowledged; in the guard's practice fight or a wild pack's,
// both fought by the battle engine.
enum class GoneAt { Start, Order, Round };
enum class Fight { Practice, Wild };

class DevServerFaultsGone : public testing::TestWithParam<std::tuple<Fight, GoneAt>> {};

TEST_P(DevServerFaultsGone, APlayerGoneMidFightLeavesNoFightStuckAndFightsAgain) {
  const Fight kind = std::get<0>(GetParam());
  const GoneAt when = std::get<1>(GetParam());
  IsolatedUser user;
  TempDir state;
  // The wild packs of a hunting ground; the guard's pack is the world's own.
  std::optional<WildField> field;
  if (kind == Fight::Wild) field.emplace();
  devserver::Options options = players_server(state.path(), std::chrono::milliseconds(2000));
  options.wild_fights = kind == Fight::Wild;
  devserver::DevServer server(options);
  // Into a fight: asked of the guard, or walked into out on the field and back.
  const auto start = [&](headless::Player& p) -> ns::FightEntry {
    if (kind == Fight::Practice) {
      p.session().talk(PRACTICE_ASK.npc);
      p.session().request_fight(PRACTICE_ASK.fight);
    } else {
      const headless::Spot home = p.spot();
      for (int i = 0; i < 10 && p.walk({{home.x + 60, home.y}, home}, 1.0, true).empty(); ++i) {
        if (p.session().state == ns::State::ERROR) break;
      }
    }
    return p.wait_fight(client::net::session::FightKind::Start);
  };
  {
    headless::Player gone(player_options(server));
    gone.connect();
    gone.log_in();
    gone.enter();
    const ns::FightEntry opened = start(gone);
    std::uint32_t enemy = 0;
    for (const ns::FightMember& m : opened.members.members) {
      if (m.slot >= 10 && enemy == 0) enemy = m.id;
    }
    if (when != GoneAt::Start)
      gone.session().send_fight_action({.cmd = headless::ORDER_ATTACK, .target_id = enemy});
    if (when == GoneAt::Round) gone.wait_fight(client::net::session::FightKind::Round);
    gone.vanish();
  }
  // The same character, at once and again: each fight starts and ends.
  for (int i = 0; i < 2; ++i) {
    headless::Player back(player_options(server));
    back.connect();
    back.log_in();
    back.enter();
    const headless::FightOutcome f = back.fight_started(start(back));
    EXPECT_GE(f.rounds, 1u);
    EXPECT_EQ(f.refusals, 0u);
    back.quit();
  }
}

INSTANTIATE_TEST_SUITE_P(, DevServerFaultsGone,
                         testing::Combine(testing::Values(Fight::Practice, Fight::Wild),
                                          testing::Values(GoneAt::Start, GoneAt::Order, GoneAt::Round)),
                         [](const testing::TestParamInfo<std::tuple<Fight, GoneAt>>& i) {
                           const GoneAt when = std::get<1>(i.param);
                           return std::string(std::get<0>(i.param) == Fight::Practice ? "Practice" : "Wild") +
                                  (when == GoneAt::Start   ? "AfterTheStart"
                                   : when == GoneAt::Order ? "AfterAnOrder"
                                                           : "AfterARound");
                         });

}  // namespace
}  // namespace ks2::test
