// The pet requests through the router on a real character store: the table, a point buy,
// the commands, a rename, the Defiler's picks and a battle pet's rebirth, each answered with the table as the
// store then holds it; a pet's skill table, the skills the battle engine fields that pet with; a body too
// short or a request out of the world answered by no handler, a pick away from the Defiler and a rebirth away
// from an NPC offering one stopped by the gate, and every refusal leaving the stored record as it was.
// Answers are read back with the pet and skill rules' own readers.
#include "rules/pets/pets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/defiler/defiler.h"
#include "rules/pets/crystals.h"
#include "rules/pets/fight.h"
#include "rules/pets/names.h"
#include "rules/pets/record.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"
#include "server/accounts/pets/pets.h"
#include "server/combat/battle.h"
#include "server/combat/units.h"
#include "server/serve/handlers/families.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using core::Json;
namespace ns = proto;
namespace defiler = rules::defiler;
namespace pr = rules::petres;

constexpr std::int64_t DEFILER = 700, FAR_DEFILER = 701, PET_SAGE = 702;
constexpr std::uint32_t IMP = 1, DRAKE = 2, LOCKED = 3, STRANGER = 77;
constexpr std::uint32_t CRITICAL = 17;

struct PetRequests : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]},
      {"id": 2, "name": "Thunderclap Drakeling", "file": 205, "tier": "deity", "growth": 1.2}]})"));
    rules::pets::reset_cache();
    // The pet table's rows carry the picks, as the programs that serve it install.
    defiler::install();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"pet_defile": true}]}}}},
      {"id": 701, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"pet_defile": true}]}}}},
      {"id": 702, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"pet_reborn": true, "accept_goto": "a"}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(pet_rows());
    Json drake = pet(DRAKE, "Drake");
    drake["species"] = 2;
    Json locked = pet(LOCKED, "Rex");
    locked["locked"] = true;
    live()["pets"] = Json::array({pet(IMP, "Pup"), drake, locked});
    live()["active_pet"] = IMP;
    live()["follow_pet"] = nullptr;
    live()["next_pet_uid"] = 4;
    session.talk = DEFILER;
  }
  void TearDown() override {
    ServeRig::TearDown();
    rules::pets::reset_cache();
    rules::pets::set_defiler_pack(nullptr);
    rules::pets::set_defiler_unpack(nullptr);
    rules::pets::set_defiler_bonus(nullptr);
  }
  static Json pet(std::uint32_t uid, std::string name) {
    return accounts::test_fixture::plain_pet(uid, std::move(name));
  }
  std::vector<Answer> send(std::uint16_t sub, core::Bytes body, Routed* why = nullptr) {
    return ask(router, ns::OP_STATUS_TABLE, sub, std::move(body), why);
  }
  static core::Bytes buy(std::uint32_t uid, std::uint16_t vit, std::uint16_t dex) {
    return core::ByteWriter().u32(uid).u16(vit).u16(0).u16(0).u16(dex).take();
  }
  static core::Bytes cmd(std::uint32_t uid, std::uint32_t c) {
    return core::ByteWriter().u32(uid).u32(c).take();
  }
  // The table among the answers, read as the client reads it.
  static std::vector<rules::pets::Pet> table(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_PET_LIST);
    EXPECT_TRUE(a) << "no pet table";
    return a ? rules::pets::read_list_body(a->body).second : std::vector<rules::pets::Pet>{};
  }
  static std::optional<pr::Ack> ack(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK);
    return a ? pr::parse_ack(a->body) : std::nullopt;
  }
  // The record as the store's reads leave it, for a refusal to leave as it was.
  // The stored record as every pet table leaves it: the points the ladder owes each pet handed.
  Json settled() {
    accounts::settle_pet_points(ctx->characters, id, accounts::test_fixture::CHAR);
    return live();
  }
  Json& stored_pet(std::size_t i) { return live()["pets"][i]; }
};

