// One connection's session: who it is, and nothing more. The stage of its conversation,
// the account it logged in to and the roster key its characters are filed under, the
// character in play, the NPC whose conversation it opened (or the shop or bank a
// convenience store's use opened, for its time), the fight it stands in, the address its socket gave, its
// log-in's own marks (a saved log-in asked for, the log-ins refused), and the stall listings it was last
// shown (a purchase is served only at the price its buyer saw). No bag, purse, figure or any other
// game state: those are read from the stores on every request, so that two connections, or a restart, never
// see two copies of one character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/seam.h"
#include "server/world/stalls.h"

namespace ks2::server::serve {

// Where a conversation stands: before the hello, at the log-in, between the log-in and
// the identity, at the roster, in the world.
enum class Stage : std::uint8_t { Hello, Account, Identity, Roster, World };

std::string_view stage_name(Stage s) noexcept;

struct Session {
  Stage stage = Stage::Hello;
  std::optional<std::int64_t> account;    // the account store's id of the account logged in to
  std::string identity;                   // the roster key its characters are filed under; "" before
  std::optional<std::int64_t> character;  // the character in play
  // The NPC whose conversation the character opened; the reach is judged at every request
  // on the spot the server holds, never kept here.
  std::optional<std::int64_t> talk;
  std::optional<std::int64_t> fight;  // the fight the character stands in
  // A convenience store's visit: the pick it was used for (the bank or a shop) and the
  // moment on the server's clock it ends; it serves as a talk to that shop or a teller.
  struct StoreVisit {
    std::int64_t pick = 0;
    double until = 0.0;
  };
  std::optional<StoreVisit> store_visit;
  std::string peer;  // the address the connection's socket gave
  // The device text the connection's last log-in or registration sent (its first bytes):
  // the e-mail codes' guard and mails know the owner on a device his account knows by it.
  std::string device;
  // The log-in by password asked for a saved log-in's token, which is issued once for it.
  bool remember = false;
  // Log-ins checked on this connection that did not log in (a wrong password or token, or the
  // right one of an account that cannot log in): past the account rules' limit it is locked.
  int refused_passwords = 0;
  // The listings of the stalls this connection was last shown, by seller (the few last
  // browsed, the one shown longest ago forgotten first): what each listing held and cost as
  // the buyer saw it.
  using ShownListing = world::ShownListing;
  KS2_TEST_SEAM static constexpr std::size_t SHOWN_STALLS = world::ShownStalls::HELD;
  world::ShownStalls shown_stalls;

  // The pick of the convenience store's visit that still runs at `now`, or nothing.
  std::optional<std::int64_t> visiting(double now) const {
    if (!store_visit || now >= store_visit->until) return std::nullopt;
    return store_visit->pick;
  }

  // Leaves the world and the roster's choice: the character, its talk, its store visit, its
  // fight and the stalls it was shown go.
  void leave_character() {
    character.reset();
    talk.reset();
    fight.reset();
    store_visit.reset();
    shown_stalls.clear();
  }
};

}  // namespace ks2::server::serve
