// The players of a load run, each a connection of its own over TLS from a source address
// of 127.0.0.0/8: getting in as a person does (the hello, the log-in by password, the
// roster, the character made on its first entry, the select and the location), then
// walking with a position tick every POSITION_EVERY seconds, a straight line in a
// direction of its own turned before a spot the server would refuse (off the map's walk
// grid) and when the server puts the character back, and asking for its bag once every
// BAG_EVERY seconds. In a crowd every player walks a small circle about its entry spot
// instead, so that all of them stay in one another's view.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "rules/maps/walkmap.h"
#include "tools/loaddriver/link.h"

namespace ks2::loaddriver {

using Clock = std::chrono::steady_clock;

// The walk of the game's world screen: a position tick every 0.2 s; the driver walks at
// 150 map pixels a second, below the world screen's pace, so that no tick is a step too
// long; a location save every 5 s, as the world screen sends while walking.
inline constexpr double POSITION_EVERY = 0.2;
inline constexpr double WALK_SPEED = 150.0;
inline constexpr double SAVE_EVERY = 5.0;
inline constexpr double BAG_EVERY = 1.0;
// A player's view, as the game's client shows it: the 800 x 600 field, and the margin
// around it in which others are already told (the server's view is the same area).
inline constexpr std::int64_t VIEW_REACH_X = 800 / 2 + 200;
inline constexpr std::int64_t VIEW_REACH_Y = 600 / 2 + 200;
// A crowd's walk: a circle of this radius about the entry spot, at this pace (a lap in 7.5 s).
inline constexpr double CROWD_RADIUS = 24.0;
inline constexpr double CROWD_SPEED = 20.0;
// The news of a step reaches every player who has the walker in view within two position
// ticks; a pair is judged only while both stand this far inside the view's edge (a walker
// covers 60 px in those two ticks), so that one at the edge is not called late.
inline constexpr double NEWS_WITHIN = 2 * POSITION_EVERY;
inline constexpr std::int64_t NEWS_INSIDE = 150;
// Steps are judged from this long after the last player came in, and until the run's stop
// is called. The server still serves the tail of a thousand entries for about a second after
// the last: its loop busy with them, the flushes that tell the last arrivals ran 0.35 to 0.9 s
// apart, and they kept their 0.2 s from 1.3 s after the last entry. Once the stop is called,
// the players' log-offs hold the loop the same way.
inline constexpr double NEWS_SETTLE = 2.0;

// Player `n`'s account (-1: the one that plays alone; -2: the owner who logs in while the
// others get in) and where it connects from.
struct Account {
  std::string name, password, email, character, device, from;
};
Account account_of(int n, int addresses);
// The same account at a place and on a device it never used before (row `row` of a run,
// each row's places its own): 127.<16 + row>.0.x, where account_of's are 127.0.0.x.
Account at_new_place(Account a, int row);

// The walk grids of the served world's maps, read from its map folder ("<stem>.map") as the
// server reads them: it refuses a position tick onto a spot its map's grid does not take.
struct Grids {
  explicit Grids(const std::filesystem::path& dir);
  // Whether map `map` takes a spot at (x, y): one without a grid that reads takes any.
  bool walkable(std::uint32_t map, std::uint32_t x, std::uint32_t y) const;
  std::map<std::int64_t, std::optional<rules::walkmap::WalkMap>> maps;
};

// The server a run speaks to.
struct Target {
  const Tls& tls;
  int port = 0;
  // Seconds any one answer may take.
  double timeout = 60;
  // Its maps' walk grids, which the walkers keep to (nothing: they walk blind).
  const Grids* grids = nullptr;
};

// Registers `a` and verifies it with the code the server mailed into `outbox`; throws
// LinkError with the step that failed.
void register_account(const Target& t, const Account& a, const std::filesystem::path& outbox);
// Connects and logs `a` in (the hello and the password), up to the log-in's answer.
std::unique_ptr<Link> logged_in(const Target& t, const Account& a);

// What the players of a run share: where each stands (for the players in each one's
// view), when the world is full and when play ends, and what they measured.
struct Field {
  explicit Field(int players, bool crowd = false)
      : crowd(crowd),
        spots(static_cast<std::size_t>(players)),
        before(static_cast<std::size_t>(players)),
        ids(static_cast<std::size_t>(players)),
        reports(static_cast<std::size_t>(players)) {}
  const bool crowd;  // every player walks a circle about its entry spot
  const Clock::time_point origin = Clock::now();
  // map << 48 | x << 24 | y of each player, 0 until it is in the world: where it stands
  // now (its last tick) and where it stood a tick before.
  std::vector<std::atomic<std::uint64_t>> spots;
  std::vector<std::atomic<std::uint64_t>> before;
  std::atomic<int> in_world{0}, failed{0};
  // Set once every player is in (or failed): from then on what the players see counts.
  std::atomic<bool> full{false};
  std::atomic<bool> stop{false};
  // Seconds from `origin` to the moment `full` was set.
  std::atomic<double> full_s{0};
  // Each player's character id (0 until it is in the world), and the players by id, sorted:
  // written once by the thread that sets `full`, before it sets it, read only after.
  std::vector<std::atomic<std::uint32_t>> ids;
  std::vector<std::pair<std::uint32_t, std::size_t>> by_id;
  void index_ids();
  std::optional<std::size_t> player_of(std::uint32_t id) const;

