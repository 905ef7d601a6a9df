/*
 * Checks the index built from npcs.json, which tells the other rules what each NPC's dialogue can
 * do: hand out quest items, advance quests, start fights, open shops and more. Building it walks
 * the pages of every dialogue from the entry rules on, carrying the quest stage along, and a fault
 * in one NPC fails the whole file. The tests first call the walking helpers on single dialogues,
 * then the queries over a file. The last ones cover rebuilding: an index once handed out stays as
 * it was, a changed file gives a new one, and a damaged file throws until it is mended.
 */
#include "rules/npcgate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/filewatch.h"
#include "tests/support/item_tables.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::npcgate {
namespace {

using core::Json;

// Item 79 is a quest item by itself, 2002 by its catalog mark; 2001 is no quest item.
class NpcGate : public test::ItemTablesTest {
 protected:
  // The base fixture comes first because the files below go into the folder it prepares. Shop 3
  // sells both items, so a road through the shop must show 2002 and leave out 2001.
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
    Json quest_mark = entry(2002, "Seal");
    quest_mark["quest"] = true;
    put_items("items.json", Json::array({entry(2001, "Bread"), quest_mark}));
    put_json("shops.json",
             Json{{"shops",
                   Json::array({Json{
                       {"id", 3}, {"items", Json::array({Json{{"type", 2001}}, Json{{"type", 2002}}})}}})}});
  }
  void TearDown() override {
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
  void put_npcs(const Json& npcs) { put_json("npcs.json", Json{{"npcs", npcs}}); }
};

TEST_F(NpcGate, RoadsToQuestItems) {
  // Only a rule asking for a numbered stage opens a road. Rules 0 and 1 ask for stage 2, "02"
  // being the same number, and rule 3 starts at page far. Rule 2 has no stage, rule 4 asks for
  // done, and rule 5 names a page that does not exist.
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
  // Each key is a quest and an item, each value the pairs of stage and entry rule that lead to it.
  const Obtains roads = _obtains(dialogue);
  using Pairs = std::set<std::pair<std::int64_t, std::int64_t>>;
  EXPECT_EQ(roads.at({12, 79}), (Pairs{{2, 0}, {2, 1}, {3, 3}})) << "rule 3 reaches main through far";
  EXPECT_EQ(roads.at({12, 2002}), (Pairs{{2, 0}, {2, 1}, {3, 3}})) << "sold by the shop a choice opens";
  EXPECT_EQ(roads.at({12, 108}), (Pairs{{2, 0}, {2, 1}, {3, 3}}))
      << "the stage of the entry rule, past an advance";
  EXPECT_EQ(roads.at({14, 108}), (Pairs{{1, 3}}));
  EXPECT_EQ(roads.at({14, 79}), (Pairs{{1, 3}})) << "far leads back to main";
  EXPECT_EQ(roads.at({14, 2002}), (Pairs{{1, 3}}));
  EXPECT_FALSE(roads.contains({12, 2001})) << "not a quest item";
  // Quests 12 and 14, each with items 79, 2002 and 108.
  EXPECT_EQ(roads.size(), 6u);
  EXPECT_TRUE(_obtains(Json::object()).empty());

  put_npcs(Json::array(
      {Json{{"id", 305}, {"dialogue", dialogue}},
       Json{{"id", 310}, {"dialogue", Json::parse(R"({"start": [{"if_quest": {"12": "active:4"}}, {"if_quest":
                                 {"12": "active:4"}, "node": "p"}], "nodes": {"p": {"give_item": {"type": 79}}}})")}},
       Json{{"id", 400}}}));
  // Roads are ordered by stage, then NPC, then entry rule. The first rule of NPC 310 has no page
  // and leads nowhere, so its road carries rule 1.
  EXPECT_EQ(obtain_roads(12, 79), (std::vector<Road>{{2, 305, 0}, {2, 305, 1}, {3, 305, 3}, {4, 310, 1}}));
  EXPECT_TRUE(obtain_roads(12, 2001).empty());
  EXPECT_TRUE(obtain_roads(99, 79).empty());
}

