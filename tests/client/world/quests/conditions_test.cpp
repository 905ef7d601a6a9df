// The dialogue conditions: each key's table, nothing-given states, malformed values, and
// the entry rules and visible choices built on them.
#include "client/world/quests/conditions.h"

#include <gtest/gtest.h>

#include "tests/client/world/quests/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

namespace q = client::world::quests;
using core::Json;

// Quest 7 is a plain one-stage quest. Quest 8 has an errand that buys item 501 for one stop, so
// the parcel conditions have something to find. The log is built without a reporter and knows no
// quest until a test syncs it.
class ConditionsTest : public QuestsTest {
 protected:
  void SetUp() override {
    QuestsTest::SetUp();
    quests(Json::array({{{"id", 7}, {"stages", Json::array({Json::object()})}},
                        {{"id", 8},
                         {"stages", Json::array({Json::object(), Json::object()})},
                         {"errand", {{"buy", {501}}, {"stops", 1}}}}}));
  }
  q::QuestLog log;
};

TEST_F(ConditionsTest, ClassGenderAndNames) {
  // The padded capitals show that a class name is trimmed and matched without regard to case; here
  // it stands for class id 2.
  const Json mage{{"if_class", " MAGE "}};
  EXPECT_TRUE(q::matches_class(mage, 2, std::nullopt));
  EXPECT_FALSE(q::matches_class(mage, 1, std::nullopt));
  // A number is compared as the class id itself. The string "2" is looked up as a name and finds
  // none, and true is not taken as id 1.
  EXPECT_TRUE(q::matches_class(Json{{"if_class", 2}}, 2, 0));
  EXPECT_FALSE(q::matches_class(Json{{"if_class", "2"}}, 2, 0));
  EXPECT_FALSE(q::matches_class(Json{{"if_class", true}}, 1, 0));
  // An unknown class lets the condition pass, so a caller that cannot tell the class does not hide
  // the entry.
  EXPECT_TRUE(q::matches_class(mage, std::nullopt, std::nullopt));
  EXPECT_TRUE(q::matches_class(Json{{"if_gender", "female"}}, 0, 1));
  EXPECT_FALSE(q::matches_class(Json{{"if_gender", "female"}}, 0, 0));
  EXPECT_EQ(q::_id_of(Json("rode"), q::CLASS_IDS), 3);
  EXPECT_EQ(q::_id_of(Json("nobody"), q::CLASS_IDS), -1);
}

TEST_F(ConditionsTest, ItemsCountBagAndWornTogether) {
  const Json bag{{"1", {100, 2}}};
  const Json worn{{"weapon", 200}};
  // The count is a sum over all listed types: two of item 100 in the bag and one worn 200 make 3.
  // Without the worn items only 2 are found and the condition fails, but with neither source given
  // it passes as unknown.
  const Json want{{"if_item", {100, 200}}, {"if_count", 3}};
  EXPECT_TRUE(q::matches_items(want, &bag, &worn));
  EXPECT_FALSE(q::matches_items(want, &bag, nullptr));
  EXPECT_TRUE(q::matches_items(want, nullptr, nullptr));
  EXPECT_TRUE(q::matches_items(Json{{"if_item", 100}, {"if_count", 0}}, &bag, nullptr));
  EXPECT_FALSE(q::matches_items(Json{{"if_item", 300}}, &bag, &worn));
}

TEST_F(ConditionsTest, LevelRebornAndCap) {
  struct Case {
    Json entry;
    std::int64_t level, reborn;
    bool holds;
  };
  // For if_level a plain number is a minimum and a pair is a range whose zero ends are open, so
  // {21, 30} rejects 31 while {0, 0} accepts 99. For if_reborn {0, 0} means not reborn at all and
  // rejects 1, whereas {1, 0} has an open top and accepts 3. Empty lists ask for nothing.
  for (const Case& c : std::vector<Case>{
           {{{"if_level", 21}}, 21, 0, true},
           {{{"if_level", 21}}, 20, 0, false},
           {{{"if_level", {21, 30}}}, 31, 0, false},
           {{{"if_level", {0, 30}}}, 5, 0, true},
           {{{"if_level", {0, 0}}}, 99, 0, true},
           {{{"if_level", Json::array()}}, 1, 0, true},
           {{{"if_reborn", {0, 0}}}, 5, 1, false},
           {{{"if_reborn", {1, 1}}}, 5, 1, true},
           {{{"if_reborn", {1, 0}}}, 5, 3, true},
           {{{"if_reborn", {0, 2}}}, 5, 3, false},
           {{{"if_reborn", 2}}, 5, 2, true},
           {{{"if_reborn", 0}}, 5, 1, false},
           {{{"if_reborn", Json::array()}}, 5, 0, true},
           {{{"if_level_cap", false}}, 1, 0, true},
           {{{"if_level_cap", true}}, 1, 0, false},
       }) {
    EXPECT_EQ(q::matches_level(c.entry, c.level, c.reborn), c.holds) << c.entry.dump() << " " << c.level;
  }
  // With the level unknown the entry passes, even though reborn 0 lies outside {1, 1}.
  EXPECT_TRUE(q::matches_level(Json{{"if_reborn", {1, 1}}}, std::nullopt, 0));
}

