// The administration family through the router on a real character store and a real
// developer list: each request and each command line of the developer character is served
// and stored, while the same request of a player's connection is refused, told and changes
// nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/text.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/account/wire.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "rules/common/table_file.h"
#include "rules/forging/wire.h"
#include "rules/pets/pets.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/talent.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
namespace ns = proto;
using accounts::test_fixture::RED;
using core::Json;

std::string identity_of(std::string_view name) {
  const rules::account::Identity id = rules::account::derive_identity(name);
  return core::text::hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

struct AdminRows : ServeRig {
  Router router;
  ks2::test::ScopedEnv gms{"KS2_GMS_PATH", (dir / "data" / "gms.json").string()};
  ks2::test::ScopedEnv admin{"KS2_ADMIN", std::nullopt};
  std::string dev = identity_of("dev");
  std::int64_t vesper = 0;
  double now = 1000.0;
  void SetUp() override {
    ServeRig::SetUp();
    rules::chat::testing::reload_settings();
    rules::table_file::testing::set_clock([this] { return now; });
    put_json("gms.json", Json{{"accounts", Json::array({"dev"})}});
    put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]}]})"));
    rules::pets::reset_cache();
    put_items("items.json", Json::array({entry(RED, "Red Potion")}));
    const Json made = accounts::create_character(*rig, dev, "Vesper", 0, 0);
    vesper = made.at("id").get<std::int64_t>();
    (*rig->record(dev, vesper))[std::string(rules::skills::TALENT_FIELD)] = 0;
    router.add(admin_rows());
    router.add(chat_rows());
  }
  void TearDown() override {
    rules::table_file::testing::set_clock(nullptr);
    rules::chat::testing::reload_settings();
    ServeRig::TearDown();
  }
  // Plays the developer's connection, or the player's.
  void as(bool developer) {
    session.identity = developer ? dev : id;
    session.character = developer ? vesper : accounts::test_fixture::CHAR;
  }
  Json& asker() { return *rig->record(session.identity, *session.character); }
  static bool told(const std::vector<Answer>& out, std::string_view line) {
    for (const Answer& a : out)
      if (std::string(a.body.begin(), a.body.end()).find(line) != std::string::npos) return true;
    return false;
  }
};

struct Case {
  const char* what;
  std::uint16_t op, sub;
  core::Bytes body;     // the request; for a command line, its text
  std::uint16_t table;  // the sub-operation of the table the served order answers with
  std::function<bool(AdminRows&)> done;
};

// Asks each case as a player (refused, told, the record unchanged), then as the developer
// (answered with its table, the change stored).
template <std::size_t N>
void serve_each(AdminRows& t, const Case (&cases)[N]) {
  for (const Case& c : cases) {
    for (const bool developer : {false, true}) {
      t.as(developer);
      const Json before = t.asker();
      const std::vector<Answer> out = t.ask(t.router, c.op, c.sub, c.body);
      if (!developer) {
        EXPECT_TRUE(AdminRows::told(out, ADMIN_REFUSED_LINE)) << c.what;
        EXPECT_EQ(t.asker(), before) << c.what << ": a refused order changed the record";
        continue;
      }
      EXPECT_TRUE(std::ranges::any_of(out, [&](const Answer& a) { return a.sub == c.table; })) << c.what;
      EXPECT_TRUE(c.done(t)) << c.what;
    }
  }
}