TEST_F(NpcGate, FirstRule) {
  // Six rules, numbered from 0, and the first one met is answered. The class in rule 5 is not
  // asked of the caller, which makes it the rule that is left when no other fits.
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
  // The state "started" in rule 3 is not met by an active quest. Rule 4, whose count is 0, is
  // passed over with nothing held and taken with 1 or 2; with 3 held, rule 2 comes first.
  const Case cases[] = {
      {"done", 0, "none", 0, 0},   {"active", 2, "none", 0, 1}, {"active", 3, "none", 0, 5},
      {"active", 2, "done", 0, 5}, {"active", 2, "done", 3, 2}, {"active", 2, "done", 1, 4},
      {"none", 0, "none", 2, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::int64_t>> asked;
    const QuestState state = [&](std::int64_t q) {
      // Any quest other than 12 is answered with the state meant for 14.
      return q == 12 ? std::pair<std::string, std::int64_t>{c.state12, c.stage12}
                     : std::pair<std::string, std::int64_t>{c.state14, 0};
    };
    const Held held = [&](const std::vector<std::int64_t>& types) {
      asked.push_back(types);
      return c.held;
    };
    EXPECT_EQ(first_rule(7, state, held), c.want)
        << c.state12 << c.stage12 << " " << c.state14 << " held " << c.held;
    // The bag is not asked when a quest rule wins first. When it is, both items of rule 2 go into
    // one call, so their counts can be added up.
    if (!asked.empty()) {
      EXPECT_EQ(asked.front(), (std::vector<std::int64_t>{40, 41}));
    }
  }
  const QuestState none = [](std::int64_t) { return std::pair<std::string, std::int64_t>{"none", 0}; };
  const Held nothing = [](const std::vector<std::int64_t>&) -> std::int64_t { return 0; };
  EXPECT_EQ(first_rule(8, none, nothing), std::nullopt) << "no such NPC";
  put_npcs(Json::parse(R"([{"id": 7, "dialogue": {"start": [{"if_quest": {"12": "active:x"}}]}}])"));
  const QuestState active = [](std::int64_t) { return std::pair<std::string, std::int64_t>{"active", 0}; };
  // A stage that is no number throws here, where it has to be compared with the quest's own;
  // _stage_of reads the same text as an unknown stage.
  EXPECT_THROW(first_rule(7, active, nothing), core::DecodeError);
}

TEST_F(NpcGate, IndexFromTheFile) {
  EXPECT_TRUE(index()->npcs.empty()) << "no file";
  // Ids may be numbers or text, so "305" is the same NPC as 305 and replaces its entry without
  // moving it. The name 5 is turned into text.
  put_npcs(Json::parse(R"([{"id": 305, "map": "Map012", "x": 10.7, "y": "20", "name": "Ann"},
      {"id": 306, "event": "xmas"}, {"id": "305", "map": "map7", "name": 5}])"));
  const IndexPtr idx = index();
  ASSERT_EQ(idx->npcs.size(), 2u);
  EXPECT_EQ(idx->npcs[0].first, 305) << "the later entry in the first one's place";
  EXPECT_EQ(idx->npc(305)->map, 7);
  EXPECT_EQ(idx->npc(305)->name, "5");
  EXPECT_EQ(idx->npc(306)->event, "xmas");
  EXPECT_EQ(index(), idx) << "the same index while the file stands";

  // A map number is the word map in any case followed by digits alone. Everything else, a bare
  // number too, gives 0.
  const std::pair<Json, std::int64_t> maps[] = {{"Map012", 12}, {"map7", 7},   {"MAP100", 100},
                                                {"Map", 0},     {"Map12b", 0}, {"Town3", 0},
                                                {"", 0},        {12, 0},       {nullptr, 0}};
  for (const auto& [text, n] : maps) EXPECT_EQ(map_number(text), n) << text;

  put("npcs.json", "{");
  EXPECT_THROW(index(), core::DecodeError) << "a broken file fails every call";
  EXPECT_THROW(index(), core::DecodeError);
  // Each text breaks one rule: an entry without an id, a table that is no list, a file that is no
  // object, a quest key that is no number and a shop that is no number.
  for (const char* bad :
       {R"({"npcs": [{"name": "no id"}]})", R"({"npcs": 3})", R"([1])",
        R"({"npcs": [{"id": 1, "dialogue": {"start": [{"if_quest": {"x": "active:1"}}]}}]})",
        R"({"npcs": [{"id": 1, "dialogue": {"start": [{"if_quest": {"1": "active:1"}, "node": "a"}],
                              "nodes": {"a": {"choices": [{"shop": "three"}]}}}}]})"})
    EXPECT_THROW(build_index(bad), core::Error) << bad;
  put_npcs(Json::array({Json{{"id", 1}}}));
  EXPECT_EQ(index()->npcs.size(), 1u) << "mended";

  // The variable names a file that does not exist, which gives an empty index and not an error.
  test::ScopedEnv other("KS2_NPCS_PATH", (dir / "elsewhere.json").string());
  EXPECT_EQ(npcs_path(), dir / "elsewhere.json");
  EXPECT_TRUE(index()->npcs.empty());
}

// ---- The advance walk: the worked dialogues, one table of (quest, stage) expectations.

struct Expect {
  std::int64_t quest;
  // Empty when the walk cannot tell the stage.
  Stage stage;
  // One need for each advance made by talking; an empty need means that no item is asked for.
  std::set<Need> plain;
  // Fights whose win advances the quest, with 0 for a win that names no fight.
  std::set<std::int64_t> fights;
};

