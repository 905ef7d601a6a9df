// The players of a load run, each a connection of its own over TLS from a source address
// of 127.0.0.0/8: getting in as a person does (the hello, the log-in by password, the
// roster, the character made on its first entry, the select and the location), then
// walking with a position tick every POSITION_EVERY seconds, a straight line in a
// direction of its own turned when the server puts the character back (a spot not walkable),
// and asking for its bag once every BAG_EVERY seconds.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

// Player `n`'s account (n < 0: the one that plays alone) and where it connects from.
struct Account {
  std::string name, password, email, character, device, from;
};
Account account_of(int n, int addresses);

// The server a run speaks to.
struct Target {
  const Tls& tls;
  int port = 0;
  // Seconds any one answer may take.
  double timeout = 60;
};

// Registers `a` and verifies it with the code the server mailed into `outbox`; throws
// LinkError with the step that failed.
void register_account(const Target& t, const Account& a, const std::filesystem::path& outbox);
// Connects and logs `a` in (the hello and the password), up to the log-in's answer.
std::unique_ptr<Link> logged_in(const Target& t, const Account& a);

// What the players of a run share: where each stands (for the players in each one's
// view), when the world is full and when play ends, and what they measured.
struct Field {
  explicit Field(int players)
      : spots(static_cast<std::size_t>(players)), before(static_cast<std::size_t>(players)) {}
  // map << 48 | x << 24 | y of each player, 0 until it is in the world: where it stands
  // now (its last tick) and where it stood a tick before.
  std::vector<std::atomic<std::uint64_t>> spots;
  std::vector<std::atomic<std::uint64_t>> before;
  std::atomic<int> in_world{0}, failed{0};
  // Set once every player is in (or failed): from then on what the players see counts.
  std::atomic<bool> full{false};
  std::atomic<bool> stop{false};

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

  // The others in the view of player `self` during the tick that ends as it steps: those
  // within it at the spot it stood on during that tick (`spots`, not yet its step's) at
  // their newest spots or the spots they left in that tick, or within it a tick before
  // (one that walked out of view in that tick is told of as a departure).
  int others_in_view(std::size_t self) const;
};

// One player's run: gets in (its time from `began` tallied), then walks and asks for its
// bag until `field.stop`. A player that fails is tallied with its reason.
void play(const Target& t, const Account& a, std::size_t self, Field& field, Clock::time_point began);

// One player alone: gets in, walks as the others and asks for its bag every `every` seconds
// until `answers` answers came; their times in ms.
std::vector<double> alone(const Target& t, const Account& a, int answers, double every);

}  // namespace ks2::loaddriver
