// The request layer's table kept true. Every handler of default_router() is a plain
// function, which can hold nothing between two requests (no bag, purse or figure of a
// connection); the session and the Context hold only the members listed in session_test.cpp
// and below. server/serve/README.md lists the router's pairs by the family file that adds
// them, and every request of the protocol's table that no row serves, with the reason. A row
// added, moved or dropped fails here with the README's lines as they should read.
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
using PlainHandler = void (*)(Session&, Context&, const proto::QKFrame&);

std::string pair_text(std::uint16_t op, std::uint16_t sub) {
  return fmt::format("0x{:02x}/0x{:02x}", op, sub);
}

std::string message_text(std::uint16_t op, std::uint16_t sub) {
  const std::string_view name = proto::message_name(op, sub);
  return name.empty() ? std::string("none") : fmt::format("`{}`", name);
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
template <auto Rows>
std::vector<Pair> pairs_of() {
  std::vector<Pair> out;
  for (const auto& r : Rows()) out.emplace_back(r.op, r.sub);
  return out;
}

std::vector<std::pair<std::string, std::vector<Pair> (*)()>> families() {
  return {{"door.cpp", pairs_of<door_rows>},         {"roster.cpp", pairs_of<roster_rows>},     {"post.cpp", pairs_of<post_rows>},
          {"names.cpp", pairs_of<name_rows>},        {"crafting.cpp", pairs_of<crafting_rows>}, {"vitals.cpp", pairs_of<vitals_rows>},
          {"quests.cpp", pairs_of<quest_rows>},      {"items.cpp", pairs_of<item_rows>},        {"growth.cpp", pairs_of<growth_rows>},
          {"bag.cpp", pairs_of<bag_rows>},           {"shop.cpp", pairs_of<shop_rows>},         {"bank.cpp", pairs_of<bank_rows>},
          {"market.cpp", pairs_of<market_rows>},     {"pets.cpp", pairs_of<pet_rows>},          {"titles.cpp", pairs_of<title_rows>},
          {"stones.cpp", pairs_of<stone_rows>},      {"fight.cpp", pairs_of<fight_rows>},       {"duel.cpp", pairs_of<duel_rows>},
          {"friends.cpp", pairs_of<friend_rows>},    {"chat.cpp", pairs_of<chat_rows>},         {"mentor.cpp", pairs_of<mentor_rows>},
          {"events.cpp", pairs_of<event_rows>},      {"survival.cpp", pairs_of<survival_rows>}, {"spawns.cpp", pairs_of<spawn_rows>},
          {"movement.cpp", pairs_of<movement_rows>}, {"guilds.cpp", pairs_of<guild_rows>},      {"trade.cpp", pairs_of<trade_rows>},
          {"gifts.cpp", pairs_of<gift_rows>},        {"party.cpp", pairs_of<party_rows>},       {"marriage.cpp", pairs_of<marriage_rows>},
          {"admin.cpp", pairs_of<admin_rows>}};
}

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

// The README's "Rows" list is the router's pairs by the family file that adds them, one line a
// family in the order families.cpp adds them, each pair with its message, in the order of the
// pair. Every row of the router is some family's. The router's rows themselves say the rest
// (stage, NPC gate, handler).
TEST(RouterTable, TheReadmeListsEveryRowByItsFamily) {
  std::set<Pair> routed;
  for (const Row* r : default_router().rows()) routed.insert({r->op, r->sub});
  std::vector<std::string> want;
  std::set<Pair> listed;
  for (const auto& [file, rows_of] : families()) {
    std::vector<Pair> rows = rows_of();
    std::sort(rows.begin(), rows.end());
    std::string line = fmt::format("- `{}`:", file);
    const char* sep = " ";
    for (const auto& [op, sub] : rows) {
      line += fmt::format("{}{} {}", sep, pair_text(op, sub), message_text(op, sub));
      sep = ", ";
      EXPECT_TRUE(listed.insert({op, sub}).second) << pair_text(op, sub) << " is in two families";
    }
    want.push_back(line);
  }
  EXPECT_EQ(listed, routed) << "a family of the router is missing from this test's list";
  EXPECT_EQ(joined(list_under(readme(), "Rows")), joined(want))
      << "server/serve/README.md's rows should read:\n"
      << joined(want);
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