// Rows are keyed by quest and stage, so two rows with the same pair would leave only the later
// one.
Advances table_of(const std::vector<Expect>& rows) {
  Advances out;
  for (const Expect& e : rows) out[{e.quest, e.stage}] = AdvanceEntry{e.plain, e.fights};
  return out;
}

// Spells a table out for failure messages, with a dash for an unknown stage or an empty need.
std::string shown(const Advances& a) {
  std::string out;
  for (const auto& [key, e] : a) {
    out += "(" + std::to_string(key.first) + ", " + (key.second ? std::to_string(*key.second) : "-") +
           "): plain {";
    for (const Need& n : e.plain) out += (n ? std::to_string(*n) : "-") + " ";
    out += "} fights {";
    for (std::int64_t f : e.fights) out += std::to_string(f) + " ";
    out += "}; ";
  }
  return out;
}

TEST(NpcGateAdvances, WorkedDialogues) {
  // Serves as the need of no item and, in one row, as the unknown stage.
  const Need none;
  struct Case {
    const char* name;
    const char* dialogue;
    std::vector<Expect> want;
  };
  // A worked case: the fight with win and loss pages starts at stage 2. The win raises the stage,
  // so page won advances at 3, while page lost is still at 2. Stage 2 therefore holds both the
  // need of item 8 and fight 9. An accept sets the stage to 0 on the goto road only: from stage 5
  // the win page is at 6 and the goto page at 0.
  const Case cases[] = {
      {"an advance at the entry rule's stage",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 2, {none}, {}}}},
      {"the entry rule's item",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}, "if_item": 5}],
           "nodes": {"main": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 2, {5}, {}}}},
      {"an item asked for none of",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}, "if_item": 5, "if_count": 0}],
           "nodes": {"main": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 2, {none}, {}}}},
      {"a list of items is no single need",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}, "if_item": [5, 6]}],
           "nodes": {"main": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 2, {none}, {}}}},
      {"the choice's own item wins",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}, "if_item": 5}],
           "nodes": {"main": {"choices": [{"advance_quest": 12, "if_item": 7}]}}})",
       {{12, 2, {7}, {}}}},
      {"the choice's own stage wins",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"advance_quest": 12, "if_quest": {"12": "active:4"}}]}}})",
       {{12, 4, {none}, {}}}},
      {"a choice asking done keeps the walked stage",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"advance_quest": 12, "if_quest": {"12": "done"}}]}}})",
       {{12, 2, {none}, {}}}},
      {"an accept on the way sets stage 0",
       R"({"start": [{"node": "main"}],
           "nodes": {"main": {"choices": [{"accept_quest": 12, "goto": "next"}]},
                     "next": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 0, {none}, {}}}},
      {"without the accept the stage is unknown",
       R"({"start": [{"node": "main"}],
           "nodes": {"main": {"choices": [{"goto": "next"}]}, "next": {"choices": [{"advance_quest": 12}]}}})",
       {{12, none, {none}, {}}}},
      {"advances at stages 2 and 3",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"advance_quest": 12, "goto": "p2"}]},
                     "p2": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 2, {none}, {}}, {12, 3, {none}, {}}}},
      {"a fight's win moves the stage only toward its win page",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"start_fight": 9, "win_advance_quest": 12, "win_goto": "won",
                                           "lose_goto": "lost"}]},
                     "won": {"choices": [{"advance_quest": 12}]},
                     "lost": {"choices": [{"advance_quest": 12, "if_item": 8}]}}})",
       {{12, 2, {8}, {9}}, {12, 3, {none}, {}}}},
      {"a win naming no fight",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"win_advance_quest": 12}]}}})",
       {{12, 2, {}, {0}}}},
      {"a plain and a won advance on one choice",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
           "nodes": {"main": {"choices": [{"advance_quest": 12, "win_advance_quest": 12, "start_fight": "9"}]}}})",
       {{12, 2, {none}, {9}}}},
      {"an accept with a won win_goto advances",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:5"}}],
           "nodes": {"main": {"choices": [{"accept_quest": 12, "win_advance_quest": 12, "start_fight": 4,
                                           "win_goto": "w", "goto": "g"}]},
                     "w": {"choices": [{"advance_quest": 12}]}, "g": {"choices": [{"advance_quest": 12}]}}})",
       {{12, 5, {}, {4}}, {12, 6, {none}, {}}, {12, 0, {none}, {}}}},
      {"goto_random, a goto map and empty targets",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:1"}}],
           "nodes": {"main": {"choices": [{"goto_random": ["a", "", 0, null]}, {"goto": {"x": "b"}}]},
                     "a": {"choices": [{"advance_quest": 12, "if_item": 1}]},
                     "b": {"choices": [{"advance_quest": 12, "if_item": 2}]}}})",
       {{12, 1, {1, 2}, {}}}},
      {"missing pages, no node, unreachable pages",
       R"({"start": [{"if_quest": {"12": "active:1"}}, {"node": "gone"}, {"node": "main"}],
           "nodes": {"main": {"choices": [{"goto": "nowhere"}]},
                     "island": {"choices": [{"advance_quest": 12}]}}})",
       {}},
      {"two quests, each its own stage",
       R"({"start": [{"node": "main", "if_quest": {"12": "active:03", "14": "active:1"}}],
           "nodes": {"main": {"choices": [{"advance_quest": 12}, {"advance_quest": "14"}]}}})",
       {{12, 3, {none}, {}}, {14, 1, {none}, {}}}},
      {"an empty dialogue", R"({})", {}},
  };
  for (const Case& c : cases) {
    const Advances got = _advances(Json::parse(c.dialogue));
    EXPECT_EQ(got, table_of(c.want)) << c.name << ": " << shown(got);
  }
}