// Each row: a body one byte short and a request out of the world reach no handler and
// change nothing.
TEST_F(PetRequests, ShortBodiesAndRequestsOutOfTheWorldReachNoHandler) {
  const struct {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
  } rows[] = {
      {"points", ns::SUB_PET_POINTS, buy(IMP, 1, 0)},
      {"command", ns::SUB_PET_COMMAND, cmd(IMP, ns::PET_CMD_RELEASE)},
      {"rename", ns::SUB_PET_RENAME, rules::pets::rename_body(IMP, "Blaze")},
      {"defile", ns::SUB_DEFILE, defiler::request_body(DRAKE, defiler::MAJOR, CRITICAL, defiler::PART_DMG)},
      {"skill table", ns::SUB_PET_SKILL_REQUEST, core::ByteWriter().u32(IMP).take()},
      {"rebirth", ns::SUB_PET_REBORN, core::ByteWriter().u32(0).take()},
  };
  const Json before = settled();
  for (const auto& r : rows) {
    core::Bytes short_body(r.body.begin(), r.body.end() - 1);
    Routed why{};
    send(r.sub, short_body, &why);
    EXPECT_EQ(why, Routed::SHORT) << r.what;
    session.stage = Stage::Roster;
    send(r.sub, r.body, &why);
    EXPECT_EQ(why, Routed::STAGE) << r.what;
    session.stage = Stage::World;
    EXPECT_EQ(live(), before) << r.what;
  }
  Routed why{};
  session.stage = Stage::Roster;
  send(ns::SUB_PET_LIST_REQUEST, {}, &why);
  EXPECT_EQ(why, Routed::STAGE);
}

TEST_F(PetRequests, TheTableIsTheStoredPage) {
  const auto list = table(send(ns::SUB_PET_LIST_REQUEST, {}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "Pup");
  EXPECT_EQ(list[1].file, 205u);
  EXPECT_TRUE(list[2].locked());
  EXPECT_EQ(rules::pets::read_list_body(
                find(send(ns::SUB_PET_LIST_REQUEST, {}), ns::OP_STATUS_TABLE, ns::SUB_PET_LIST)->body)
                .first,
            IMP);
}

// The table brings an old pet record to the present shape and hands each pet the unspent
// points its level's ladder owes it before it is read, stored; a pet holding its due is left
// as it is.
TEST_F(PetRequests, TheTableHandsEachPetThePointsItsLadderOwes) {
  live()["pets"][0]["level"] = 100;
  live()["pets"][0]["unspent_points"] = 4;
  live()["pets"][2].erase("intimacy");  // an old record: loyalty and intimacy in one counter
  rig->save(id);
  const Json held = live()["pets"][1];
  const auto list = table(send(ns::SUB_PET_LIST_REQUEST, {}));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_GT(list[0].points, 4u);
  reopen(nullptr);
  EXPECT_EQ(live()["pets"][0]["unspent_points"], list[0].points);
  EXPECT_EQ(live()["pets"][1], held);
  EXPECT_TRUE(live()["pets"][2].contains("intimacy"));
}

// A buy beyond the pet's free pool moves no point at all; one within it lands whole.
TEST_F(PetRequests, PointsBeyondTheFreePoolAreRefusedWithNothingChanged) {
  const Json before = settled();
  auto list = table(send(ns::SUB_PET_POINTS, buy(IMP, 3, 2)));
  EXPECT_EQ(list.at(0).points, 4u);
  EXPECT_EQ(live(), before);
  list = table(send(ns::SUB_PET_POINTS, buy(IMP, 3, 1)));
  EXPECT_EQ(list.at(0).points, 0u);
  EXPECT_EQ(stored_pet(0)["allocated"]["vit"], 3);
  EXPECT_EQ(stored_pet(0)["allocated"]["dex"], 1);
  EXPECT_EQ(stored_pet(0)["unspent_points"], 0);
}

// A locked pet is not released; the commands a pet may take are kept on the record.
TEST_F(PetRequests, AReleaseOfALockedPetIsRefused) {
  const Json before = settled();
  EXPECT_EQ(table(send(ns::SUB_PET_COMMAND, cmd(LOCKED, ns::PET_CMD_RELEASE))).size(), 3u);
  EXPECT_EQ(live(), before);
  EXPECT_EQ(table(send(ns::SUB_PET_COMMAND, cmd(STRANGER, ns::PET_CMD_BATTLE))).size(), 3u);
  EXPECT_EQ(live(), before);
  send(ns::SUB_PET_COMMAND, cmd(DRAKE, ns::PET_CMD_BATTLE));
  EXPECT_EQ(live()["active_pet"], DRAKE);
  EXPECT_TRUE(table(send(ns::SUB_PET_COMMAND, cmd(IMP, ns::PET_CMD_FOLLOW))).at(0).following());
  EXPECT_EQ(live()["follow_pet"], IMP);
  EXPECT_EQ(table(send(ns::SUB_PET_COMMAND, cmd(IMP, ns::PET_CMD_RELEASE))).size(), 2u);
  EXPECT_EQ(live()["follow_pet"], nullptr);
}

// The nickname rule's refusal is acknowledged with its words and leaves the stored name.
TEST_F(PetRequests, ARenameTheNicknameRuleRefusesLeavesTheStoredName) {
  const Json before = settled();
  auto out = send(ns::SUB_PET_RENAME, rules::pets::rename_body(IMP, "Ab"));
  auto a = ack(out);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, pr::ACK_REFUSED);
  EXPECT_EQ(a->action, rules::pets::ACTION_RENAME);
  EXPECT_EQ(a->text, *rules::pets::nickname_refusal("Ab", "Imp"));
  EXPECT_EQ(table(out).at(0).name, "Pup");
  EXPECT_EQ(live(), before);
  out = send(ns::SUB_PET_RENAME, rules::pets::rename_body(IMP, "Blaze"));
  a = ack(out);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, pr::ACK_OK);
  EXPECT_EQ(table(out).at(0).name, "Blaze");
  EXPECT_EQ(stored_pet(0)["name"], "Blaze");
}

