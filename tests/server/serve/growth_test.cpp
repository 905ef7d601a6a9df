// The growth family through the router on a real character store: the status table is the
// store's figures (the stored bars under the derived maxima, the rebirth counted) and shows
// the bars the battle fields the character with, spent attribute points and a skill's
// Upgrade click are stored and outlive a reopening of the store, an Item Mall purchase puts
// the goods in the stored bag and takes the ingots, Gold Ingots bought at an NPC that sells
// them are paid from the stored purse (and only there), the rebirth is the store's with its
// gates and closes the connection once it went through, and every row refuses a short body,
// the wrong stage and (the rebirth) the want of a rebirth sage in reach.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/store/services.h"
#include "server/combat/battle.h"
#include "server/combat/units.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using core::Json;
namespace ns = proto;
namespace st = proto::status_table;

constexpr std::int64_t SAGE = 700, EXCHANGE = 710;
constexpr std::int64_t EMBER = 101;

std::uint32_t u32_at(const core::Bytes& b, std::size_t at) {
  return core::load_u32(b.data() + at);
}
// An attribute-point request of `n` points into `stat`.
core::Bytes points(std::string_view stat, std::uint16_t n) {
  core::ByteWriter w;
  w.zeros(ns::STAT_POINT_BODY);
  w.patch_u16(4, ns::STAT_POINT_CONST);
  for (const auto& [key, at] : ns::STAT_POINT_SLOTS)
    if (key == stat) w.patch_u16(at, n);
  return w.take();
}

struct GrowthRows : ServeRig {
  Router router;
  ks2::test::ScopedEnv skills_path{"KS2_SKILLS_PATH", std::nullopt};
  ks2::test::ScopedEnv all_ranks{"KS2_UNLOCK_ALL_RANKS", std::nullopt};
  void SetUp() override {
    ServeRig::SetUp();
    // The skill catalog beside the item tables: a skill of rank I and one of rank II.
    put_json("skills.json", Json::parse(R"({"skills": [
      {"id": 101, "name": "Ember", "rank": 1, "classes": [[0, 0]]},
      {"id": 102, "name": "Blaze", "rank": 2, "classes": [[0, 0]]}]})"));
    rules::skills::testing::reset();
    // The rebirth sage beside the character, and the gem master, who does not rebirth.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"reborn": true}]}}}},
      {"id": 710, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"ingot_buy": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(growth_rows());
    session.talk = SAGE;
  }
  std::vector<Answer> status() { return ask(router, ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, {}); }
  // The status table among the answers; one of zeros (a failure) when none went out.
  static Answer table(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE);
    EXPECT_NE(a, nullptr);
    return a ? *a : Answer{0, 0, core::Bytes(st::ST_BODY + st::ST_TAIL, 0)};
  }
  void TearDown() override {
    rules::skills::testing::reset();
    ServeRig::TearDown();
  }
  // The store opened anew from what it saved, and the session's Context over it.
  void restart() { reopen(nullptr); }
};

TEST_F(GrowthRows, RowsRefuseAShortBodyAndTheWrongStage) {
  struct Case {
    const char* name;
    std::uint16_t op, sub;
    core::Bytes good;
  };
  const Case cases[] = {
      {"status table", ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE, {}},
      {"attribute points", ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, points("vit", 1)},
      {"skill table", ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST, {}},
      {"skill upgrade", ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE, u32s({EMBER})},
      {"mall purchase", ns::OP_STATUS, ns::SUB_MALL_BUY, u32s({1, RED, 1, 1})},
      {"rebirth", ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, u32s({0})},
      {"ingot purchase", ns::OP_STATUS, ns::SUB_INGOT_BUY, u32s({EXCHANGE, 1})},
  };
  live()["unspent_points"] = 5;
  live()["talent"] = 1000;
  live()["gold"] = 100000;
  const std::string before = rig->encode(true);
  for (const Case& c : cases) {
    Routed why{};
    if (!c.good.empty()) {
      const core::Bytes cut(c.good.begin(), c.good.end() - 1);
      EXPECT_TRUE(ask(router, c.op, c.sub, cut, &why).empty()) << c.name;
      EXPECT_EQ(why, Routed::SHORT) << c.name;
    }
    session.stage = Stage::Roster;
    EXPECT_TRUE(ask(router, c.op, c.sub, c.good, &why).empty()) << c.name;
    EXPECT_EQ(why, Routed::STAGE) << c.name;
    session.stage = Stage::World;
  }
  EXPECT_TRUE(rig->encode(true) == before);  // nothing stopped moved anything
}

