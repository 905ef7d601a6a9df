#include "rules/npcgate.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::npcgate {
namespace {

using core::Json;

// Item 79 is a quest item by itself, 2002 by its catalog mark; 2001 is no quest item.
class NpcGate : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
    Json quest_mark = entry(2002, "Seal");
    quest_mark["quest"] = true;
    put_items("items.json", Json::array({entry(2001, "Bread"), quest_mark}));
    put_json("shops.json", Json{{"shops", Json::array({Json{{"id", 3}, {"items", Json::array({Json{{"type", 2001}},
                                                                                              Json{{"type", 2002}}})}}})}});
  }
  void TearDown() override {
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
  void put_npcs(const Json& npcs) { put_json("npcs.json", Json{{"npcs", npcs}}); }
};

TEST_F(NpcGate, RoadsToQuestItems) {
  const Json dialogue = Json::parse(R"({
    "start": [
      {"if_quest": {"12": "active:2"}, "node": "main"},
      {"if_quest": {"12": "active:02"}, "node": "main", "if_class": 3},
      {"if_quest": {"12": "active"}, "node": "main"},
      {"if_quest": {"12": "active:3", "14": "active:1"}, "node": "far"},
      {"if_quest": {"12": "done"}, "node": "main"},
      {"if_quest": {"12": "active:5"}, "node": "nowhere"}
    ],
    "nodes": {
      "main": {"give_item": [{"type": 79}, {"type": 2001}, 5, {"type": null}],
               "choices": [{"label": "buy", "shop": 3}, {"label": "no shop", "shop": null},
                           {"label": "on", "advance_quest": 12, "goto": "far"}, {"label": "gone", "shop": 99}]},
      "far": {"choices": [{"give_item": {"type": 108, "qty": 2}, "goto_random": ["main", "", 0]}]}
    }})");
  const Obtains roads = obtains_of(dialogue);
  using Pairs = std::set<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(roads.at({12, 79}), (Pairs{{2, 0}, {2, 1}, {3, 3}})) << "rule 3 reaches main through far";
  EXPECT_EQ(roads.at({12, 2002}), (Pairs{{2, 0}, {2, 1}, {3, 3}})) << "sold by the shop a choice opens";
  EXPECT_EQ(roads.at({12, 108}), (Pairs{{2, 0}, {2, 1}, {3, 3}})) << "the stage of the entry rule, past an advance";
  EXPECT_EQ(roads.at({14, 108}), (Pairs{{1, 3}}));
  EXPECT_EQ(roads.at({14, 79}), (Pairs{{1, 3}})) << "far leads back to main";
  EXPECT_EQ(roads.at({14, 2002}), (Pairs{{1, 3}}));
  EXPECT_FALSE(roads.contains({12, 2001})) << "not a quest item";
  EXPECT_EQ(roads.size(), 6u);
  EXPECT_TRUE(obtains_of(Json::object()).empty());

  put_npcs(Json::array({Json{{"id", 305}, {"dialogue", dialogue}},
                        Json{{"id", 310},
                             {"dialogue", Json::parse(R"({"start": [{"if_quest": {"12": "active:4"}}, {"if_quest":
                                 {"12": "active:4"}, "node": "p"}], "nodes": {"p": {"give_item": {"type": 79}}}})")}},
                        Json{{"id", 400}}}));
  EXPECT_EQ(obtain_roads(12, 79), (std::vector<Road>{{2, 305, 0}, {2, 305, 1}, {3, 305, 3}, {4, 310, 1}}));
  EXPECT_TRUE(obtain_roads(12, 2001).empty());
  EXPECT_TRUE(obtain_roads(99, 79).empty());
}

