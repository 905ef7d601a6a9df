// The request layer's table kept true. Every serve, refusal and NPC check of default_router()
// is a plain function, which can hold nothing between two requests (no bag, purse or figure
// of a connection); the session and the Context hold only the members listed in
// session_test.cpp and below. Every row is some family's of handlers/families.cpp, each
// family named in handlers/README.md, and server/serve/README.md lists every request of the
// protocol's table that no row serves, with the reason.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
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
#include "server/serve/handlers/families.h"
#include "server/serve/router.h"
#include "tests/support/build_paths.h"

namespace ks2::server::serve {
namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

std::string pair_text(std::uint16_t op, std::uint16_t sub) {
  return fmt::format("0x{:02x}/0x{:02x}", op, sub);
}

std::string message_text(std::uint16_t op, std::uint16_t sub) {
  const std::string_view name = proto::message_name(op, sub);
  return name.empty() ? std::string("none") : fmt::format("`{}`", name);
}

std::string readme(const char* folder = "") {
  return core::read_file(std::filesystem::path(test::source_root()) / "server" / "serve" / folder /
                         "README.md");
}

// A row's way, refusal, NPC check and unsaved window are plain functions by their types: no
// row can carry an object that keeps state. Every row is served whole, and is a message of
// the protocol's table, whose shortest body it takes.
TEST(RouterTable, EveryHandlerIsAPlainFunction) {
  static_assert(std::is_pointer_v<Reader> && std::is_pointer_v<Serve> && std::is_pointer_v<Refusal> &&
                std::is_pointer_v<AskOf> && std::is_pointer_v<UnsavedAnswer>);
  for (const Row* r : default_router().rows()) {
    EXPECT_TRUE(r->serves()) << pair_text(r->op, r->sub) << " has a row and no serve";
    EXPECT_NE(proto::find_message(r->op, r->sub), nullptr)
        << pair_text(r->op, r->sub) << " has a row and no message in proto/messages.def";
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
  static_assert(std::is_same_v<decltype(C::gate), const talkgate::Gate&>);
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
  static_assert(std::is_same_v<decltype(C::loop_park), LoopPark>);
}

// Bound member by member: a member added or dropped no longer compiles.
[[maybe_unused]] void bind_every_member(Context& c) {
  auto& [characters, loop_call, random, clock, held_spot, gate, out, hashing, loop_async, stores, players,
         fights, fight_wait, dialogue_fight, wild_fight, spawns, maps, door, content, loop_park] = c;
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
    if (r->off_loop()) off.insert({r->op, r->sub});
    EXPECT_EQ(default_router().off_loop(proto::QKFrame(0, r->sub, r->op)), r->off_loop());
  }
  EXPECT_EQ(off, waiting);
  EXPECT_FALSE(default_router().off_loop(proto::QKFrame(0, 0xfff0, 0xfff0)));
}

// The families' files and the rows each adds, as handlers/families.cpp adds them.
// The list items ("- ...", wrapped lines indented by two spaces) under the heading `heading`
// of the README, each joined into one line.
std::vector<std::string> list_under(const std::string& text, const std::string& heading) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) inside = line == "## " + heading;
    if (!inside) continue;
    if (line.starts_with("- ")) {
      out.push_back(line);
    } else if (line.starts_with("  ") && !out.empty()) {  // an item's wrapped rest
      out.back() += " " + line.substr(line.find_first_not_of(' '));
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Every row of the router is one family's, each family's file is named in the handlers'
// README (its "Files by concern"), and no pair is in two families: a request is found in its
// family's table, whose file the guide names.
TEST(RouterTable, TheReadmeListsEveryRowByItsFamily) {
  std::set<Pair> routed;
  for (const Row* r : default_router().rows()) routed.insert({r->op, r->sub});
  const std::string files = joined(list_under(readme("handlers"), "Files by concern"));
  std::set<Pair> listed;
  for (const Family& family : families()) {
    const std::string file(family.file);
    const std::string stem = file.substr(0, file.find('.'));
    EXPECT_NE(files.find("`" + stem + "`"), std::string::npos)
        << "server/serve/handlers/README.md names no family `" << stem << "`";
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(test::source_root()) / "server" / "serve" /
                                        "handlers" / file))
        << file;
    for (const Row& r : family.rows())
      EXPECT_TRUE(listed.insert({r.op, r.sub}).second) << pair_text(r.op, r.sub) << " is in two families";
  }
  EXPECT_EQ(listed, routed) << "a row of the router is in no family of families()";
}

// The README's "Requests with no row" list: every request of the protocol's table that no row
// serves, "- <pair> <message>: <why>".
TEST(RouterTable, TheReadmeListsEveryRequestWithoutARow) {
  std::vector<std::string> listed = list_under(readme(), "Requests with no row");
  std::set<std::string> without;
  std::string want;
  for (const proto::Message& m : proto::messages()) {
    if (m.direction == proto::Direction::PUSH || default_router().find(m.op, m.sub)) continue;
    const std::string head = fmt::format("- {} {}: ", pair_text(m.op, m.sub), message_text(m.op, m.sub));
    without.insert(head);
    const bool found = std::any_of(listed.begin(), listed.end(), [&](const std::string& l) {
      return l.starts_with(head) && l.size() > head.size();
    });
    if (!found) want += head + "<why>\n";
  }
  for (const std::string& l : listed)
    if (!std::any_of(without.begin(), without.end(), [&](const std::string& h) { return l.starts_with(h); }))
      want += l + " is listed without a row but has one, or is no request\n";
  EXPECT_EQ(want, "") << "server/serve/README.md's requests with no row should read:\n" << want;
}

}  // namespace
}  // namespace ks2::server::serve
