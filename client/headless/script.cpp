/*
 * Turns the command line into a Script and plays it against a server through one Player. main()
 * looks for a help word first, then parse_script() reads and checks the whole line, so a mistyped
 * option ends the program before a connection is made. run_script() connects, registers if asked,
 * logs in and enters the world, in that order, and then takes the steps one after another. Errors
 * travel as exceptions up to main(), which turns them into the exit code.
 */
#include "client/headless/script.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <ostream>

#include "core/log.h"
#include "core/peer_log.h"

namespace ks2::client::headless {

namespace {

// A whole number of `text` within [lo, hi]; throws core::ValueError naming `option`.
std::int64_t number(std::string_view option, std::string_view text, std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is not part of the number, so the test on the end
  // refuses "12x"; empty text and a value too large for 64 bits come back as an error code.
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) {
    throw core::ValueError(std::string(option) + ": " + std::string(text) + " is not a number from " +
                           std::to_string(lo) + " to " + std::to_string(hi));
  }
  return v;
}

// The lower bound itself is refused, so a --pace or --timeout of 0 throws. The text is a
// std::string because strtod needs a terminating zero.
double decimal(std::string_view option, const std::string& text, double lo, double hi) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The range test is negated as a whole so that NaN, which strtod accepts and which fails both
  // comparisons, is refused too.
  if (text.empty() || end != text.c_str() + text.size() || !(v > lo && v <= hi)) {
    throw core::ValueError(std::string(option) + ": " + text + " is not a number above " +
                           std::to_string(lo) + " and at most " + std::to_string(hi));
  }
  return v;
}

}  // namespace

std::vector<Spot> parse_path(std::string_view text) {
  std::vector<Spot> out;
  while (!text.empty()) {
    const std::size_t cut = text.find(';');
    const std::string_view one = text.substr(0, cut);
    // Without a further semicolon cut is npos, and cut + 1 would wrap to 0 and read the same text
    // again, so the rest is set to empty to end the loop.
    text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    // Empty pieces are passed over: "1,2;;3,4;" gives two spots.
    if (one.empty()) continue;
    const std::size_t comma = one.find(',');
    if (comma == std::string_view::npos)
      throw core::ValueError("--walk: " + std::string(one) + " is not X,Y");
    // The split is at the first comma, so "1,2,3" leaves "2,3" for Y, which number() refuses.
    out.push_back({static_cast<std::uint32_t>(number("--walk", one.substr(0, comma), 0, 65535)),
                   static_cast<std::uint32_t>(number("--walk", one.substr(comma + 1), 0, 65535))});
  }
  if (out.empty()) throw core::ValueError("--walk: no spot to walk to");
  return out;
}

Script parse_script(std::span<const std::string> args) {
  Script s;
  // The latest --ask read so far; a --fight copies it, so a later --ask does not change the steps
  // that already have one.
  std::optional<FightAsk> ask;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--register") {
      s.register_first = true;
      continue;
    }
    if (a == "--quit") {
      s.steps.push_back(QuitStep{});
      continue;
    }
    // Options without a value must be handled above this line: from here on the next word is taken
    // as the value, even one that begins with dashes.
    if (i + 1 >= args.size()) throw core::ValueError("missing the value of " + a);
    const std::string& v = args[++i];
    if (a == "--host") {
      s.options.host = v;
    } else if (a == "--port") {
      s.options.port = static_cast<int>(number(a, v, 1, 65535));
    } else if (a == "--cert") {
      s.options.cert = v;
    } else if (a == "--account") {
      s.options.account = v;
    } else if (a == "--password") {
      s.options.password = v;
    } else if (a == "--email") {
      s.options.email = v;
    } else if (a == "--mail") {
      s.options.mail = v;
    } else if (a == "--timeout") {
      s.options.timeout = decimal(a, v, 0, 3600);
    } else if (a == "--character") {
      s.character = v;
    } else if (a == "--pace") {
      s.pace = decimal(a, v, 0, 1000);
    } else if (a == "--walk") {
      s.steps.push_back(WalkStep{parse_path(v)});
    } else if (a == "--ask") {
      const std::size_t colon = v.find(':');
      if (colon == std::string::npos) throw core::ValueError("--ask: " + v + " is not NPC:FIGHT");
      ask = FightAsk{
          static_cast<std::uint32_t>(number(a, std::string_view(v).substr(0, colon), 1, UINT32_MAX)),
          static_cast<std::uint32_t>(number(a, std::string_view(v).substr(colon + 1), 0, UINT32_MAX))};
    } else if (a == "--fight") {
      s.steps.push_back(FightStep{static_cast<int>(number(a, v, 1, 100000)), ask});
    } else if (a == "--trade") {
      s.steps.push_back(TradeStep{static_cast<std::uint32_t>(number(a, v, 1, UINT32_MAX))});
    } else {
      throw core::ValueError("unknown option " + a);
    }
  }
  // An --ask after the --fight it is meant for still asks.
  for (Step& step : s.steps) {
    // The last --ask fills the gaps: in "--fight 1 --ask 5:1 --fight 2 --ask 6:0" the second fight
    // step keeps 5:1 and the first gets 6:0.
    if (auto* f = std::get_if<FightStep>(&step); f && !f->ask) f->ask = ask;
  }
  // number() refuses 0 for --port, so a 0 here means that the option was not given.
  if (s.options.port == 0) throw core::ValueError("--port is missing");
  if (s.options.cert.empty()) throw core::ValueError("--cert is missing");
  if (s.options.account.empty()) throw core::ValueError("--account is missing");
  if (s.options.password.empty()) {
    // getenv returns null for a name that is not set, and a std::string must not be assigned from
    // null.
    if (const char* pw = std::getenv("KS2_PASSWORD")) s.options.password = pw;
  }
  if (s.options.password.empty()) throw core::ValueError("no password: give --password or set KS2_PASSWORD");
  return s;
}