TEST_F(GrowthRows, TheStatusTableIsTheStoredBarsUnderTheDerivedMaxima) {
  // A reborn character, hurt: the page shows the bar the store holds and the fights start
  // from, under the maxima of the derived stats with the rebirth counted.
  live()["reborn"] = 1;
  live()["level"] = 60;
  live()["hp"] = 37;
  live()["mp"] = 12;
  live()["unspent_points"] = 4;
  live()["exp"] = 900;
  const rules::stats::Stats derived = accounts::char_stats(*rig.store, live());
  const accounts::Maxima full = rig->services().char_stats(live());
  const Answer t = table(status());
  EXPECT_EQ(u32_at(t.body, st::ST_HP_CUR), 37u);
  EXPECT_EQ(u32_at(t.body, st::ST_MP_CUR), 12u);
  EXPECT_EQ(u32_at(t.body, st::ST_HP_MAX), full.max_hp);
  EXPECT_EQ(u32_at(t.body, st::ST_MP_MAX), full.max_mp);
  EXPECT_EQ(u32_at(t.body, st::ST_ATK), derived.atk);
  EXPECT_EQ(u32_at(t.body, st::ST_SPD), derived.spd);
  EXPECT_EQ(u32_at(t.body, st::ST_LEVEL), 60u);
  EXPECT_EQ(u32_at(t.body, st::ST_REBORN), 1u);
  EXPECT_EQ(u32_at(t.body, st::ST_POINTS), 4u);
  EXPECT_EQ(u32_at(t.body, st::ST_CUR_EXP), 900u);
  EXPECT_EQ(u32_at(t.body, st::ST_LEVEL_EXP), rules::stats::exp_to_next(60, 1));
  EXPECT_EQ(u32_at(t.body, st::ST_STR), accounts::stat_points_of(live()).at("str"));
  // A record that keeps no bar reads full.
  live().erase("hp");
  EXPECT_EQ(u32_at(table(status()).body, st::ST_HP_CUR), full.max_hp);
}

// What a fight over the character store reads of a stored character: the store's fight
// stats.
struct StoredFighters final : combat::BattleServices {
  explicit StoredFighters(const accounts::CharacterStore& s) : store(s) {}
  const accounts::CharacterStore& store;
  combat::CharStats char_stats(const Json& c) const override {
    const rules::stats::Stats st = accounts::fight_stats(store, c);
    combat::CharStats out;
    out.level = st.level;
    out.max_hp = st.max_hp;
    out.max_mp = st.max_mp;
    out.atk = st.atk;
    out.spd = st.spd;
    out.def = static_cast<double>(st.def);
    out.gear = st.gear;
    return out;
  }
};

TEST_F(GrowthRows, TheStatusTableShowsTheBarsTheBattleFieldsAGearedRebornCharacterWith) {
  constexpr std::int64_t HALE_RING = 4101;
  Json ring = entry(HALE_RING, "Hale Ring");
  ring["stackable"] = false;
  ring["max_stack"] = 1;
  ring["equip"] = Json{{"slot", "ring"}, {"bonus", {{"hp", 300}, {"vit", 20}, {"int", 15}}}};
  put_items("gear.json", Json::array({ring}));
  // The store opened again with the library's own stat service in place of the rig's.
  ctx.reset();
  rig.store->flush();
  rig.store = std::make_unique<accounts::CharacterStore>(rig.settings(), rig.loop, accounts::Services{});
  make_context();
  live()["level"] = 60;
  const std::int64_t unborn_hp = accounts::fight_stats(*rig.store, live()).max_hp;
  live()["reborn"] = 1;
  live()["path"] = Json::array({Json::array({0, 0}), Json::array({0, 0})});
  const std::int64_t bare_hp = accounts::fight_stats(*rig.store, live()).max_hp;
  live()["equipment"] = Json{{"ring", HALE_RING}};
  live()["hp"] = 312;
  live()["mp"] = 40;
  const Answer t = table(status());
  // Gear and rebirth both count in what the page shows.
  ASSERT_GE(u32_at(t.body, st::ST_HP_MAX), bare_hp + 300);
  ASSERT_NE(bare_hp, unborn_hp);

  rules::rng::Pcg64Source dice{3};
  StoredFighters fighters(*rig.store);
  combat::BattleSetup setup;
  setup.identity_hex = id;
  setup.character = live();
  setup.monsters = {Json{{"id", 1}, {"name", "Wolf"}, {"hp", 10}, {"atk", 1}, {"spd", 1}, {"file", 3}}};
  setup.wild = true;
  const combat::Battle battle(fighters, dice, std::move(setup));
  const combat::Unit& me = *battle.leader().unit;
  EXPECT_EQ(u32_at(t.body, st::ST_HP_MAX), static_cast<std::uint32_t>(me.max_hp));
  EXPECT_EQ(u32_at(t.body, st::ST_HP_CUR), static_cast<std::uint32_t>(me.hp));
  EXPECT_EQ(u32_at(t.body, st::ST_MP_MAX), static_cast<std::uint32_t>(me.max_mp));
  EXPECT_EQ(u32_at(t.body, st::ST_MP_CUR), static_cast<std::uint32_t>(me.mp));
  EXPECT_EQ(u32_at(t.body, st::ST_HP_CUR), 312u);
}