TEST_F(ConditionsTest, TargetsAndParcelsNeverGuess) {
  log.sync({{7, Json{{"state", "active"}, {"stage", 0}}}, {8, Json{{"state", "active"}, {"stage", 0}}}});
  // Quest 7 is active, but no picks have arrived, so its target is unknown and NPC 40 is not
  // accepted. Without an NPC to compare, if_target passes, while if_pick still fails for want of a
  // pick.
  EXPECT_FALSE(q::matches_target(Json{{"if_target", 7}}, log, 40));
  EXPECT_TRUE(q::matches_target(Json{{"if_target", 7}}, log, std::nullopt));
  EXPECT_FALSE(q::matches_target(Json{{"if_pick", {{"7", 40}}}}, log, std::nullopt));
  // Each pick is a chosen number and a list. Quest 7's choice is 40. Quest 8 has one stop, so its
  // list splits into stop 90 and parcel 501.
  log.sync_picks({{7, {40, {40, 41}}}, {8, {0, {90, 501}}}});
  EXPECT_TRUE(q::matches_target(Json{{"if_target", 7}}, log, 40));
  // The speaker here is 41, yet the condition holds: if_pick looks at what the quest picked, not
  // at who is talking.
  EXPECT_TRUE(q::matches_target(Json{{"if_pick", {{"7", 40}}}}, log, 41));
  // A stack of quantity 0 counts as not carrying the parcel, which fails a true condition and
  // satisfies a false one.
  const Json bag{{"1", {501, 1}}}, empty_stack{{"1", {501, 0}}};
  EXPECT_TRUE(q::matches_parcel(Json{{"if_parcel", {{"8", true}}}}, log, &bag));
  EXPECT_FALSE(q::matches_parcel(Json{{"if_parcel", {{"8", true}}}}, log, &empty_stack));
  EXPECT_TRUE(q::matches_parcel(Json{{"if_parcel", {{"8", false}}}}, log, &empty_stack));
  EXPECT_TRUE(q::matches_parcel(Json{{"if_parcel", {{"7", false}}}}, log, &bag));  // no parcel known
}

TEST_F(ConditionsTest, MentorEventsMuteGuildAndForging) {
  // Master id 0 means no master, and a null if_master asks for just that. The disciple in state 2
  // does not count for if_disciple.
  const Json mentor{{"master_id", 0}, {"disciples", {{{"state", 2}}}}};
  EXPECT_TRUE(q::matches_mentor(Json{{"if_master", nullptr}}, &mentor));
  EXPECT_FALSE(q::matches_mentor(Json{{"if_master", true}}, &mentor));
  EXPECT_FALSE(q::matches_mentor(Json{{"if_disciple", true}}, &mentor));
  EXPECT_TRUE(q::matches_mentor(Json{{"if_master", true}}, nullptr));

  // An event missing from the view, such as war, counts as not live.
  const Json view{{"events", {{"fair", {{"live", true}}}}}, {"is_gm", false}};
  EXPECT_TRUE(q::matches_event(Json{{"if_event", {{"fair", true}, {"war", false}}}}, &view));
  EXPECT_FALSE(q::matches_event(Json{{"if_gm", true}}, &view));

  // A mute with gm_only set answers only to "GM"; it is neither a "yes" nor a "no".
  const Json gm_mute{{"muted", true}, {"gm_only", true}}, free{{"muted", false}};
  EXPECT_TRUE(q::matches_mute(Json{{"if_muted", "GM"}}, &gm_mute));
  EXPECT_FALSE(q::matches_mute(Json{{"if_muted", "yes"}}, &gm_mute));
  EXPECT_FALSE(q::matches_mute(Json{{"if_muted", "no"}}, &gm_mute));
  EXPECT_TRUE(q::matches_mute(Json{{"if_muted", "no"}}, &free));

  // A null guild means the character has none, unlike the null mentor above, which means unknown
  // and passes.
  EXPECT_FALSE(q::matches_guild(Json{{"if_guild", true}}, nullptr));
  EXPECT_TRUE(q::matches_guild(Json{{"if_guild", false}}, nullptr));
  EXPECT_FALSE(q::matches_guild(Json{{"if_guild_head", true}}, nullptr));
  EXPECT_FALSE(q::matches_guild(Json{{"if_guild_god", "war"}}, nullptr));
  EXPECT_TRUE(q::matches_guild(Json{{"if_no_guild_god", "war"}}, nullptr));
  const Json guild{{"head", true}, {"gods", {0, 6, -1}}};
  EXPECT_TRUE(q::matches_guild(Json{{"if_guild_god", "war"}, {"if_guild_head", true}}, &guild));
  EXPECT_FALSE(q::matches_guild(Json{{"if_guild_god", "death"}}, &guild));

  // Forge types are compared with their case, unlike class names, and an empty type means no
  // forger.
  const Json smith{{"type", "weapon"}}, none{{"type", ""}};
  EXPECT_FALSE(q::matches_forging(Json{{"if_forge_type", "Weapon"}}, &smith));
  EXPECT_TRUE(q::matches_forging(Json{{"if_forge_type", "weapon"}}, &smith));
  EXPECT_TRUE(q::matches_forging(Json{{"if_forger", false}}, &none));
}

