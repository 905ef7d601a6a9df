// The request layer's table kept true. Every handler of default_router() is a plain
// function, which can hold nothing between two requests (no bag, purse or figure of a
// connection); the session and the Context hold only the members listed in session_test.cpp
// and below. server/serve/README.md lists every row of the router (its pair, message,
// stage, NPC gate, its family and the library operation it
// calls) and every request of the protocol's table that no row serves, with the reason. A
// row added, moved or dropped fails here with the README's lines as they should read.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/files.h"
#include "proto/messages.h"
#include "server/serve/context.h"
#include "server/serve/router.h"
#include "tests/support/build_paths.h"

namespace ks2::server::serve {
namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;
using PlainHandler = void (*)(Session&, Context&, const proto::QKFrame&);

std::string pair_text(std::uint16_t op, std::uint16_t sub) {
  return fmt::format("0x{:02x}/0x{:02x}", op, sub);
}

std::string message_text(std::uint16_t op, std::uint16_t sub) {
  const std::string_view name = proto::message_name(op, sub);
  return name.empty() ? std::string("none") : fmt::format("`{}`", name);
}

// The columns of a row as the router has them: pair, message, stage, gate.
std::vector<std::string> row_columns(const Row& r) {
  std::string stage(stage_name(r.stage));
  if (r.also) stage += fmt::format(", {}", stage_name(*r.also));
  return {pair_text(r.op, r.sub), message_text(r.op, r.sub), stage, r.npc ? "yes" : "no"};
}

// The cells of a table line "| a | b | c |", trimmed.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  bool code = false;  // a `|` inside backticks is text, not a border
  for (std::size_t i = 1; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch == '`') code = !code;
    if (ch == '|' && !code) {
      const auto a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
      out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
      cell.clear();
    } else {
      cell += ch;
    }
  }
  return out;
}

// The table lines under the heading `heading` of the README, by their first cell.
std::map<std::string, std::vector<std::string>> table_under(const std::string& text,
                                                            const std::string& heading) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) inside = line == "## " + heading;
    if (!inside || !line.starts_with("| 0x")) continue;
    std::vector<std::string> c = cells(line);
    const std::string key = c.empty() ? "" : c[0];
    EXPECT_TRUE(out.emplace(key, std::move(c)).second) << heading << " lists " << key << " twice";
  }
  return out;
}

std::string readme() {
  return core::read_file(std::filesystem::path(test::source_root()) / "server" / "serve" / "README.md");
}

TEST(RouterTable, EveryHandlerIsAPlainFunction) {
  for (const Row* r : default_router().rows()) {
    if (!r->handler) continue;
    EXPECT_NE(r->handler.target<PlainHandler>(), nullptr)
        << pair_text(r->op, r->sub) << "'s handler is an object that may hold state";
  }
}

// A row's shortest body is the protocol table's for its pair (proto/messages.def), which the
// client's session reads too: no row takes a length of its own that differs from it. A pair
// of both directions has the shorter of its two readers there, which the row may exceed.
TEST(RouterTable, EveryRowTakesTheTablesShortestBody) {
  for (const Row* r : default_router().rows()) {
    const proto::Message* m = proto::find_message(r->op, r->sub);
    if (!m) continue;
    if (m->direction == proto::Direction::BOTH) {
      EXPECT_GE(r->min_body, m->min_body) << pair_text(r->op, r->sub) << " " << m->name;
    } else {
      EXPECT_EQ(r->min_body, m->min_body) << pair_text(r->op, r->sub) << " " << m->name;
    }
  }
}

// The Context a connection's handlers reach holds the stores, the loop, the clock and the
// outbox of that request: no bag, purse, figure or spot. Its members are bound here one by
// one, so that a member added breaks the binding.
TEST(RouterTable, TheContextHoldsNoGameState) {
  static_assert(std::is_aggregate_v<Context>);
  using C = Context;
  static_assert(std::is_same_v<decltype(C::characters), accounts::CharacterStore&>);
  static_assert(std::is_same_v<decltype(C::loop_call), LoopCall>);
  static_assert(std::is_same_v<decltype(C::random), rules::rng::Source&>);
  static_assert(std::is_same_v<decltype(C::clock), const Clock&>);
  static_assert(std::is_same_v<decltype(C::held_spot), HeldSpot>);
  static_assert(std::is_same_v<decltype(C::gate), const npcgate::Gate&>);
  static_assert(std::is_same_v<decltype(C::out), Outbox>);
  static_assert(std::is_same_v<decltype(C::hashing), auth::HashPool&>);
  static_assert(std::is_same_v<decltype(C::loop_async), LoopAsync>);
  static_assert(std::is_same_v<decltype(C::stores), accounts::NameCopies>);
  static_assert(std::is_same_v<decltype(C::players), world::Players*>);
  static_assert(std::is_same_v<decltype(C::fights), world::Fights*>);
  static_assert(std::is_same_v<decltype(C::fight_wait), world::FightClock::duration>);
  static_assert(
      std::is_same_v<decltype(C::dialogue_fight),
                     std::function<std::optional<Context::DialogueFight>(const Session&, std::int64_t)>>);
  static_assert(
      std::is_same_v<decltype(C::wild_fight), std::function<Context::WildEnd(const Session&, std::int64_t)>>);
  static_assert(std::is_same_v<decltype(C::spawns), world::EventSpawns*>);
  static_assert(std::is_same_v<decltype(C::maps), const movement::MapGrids*>);
  static_assert(std::is_same_v<decltype(C::door), Context::Door>);
  static_assert(std::is_same_v<decltype(C::content), const std::map<std::string, std::string>*>);
}

