// The weeks and days of the development server, as headless players meet them: an entry
// after the Deific board's week has ended closes it, moves the Deific titles on the stored
// characters and hands the titled one its prize, once; the calendar's line ahead of an
// opening is told to everyone in play. What each changed is
// read again after the server stops and starts on the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/deific/board.h"
#include "rules/events/calendar.h"
#include "rules/events/table.h"
#include "server/accounts/quests/deific_items.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace deific = rules::deific;
namespace sa = server::accounts;
using core::Json;

constexpr double WEEK = 7 * 86400.0;

struct DevWeeks : ::testing::Test {
  void start() { server = std::make_unique<DevServer>(test::players_server(state.path())); }
  void stop() {
    if (p) p->quit();
    p.reset();
    server.reset();
  }
  // In the world as the development character.
  void enter() {
    headless::Options o = test::player_options(*server);
    o.timeout = 40.0;
    p = std::make_unique<headless::Player>(o);
    p->connect();
    p->log_in();
    const auto c = p->enter();
    char_id = c.id;
    name = c.name;
  }
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(*server, char_id, std::forward<F>(f));
  }
  Json record() {
    return on_store([&](sa::CharacterStore& s, const std::string& id) { return *s.record(id, char_id); });
  }
  std::string identity() {
    return on_store([](sa::CharacterStore&, const std::string& id) { return id; });
  }
  bool said(const std::string& part) {
    const auto& lines = p->session().chat_lines;
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.text.find(part) != std::string::npos; });
  }
  std::filesystem::path board_file() const { return state.path() / std::string(deific::FILE_NAME); }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t char_id = 0;
  std::string name;
};

TEST_F(DevWeeks, AnEntryAfterTheWeekClosesItMovesTheTitlesAndPaysThePrizeOnce) {
  start();
  enter();
  const std::string id = identity();
  // The character wears last week's Berserker title.
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& who) {
    return sa::set_deific_title(s, who, char_id, deific::TITLES.at(2));
  }));
  const std::int64_t gold = record().value("gold", std::int64_t{0});
  const std::int64_t contribution = record().value("contribution", std::int64_t{0});
  stop();
  // The board's stored week ended while the server was down, the character alone on it.
  const double last_week = static_cast<double>(std::time(nullptr)) - WEEK;
  const Json doc{{"week", deific::week_key(last_week)},
                 {"rows", Json{{std::to_string(char_id),
                                Json{{"identity", id}, {"name", name}, {"points", 30}, {"at", last_week}}}}},
                 {"last", Json::array()},
                 {"owed", Json::array()},
                 {"titled", Json::array({Json{{"identity", id}, {"char_id", char_id}, {"tier", 2}}})}};
  core::write_atomic(board_file(), core::dump_json(doc));

  start();
  enter();
  p->wait_for("the prize", [&] { return said("Your Deific prize as Prayed Commander"); });
  p->wait_for("the board", [&] {
    const auto& b = p->session().deific_board;
    return b && b->top.empty() && b->last.size() == 1 && b->last[0].place == 1 && b->last[0].name == name;
  });
  stop();

  start();
  const Json c = record();
  EXPECT_EQ(c.value("gold", std::int64_t{0}), gold + deific::prize(1)["gold"].get<std::int64_t>());
  EXPECT_EQ(c.value("contribution", std::int64_t{0}),
            contribution + deific::prize(1)["contribution"].get<std::int64_t>());
  const auto held = c["titles"].get<std::vector<std::int64_t>>();
  EXPECT_EQ(std::ranges::count(held, deific::TITLES.at(1)), 1);
  EXPECT_EQ(std::ranges::count(held, deific::TITLES.at(2)), 0);
  deific::Board board(board_file());
  EXPECT_TRUE(board.ranking().empty());
  EXPECT_TRUE(board.owed_for(char_id).empty());
  EXPECT_EQ(board.titled(), (std::vector<deific::Holder>{{id, char_id, 1}}));
  EXPECT_EQ(board.titled_before(), (std::vector<deific::Holder>{{id, char_id, 2}}));
  // Another entry in the new week pays nothing again.
  enter();
  p->wait_for("the board", [&] { return p->session().deific_board.has_value(); });
  EXPECT_EQ(record().value("gold", std::int64_t{0}), c.value("gold", std::int64_t{0}));
  EXPECT_FALSE(said("Your Deific prize"));
}