TEST_F(ConditionsTest, StartRulesAndChoices) {
  // Rules are tried in order. Quest 7 is not in the log and there is no guild, so the first two
  // fail; the third holds without a guild and wins before the unconditional last one.
  const Json dialogue{{"start",
                       {{{"if_quest", {{"7", "active"}}}, {"node", "busy"}},
                        {{"if_guild", true}, {"node", "guild"}},
                        {{"if_no_guild_god", "war"}, {"node", "first"}},
                        {{"node", "second"}}}}};
  EXPECT_EQ(q::resolve_start(dialogue, log), "first");
  // The first entry has no condition to fail but names no node, and the search ends there without
  // reaching "n".
  EXPECT_EQ(q::resolve_start(Json{{"start", {{{"x", 1}}, {{"node", "n"}}}}}, log), std::nullopt);
  EXPECT_EQ(q::resolve_start(Json::object(), log), std::nullopt);
  const Json page{{"choices", {{{"label", "a"}}, {{"label", "b"}, {"if_class", "mage"}}, {{"label", "c"}}}}};
  // Class 0 hides the mage's choice and leaves two. With no state given the class is unknown, so
  // all three stay.
  q::ConditionState human;
  human.cls = 0;
  EXPECT_EQ(q::visible_choices(page, log, human).size(), 2u);
  EXPECT_EQ(q::visible_choices(page, log).size(), 3u);
  EXPECT_TRUE(q::visible_choices(Json::object(), log).empty());
}

// A value of the wrong form fails its condition and is logged once; nothing is thrown.
TEST_F(ConditionsTest, MalformedValuesFailTheirConditionOnly) {
  LogCapture capture;
  const Json bag{{"1", "not a pair"}};
  q::ConditionState s;
  s.level = 10;
  s.inventory = &bag;
  for (const Json& entry : {Json{{"if_level", "ten"}}, Json{{"if_item", 5}}, Json{{"if_pick", {{"x", 1}}}},
                            Json{{"if_quest", {1, 2}}}}) {
    EXPECT_FALSE(q::entry_passes(entry, log, s)) << entry.dump();
  }
  // The NPC must be set before the malformed if_target is tried, because without one that
  // condition passes unread.
  s.npc_id = 3;
  EXPECT_FALSE(q::entry_passes(Json{{"if_target", {1}}}, log, s));
  // The same malformed value is met a second time, so the count of one below proves that the
  // repeat is not logged.
  EXPECT_FALSE(q::entry_passes(Json{{"if_level", "ten"}}, log, s));
  std::size_t told = 0;
  for (const auto& l : capture.lines()) told += l.text.find("\"ten\"") != std::string::npos;
  EXPECT_EQ(told, 1u);
  // A well-formed entry still passes with the same state, bad bag included, since only the
  // conditions an entry names are read.
  EXPECT_TRUE(q::entry_passes(Json{{"if_level", 5}}, log, s));
}

}  // namespace
}  // namespace ks2::test
