// What a character in play is told by the clock: the time record and the owed-item note at
// its entry, the online time that pays reputation, and the log-off's strike of the timed
// effects that end with the session, each on the real store and kept over a restart.
#include "server/serve/handlers/calendar.h"

#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/titles.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/effects.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::SWORD;
using core::Json;
namespace ns = proto;

struct Calendar : ServeRig {
  std::vector<Answer> entry() {
    ctx->out.take();
    calendar_entry(session, *ctx);
    return ctx->out.take();
  }
  Json stored() { return *rig.store->find_character(id, CHAR); }
};

// The entry's time record is built for its receiver: a Game Moderator's says so.
TEST_F(Calendar, TheEntryTellsTheTimeRecordOfItsReceiver) {
  for (const bool gm : {false, true}) {
    SCOPED_TRACE(gm);
    live()["gm"] = gm;  // the developer character, on a developer identity
    if (gm) rig.gm_identities.insert(id);
    const std::vector<Answer> out = entry();
    const Answer* t = find(out, ns::OP_CHAT, ns::SUB_CHAT_TIME);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->body.size(), 52u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->body.data() + 16)), "America/New_York");
    EXPECT_EQ(word_at(t->body, 48), gm ? 1u : 0u);
    EXPECT_TRUE(system_lines(out).empty()) << "nothing was owed";
  }
}

// An achievement title the counts earned by the entry is handed over; one at the highest tier
// of its family is told to everyone in play, once.
TEST_F(Calendar, TheEntryTellsEveryoneOfATitleAtItsHighestTier) {
  put_json("titles.json", Json::parse(R"({"titles": [
    {"id": 40, "name": "Pet Catcher", "family": "Catcher", "tier": 1, "feat": {"count": ["pets_caught"], "at": 1}},
    {"id": 41, "name": "Grand Catcher", "family": "Catcher", "tier": 5, "feat": {"count": ["pets_caught"], "at": 10}}]})"));
  rules::titles::testing::reset();
  constexpr std::int64_t OTHER = 99;
  players.enter({.character = CHAR, .name = "Ab", .spot = {1, 100, 100}});
  players.enter({.character = OTHER, .name = "Cd", .spot = {1, 100, 100}});
  live()["name"] = "Ab";
  live()["feats"] = Json{{"pets_caught", 10}};
  const auto heard = [&] {
    std::vector<std::string> lines;
    for (const world::Push& p : players.take(OTHER)) {
      const auto l =
          p.op == ns::OP_CHAT && p.sub == ns::SUB_CHAT_LINE ? rules::chat::parse_line(p.body) : std::nullopt;
      if (l && l->channel == rules::chat::SYSTEM) lines.push_back(l->text);
    }
    return lines;
  };
  EXPECT_TRUE(find(entry(), ns::OP_STATUS_TABLE, ns::SUB_TITLES));
  EXPECT_EQ(live()["titles"], Json::array({40, 41}));
  EXPECT_EQ(heard(),
            std::vector<std::string>{"#YAb#E has reached the highest tier of the title #GGrand Catcher#E!"});
  entry();
  EXPECT_TRUE(heard().empty()) << "told twice";
  rules::titles::testing::reset();
}

// The top of the hour says the server time on a System line, the time record behind it.
TEST_F(Calendar, TheHourSaysTheServerTimeAheadOfTheTimeRecord) {
  ctx->out.take();
  const std::string before = rules::servertime::label();
  hour_told(session, *ctx);
  const std::string after = rules::servertime::label();
  const std::vector<Answer> out = ctx->out.take();
  ASSERT_EQ(out.size(), 2u);
  const std::vector<std::string> lines = system_lines(out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Server time is ", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0] == "Server time is " + before + "." || lines[0] == "Server time is " + after + ".")
      << lines[0];
  EXPECT_EQ(out[1].op, ns::OP_CHAT);
  EXPECT_EQ(out[1].sub, ns::SUB_CHAT_TIME);
}

// What a grant had to queue is told once, at the next entry, and the note is gone after it.
TEST_F(Calendar, TheEntryTellsWhatAGrantLeftOwedOnce) {
  fill(96);
  ASSERT_TRUE(accounts::add_item(*rig.store, id, CHAR, SWORD, 2));
  ASSERT_EQ(accounts::owed_count(&live(), SWORD), 2);
  const std::vector<std::string> lines = system_lines(entry());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("2 item(s) did not fit"), std::string::npos) << lines[0];
  EXPECT_FALSE(accounts::owed_note_pending(*rig.store, id, CHAR));
  EXPECT_TRUE(system_lines(entry()).empty()) << "told twice";
}

// A report that completes an hour pays its reputation, sends the status page again and is
// kept over a restart; a report short of the hour sends nothing and is banked.
TEST_F(Calendar, OnlineTimePaysReputationOnTheHour) {
  const std::int64_t hour = rig.store->settings().reputation_hour;
  ctx->out.take();
  online_report(session, *ctx, hour - 10);
  EXPECT_TRUE(ctx->out.take().empty());
  online_report(session, *ctx, 25);
  EXPECT_TRUE(find(ctx->out.take(), ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE));
  reopen(&random);
  EXPECT_EQ(stored().value("reputation", 0), 2);
  EXPECT_EQ(stored().value("online_seconds", 0), 15);
}

// The log-off strikes the two effects that end with the session, keeps the others and banks
// the online time, all on disk.
TEST_F(Calendar, TheLogOffStrikesTheSessionsEffects) {
  const double now = rig.store->now();
  live()["no_encounter_until"] = now + 600;
  live()["encounter_boost_until"] = now + 600;
  live()["double_exp_until"] = now + 600;
  logged_off(*ctx, id, CHAR, 40);
  reopen(&random);
  EXPECT_FALSE(stored().contains("no_encounter_until"));
  EXPECT_FALSE(stored().contains("encounter_boost_until"));
  EXPECT_GT(stored().value("double_exp_until", 0.0), now);
  EXPECT_EQ(stored().value("online_seconds", 0), 40);
}

// The log-off takes the reduced look off, and a shape whose minutes are over; a shape with
// minutes left stays through it. Kept on disk.
TEST_F(Calendar, TheLogOffEndsTheReducedLookAndAnOverShape) {
  const double now = rig.store->now();
  for (const double until : {now - 1, now + 600}) {
    SCOPED_TRACE(until - now);
    live()["reduced"] = true;
    live()["shape"] = Json{{"item", 1}, {"file", 30}, {"until", until}};
    logged_off(*ctx, id, CHAR, 0);
    reopen(&random);
    EXPECT_FALSE(stored().contains("reduced"));
    EXPECT_EQ(stored().contains("shape"), until > now);
  }
}

}  // namespace
}  // namespace ks2::server::serve