// Bound member by member: a member added or dropped no longer compiles.
[[maybe_unused]] void bind_every_member(Context& c) {
  auto& [characters, loop_call, random, clock, held_spot, gate, out, hashing, loop_async, stores, players,
         fights, fight_wait, dialogue_fight, wild_fight, spawns, maps, door, content] = c;
  (void)characters;
}

// The rows whose handlers wait for the hashing threads or for another connection, and only
// they, are served off the loop; a pair with no row is not.
TEST(RouterTable, OnlyTheRowsThatWaitAreServedOffTheLoop) {
  namespace ns = proto;
  const std::set<Pair> waiting{{ns::OP_AUTH, ns::SUB_AUTH_LOGIN},
                               {ns::OP_AUTH, ns::SUB_AUTH_TOKEN_LOGIN},
                               {ns::OP_AUTH, ns::SUB_AUTH_REGISTER},
                               {ns::OP_AUTH, ns::SUB_AUTH_RESET},
                               {ns::OP_STATUS, ns::SUB_BANK_REQUEST}};
  std::set<Pair> off;
  for (const Row* r : default_router().rows()) {
    if (r->off_loop) off.insert({r->op, r->sub});
    EXPECT_EQ(default_router().off_loop(proto::QKFrame(0, r->sub, r->op)), r->off_loop);
  }
  EXPECT_EQ(off, waiting);
  EXPECT_FALSE(default_router().off_loop(proto::QKFrame(0, 0xfff0, 0xfff0)));
}

TEST(RouterTable, TheReadmeListsEveryRowAndEveryRequestWithoutOne) {
  const std::string text = readme();
  const auto listed = table_under(text, "Rows");
  const auto unrowed = table_under(text, "Requests with no row");

  std::string want_rows, want_unrowed;
  std::set<std::string> pairs;
  for (const Row* r : default_router().rows()) {
    const std::vector<std::string> want = row_columns(*r);
    pairs.insert(want[0]);
    std::string line = "|";
    for (const std::string& c : want) line += " " + c + " |";
    const auto it = listed.find(want[0]);
    const bool good = it != listed.end() && it->second.size() == want.size() + 3 &&
                      std::equal(want.begin(), want.end(), it->second.begin()) && !it->second[4].empty() &&
                      !it->second[5].empty() && !it->second[6].empty();
    if (!good) want_rows += line + " <family> | <request> | <library operation> |\n";
  }
  for (const auto& [pair, c] : listed)
    if (!pairs.contains(pair)) want_rows += pair + " is listed and has no row\n";
  EXPECT_EQ(want_rows, "") << "server/serve/README.md's rows should read:\n" << want_rows;

  std::set<std::string> without;
  for (const proto::Message& m : proto::messages()) {
    if (m.direction == proto::Direction::PUSH || default_router().find(m.op, m.sub)) continue;
    const std::string p = pair_text(m.op, m.sub);
    without.insert(p);
    const auto it = unrowed.find(p);
    const bool good = it != unrowed.end() && it->second.size() == 3 &&
                      it->second[1] == message_text(m.op, m.sub) && !it->second[2].empty();
    if (!good) want_unrowed += fmt::format("| {} | {} | <why> |\n", p, message_text(m.op, m.sub));
  }
  for (const auto& [pair, c] : unrowed)
    if (!without.contains(pair))
      want_unrowed += pair + " is listed without a row but has one, or is no request\n";
  EXPECT_EQ(want_unrowed, "") << "server/serve/README.md's requests with no row should read:\n"
                              << want_unrowed;
}

}  // namespace
}  // namespace ks2::server::serve