void run_script(const Script& script, std::ostream& out) {
  Player p(script.options);
  p.connect();
  out << "connected to " << script.options.host << ":" << script.options.port << std::endl;
  if (script.register_first) {
    p.register_account();
    out << "registered " << script.options.account << std::endl;
  }
  p.log_in();
  out << "logged in as " << script.options.account << ": " << p.session().characters.size() << " character(s)"
      << std::endl;
  const ns::Character me = p.enter(script.character);
  out << "entered as " << me.name << " (level " << me.level << ") on map " << p.map() << " at (" << p.spot().x
      << ", " << p.spot().y << ")" << std::endl;
  const auto tell = [&](const FightOutcome& f) {
    out << "fight " << (f.won() ? "won" : "not won") << " in " << f.rounds << " round(s): " << f.end.exp
        << " experience, " << f.end.gold << " gold, level " << f.end.level << std::endl;
  };
  for (const Step& step : script.steps) {
    if (const auto* w = std::get_if<WalkStep>(&step)) {
      // walk() returns the fights met on the way, so their lines come out together once the walk
      // is over, before the line with the spot reached.
      for (const FightOutcome& f : p.walk(w->path, script.pace)) tell(f);
      out << "walked to (" << p.spot().x << ", " << p.spot().y << ")" << std::endl;
    } else if (const auto* f = std::get_if<FightStep>(&step)) {
      for (int i = 0; i < f->count; ++i) tell(p.fight(f->ask));
    } else if (const auto* t = std::get_if<TradeStep>(&step)) {
      const TradeOutcome r = p.trade(t->partner, {});
      out << "trade with " << t->partner
          << (r.done() ? " settled" : " ended with notice " + std::to_string(r.code)) << std::endl;
    } else {
      // QuitStep is the one alternative left, and steps after it are not run. A new kind of Step
      // without a branch of its own would also end the script here.
      break;
    }
  }
  p.quit();
  out << "quit" << std::endl;
}

int main(int argc, char** argv) {
  core::log::escape_every_line(true);  // no line of the server's making may forge one
  core::log::pace_every_line(true);    // nor flood the log from one call site
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Looked for ahead of parsing, so help is shown even when the rest of the line would be refused.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << USAGE;
      return 0;
    }
  }
  Script script;
  try {
    script = parse_script(args);
  } catch (const core::ValueError& e) {
    std::cerr << "ks2-headless: " << e.what() << "\n" << USAGE;
    return 2;
  }
  // Kept apart from the parsing above so that a ValueError thrown during the run gives 1 without
  // the usage text, not 2.
  try {
    run_script(script, std::cout);
  } catch (const std::exception& e) {
    std::cerr << "ks2-headless: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace ks2::client::headless