// Each request is served for the developer and refused for a player, whose record stays.
TEST_F(AdminRows, EachRequestIsTheDevelopersOnly) {
  const std::uint32_t minus_ten = static_cast<std::uint32_t>(-10);
  const Case cases[] = {
      {"an item grant", ns::OP_STATUS, ns::SUB_ADMIN_GRANT, u32s({RED, 5, ns::SLOT_ANY}), ns::SUB_INVENTORY,
       [](AdminRows& t) { return accounts::count_items_bag(t.asker(), RED) == 5; }},
      {"a pet grant", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_GRANT_PET, u32s({1}), ns::SUB_PET_LIST,
       [](AdminRows& t) { return t.asker().value("pets", Json::array()).size() == 1; }},
      {"a level set", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_LEVEL_EXP,
       u32s({ns::ADMIN_TARGET_CHAR, ns::ADMIN_MODE_LEVEL, 40, 0}), ns::SUB_STATUS_TABLE,
       [](AdminRows& t) { return t.asker().value("level", 0) == 40; }},
      {"a rank tier opened", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_TIER, 2}),
       ns::SUB_SKILL_TABLE,
       [](AdminRows& t) { return t.asker().value(std::string(rules::skills::TIER_FIELD), 0) == 2; }},
      {"talent points", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_TALENT, 7}),
       ns::SUB_SKILL_TABLE,
       [](AdminRows& t) {
         return accounts::talent_for(*t.rig, t.session.identity, *t.session.character) == 7;
       }},
      {"talent taken below none", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL,
       u32s({ns::ADMIN_SKILL_TALENT, minus_ten}), ns::SUB_SKILL_TABLE,
       [](AdminRows& t) {
         return accounts::talent_for(*t.rig, t.session.identity, *t.session.character) == 0;
       }},
      {"a forging trade", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_TRADE, 2}),
       rules::forging::SUB_FORGING_STATE,
       [](AdminRows& t) { return t.asker().value("forging_type", "") == "armor"; }},
  };
  serve_each(*this, cases);
}

// The balances the skill request moves: each the store's own grant, answered with the
// push the client reads it from (the notice box's line for the two point balances), a
// negative figure taking away down to none.
TEST_F(AdminRows, EachBalanceOfTheSkillRequest) {
  const auto minus = [](std::int64_t n) { return static_cast<std::uint32_t>(-n); };
  const auto field = [](const char* name, std::int64_t want) {
    return [=](AdminRows& t) { return t.asker().value(name, std::int64_t{-1}) == want; };
  };
  const Case cases[] = {
      {"gold", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_GOLD, 2500}),
       ns::SUB_VITALS_GOLD, field("gold", 2500)},
      {"gold taken", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_GOLD, minus(9000)}),
       ns::SUB_VITALS_GOLD, field("gold", 0)},
      {"redeem points", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_REDEEM, 40}),
       ns::SUB_EQUIP_REFUSE, field("redeem_points", 40)},
      {"forging exp", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_FORGING, 300}),
       rules::forging::SUB_FORGING_STATE, field("forging_exp", 300)},
      {"contribution", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_CONTRIBUTION, 75}),
       ns::SUB_EQUIP_REFUSE, field("contribution", 75)},
      {"silver ingots", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_SILVER_INGOTS, 12}),
       ns::SUB_INGOTS, field("silver_ingots", 12)},
      {"gold ingots", ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({ns::ADMIN_SKILL_GOLD_INGOTS, 3}),
       ns::SUB_INGOTS, field("gold_ingots", 3)},
  };
  serve_each(*this, cases);
  as(true);
  EXPECT_TRUE(told(ask(router, ns::OP_STATUS_TABLE, ns::SUB_ADMIN_SKILL, u32s({10, 1})),
                   "There is no administration mode 10."));
}