TEST_F(GrowthRows, SpentPointsAreStoredAndOutliveARestart) {
  live()["unspent_points"] = 5;
  const std::int64_t vit = accounts::stat_points_of(live()).at("vit");
  const Answer t = table(ask(router, ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, points("vit", 3)));
  EXPECT_EQ(u32_at(t.body, st::ST_POINTS), 2u);
  EXPECT_EQ(u32_at(t.body, st::ST_STA), vit + 3);
  restart();
  EXPECT_EQ(live()["allocated"]["vit"], 3);
  EXPECT_EQ(live()["unspent_points"], 2);
  const Answer again = table(status());
  EXPECT_EQ(u32_at(again.body, st::ST_POINTS), 2u);
  EXPECT_EQ(u32_at(again.body, st::ST_STA), vit + 3);
  // More than the pool holds is refused whole; the table tells the pool as it stays.
  const Answer refused = table(ask(router, ns::OP_STATUS_TABLE, ns::SUB_STAT_POINT, points("str", 3)));
  EXPECT_EQ(u32_at(refused.body, st::ST_POINTS), 2u);
  EXPECT_FALSE(live()["allocated"].contains("str") && live()["allocated"]["str"] != 0);
}

TEST_F(GrowthRows, ASkillUpgradeIsStoredAndItsCostTaken) {
  live()["talent"] = 500;
  live()["gold"] = 100000;
  const auto [talent, gold] = rules::skills::invest_step(1, 0, 0);
  const std::vector<Answer> out = ask(router, ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE, u32s({EMBER}));
  const Answer* ack = find(out, ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE_ACK);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->body, u32s({ns::UP_OK, EMBER, 1, static_cast<std::uint32_t>(talent)}));
  const Answer* gold_push = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_NE(gold_push, nullptr);
  EXPECT_EQ(u32_at(gold_push->body, 0), 100000 - gold);
  const Answer* skills = find(out, ns::OP_STATUS_TABLE, ns::SUB_SKILL_TABLE);
  ASSERT_NE(skills, nullptr);
  EXPECT_EQ(u32_at(skills->body, 0), 500 - talent);
  ASSERT_EQ(u32_at(skills->body, 8), 1u);  // Ember alone: Blaze's rank stays shut
  const rules::skills::SkillRow row = rules::skills::unpack_row(core::ByteView(skills->body).subspan(12));
  EXPECT_EQ(row.id, EMBER);
  EXPECT_EQ(row.invested, talent);
  restart();
  EXPECT_EQ(live()["talent"], 500 - talent);
  EXPECT_EQ(live()["gold"], 100000 - gold);
  EXPECT_EQ(live()["skill_talent"][std::to_string(EMBER)], talent);
  // The table asked for after the restart is the stored one.
  const std::vector<Answer> table = ask(router, ns::OP_STATUS_TABLE, ns::SUB_SKILL_REQUEST, {});
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].body, skills->body);
}

TEST_F(GrowthRows, ASkillUpgradeRefusalMovesNothing) {
  struct Case {
    const char* name;
    std::uint32_t skill;
    std::int64_t talent, gold;
    std::uint32_t code;
  };
  const Case cases[] = {
      {"a skill outside the loadout", 102, 500, 100000, ns::UP_UNKNOWN},
      {"short of talent", EMBER, 10, 100000, ns::UP_NO_TALENT},
      {"short of gold", EMBER, 500, 0, ns::UP_NO_GOLD},
  };
  for (const Case& c : cases) {
    live()["talent"] = c.talent;
    live()["gold"] = c.gold;
    const std::vector<Answer> out = ask(router, ns::OP_STATUS_TABLE, ns::SUB_SKILL_UPGRADE, u32s({c.skill}));
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(u32_at(out[0].body, 0), c.code) << c.name;
    EXPECT_EQ(live()["talent"], c.talent) << c.name;
    EXPECT_EQ(live()["gold"], c.gold) << c.name;
  }
}

