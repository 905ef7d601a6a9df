#include "server/accounts/crafting/gem_services.h"

#include <gtest/gtest.h>

#include "rules/gems/combine.h"
#include "rules/gems/sockets.h"
#include "rules/gems/table.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace gems = rules::gems;
using rules::rng::Scripted;

constexpr std::int64_t ARMOR = 701, HOLY = 9200;
std::int64_t ruby(std::int64_t grade) {
  return gems::item_for("gem", 1, grade);
}
std::int64_t black(std::int64_t grade) {
  return gems::item_for("gem", 4, grade);
}
constexpr std::int64_t DUST = gems::IMPERFECT_STARDUST;

struct GemServices : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    gems::testing::reset();
    Json armor = entry(ARMOR, "Armor");
    armor["equip"] = {{"slot", "armor"}};
    Json holy = entry(HOLY, "Holy Armor");
    holy["equip"] = {{"slot", "armor"}};
    holy["set"] = "holy";
    holy["tier"] = 1;
    put_items("gear.json", Json::array({armor, holy}));
  }
  void TearDown() override {
    gems::testing::reset();
    BagRig::TearDown();
  }
  void put(std::int64_t slot, std::int64_t type, std::int64_t qty = 1) {
    bag()[std::to_string(slot)] = Json{{"type", type}, {"qty", qty}};
  }
};

TEST_F(GemServices, EveryRefusalSpendsNothing) {
  struct Case {
    const char* name;
    std::function<GemAnswer(GemServices&)> call;
    std::string refusal;
    std::int64_t item;
  };
  const std::int64_t big = std::int64_t{1} << 40;
  const std::vector<Case> cases = {
      {"imbue into its own slot", [](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 1, 1); },
       "nothing there", 0},
      {"imbue from an empty slot", [](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 0, 40); },
       "nothing there", 0},
      {"imbue from slot 2^40", [=](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 0, big); },
       "nothing there", 0},
      {"imbue from slot -1", [](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 0, -1); },
       "nothing there", 0},
      {"imbue an unstruck Holy piece", [](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 5, 1); },
       std::string(gems::REFUSE_HOLY), black(3)},
      {"imbue a potion", [](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 0, 6); },
       std::string(gems::REFUSE_NOT_GEM), RED},
      {"combine one gem with itself",
       [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 1, 1, {}); }, "nothing there", 0},
      {"combine with an empty slot",
       [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 1, 40, {}); }, "nothing there", 0},
      {"the stardust slot is a gem slot",
       [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 2, 3, 2); }, "nothing there", 0},
      {"the stardust slot is empty",
       [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 2, 3, 41); }, "nothing there", 0},
      {"grades differ", [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 1, 2, {}); },
       std::string(gems::REFUSE_GRADE), black(3)},
      {"a grade that takes a stardust, none given",
       [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 2, 3, {}); },
       std::string(gems::REFUSE_NO_STARDUST), ruby(7)},
      {"a gem with no diamond", [](GemServices& t) { return convert_gem(*t.rig, t.id, CHAR, 7); },
       std::string(gems::REFUSE_NO_DIAMOND), 34008},
      {"convert an empty slot", [](GemServices& t) { return convert_gem(*t.rig, t.id, CHAR, 40); },
       "nothing there", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Scripted none{};
    reopen_with(&none);
    bag() = Json::object();
    put(0, ARMOR);
    put(1, black(3));
    put(2, ruby(7));
    put(3, ruby(7));
    put(4, DUST);
    bag()["5"] = Json{{"type", HOLY}, {"qty", 1}, {"holy", Json::object()}};
    put(6, RED);
    put(7, 34008);
    const Json before = live();
    const auto saved = saves();
    const GemAnswer got = k.call(*this);
    EXPECT_EQ(got.refusal, k.refusal);
    EXPECT_EQ(got.item, k.item);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(saves(), saved);
  }
  EXPECT_EQ(imbue_gem(*rig, id, 77, 0, 1).refusal, "no character");
}

TEST_F(GemServices, ImbuingSeatsAndPushesOut) {
  put(0, ARMOR);
  bag()["0"]["gems"] = Json::array({black(10), black(10), black(10)});
  put(1, black(11), 2);
  const GemAnswer got = imbue_gem(*rig, id, CHAR, 0, 1);
  EXPECT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.item, ARMOR);
  EXPECT_EQ(got.detail, black(10));
  EXPECT_EQ(bag()["0"]["gems"], Json::array({black(11), black(10), black(10)}));
  EXPECT_EQ(bag()["1"]["qty"], 1);
}