// A pick away from the Defiler is the gate's; at the Defiler the rules decide, 0 naming the
// battle pet, and a done pick is kept on the stored pet and told in the table.
TEST_F(PetRequests, TheDefilersPicksAreWorkedOnlyAtTheDefiler) {
  const core::Bytes major = defiler::request_body(0, defiler::MAJOR, CRITICAL, defiler::PART_DMG);
  const Json before = settled();
  for (const std::optional<std::int64_t> talk :
       {std::optional<std::int64_t>{}, std::optional(FAR_DEFILER), std::optional(GEM_MASTER)}) {
    session.talk = talk;
    Routed why{};
    const auto a = ack(send(ns::SUB_DEFILE, major, &why));
    EXPECT_EQ(why, Routed::NPC);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->code, pr::ACK_REFUSED);
    EXPECT_EQ(a->text, NOT_WORKED_HERE);
    EXPECT_EQ(live(), before);
  }
  session.talk = DEFILER;
  // The battle pet is an Imp, not of the tier: refused with the rules' words.
  auto out = send(ns::SUB_DEFILE, major);
  EXPECT_EQ(ack(out)->text, defiler::REFUSE_TIER);
  EXPECT_EQ(live(), before);
  live()["active_pet"] = DRAKE;
  out = send(ns::SUB_DEFILE, major);
  const auto a = ack(out);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, pr::ACK_OK);
  EXPECT_EQ(a->pet_uid, DRAKE);
  EXPECT_EQ(stored_pet(1)["defiled"], (Json{{"major", Json{{"row", "critical"}, {"part", "dmg"}}}}));
  EXPECT_EQ(table(out).at(1).defiled, stored_pet(1)["defiled"]);
  // The purse the pick was paid from, as the store holds it.
  const Answer* gold = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_TRUE(gold);
  EXPECT_EQ(core::load_u32(gold->body.data()), live()["gold"].get<std::int64_t>());
}