TEST(NpcGateAdvances, StageOfAndGotos) {
  // The first part of the answer says whether the condition names the quest at all, the second
  // gives the stage if it can be read. A null entry counts as not named.
  const Json cond = Json::parse(R"({"12": "active:3", "13": "active:03", "14": "active", "15": "active:",
                                   "16": "active:x", "17": "done", "18": "none", "19": null})");
  const std::pair<std::int64_t, std::pair<bool, Stage>> rows[] = {
      {12, {true, 3}},  {13, {true, 3}},  {14, {true, {}}},  {15, {true, {}}}, {16, {true, {}}},
      {17, {true, {}}}, {18, {true, {}}}, {19, {false, {}}}, {20, {false, {}}}};
  for (const auto& [quest, want] : rows) EXPECT_EQ(_stage_of(cond, quest), want) << quest;
  EXPECT_EQ(_stage_of(Json(), 12), (std::pair<bool, Stage>{false, {}}));
  EXPECT_EQ(_stage_of(Json::array(), 12), (std::pair<bool, Stage>{false, {}}));
  // A condition that is neither an object, a list nor null is an error, not a quest that is not
  // named.
  EXPECT_THROW(_stage_of(Json("active:1"), 12), core::DecodeError);

  const Json c = Json::parse(R"({"win_goto": "w", "lose_goto": ["l", ""], "goto": {"a": "g"}, "label": "x",
                                "win_advance_quest": 12})");
  using Gotos = std::vector<std::pair<std::string, Stage>>;
  // Targets come in the order win, lose, goto, with empty ones left out. The win page gets stage 3
  // because this choice's win advances quest 12; for quest 13 it stays at 2, and an unknown stage
  // stays unknown.
  EXPECT_EQ(_gotos(c, 12, 2), (Gotos{{"w", 3}, {"l", 2}, {"g", 2}}));
  EXPECT_EQ(_gotos(c, 12, std::nullopt), (Gotos{{"w", {}}, {"l", {}}, {"g", {}}}));
  EXPECT_EQ(_gotos(c, 13, 2), (Gotos{{"w", 2}, {"l", 2}, {"g", 2}}));
  EXPECT_THROW(_gotos(Json::parse(R"({"advance_quest": null, "goto": "a"})"), 12, 1), core::DecodeError);
}

// ---- Offers, gifts, wins.

Offer tag(std::string t, std::vector<Arg> args = {}) {
  return Offer(std::move(t), std::move(args));
}