struct MallRows : GrowthRows {
  void SetUp() override {
    GrowthRows::SetUp();
    put_items("items.json", Json::array({entry(RED, "Red Potion")}));
    put_json("mall.json", Json::parse(R"({"tabs": {
      "potion": [{"type": 20001, "gold": 5}],
      "new": [{"type": 20001, "gold": 9, "soon": true}]}})"));
    live()["gold_ingots"] = 50;
  }
  std::vector<Answer> buy(std::uint32_t tab, std::uint32_t qty, std::uint32_t currency = 1) {
    return ask(router, ns::OP_STATUS, ns::SUB_MALL_BUY, u32s({tab, RED, qty, currency}));
  }
  // The notice line a purchase ends with (0x07/0x44): its words.
  static std::string line_of(const std::vector<Answer>& out) {
    if (out.empty() || out.back().sub != ns::SUB_EQUIP_REFUSE || out.back().body.size() < 5) return "";
    return std::string(out.back().body.begin() + 4, out.back().body.end() - 1);
  }
  std::int64_t reds() {
    std::int64_t n = 0;
    for (const auto& [slot, e] : bag().items())
      if (e.is_object() && e.value("type", 0) == RED) n += e.value("qty", 0);
    return n;
  }
};

TEST_F(MallRows, APurchasePutsTheGoodsInTheStoredBagAndTakesTheIngots) {
  const std::vector<Answer> out = buy(1, 3);
  // The ingots, the bag and the notice line, in that order.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], (Answer{ns::OP_STATUS, ns::SUB_INGOTS, u32s({0, 35})}));
  EXPECT_EQ(out[1].sub, ns::SUB_INVENTORY);
  EXPECT_EQ(line_of(out), "You bought 3 x Red Potion for 15 Gold Ingots.");
  restart();
  EXPECT_EQ(reds(), 3);
  EXPECT_EQ(live()["gold_ingots"], 35);
}

TEST_F(MallRows, ARefusedPurchaseMovesNothing) {
  struct Case {
    const char* name;
    std::uint32_t tab, qty, currency;
    std::string_view line;  // what the notice box then says
    bool full_bag = false;
  };
  const Case cases[] = {
      {"a tab that does not sell it", 2, 1, 1, "The Item Mall does not sell that for Gold Ingots."},
      {"a row not for sale yet", 0, 1, 1, "Coming soon."},
      {"more than the ingots pay for", 1, 11, 1,
       "You do not have enough Gold Ingots for that many. Buy fewer, or get more Gold Ingots first."},
      {"a currency the row is not sold in", 1, 1, 2, "The Item Mall does not sell that for Silver Ingots."},
      {"none at all", 1, 0, 1, "Say how many to buy: 1 or more."},
      {"a negative quantity cut to 32 bits", 1, 0xFFFFFFFFu, 1,
       "You do not have enough Gold Ingots for that many. Buy fewer, or get more Gold Ingots first."},
      {"a bag with no room", 1, 1, 1, "Inventory is full, please make space.", true},
  };
  for (const Case& c : cases) {
    bag() = Json::object();
    if (c.full_bag) fill(96);
    const std::vector<Answer> out = buy(c.tab, c.qty, c.currency);
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr) << c.name;
    EXPECT_EQ(line_of(out), c.line) << c.name;
    const Answer* ingots = find(out, ns::OP_STATUS, ns::SUB_INGOTS);
    ASSERT_NE(ingots, nullptr) << c.name;
    EXPECT_EQ(ingots->body, u32s({0, 50})) << c.name;
    EXPECT_EQ(reds(), 0) << c.name;
    EXPECT_EQ(live()["gold_ingots"], 50) << c.name;
  }
}