// The skill catalog and species that give the pets skills: the Imp lists four the catalog
// holds and one (99) it lacks; the Drake's species lists none, so it casts the catalog's
// pet defaults.
struct PetSkillTables : PetRequests {
  ks2::test::ScopedEnv skills_path{"KS2_SKILLS_PATH", std::nullopt};
  void SetUp() override {
    PetRequests::SetUp();
    put_json("skills.json", Json::parse(R"({"skills": [
      {"id": 11, "name": "Bite", "rank": 1},
      {"id": 12, "name": "Howl", "rank": 2, "target": "ally"},
      {"id": 13, "name": "Gust", "rank": 3},
      {"id": 14, "name": "Storm", "rank": 4},
      {"id": 21, "name": "Spark", "rank": 1, "pet_default": true},
      {"id": 20, "name": "Ember", "rank": 2, "pet_default": true}]})"));
    rules::skills::testing::reset();
    put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000],
       "rates": {"str": 1, "vit": 2, "dex": 1, "int": 3}, "skills": [14, 99, 11, 12, 13]},
      {"id": 2, "name": "Thunderclap Drakeling", "file": 205, "tier": "deity", "growth": 1.2}]})"));
    rules::pets::reset_cache();
  }
  void TearDown() override {
    PetRequests::TearDown();
    rules::skills::testing::reset();
  }
  struct Table {
    std::uint32_t uid, level, cap, reborn;
    std::vector<rules::skills::SkillRow> rows;
  };
  // The skill table answered for `uid`; nothing when none went out.
  std::optional<Table> skills_of(std::uint32_t uid) {
    const auto out = send(ns::SUB_PET_SKILL_REQUEST, core::ByteWriter().u32(uid).take());
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_TABLE);
    if (!a) return std::nullopt;
    EXPECT_EQ(out.size(), 1u);
    const auto word = [&](std::size_t i) { return core::load_u32(a->body.data() + 4 * i); };
    EXPECT_GE(a->body.size(), 20u);
    if (a->body.size() < 20) return std::nullopt;
    return Table{word(0), word(1), word(2), word(3), rules::skills::unpack_rows(a->body, 20, word(4))};
  }
};

// What a fight reads of a pet beside the stored record: nothing (the unit is built from
// the record alone).
struct PetFighters final : combat::BattleServices {
  combat::CharStats char_stats(const Json&) const override { return {}; }
};

// The table a pet is shown holds the skills the battle engine fields that stored pet with,
// each at the level it fights at and costing the MP a cast bills, in the species' order.
TEST_F(PetSkillTables, TheTableIsWhatTheBattleFieldsThePetWith) {
  const struct {
    const char* what;
    std::uint32_t uid;
    std::function<void(Json&)> shape;
    std::vector<std::uint32_t> ids;
  } cases[] = {
      {"a new pet casts its species' first skill", IMP, [](Json&) {}, {14}},
      {"a pet of level 45 has three open, the id the catalog lacks taking none",
       IMP,
       [](Json& p) { p["level"] = 45; },
       {14, 11, 12}},
      {"a reborn pet with Intelligence spent keeps all four",
       IMP,
       [](Json& p) {
         p["reborn"] = 1;
         p["allocated"]["int"] = 40;
       },
       {14, 11, 12, 13}},
      {"a species without skills casts the catalog's pet defaults",
       DRAKE,
       [](Json& p) { p["level"] = 25; },
       {20, 21}},
  };
  const PetFighters fighters;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json& stored = stored_pet(c.uid == IMP ? 0 : 1);
    c.shape(stored);
    const auto t = skills_of(c.uid);
    ASSERT_TRUE(t);
    const auto unit =
        combat::BattleSteps::_pet_unit(fighters, settled()["pets"][c.uid == IMP ? 0 : 1], 0, {});
    EXPECT_EQ(t->uid, c.uid);
    EXPECT_EQ(t->reborn, static_cast<std::uint32_t>(unit->reborn));
    EXPECT_EQ(t->cap, static_cast<std::uint32_t>(rules::skills::skill_level_cap(unit->reborn)));
    std::vector<std::uint32_t> ids;
    rules::skills::Levels shown;
    for (const auto& r : t->rows) {
      ids.push_back(r.id);
      shown.emplace_back(r.id, r.level);
      EXPECT_EQ(r.level, t->level);
      EXPECT_EQ(r.next_talent + r.next_gold, 0u);
      EXPECT_EQ(r.mp_cost, rules::skills::cast_cost(unit->bill_mp, r.level, r.rank)) << r.id;
    }
    EXPECT_EQ(ids, c.ids);
    rules::skills::Levels fought = unit->skills;
    std::ranges::sort(shown);
    std::ranges::sort(fought);
    EXPECT_EQ(shown, fought);
  }
}

// 0 names the battle pet; a uid the character does not own, or 0 with no battle pet, gets
// no table.
TEST_F(PetSkillTables, OnlyAnOwnedPetIsAnswered) {
  const auto battle = skills_of(0);
  ASSERT_TRUE(battle);
  EXPECT_EQ(battle->uid, IMP);
  EXPECT_FALSE(skills_of(STRANGER));
  live()["active_pet"] = nullptr;
  EXPECT_FALSE(skills_of(0));
  EXPECT_TRUE(skills_of(DRAKE));
}