TEST(NpcGateOffers, OneChoice) {
  struct Case {
    const char* choice;
    std::vector<Offer> want;
  };
  // Each offering key gives its bare name and, if its value can be read, the name with the value.
  // Conditions, labels and ways to other pages offer nothing. A teleport without a y takes 0, one
  // that is no object keeps only the bare name, and 4.9 is cut to 4. Codes of redeem and events
  // become text, other values whole numbers.
  const Case cases[] = {
      {R"({"label": "x", "goto": "a"})", {}},
      {R"({"if_quest": {"1": "done"}, "label": "x", "win_goto": "a", "notice": 1, "solo": true, "ask_amount": 1})",
       {}},
      {R"({"label": "x", "shop": 12})", {tag("shop"), tag("shop", {12})}},
      {R"({"shop": null})", {tag("shop")}},
      {R"({"teleport": {"map": 3, "x": 100}})", {tag("teleport"), tag("teleport", {3, 100, 0})}},
      {R"({"teleport": 5})", {tag("teleport")}},
      {R"({"use_item": [1001, "1002"]})",
       {tag("use_item"), tag("use_item", {1001}), tag("use_item", {1002})}},
      {R"({"use_item": 1001})", {tag("use_item"), tag("use_item", {1001})}},
      {R"({"start_fight": 7, "win_advance_quest": 12})",
       {tag("start_fight"), tag("fight", {7}), tag("win_advance_quest"), tag("advance", {12})}},
      {R"({"accept_quest": "-3", "advance_quest": 4.9})",
       {tag("accept_quest"), tag("accept", {-3}), tag("advance_quest"), tag("advance", {4})}},
      {R"({"redeem": 4})", {tag("redeem"), tag("redeem", {"4"})}},
      {R"({"event_open": "xmas", "event_close": 7})",
       {tag("event_open"), tag("event_open", {"xmas"}), tag("event_close"), tag("event_close", {"7"})}},
      {R"({"heal": true})", {tag("heal")}},
      {R"({"give_item": []})", {tag("give_item")}},
      {R"({"give_item": [{"type": 5, "qty": 2}, {"type": 7}]})",
       {tag("give_item"), tag("give", {5, 2}), tag("give", {7, 1})}},
  };
  for (const Case& c : cases) {
    // Compared as sets, so the order of the offers does not matter.
    const OfferSet want(c.want.begin(), c.want.end());
    EXPECT_EQ(_choice_offers(Json::parse(c.choice)), want) << c.choice;
  }
  const OfferSet redeem = _choice_offers(Json::parse(R"({"redeem": 4})"));
  EXPECT_FALSE(redeem.contains(tag("redeem", {4}))) << "the integer 4 is not the text 4";
  EXPECT_NE(tag("give", {5, 1}), tag("give", {5, 2}));
  EXPECT_NE(tag("shop", {12}), tag("shop", {"12"}));
  // The hash tells number from text as equality does.
  EXPECT_NE(OfferHash{}(tag("shop", {12})), OfferHash{}(tag("shop", {"12"})));
  EXPECT_EQ(tag("teleport", {3, 100, 0}).text(), R"(("teleport", 3, 100, 0))");
  // An offer holds at most three values, as many as a teleport needs.
  EXPECT_THROW(tag("x", {1, 2, 3, 4}), core::ValueError);
  // These values throw and are not skipped: true is not a number here, and the trailing space in
  // "2 " is not forgiven.
  for (const char* bad :
       {R"({"shop": "twelve"})", R"({"start_fight": true})", R"({"use_item": [1, null]})",
        R"({"teleport": {"map": "far"}})", R"({"give_item": {"type": 5, "qty": "2 "}})", "[1]"})
    EXPECT_THROW(_choice_offers(Json::parse(bad)), core::DecodeError) << bad;
}

TEST(NpcGateOffers, GiftsAndConversions) {
  // A gift without a type, or with a null one, is skipped, and so is an entry that is no object;
  // type 0 is kept. The quantity is 1 unless given, and equal gifts are not merged.
  const std::pair<const char*, Gifts> rows[] = {
      {R"({"type": 5})", {{5, 1}}},
      {R"([{"type": 5, "qty": 2}, {"type": 7}])", {{5, 2}, {7, 1}}},
      {R"([{"qty": 2}, {"type": null}, 3, "x", {"type": 0}])", {{0, 1}}},
      {R"([{"type": 5}, {"type": 5}])", {{5, 1}, {5, 1}}},
      {"null", {}},
  };
  for (const auto& [value, want] : rows) EXPECT_EQ(_gifts(Json::parse(value)), want) << value;

  // Fractions are cut toward zero, so -4.9 gives -4, and text may carry a sign.
  const std::pair<Json, std::int64_t> ints[] = {{4, 4},       {-4.9, -4},  {"17", 17},
                                                {"-17", -17}, {"+17", 17}, {4.0, 4}};
  for (const auto& [v, n] : ints) EXPECT_EQ(to_int(v), n) << v.dump();
  // Text has to be a whole number from end to end and fit into 64 bits. Booleans throw and are not
  // read as 1 and 0.
  for (const Json& v : {Json(true), Json(false), Json(), Json("1.5"), Json(" 1"), Json("1 "), Json(""),
                        Json("-"), Json("99999999999999999999"), Json::array({1}), Json(1e300)})
    EXPECT_THROW(to_int(v, "it"), core::DecodeError) << v.dump();
  EXPECT_EQ(to_text(Json(4)), "4");
  EXPECT_EQ(to_text(Json("4")), "4");
}

TEST(NpcGateOffers, PagesOfADialogue) {
  // Every page counts, whether an entry rule leads to it or not; there is none here. Both pages
  // give the bare give_item, which the set holds once.
  const OfferSet got = offers_of(Json::parse(R"({"nodes": {
      "a": {"give_item": {"type": 5}, "choices": [{"shop": 3}]},
      "b": {"give_item": [], "choices": [{"heal": 1}, {"label": "back", "goto": "a"}]}}})"));
  const OfferSet want{tag("give_item"), tag("give", {5, 1}), tag("shop"), tag("shop", {3}), tag("heal")};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(offers_of(Json::parse(R"({"start": [{"node": "a"}]})")).empty());
}

