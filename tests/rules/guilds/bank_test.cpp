// The guild bank's record, PIN and log.
#include "rules/guilds/bank.h"

#include <gtest/gtest.h>

#include "rules/bank.h"
#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

// bank_of fills in what is missing, keeps what is there, and leaves in the record the same value
// it returns, so both are compared. A bank that is no object, such as "junk", is replaced by an
// empty one.
TEST(GuildBank, TheRecordIsMadeOnFirstUse) {
  struct Case {
    Json bank;
    Json made;
  };
  for (const Case& c : {
           Case{nullptr, {{"items", Json::object()}, {"gold", 0}}},
           Case{"junk", {{"items", Json::object()}, {"gold", 0}}},
           Case{{{"gold", 5000}}, {{"gold", 5000}, {"items", Json::object()}}},
           Case{{{"items", {{"3", {{"type", 1}}}}}, {"gold", 2}, {"pin", {{"salt", "a"}, {"hash", "b"}}}},
                {{"items", {{"3", {{"type", 1}}}}}, {"gold", 2}, {"pin", {{"salt", "a"}, {"hash", "b"}}}}},
       }) {
    Json record = guild_json(1, "Oak", {{7, "Ann", 0}});
    // A null case leaves the key out, which stands for a guild whose bank was not used yet.
    if (!c.bank.is_null()) record["bank"] = c.bank;
    EXPECT_EQ(doc::bank_of(record), c.made) << c.bank.dump();
    EXPECT_EQ(record["bank"], c.made);
  }
}

TEST(GuildBank, ThePinIsACopyAndEmptyRemovesIt) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  Json pin{{"salt", "00"}, {"hash", "ff"}};
  EXPECT_TRUE(set_bank_pin(*g, 1, pin));
  // Changing the caller's value afterwards must not reach the stored PIN.
  pin["hash"] = "changed";
  EXPECT_EQ(g.file()["guilds"]["1"]["bank"]["pin"], (Json{{"salt", "00"}, {"hash", "ff"}}));
  // An empty object and no value at all both take the key out of the record.
  for (const std::optional<Json>& clear : {std::optional<Json>(Json::object()), std::optional<Json>()}) {
    EXPECT_TRUE(set_bank_pin(*g, 1, clear));
    EXPECT_FALSE(g.file()["guilds"]["1"]["bank"].contains("pin"));
  }
  EXPECT_FALSE(set_bank_pin(*g, 99, pin));
}

TEST(GuildBank, TheLogKeepsTheNewestLines) {
  Json record = guild_json(1, "Oak", {{7, "Ann", 0}});
  // The time is cut to whole seconds, 1234.9 to 1234, and the type and quantity not given here are
  // stored as 0.
  doc::note_bank(record, who(7, "Ann"), {.act = "deposit", .gold = 500}, 1234.9);
  EXPECT_EQ(record["bank"]["log"][0], (Json{{"at", 1234},
                                            {"id", 7},
                                            {"name", "Ann"},
                                            {"act", "deposit"},
                                            {"type", 0},
                                            {"qty", 0},
                                            {"gold", 500}}));
  // A default character is logged with id 0 and an empty name.
  Character nameless;
  for (std::int64_t i = 1; i <= bank::LOG_MAX; ++i)
    doc::note_bank(record, nameless, {.act = "put", .item_type = 1000 + i, .qty = i},
                   T0 + static_cast<double>(i));
  const Json log = record["bank"]["log"];
  // One deposit and LOG_MAX puts make one line more than the log holds, so the oldest is dropped.
  // The last put has i = 100, hence type 1100 and the time T0 + 100.
  ASSERT_EQ(log.size(), static_cast<std::size_t>(bank::LOG_MAX));
  EXPECT_EQ(log.front()["type"], 1001);  // the deposit went first
  EXPECT_EQ(log.back(), (Json{{"at", static_cast<std::int64_t>(T0) + 100},
                              {"id", 0},
                              {"name", ""},
                              {"act", "put"},
                              {"type", 1100},
                              {"qty", 100},
                              {"gold", 0}}));
}

}  // namespace
}  // namespace ks2::rules::guilds