  // Each player's last spots reported, with when (ms from `origin` << 32 | x << 16 | y),
  // written by its own thread only, read by every other's: where a record it is told of
  // was reported, and its last step two ticks ago.
  struct Reports {
    std::array<std::atomic<std::uint64_t>, 16> ring{};
    std::atomic<std::uint32_t> next{0};
  };
  std::vector<Reports> reports;
  void reported(std::size_t self, std::uint32_t x, std::uint32_t y);
  // The server set `self` down on (x, y): its reports since it stood there were refused.
  void set_down(std::size_t self, std::uint32_t x, std::uint32_t y);
  static constexpr std::uint64_t REFUSED = 0xFFFFFFFFu;  // a report's spot, once refused
  // Seconds from `origin` at which player `m` reported (x, y), the newest such (nothing
  // when none of its last reports was there).
  std::optional<double> reported_at(std::size_t m, std::uint32_t x, std::uint32_t y) const;
  struct Report {
    double at = 0;
    std::uint32_t x = 0, y = 0;
  };
  // Player `m`'s newest report made at or before `at` (seconds from `origin`).
  std::optional<Report> report_before(std::size_t m, double at) const;
  // Whether `self` and `m` (at its spot `then` and now) stand well inside each other's view.
  bool well_in_view(std::size_t self, std::size_t m, const Report& then) const;

  std::mutex mu;
  std::vector<double> enter_s;  // from the start to each player in the world
  // From the start to each player's hello answered (its connection and TLS hand-shake
  // passed) and to its log-in answered (its password hashed): where the time to get in went.
  std::vector<double> hello_s, login_s;
  std::vector<double> bag_ms;  // each bag answer asked once the world was full
  std::vector<std::string> failures;
  std::uint64_t presence = 0;  // presence frames received once the world was full
  std::uint64_t ticks = 0;     // position ticks sent once the world was full
  std::uint64_t in_view = 0;   // the others in view during each of those ticks, summed
  std::uint64_t put_back = 0;  // spots the server put a character back on
  // The (viewer, walker) pairs judged at the viewers' ticks once the world was full (a
  // walker's step two ticks old, both well in view), those of them not yet told of that
  // step or a later one, and the distinct pairs ever late.
  std::uint64_t news_checked = 0, news_late = 0, late_pairs = 0;
  std::uint64_t news_unmatched = 0;  // records whose spot was none of the walker's last reports

  // Whether player `other` is in the view of player `self` during the tick that ends as
  // `self` steps: within it at the spot `self` stood on during that tick (`spots`, not yet
  // its step's) at its newest spot or the spot it left in that tick, or within it a tick
  // before (one that walked out of view in that tick is told of as a departure).
  bool in_view_of(std::size_t self, std::size_t other) const;
  // The others in the view of player `self` during that tick.
  int others_in_view(std::size_t self) const;
};

// One player's run: gets in (its time from `began` tallied), then walks and asks for its
// bag until `field.stop`. A player that fails is tallied with its reason.
void play(const Target& t, const Account& a, std::size_t self, Field& field, Clock::time_point began);

// One player alone: gets in, walks as the others and asks for its bag every `every` seconds
// until `answers` answers came; their times in ms.
std::vector<double> alone(const Target& t, const Account& a, int answers, double every);

// The same, from the moment it entered (`in` told then) until `done` holds.
std::vector<double> watch(const Target& t, const Account& a, double every, const std::function<void()>& in,
                          const std::function<bool()>& done);

}  // namespace ks2::loaddriver