TEST_F(GemServices, CombiningSpendsWhatTheOutcomeSpends) {
  struct Case {
    const char* name;
    std::int64_t a_qty;  // the stack in slot 1; slot 2 a second stack of one unless `same`
    bool same;
    std::int64_t grade;
    bool dust;
    GemForce force;
    std::int64_t item, detail;
    std::int64_t a_left, b_left, dust_left;  // -1: the slot is gone
  };
  const Case cases[] = {
      {"free grade, stardust stays", 1, false, 6, true, {}, ruby(7), 1, -1, -1, 1},
      {"a forced loss keeps the first", 1, false, 7, true, false, ruby(7), 0, 1, -1, -1},
      {"a forced win", 1, false, 7, true, true, ruby(8), 1, -1, -1, -1},
      {"asked once", 1, false, 7, true, std::function<bool()>([] { return true; }), ruby(8), 1, -1, -1, -1},
      {"a stack of two, won", 2, true, 6, false, {}, ruby(7), 1, -1, -1, 1},
      {"a stack of two, lost", 2, true, 7, true, false, ruby(7), 0, 1, 1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    put(1, ruby(k.grade), k.a_qty);
    if (!k.same) put(2, ruby(k.grade));
    put(3, DUST);
    const std::int64_t b = k.same ? 1 : 2;
    const GemAnswer got = combine_gems(
        *rig, id, CHAR, 1, b, k.dust ? std::optional<std::int64_t>(3) : std::nullopt, false, k.force);
    EXPECT_EQ(got.refusal, std::nullopt);
    EXPECT_EQ(got.item, k.detail ? k.item : ruby(k.grade));
    EXPECT_EQ(got.detail, k.detail);
    auto left = [&](std::int64_t s) {
      return bag().contains(std::to_string(s)) ? bag()[std::to_string(s)]["qty"].get<std::int64_t>() : -1;
    };
    if (k.detail) {
      EXPECT_GE(
          owed_count(&live(), k.item) +
              [&] {
                std::int64_t n = 0;
                for (const auto& [key, e] : bag().items())
                  if (e["type"] == k.item) n += e["qty"].get<std::int64_t>();
                return n;
              }(),
          1);
    } else {
      EXPECT_EQ(left(1), k.a_left);
    }
    if (!k.same) {
      EXPECT_EQ(left(2), k.b_left);
    }
    EXPECT_EQ(left(3), k.dust_left);
  }
}

TEST_F(GemServices, AFullBagQueuesTheResultOrRefusesWhenTheQueueIsFullToo) {
  fill(94, 2);  // slots 2..95 full
  put(0, ruby(3), 3);
  put(1, ruby(3), 3);
  GemAnswer got = combine_gems(*rig, id, CHAR, 0, 1, {});
  EXPECT_EQ(got.item, ruby(4));
  EXPECT_EQ(owed_count(&live(), ruby(4)), 1);
  Json queue = Json::array();
  for (int i = 0; i < OWED_MAX; ++i) queue.push_back(Json{{"type", SWORD}, {"qty", 1}});
  live()["owed_items"] = queue;
  const Json before = live();
  got = combine_gems(*rig, id, CHAR, 0, 1, {});
  EXPECT_EQ(got.refusal, "bag full");
  EXPECT_EQ(live(), before);
  // Spending the last of a stack frees its slot for the result.
  bag()["0"]["qty"] = 1;
  bag()["1"]["qty"] = 1;
  got = combine_gems(*rig, id, CHAR, 0, 1, {});
  EXPECT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(bag()["0"]["type"], ruby(4));
}

TEST_F(GemServices, ConvertingMakesTheDiamond) {
  Scripted rng{std::uint64_t{1}};
  reopen_with(&rng);
  put(4, 34027, 2);
  const GemAnswer got = convert_gem(*rig, id, CHAR, 4);
  EXPECT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.item, 35032);
  EXPECT_EQ(got.detail, 34027);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_EQ(bag()["0"]["type"], 35032);
}

TEST_F(GemServices, AStackWithoutACountIsOneAndIsSpent) {
  Scripted rng{std::uint64_t{1}};
  reopen_with(&rng);
  struct Case {
    const char* name;
    std::vector<std::int64_t> spent;  // slots put without "qty", gone after the service
    std::function<GemAnswer(GemServices&)> call;
  };
  const std::vector<Case> cases = {
      {"imbue", {1}, [](GemServices& t) { return imbue_gem(*t.rig, t.id, CHAR, 0, 1); }},
      {"combine", {1, 2}, [](GemServices& t) { return combine_gems(*t.rig, t.id, CHAR, 1, 2, {}); }},
      {"convert", {4}, [](GemServices& t) { return convert_gem(*t.rig, t.id, CHAR, 4); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    put(0, ARMOR);
    bag()["1"] = Json{{"type", k.spent.size() == 2 ? ruby(3) : black(11)}};
    bag()["2"] = Json{{"type", ruby(3)}};
    bag()["4"] = Json{{"type", 34027}};
    std::map<std::string, Json> was;
    for (const std::int64_t s : k.spent) was[std::to_string(s)] = bag()[std::to_string(s)]["type"];
    const GemAnswer got = k.call(*this);
    EXPECT_EQ(got.refusal, std::nullopt);
    // Each spent slot is emptied (the made gem may take it).
    for (const auto& [s, type] : was) EXPECT_TRUE(!bag().contains(s) || bag()[s]["type"] != type) << s;
  }
}

}  // namespace
}  // namespace ks2::server::accounts