// Every minute of the day, as an anchored calendar's opening times.
Json every_minute() {
  Json times = Json::array();
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; ++m)
      times.push_back(std::to_string(h) + (m < 10 ? ":0" : ":") + std::to_string(m));
  return times;
}

TEST_F(DevWeeks, TheCalendarsLineAheadOfAnOpeningIsToldToEveryoneInPlay) {
  const test::TempDir tables;
  const test::ScopedEnv table_path("KS2_EVENTS_PATH", (tables.path() / "events.json").string());
  rules::events::testing::reset();
  start();
  enter();
  const auto other = test::own_player(*server, "heraldfan", "Heraldfan", true);
  // An opening every minute; the line's moment a few seconds from now, once both look.
  Json fair{{"key", "fair"},           {"id", 991},   {"anchor", "2026-01-01"}, {"every_days", 1},
            {"times", every_minute()}, {"minutes", 1}};
  const double now = static_cast<double>(std::time(nullptr));
  const auto start_at = rules::events::next_start(fair, now + 30);
  ASSERT_TRUE(start_at);
  const std::string line = "The fair opens in a moment!";
  fair["announce_before"] = Json{{"minutes", (*start_at - (now + 6)) / 60.0}, {"line", line}};
  fair.erase("key");
  tables.write("events.json", core::dump_json(Json{{"events", Json{{"fair", fair}}}}));
  const auto heard = [&](headless::Player& who) {
    const auto& lines = who.session().chat_lines;
    return std::count_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text == line; });
  };
  for (headless::Player* who : {p.get(), other.get()}) {
    who->wait_for("the line ahead of the fair", [&] { return heard(*who) > 0; });
    EXPECT_EQ(heard(*who), 1);
  }
  other->quit();
  rules::events::testing::reset();
}

TEST_F(DevWeeks, AnEventThatOpensIsToldToEveryoneInPlayAtOnce) {
  const test::TempDir tables;
  const test::ScopedEnv table_path("KS2_EVENTS_PATH", (tables.path() / "events.json").string());
  rules::events::testing::reset();
  // Once a day, at an hour that is not now: the fair is closed when the players enter.
  Json fair{{"key", "fair"},
            {"id", 991},
            {"anchor", "2026-01-01"},
            {"every_days", 1},
            {"times", Json::array({"12:00"})}};
  if (rules::events::window(fair, static_cast<double>(std::time(nullptr))))
    fair["times"] = Json::array({"0:00"});
  fair.erase("key");
  tables.write("events.json", core::dump_json(Json{{"events", Json{{"fair", fair}}}}));
  start();
  enter();
  const auto other = test::own_player(*server, "openfan", "Openfan", true);
  const auto live = [](headless::Player& who) -> std::optional<bool> {
    const auto& events = who.session().events;
    const auto it = events.find("fair");
    if (it == events.end()) return std::nullopt;
    return it->second.live;
  };
  p->wait_for("the fair closed at entry", [&] { return live(*p) == false; });
  // Its calendar moved to now, every minute of the day: the fair opens with no request.
  fair["anchor"] = "2026-01-01";
  fair["times"] = every_minute();
  fair["minutes"] = 30;
  const auto file = tables.path() / "events.json";
  const auto before = std::filesystem::last_write_time(file);
  tables.write("events.json", core::dump_json(Json{{"events", Json{{"fair", fair}}}}));
  std::filesystem::last_write_time(file, before + std::chrono::seconds(2));
  for (headless::Player* who : {p.get(), other.get()})
    who->wait_for("the fair open, told to everyone in play", [&] { return live(*who) == true; });
  other->quit();
  rules::events::testing::reset();
}

}  // namespace
}  // namespace ks2::devserver