struct IngotRows : GrowthRows {
  void SetUp() override {
    GrowthRows::SetUp();
    session.talk = EXCHANGE;
    live()["gold"] = 1000000;
    live()["gold_ingots"] = 2;
  }
  std::vector<Answer> buy(std::uint32_t count, std::uint32_t npc = EXCHANGE, Routed* why = nullptr) {
    return ask(router, ns::OP_STATUS, ns::SUB_INGOT_BUY, u32s({npc, count}), why);
  }
  // The gold, the ingots and the notice line, in that order, as the store then holds them.
  static void told(const std::vector<Answer>& out, std::uint32_t gold, std::uint32_t ingots,
                   std::string_view line, const char* what) {
    ASSERT_EQ(out.size(), 3u) << what;
    EXPECT_EQ(out[0], (Answer{ns::OP_VITALS, ns::SUB_VITALS_GOLD, u32s({gold})})) << what;
    EXPECT_EQ(out[1], (Answer{ns::OP_STATUS, ns::SUB_INGOTS, u32s({0, ingots})})) << what;
    EXPECT_EQ(out[2].sub, ns::SUB_EQUIP_REFUSE) << what;
    EXPECT_EQ(std::string(out[2].body.begin() + 4, out[2].body.end() - 1), line) << what;
  }
};

TEST_F(IngotRows, IngotsBoughtAreStoredAndThePurseTold) {
  // Four at 250,000 each take a purse of exactly 1,000,000.
  told(buy(4), 0, 6, "You bought 4 Gold Ingots for 1,000,000 gold.", "four");
  restart();
  EXPECT_EQ(live()["gold"], 0);
  EXPECT_EQ(live()["gold_ingots"], 6);
}

TEST_F(IngotRows, ARefusedPurchaseMovesNothing) {
  struct Case {
    const char* what;
    std::uint32_t count;
    std::string_view line;
  };
  const std::string_view count_line = "You can buy 1 to 17,179 Gold Ingots at a time.";
  const Case cases[] = {
      {"none", 0, count_line},
      {"one past the most a purchase may buy", 17180, count_line},
      {"a negative count cut to 32 bits", 0xFFFFFFFFu, count_line},
      {"one more than the purse pays for", 5, "You do not have enough gold for that many Gold Ingots."},
  };
  for (const Case& c : cases) {
    told(buy(c.count), 1000000, 2, c.line, c.what);
    EXPECT_EQ(live()["gold"], 1000000) << c.what;
    EXPECT_EQ(live()["gold_ingots"], 2) << c.what;
  }
}

TEST_F(IngotRows, OnlyTheNpcTalkedToThatSellsThemSellsThem) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> talk;
    std::uint32_t named;
  };
  const Case cases[] = {
      {"talking to nobody", std::nullopt, EXCHANGE},
      {"talking to an NPC who sells none", SAGE, SAGE},
      {"naming another NPC than the one talked to", EXCHANGE, SAGE},
  };
  for (const Case& c : cases) {
    session.talk = c.talk;
    Routed why{};
    EXPECT_TRUE(buy(1, c.named, &why).empty()) << c.what;
    EXPECT_EQ(why, Routed::NPC) << c.what;
    EXPECT_EQ(live()["gold"], 1000000) << c.what;
    EXPECT_EQ(live()["gold_ingots"], 2) << c.what;
  }
}

TEST_F(GrowthRows, TheRebirthIsTheStoresWithItsGates) {
  const auto answer = [&](std::uint32_t pick) {
    const std::vector<Answer> out = ask(router, ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, u32s({pick}));
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? core::Bytes{} : out[0].body.bytes();
  };
  // Below the level cap: refused, the record as it was.
  EXPECT_EQ(answer(0), u32s({ns::CHAR_REBORN_LEVEL, 0, 0}));
  EXPECT_EQ(live()["level"], 10);
  live()["level"] = rules::stats::level_cap(0);
  // A pick the stat rules do not know.
  EXPECT_EQ(answer(9), u32s({ns::CHAR_REBORN_PICK, 0, 9}));
  // Away from the sage the gate stops it and nothing is answered.
  session.talk = GEM_MASTER;
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN, u32s({0}), &why).empty());
  EXPECT_EQ(why, Routed::NPC);
  EXPECT_EQ(live().value("reborn", 0), 0);
  session.talk = SAGE;
  // No refusal closes the connection: the player stays in the world.
  EXPECT_FALSE(ctx->out.take_close());
  // Reborn as pick 2 (class 0, gender 1), and stored so; the connection closes for the
  // next log-in, which builds the new class and gender from the record.
  EXPECT_EQ(answer(2), u32s({ns::CHAR_REBORN_OK, 1, 2}));
  EXPECT_TRUE(ctx->out.take_close());
  restart();
  EXPECT_EQ(live()["reborn"], 1);
  EXPECT_EQ(live()["gender"], 1);
  EXPECT_EQ(live()["level"], rules::stats::reborn_start_level(1));
  EXPECT_EQ(u32_at(table(status()).body, st::ST_REBORN), 1u);
}

}  // namespace
}  // namespace ks2::server::serve