// A grant stops at what the bag, one slot and a balance's 32-bit field hold, and its line
// says what was done: the count that went in, how far a balance moved of what was asked.
TEST_F(AdminRows, AGrantStopsAtWhatTheBagAndTheBalanceHoldAndSaysWhatItDid) {
  (*rig->record(dev, vesper))["gm"] = true;
  as(true);
  const struct {
    const char* line;
    const char* key;      // the balance set beforehand and read after; nullptr: the bag's Red Potions
    std::int64_t before;  // the balance beforehand (the bag starts empty)
    std::int64_t after;   // the balance, or the Red Potions in the bag, after
    std::string told;
  } cases[] = {
      {"/item 20001 5", nullptr, 0, 5, "Item 20001 x5 is in the bag."},
      {"/item 20001 65535", nullptr, 0, 96 * 99,
       "Item 20001 x9504 is in the bag; it had no room for the other 56031."},
      {"/item 20001 500 7", nullptr, 0, 99,
       "Item 20001 x99 is in the bag; it had no room for the other 401."},
      {"/ingots 2147483647", "gold_ingots", 4'000'000'000, 4'294'967'295,
       "Gold Ingots: 4,294,967,295 (+294,967,295 of the +2,147,483,647 asked: the balance goes no higher)."},
      {"/silver 99999999999", "silver_ingots", 0, 4'294'967'295,
       "Silver Ingots: 4,294,967,295 (+4,294,967,295 of the +99,999,999,999 asked: the balance goes no "
       "higher)."},
      {"/forging 2147483647", "forging_exp", 4'000'000'000, 4'294'967'295,
       "Forging EXP: 4,294,967,295 (+294,967,295 of the +2,147,483,647 asked: the balance goes no higher)."},
      {"/redeem 2147483647", "redeem_points", 4'000'000'000, 4'294'967'295,
       "Redeem Points: 4,294,967,295 (+294,967,295 of the +2,147,483,647 asked: the balance goes no "
       "higher)."},
      {"/contribution 2147483647", "contribution", 4'000'000'000, 4'294'967'295,
       "Contribution: 4,294,967,295 (+294,967,295 of the +2,147,483,647 asked: the balance goes no higher)."},
      {"/gold 2147483647", "gold", 4'000'000'000, 4'294'967'295,
       "Gold: 4,294,967,295 (+294,967,295 of the +2,147,483,647 asked: the balance goes no higher)."},
      {"/gold -9000", "gold", 100, 0, "Gold: 0 (-100 of the -9,000 asked: the balance goes no lower)."},
      {"/ingots 7", "gold_ingots", 0, 7, "Gold Ingots: 7."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    asker()["inventory"] = Json::object();
    if (c.key) asker()[c.key] = c.before;
    const std::vector<Answer> out =
        ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, rules::chat::say_body(rules::chat::LOCAL, c.line));
    EXPECT_TRUE(told(out, c.told));
    EXPECT_EQ(c.key ? asker().value(c.key, std::int64_t{-1}) : accounts::count_items_bag(asker(), RED),
              c.after);
    // What the wire tells is what the store holds.
    for (const Answer& a : out)
      if (a.sub == ns::SUB_INGOTS) {
        EXPECT_EQ(a.body, u32s({static_cast<std::uint32_t>(asker().value("silver_ingots", std::int64_t{0})),
                                static_cast<std::uint32_t>(asker().value("gold_ingots", std::int64_t{0}))}));
      }
  }
}

// The developer character's command lines do the same; a player typing them is refused and
// its line goes nowhere.
TEST_F(AdminRows, TheDeveloperCharactersCommandLines) {
  (*rig->record(dev, vesper))["gm"] = true;
  const auto line = [](std::string_view text) { return rules::chat::say_body(rules::chat::LOCAL, text); };
  const Case cases[] = {
      {"/level", ns::OP_CHAT, ns::SUB_CHAT_SAY, line("/level 30"), ns::SUB_STATUS_TABLE,
       [](AdminRows& t) { return t.asker().value("level", 0) == 30; }},
      {"/item", ns::OP_CHAT, ns::SUB_CHAT_SAY, line("/item 20001 3"), ns::SUB_INVENTORY,
       [](AdminRows& t) { return accounts::count_items_bag(t.asker(), RED) == 3; }},
      {"/pet", ns::OP_CHAT, ns::SUB_CHAT_SAY, line("/pet 1"), ns::SUB_PET_LIST,
       [](AdminRows& t) { return t.asker().value("pets", Json::array()).size() == 1; }},
      {"/tier", ns::OP_CHAT, ns::SUB_CHAT_SAY, line("/tier 4"), ns::SUB_SKILL_TABLE,
       [](AdminRows& t) { return t.asker().value(std::string(rules::skills::TIER_FIELD), 0) == 4; }},
      {"/trade", ns::OP_CHAT, ns::SUB_CHAT_SAY, line("/TRADE 1"), rules::forging::SUB_FORGING_STATE,
       [](AdminRows& t) { return t.asker().value("forging_type", "") == "weapon"; }},
  };
  serve_each(*this, cases);
  as(true);
  EXPECT_TRUE(told(ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, line("/level ten")), "Usage: /level"));
}