TEST_F(NpcGate, FirstRule) {
  put_npcs(Json::parse(R"([{"id": 7, "dialogue": {"start": [
      {"if_quest": {"12": "done"}, "node": "a"},
      {"if_quest": {"12": "active:2", "14": "none"}, "node": "b"},
      {"if_item": [40, 41], "if_count": 3},
      {"if_quest": {"12": "started"}},
      {"if_item": 40, "if_count": 0},
      {"if_class": 2}]}}])"));
  struct Case {
    std::string state12;
    std::int64_t stage12;
    std::string state14;
    std::int64_t held;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {"done", 0, "none", 0, 0},  {"active", 2, "none", 0, 1},   {"active", 3, "none", 0, 5},
      {"active", 2, "done", 0, 5}, {"active", 2, "done", 3, 2},  {"active", 2, "done", 1, 4},
      {"none", 0, "none", 2, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::int64_t>> asked;
    const QuestState state = [&](std::int64_t q) {
      return q == 12 ? std::pair<std::string, std::int64_t>{c.state12, c.stage12} : std::pair<std::string, std::int64_t>{c.state14, 0};
    };
    const Held held = [&](const std::vector<std::int64_t>& types) {
      asked.push_back(types);
      return c.held;
    };
    EXPECT_EQ(first_rule(7, state, held), c.want) << c.state12 << c.stage12 << " " << c.state14 << " held " << c.held;
    if (!asked.empty()) {
      EXPECT_EQ(asked.front(), (std::vector<std::int64_t>{40, 41}));
    }
  }
  const QuestState none = [](std::int64_t) { return std::pair<std::string, std::int64_t>{"none", 0}; };
  const Held nothing = [](const std::vector<std::int64_t>&) -> std::int64_t { return 0; };
  EXPECT_EQ(first_rule(8, none, nothing), std::nullopt) << "no such NPC";
  put_npcs(Json::parse(R"([{"id": 7, "dialogue": {"start": [{"if_quest": {"12": "active:x"}}]}}])"));
  const QuestState active = [](std::int64_t) { return std::pair<std::string, std::int64_t>{"active", 0}; };
  EXPECT_THROW(first_rule(7, active, nothing), core::ValueError);
}

TEST_F(NpcGate, IndexFromTheFile) {
  EXPECT_TRUE(index()->npcs.empty()) << "no file";
  put_npcs(Json::parse(R"([{"id": 305, "map": "Map012", "x": 10.7, "y": "20", "name": "Ann"},
      {"id": 306, "event": "xmas"}, {"id": "305", "map": "map7", "name": 5}])"));
  const IndexPtr idx = index();
  ASSERT_EQ(idx->npcs.size(), 2u);
  EXPECT_EQ(idx->npcs[0].first, 305) << "the later entry in the first one's place";
  EXPECT_EQ(idx->npc(305)->map, 7);
  EXPECT_EQ(idx->npc(305)->name, "5");
  EXPECT_EQ(idx->npc(306)->event, "xmas");
  EXPECT_EQ(index(), idx) << "the same index while the file stands";

  const std::pair<Json, std::int64_t> maps[] = {{"Map012", 12}, {"map7", 7}, {"MAP100", 100}, {"Map", 0},
                                                {"Map12b", 0},  {"Town3", 0}, {"", 0},         {12, 0}, {nullptr, 0}};
  for (const auto& [text, n] : maps) EXPECT_EQ(map_number(text), n) << text;

  put("npcs.json", "{");
  EXPECT_THROW(index(), core::DecodeError) << "a broken file fails every call";
  EXPECT_THROW(index(), core::DecodeError);
  for (const char* bad : {R"({"npcs": [{"name": "no id"}]})", R"({"npcs": 3})", R"([1])",
                          R"({"npcs": [{"id": 1, "dialogue": {"start": [{"if_quest": {"x": "active:1"}}]}}]})",
                          R"({"npcs": [{"id": 1, "dialogue": {"start": [{"if_quest": {"1": "active:1"}, "node": "a"}],
                              "nodes": {"a": {"choices": [{"shop": "three"}]}}}}]})"})
    EXPECT_THROW(build_index(bad), core::Error) << bad;
  put_npcs(Json::array({Json{{"id", 1}}}));
  EXPECT_EQ(index()->npcs.size(), 1u) << "mended";

  test::ScopedEnv other("KS2_NPCS_PATH", (dir / "elsewhere.json").string());
  EXPECT_EQ(npcs_path(), dir / "elsewhere.json");
  EXPECT_TRUE(index()->npcs.empty());
}

}  // namespace
}  // namespace ks2::rules::npcgate