TEST(NpcGateWins, FightsQuestsAndGifts) {
  const Wins got = _wins(Json::parse(R"({"nodes": {
      "main": {"choices": [
        {"start_fight": 7, "win_advance_quest": 12, "win_goto": "w1"},
        {"start_fight": 7, "win_advance_quest": 12, "win_goto": "w2"},
        {"start_fight": 7},
        {"start_fight": 0, "win_advance_quest": 12},
        {"start_fight": 8, "win_advance_quest": 0, "win_goto": "nowhere"},
        {"start_fight": "9", "win_advance_quest": 13, "win_goto": "bare"}]},
      "w1": {"give_item": {"type": 5}},
      "w2": {"give_item": [{"type": 5}, {"type": 6}]},
      "bare": {}}})"));
  // Both win pages of fight 7 serve quest 12, so their gifts are joined and item 5 stands once. A
  // fight that advances nothing and fight 0 are left out. Quest 0 is kept, and a win page that
  // does not exist or gives nothing leaves an empty list.
  const Wins want{{7, {{12, {{5, 1}, {6, 1}}}}}, {8, {{0, {}}}}, {9, {{13, {}}}}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(_wins(Json::object()).empty());
}

// ---- The index as the other rules read it.

TEST_F(NpcGate, QueriesOverTheIndex) {
  // NPC 305 has a known stage throughout, 2 from its entry rule and 9 from a choice's own
  // condition. NPC 306 asks for no quest, so its advances are stored without a stage.
  put_npcs(Json::parse(R"([
    {"id": 305, "map": "Map003", "dialogue": {"start": [{"node": "m", "if_quest": {"12": "active:2"}}],
      "nodes": {"m": {"choices": [{"advance_quest": 12, "if_item": 5, "goto": "n"},
                                 {"start_fight": 7, "win_advance_quest": 12, "win_goto": "w"}]},
                "n": {"choices": [{"advance_quest": 12, "if_quest": {"12": "active:9"}}]},
                "w": {"give_item": {"type": 5}}}}},
    {"id": 306, "dialogue": {"start": [{"node": "m"}], "nodes": {"m": {"choices": [
       {"advance_quest": 12, "if_item": 6}, {"start_fight": 7, "win_advance_quest": 12, "win_goto": "w"},
       {"start_fight": 7, "win_advance_quest": 13}]},
       "w": {"give_item": [{"type": 5}, {"type": 6}]}}}}])"));
  const auto rule = [](std::set<Need> plain, std::set<std::int64_t> fights) {
    return std::optional<AdvanceEntry>(AdvanceEntry{std::move(plain), std::move(fights)});
  };
  EXPECT_EQ(advance_rule(305, 12, 2), rule({5}, {7}));
  EXPECT_EQ(advance_rule(305, 12, 9), rule({Need()}, {}));
  // A stage that no advance of NPC 305 is stored under has no rule, because none of its entries is
  // without a stage.
  EXPECT_EQ(advance_rule(305, 12, 5), std::nullopt);
  EXPECT_EQ(advance_rule(306, 12, 5), rule({6}, {7})) << "an entry under no stage applies at every stage";
  EXPECT_EQ(advance_rule(999, 12, 2), std::nullopt);

  // Fight 7 is joined over both NPCs: 305 gives item 5, 306 gives 5 and 6, and quest 13 is listed
  // although it brings no gift.
  const QuestGifts seven{{12, {{5, 1}, {6, 1}}}, {13, {}}};
  EXPECT_EQ(fight_wins(7), seven) << "each gift once per quest over the NPCs";
  EXPECT_TRUE(fight_wins(8).empty());

  const RecordPtr r = npc(305);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->map, 3);
  EXPECT_EQ(npc(305), r) << "the same record while the file stands";
  EXPECT_TRUE(offers(305)->contains(tag("fight", {7})));
  EXPECT_FALSE(offers(305)->contains(tag("fight", {"7"})));
  // An unknown NPC gives an empty set that can be read like any other, while npc() gives a null
  // record.
  EXPECT_TRUE(offers(404)->empty());
  EXPECT_FALSE(npc(404));

  remove("npcs.json");
  EXPECT_TRUE(fight_wins(7).empty()) << "no NPC, no quest a win advances";
  // Generation 0 marks the empty index that stands for no file.
  EXPECT_EQ(index()->generation, 0u);
}

// ---- The bound of the walk.