// The administrator's rebirths as command lines: refused with the rule's word while the
// rule holds, then done, answered with the rebirth's code (a character's rebirth closing the
// connection for the next log-in to build).
TEST_F(AdminRows, TheRebirthCommandLines) {
  (*rig->record(dev, vesper))["gm"] = true;
  as(true);
  const auto say = [&](const std::string& text) {
    return ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, rules::chat::say_body(rules::chat::LOCAL, text));
  };
  const auto pet_uid = [&] { return asker()["pets"].at(0).value("uid", std::int64_t{0}); };
  const auto pet_reborn = [&] { return rules::pets::reborn_of(asker()["pets"].at(0)); };
  ASSERT_TRUE(told(say("/pet 1"), "is hatched"));
  struct Step {
    std::function<std::string()> line;
    const char* told;     // a word of the System line
    std::uint16_t table;  // the sub-operation of the answer's table, 0 for a refusal
    std::function<bool()> done;
  };
  const Step steps[] = {
      {[] { return std::string("/reborn"); }, "The rebirth is refused: ", 0,
       [&] { return asker().value("reborn", 0) == 0; }},
      {[] { return std::string("/petreborn 999999"); }, "The pet's rebirth is refused: ", 0,
       [&] { return pet_reborn() == 0; }},
      {[&] { return "/petreborn " + std::to_string(pet_uid()); }, "is reborn (1)", ns::SUB_PET_REBORN_ACK,
       [&] { return pet_reborn() == 1; }},
      {[] { return "/level " + std::to_string(rules::stats::level_cap(0)); }, "Level ", ns::SUB_STATUS_TABLE,
       [] { return true; }},
      {[] { return std::string("/reborn"); }, "Reborn (1)", ns::SUB_CHAR_REBORN_ACK,
       [&] { return asker().value("reborn", 0) == 1; }},
  };
  for (const Step& st : steps) {
    const std::string text = st.line();
    const std::vector<Answer> out = say(text);
    EXPECT_TRUE(told(out, st.told)) << text;
    if (st.table != 0) {
      EXPECT_TRUE(std::ranges::any_of(out, [&](const Answer& a) { return a.sub == st.table; })) << text;
    }
    EXPECT_TRUE(st.done()) << text;
  }
}

// The developer character's /addword and /removeword edit the word filter's live list, from
// the next line on: a line saying a word it added mutes its speaker, one it removed does not;
// the list's own refusals are told; a player typing them is refused and the list unchanged.
TEST_F(AdminRows, TheDeveloperCharactersLiveWordCommands) {
  const std::filesystem::path list = dir / "data" / "slurs_live.json";
  ks2::test::ScopedEnv live_list{"KS2_SLURS_LIVE_PATH", list.string()};
  rules::chat::testing::reload_settings();
  (*rig->record(dev, vesper))["gm"] = true;
  players.enter(
      {.character = accounts::test_fixture::CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}});
  players.enter({.character = vesper, .account = 2, .name = "Vesper", .spot = {1, 1650, 1250}});
  const auto say = [&](bool developer, std::string_view text) {
    as(developer);
    return ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, rules::chat::say_body(rules::chat::LOCAL, text));
  };
  const struct {
    bool developer;
    const char* line;
    std::string told;
  } cases[] = {
      {false, "/addword zorbleq", std::string(ADMIN_REFUSED_LINE)},
      {true, "/addword", "Usage: /addword <word>"},
      {true, "/addword z.o.r", std::string(rules::chat::LIVE_TOO_SHORT)},
      {true, "/addword Zor-bleq", "\"zorbleq\" counts as a listed word from the next line on."},
      {true, "/ADDWORD zorbleq", "\"zorbleq\" is already on the list."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(told(say(c.developer, c.line), c.told));
  }
  EXPECT_TRUE(told(say(false, "what a zorbleq"), rules::chat::MUTED_SLUR));
  live().erase("mute");
  EXPECT_TRUE(told(say(false, "/removeword zorbleq"), ADMIN_REFUSED_LINE));
  EXPECT_TRUE(told(say(true, "/removeword zorbleq"), "\"zorbleq\" no longer counts from the next line on."));
  EXPECT_TRUE(told(say(true, "/removeword zorbleq"), "\"zorbleq\" is not on the list."));
  rig.advance(5.0);  // past the chat's pace
  const std::vector<Answer> said = say(false, "what a zorbleq");
  EXPECT_FALSE(told(said, rules::chat::MUTED_SLUR));
  EXPECT_TRUE(told(said, "what a zorbleq")) << "the line is said";
  EXPECT_FALSE(live().contains("mute"));
  // A list that cannot be read is not written over: the edit is refused and said so.
  core::write_atomic(list, "{not json");
  rules::chat::clear_slurs_cache();
  EXPECT_TRUE(told(say(true, "/addword quorble"), "The word list was not changed"));
}

}  // namespace
}  // namespace ks2::server::serve