// A battle pet at the top of its tier with full intimacy, whose owner is reborn once and
// holds the reputation a rebirth costs.
struct PetRebirths : PetRequests {
  void SetUp() override {
    PetRequests::SetUp();
    Json& imp = stored_pet(0);
    imp["level"] = rules::pets::reborn_level(imp);
    imp["intimacy"] = rules::pets::REBORN_INTIMACY;
    live()["reborn"] = 1;
    live()["reputation"] = rules::pets::REBORN_REPUTATION + 10;
    session.talk = PET_SAGE;
  }
  std::vector<Answer> reborn(std::uint32_t uid = 0, Routed* why = nullptr) {
    return send(ns::SUB_PET_REBORN, core::ByteWriter().u32(uid).take(), why);
  }
  static core::Bytes answer(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN_ACK);
    EXPECT_TRUE(a) << "no rebirth answer";
    return a ? a->body.bytes() : core::Bytes{};
  }
};

TEST_F(PetRebirths, TheBattlePetIsRebornOnTheStoreAndTheReputationPaid) {
  const std::vector<Answer> out = reborn();
  EXPECT_EQ(answer(out), u32s({rules::pets::REBORN_OK, IMP, 1}));
  // The table shows the new tier; the status table is told the reputation spent.
  const std::vector<rules::pets::Pet> shown = table(out);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].level, 1);
  EXPECT_NE(find(out, ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE), nullptr);
  reopen(nullptr);
  EXPECT_EQ(stored_pet(0)["reborn"], 1);
  EXPECT_EQ(stored_pet(0)["level"], 1);
  EXPECT_EQ(live()["reputation"], 10);
}

TEST_F(PetRebirths, ARefusalIsAnsweredWithItsReasonAndMovesNothing) {
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::uint32_t uid;
    std::uint32_t reason;
  };
  const Case cases[] = {
      {"no battle pet", [](Json& c) { c["active_pet"] = nullptr; }, 0, rules::pets::REBORN_NO_PET},
      {"a pet the character does not own", [](Json&) {}, STRANGER, rules::pets::REBORN_NO_PET},
      {"an owner not reborn past the pet", [](Json& c) { c["reborn"] = 0; }, 0,
       rules::pets::REBORN_CHAR_TIER},
      {"too little reputation", [](Json& c) { c["reputation"] = rules::pets::REBORN_REPUTATION - 1; }, 0,
       rules::pets::REBORN_REPUTATION_SHORT},
      {"a pet below its tier's top", [](Json& c) { c["pets"][0]["level"] = 99; }, 0,
       rules::pets::REBORN_LEVEL_SHORT},
      {"a pet short of full intimacy", [](Json& c) { c["pets"][0]["intimacy"] = 100; }, 0,
       rules::pets::REBORN_INTIMACY_SHORT},
  };
  for (const Case& c : cases) {
    const Json keep = settled();
    c.change(live());
    const Json before = settled();
    const std::vector<Answer> out = reborn(c.uid);
    const core::Bytes got = answer(out);
    ASSERT_EQ(got.size(), 12u) << c.what;
    EXPECT_EQ(word_at(got, 0), c.reason) << c.what;
    EXPECT_NE(find(out, ns::OP_STATUS_TABLE, ns::SUB_PET_LIST), nullptr) << c.what;
    EXPECT_EQ(find(out, ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE), nullptr) << c.what;
    EXPECT_EQ(settled(), before) << c.what;
    live() = keep;
  }
}

TEST_F(PetRebirths, ARebirthAwayFromAnNpcOfferingOneIsStoppedByTheGate) {
  for (const std::optional<std::int64_t> talk : {std::optional<std::int64_t>{}, std::optional(DEFILER)}) {
    session.talk = talk;
    Routed why{};
    EXPECT_TRUE(reborn(0, &why).empty());
    EXPECT_EQ(why, Routed::NPC);
    EXPECT_EQ(stored_pet(0).value("reborn", 0), 0);
  }
}

}  // namespace
}  // namespace ks2::server::serve