TEST_F(NpcGate, LoopingDialogueEndsAndIsWarnedOnce) {
  test::LogCapture log;
  // Page main advances quest 12 and leads back to itself: stages 2, 3, 4 ... without end.
  const Json loop = Json::parse(R"({"start": [{"node": "main", "if_quest": {"12": "active:2"}}],
      "nodes": {"main": {"give_item": {"type": 79}, "choices": [{"advance_quest": 12, "goto": "main"}]},
                "side": {"choices": [{"advance_quest": 12, "goto": "main"}]}}})");
  put_npcs(Json::array(
      {Json{{"id", 1}, {"dialogue", loop}},
       Json{{"id", 2}, {"dialogue", Json::parse(R"({"start": [{"node": "m", "if_quest": {"12": "active:2"}}],
                                 "nodes": {"m": {"choices": [{"advance_quest": 12, "goto": "n"}]},
                                           "n": {"choices": [{"advance_quest": 12}]}}})")}}}));
  const IndexPtr idx = index();
  const Advances& looping = idx->npc(1)->advances;
  // Two pages and a highest asked stage of 2: the walk stops past stage 4.
  EXPECT_EQ(looping.size(), 3u) << shown(looping);
  for (std::int64_t s = 2; s <= 4; ++s) EXPECT_TRUE(looping.contains({12, s})) << s;
  // The walk for items keeps the stage of the entry rule, so the loop adds no further roads.
  EXPECT_EQ(idx->npc(1)->obtains.at({12, 79}), (std::set<std::pair<std::int64_t, std::int64_t>>{{2, 0}}));
  // NPC 2 ends by itself at stage 3, below its bound, and so must not be warned about.
  EXPECT_EQ(idx->npc(2)->advances, table_of({{12, 2, {Need()}, {}}, {12, 3, {Need()}, {}}}));
  const auto warnings = [&] {
    int n = 0;
    for (const auto& line : log.lines())
      if (line.logger == LOGGER && line.text.find("NPC 1:") != std::string::npos) ++n;
    return n;
  };
  EXPECT_EQ(warnings(), 1) << "one warning for the NPC, not one per walk";
  (void)index();
  EXPECT_EQ(warnings(), 1) << "the same file is not built again";
  // Dropping the index forces a new build of the unchanged file.
  testing::reset();
  (void)index();
  EXPECT_EQ(warnings(), 2) << "a new build of the file warns again";
  // Both lines belong to NPC 1, so nothing else was logged by either build.
  EXPECT_EQ(log.lines().size(), 2u);
}

// ---- Rebuilds and damaged files.

TEST_F(NpcGate, RebuildAndDamage) {
  test::LogCapture log;
  put_npcs(Json::parse(R"([{"id": 1, "map": "Map001"}])"));
  // Held through the rewrite below, to show that a rebuild makes a new index and leaves this one
  // alone.
  const IndexPtr first = index();
  EXPECT_GT(first->generation, 0u);
  put_npcs(Json::parse(R"([{"id": 1, "map": "Map002"}])"));
  const IndexPtr second = index();
  EXPECT_NE(second, first);
  EXPECT_GT(second->generation, first->generation) << "the event rules see the rebuild";
  EXPECT_EQ(first->npc(1)->map, 1) << "an index once answered never changes";
  EXPECT_EQ(npc(1)->map, 2);

  // The first NPC is sound and the second is not, which shows that one fault withholds the whole
  // file.
  put("npcs.json",
      R"({"npcs": [{"id": 1}, {"id": 2, "dialogue": {"nodes": {"a": {"choices": [{"shop": "x"}]}}}}]})");
  // Every call throws the same full message, with the file, the NPC's place and id, and the key at
  // fault, while the log gets a single line.
  for (int call = 0; call < 3; ++call) {
    try {
      (void)index();
      ADD_FAILURE() << "a damaged file must fail every call";
    } catch (const core::DecodeError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("npcs.json"), std::string::npos) << what;
      EXPECT_NE(what.find("NPC #2 (id 2)"), std::string::npos) << what;
      EXPECT_NE(what.find("shop"), std::string::npos) << what;
    }
  }
  EXPECT_THROW(npc(1), core::DecodeError) << "the last good index is not answered meanwhile";
  EXPECT_TRUE(log.contains("npcs.json unreadable", LOGGER));
  EXPECT_EQ(log.lines().size(), 1u) << "logged once for this version of the file";
  put_npcs(Json::parse(R"([{"id": 3}])"));
  EXPECT_TRUE(npc(3)) << "mended";
  // NPC 1 is not in the mended file, and nothing is carried over from the index before.
  EXPECT_FALSE(npc(1));
}

// Three threads look the index up without pause while the file is rewritten 38 times; each answer
// has to be a complete index of one NPC with a map.
TEST_F(NpcGate, ReadersNeverSeeAHalfBuiltIndex) {
  put_npcs(Json::parse(R"([{"id": 1, "map": "Map001"}])"));
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::jthread> readers;
  for (int t = 0; t < 3; ++t)
    readers.emplace_back([&] {
      while (!stop) {
        try {
          // The pointer is taken once, so the three checks look at the same index even if a
          // rebuild comes between them.
          const IndexPtr idx = index();
          if (idx->npcs.size() != 1 || !idx->npc(1) || idx->npc(1)->map < 1) ++bad;
        } catch (const core::Error&) {
          // A file caught half written fails that call only.
        }
      }
    });
  for (int n = 2; n < 40; ++n) put_npcs(Json::array({Json{{"id", 1}, {"map", "Map" + std::to_string(n)}}}));
  // The flag has to be set before the threads are cleared: clearing joins them, and their loops
  // end on nothing else.
  stop = true;
  readers.clear();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(npc(1)->map, 39);
}

TEST(NpcGateBuild, FaultsNameTheNpcAndTheFault) {
  // The first nine faults sit on pages that no entry rule leads to, or outside the pages, and
  // still fail the build; the accept, condition and fight rows lead to their page first.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id": true})", "id: not an integer"},
      {R"({"id": 1, "x": "left"})", "x: not an integer"},
      {R"({"id": 1, "dialogue": 5})", "the dialogue is not an object"},
      {R"({"id": 1, "dialogue": {"start": 5}})", "start is not a list"},
      {R"({"id": 1, "dialogue": {"start": [1]}})", "an entry rule is not an object"},
      {R"({"id": 1, "dialogue": {"nodes": {"a": 5}}})", "page \"a\" is not an object"},
      {R"({"id": 1, "dialogue": {"nodes": {"a": {"choices": 5}}}})",
       "the choices of page \"a\" is not a list"},
      {R"({"id": 1, "dialogue": {"nodes": {"a": {"choices": [1]}}}})",
       "a choice of page \"a\" is not an object"},
      {R"({"id": 1, "dialogue": {"nodes": {"a": {"choices": [{"advance_quest": null}]}}}})", "advance_quest"},
      {R"({"id": 1, "dialogue": {"start": [{"node": "a"}], "nodes": {"a": {"choices": [
          {"advance_quest": 1, "accept_quest": "x"}]}}}})",
       "accept_quest"},
      {R"({"id": 1, "dialogue": {"start": [{"node": "a"}], "nodes": {"a": {"choices": [
          {"advance_quest": 1, "if_quest": "x"}]}}}})",
       "if_quest"},
      {R"({"id": 1, "dialogue": {"start": [{"node": "a"}], "nodes": {"a": {"choices": [
          {"win_advance_quest": 1, "start_fight": "x"}]}}}})",
       "start_fight"},
      {R"({"id": 1, "dialogue": {"nodes": {"a": {"give_item": {"type": 1, "qty": "x"}}}}})", "gift qty"},
  };
  for (const auto& [npc, fault] : cases) {
    // A sound NPC goes in front, so the message has to count to the second entry to be right.
    const std::string text = std::string(R"({"npcs": [{"id": 9}, )") + npc + "]}";
    try {
      (void)build_index(text);
      ADD_FAILURE() << npc << " built";
    } catch (const core::DecodeError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("NPC #2"), std::string::npos) << what;
      EXPECT_NE(what.find(fault), std::string::npos) << what;
    }
  }
  // The same condition fails in the table above, where an entry rule leads to the page. Only the
  // walk reads conditions, and it never gets to this one.
  EXPECT_NO_THROW(build_index(R"({"npcs": [{"id": 1, "dialogue": {"nodes": {"island": {"choices": [
      {"advance_quest": 1, "if_quest": "x"}]}}}}]})"))
      << "an unreached page's condition is not read";
}

// With the file watcher running a lookup asks the watcher, never the disk: an edit is seen
// at the watcher's next refresh, not at the next lookup.
TEST_F(NpcGate, LookupsAskTheWatcherNotTheDisk) {
  // An hour between refreshes keeps the watcher from looking at the file by itself during the
  // test.
  test::ScopedEnv slow("KS2_FILEWATCH_SECONDS", "3600");
  filewatch::testing::reset();
  filewatch::start();
  put_npcs(Json::array({Json{{"id", 5}, {"map", "Map001"}, {"x", 10}, {"y", 20}}}));
  ASSERT_TRUE(npc(5));
  // Taken after the first lookup, so the thousand that follow must add nothing to it.
  const std::size_t looked = filewatch::testing::queries();
  put_npcs(Json::array({Json{{"id", 6}, {"map", "Map001"}, {"x", 10}, {"y", 20}}}));
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(npc(5));
  EXPECT_FALSE(npc(6));
  EXPECT_EQ(filewatch::testing::queries(), looked);
  // Resetting the watcher ends its hold on the old answer, and the next lookup finds the edit.
  filewatch::testing::reset();
  EXPECT_TRUE(npc(6)) << "read again once the file is looked at";
}

}  // namespace
}  // namespace ks2::rules::npcgate
