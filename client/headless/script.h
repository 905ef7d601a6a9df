// The headless player's command line: where to connect, who logs in, and the steps to
// take in the order given.
//
//   ks2-headless --port N --cert FILE --account NAME [--password TEXT] [--host H]
//                [--email E] [--mail DIR] [--timeout SECONDS] [--register] [--character NAME]
//                [--walk X,Y;X,Y...] [--pace F] [--ask NPC:FIGHT] [--fight N]
//                [--trade ID] [--quit]
//
// The player connects, registers when asked (and verifies the account with the code of
// the newest message to it in --mail, the development server's outbox), logs in and enters the world as the
// character named (created when the roster has none of that name; the first without a
// name); then --walk, --fight and --trade run in the order they stand. --fight N fights N
// fights: asked of the NPC and fight of --ask, else the ones the server starts. The
// password is --password, else the setting KS2_PASSWORD. --quit (and the end of the
// steps) saves the spot and leaves.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "client/headless/player.h"

namespace ks2::client::headless {

struct WalkStep {
  std::vector<Spot> path;
};
struct FightStep {
  int count = 1;
  std::optional<FightAsk> ask;
};
struct TradeStep {
  std::uint32_t partner = 0;
};
struct QuitStep {};
using Step = std::variant<WalkStep, FightStep, TradeStep, QuitStep>;

struct Script {
  Options options;
  bool register_first = false;
  std::optional<std::string> character;
  double pace = 1.0;
  std::vector<Step> steps;
};

// The command line read into a script. Throws core::ValueError with the line a person
// reads ("--walk: 12 is not X,Y") for an option it does not take.
Script parse_script(std::span<const std::string> args);
// "X,Y;X,Y" as spots; throws core::ValueError.
std::vector<Spot> parse_path(std::string_view text);

// Runs the script, one line of what happened on `out` per step. Throws PlayerError at
// the first step that fails.
void run_script(const Script& script, std::ostream& out);

// The program: 0 when every step went through, 1 at a step that failed, 2 for a command
// line it does not take; the failure as one line on standard error.
int main(int argc, char** argv);

inline constexpr const char* USAGE =
    "usage: ks2-headless --port N --cert FILE --account NAME [--password TEXT] [--host H]\n"
    "                    [--email E] [--mail DIR] [--timeout SECONDS] [--register]\n"
    "                    [--character NAME]\n"
    "                    [--walk X,Y;X,Y...] [--pace F] [--ask NPC:FIGHT] [--fight N]\n"
    "                    [--trade ID] [--quit]\n";

}  // namespace ks2::client::headless
