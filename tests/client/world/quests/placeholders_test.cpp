// The text placeholders: each expander with its found values and its fallback, the scanner's
// edges (a digit run too long for a quest id, brace text that does not match), the clock.
#include "client/world/quests/placeholders.h"

#include <gtest/gtest.h>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "tests/client/world/quests/fixture.h"

namespace ks2::test {
namespace {

namespace q = client::world::quests;
namespace ns = client::net::session;
using core::Json;

// The base SetUp runs first, then the items, NPCs and quests that the expected strings name are
// written. The log starts without entries, so a test can check the fallback wording before it
// syncs anything.
class PlaceholdersTest : public QuestsTest {
 protected:
  void SetUp() override {
    QuestsTest::SetUp();
    put_items("items.json", Json::array({entry(501, "Silk"), entry(502, "Ore Shard")}));
    // Places are shown in cells of 16 by 8: Mira at 1000, 505 appears as (62,63). Tob's -1, -1
    // appears as (-1,-1), so the division has to round down; truncation would give (0,0).
    npcs(Json::array({{{"id", 40}, {"name", "Mira"}, {"x", 1000}, {"y", 505}, {"map", "Map003"}},
                      {{"id", 41}, {"name", "Tob"}, {"x", -1}, {"y", -1}, {"map", "Map004"}}}));
    const Json three = Json::array({Json::object(), Json::object(), Json::object()});
    // Quest 5 has bare stages, so what its placeholders show comes from synced picks. 6 carries a
    // fetch job, 7 a two-stop errand with a closing line, 8 a bought parcel and a fight at Tob, 9
    // a quiz route whose line embeds {stop}.
    quests(Json::array({
        {{"id", 5}, {"stages", three}},
        {{"id", 6}, {"stages", three}, {"fetch", {{"jobs", {{{"item", 501}, {"map", 12}}}}}}},
        {{"id", 7}, {"stages", three}, {"errand", {{"npcs", {40, 41}}, {"back_line", "Come back."}}}},
        {{"id", 8},
         {"stages", three},
         {"errand", {{"buy", {501}}, {"stops", 2}, {"fights", {{"npcs", {41}}}}}}},
        {{"id", 9},
         {"stages", three},
         {"errand",
          {{"npcs", {40}},
           {"quiz", {{"next_lines", {{"task", "Go to {stop}, then"}, {"question", "Q {stop}"}}}}}}}},
    }));
  }
  q::QuestLog log;
  // Nothing here connects this client; it exists so that a session can be built. It must stay
  // declared above session, because members are initialised in declaration order.
  client::net::QKClient offline{"127.0.0.1", 1};
  client::net::Session session{offline};
  // Puts one quest at a stage while keeping the others: the list handed to sync starts from the
  // current entries, and the old entry for the same id is removed first so that the id appears
  // once.
  void active(std::int64_t qid, std::int64_t stage) {
    std::vector<std::pair<std::int64_t, Json>> e = log.entries;
    std::erase_if(e, [&](const auto& p) { return p.first == qid; });
    e.emplace_back(qid, Json{{"state", "active"}, {"stage", stage}});
    log.sync(e);
  }
};

TEST_F(PlaceholdersTest, TheScannerKeepsWhatDoesNotMatch) {
  const auto fill = [](std::optional<std::int64_t> id) {
    return id ? "<" + std::to_string(*id) + ">" : "<none>";
  };
  struct Case {
    std::string in, out;
  };
  // Leading zeros are dropped, and the largest id is 4294967295, the top of 32 bits. An empty
  // number, a letter, a sign, another case or a missing closing brace leaves the text as it was.
  // In the doubled brace, the inner placeholder still matches.
  for (const Case& c : std::vector<Case>{{"a {x:007} b {x:12}", "a <7> b <12>"},
                                         {"{x:} {x:1a} {X:1} {x:-1}", "{x:} {x:1a} {X:1} {x:-1}"},
                                         {"{x:4294967295}", "<4294967295>"},
                                         {"{x:4294967296}", "<none>"},
                                         {"{x:99999999999999999999999}", "<none>"},
                                         {"{{x:3}", "{<3>"},
                                         {"{x:3", "{x:3"}}) {
    EXPECT_EQ(q::replace_numbered(c.in, "x", fill), c.out) << c.in;
  }
}

TEST_F(PlaceholdersTest, ClockAndOrdinals) {
  struct Case {
    double seconds;
    std::string text;
  };
  // Whole days start at exactly 172800 seconds; one second less is 47 hours and 59 minutes.
  // Fractions are cut, not rounded, so 59.999999 shows 0:59, and negative time shows 0:00.
  for (const Case& c : std::vector<Case>{{3 * 86400 - 1, "2 days"},
                                         {172800, "2 days"},
                                         {172799, "47:59 hours"},
                                         {3600, "1:00 hours"},
                                         {3599, "59:59"},
                                         {61.9, "1:01"},
                                         {0, "0:00"},
                                         {-5, "0:00"},
                                         {90 - 30.000001, "0:59"}}) {
    EXPECT_EQ(q::_clock(c.seconds), c.text) << c.seconds;
  }
  // 11, 12, 13, 111 and 113 take "th" despite their last digit, while 21, 23 and 101 follow it.
  for (const auto& [n, t] : std::vector<std::pair<std::int64_t, std::string>>{{0, "0th"},
                                                                              {1, "1st"},
                                                                              {2, "2nd"},
                                                                              {3, "3rd"},
                                                                              {4, "4th"},
                                                                              {11, "11th"},
                                                                              {12, "12th"},
                                                                              {13, "13th"},
                                                                              {20, "20th"},
                                                                              {21, "21st"},
                                                                              {23, "23rd"},
                                                                              {101, "101st"},
                                                                              {111, "111th"},
                                                                              {113, "113th"}}) {
    EXPECT_EQ(q::ordinal(n), t);
  }
}

TEST_F(PlaceholdersTest, EventsAndMentorFromTheSession) {
  // Without a session the text comes back with its placeholder intact.
  EXPECT_EQ(q::expand_events("{event_left:fair}", nullptr), "{event_left:fair}");
  session.events["fair"] = ns::EventRecord{1, true, 90, 3, "", 100.0};
  session.events["war"] = ns::EventRecord{2, false, 90, 3, "Sunday noon", 100.0};
  // The time left is counted from the record's own time: 90 - (130.000001 - 100) is just under 60,
  // hence 0:59. An event with a text of its own shows that text, an unknown one shows "soon", and
  // a capital letter keeps the name from matching.
  EXPECT_EQ(q::expand_events(
                "{event_left:fair} {event_next:fair} {event_next:war} {event_left:none} {event_left:Fair}",
                &session, 130.000001),
            "0:59 0:59 Sunday noon soon {event_left:Fair}");
  EXPECT_EQ(q::expand_mentor("{disciples} {master} {redeem} {contribution} {enlisted} {prize}", &session),
            "nobody yet nobody 0 0 nobody nothing");
  // Only the name is set, not master_id, so {master} still reads "nobody" below.
  session.mentor.master_name = "Old";
  // The third row has 2 where the others have 1 in the fourth place, and it is left out of the
  // list. The third value is the fight count, with a singular for 1.
  session.mentor.disciples = {{1, 20, 1, 1, 0, "Ann"}, {2, 30, 0, 1, 0, "Bo"}, {3, 40, 5, 2, 0, "Gone"}};
  session.last_enlisted = {"Ann", "Bo"};
  session.last_prize = ns::Prize{3, 1500000, {}};
  EXPECT_EQ(q::expand_mentor("{disciples}|{master}|{enlisted}|{prize}", &session),
            "#YAnn#E (Lv 20, 1 fight), #YBo#E (Lv 30, 0 fights)|nobody|#YAnn#E, #YBo#E|#Y1,500,000 gold#E");
  // With several stacks each one shows its count, even a count of 1; a single stack of one shows
  // just the name. Item 777 is not in the table and gets the unknown name.
  const ns::Prize stacks{1, 501, {{501, 1}, {502, 2}, {777, 3}}};
  EXPECT_EQ(q::prize_name(&stacks), "#Y1 x Silk#E, #Y2 x Ore Shard#E and #Y3 x Unknown Item#E");
  const ns::Prize one{1, 501, {{501, 1}}}, odd{9, 44, {}};
  EXPECT_EQ(q::prize_name(&one), "#YSilk#E");
  EXPECT_EQ(q::prize_name(&odd), "#Y#44#E");
}

// Names the server sent cannot colour or end the page's text around them.
TEST_F(PlaceholdersTest, MentorNamesFromTheServerAreEscaped) {
  // The id is needed for the master's name to show. Escaping puts a space after each # in a name,
  // so #RBoss becomes # RBoss and no longer reads as a colour code.
  session.mentor.master_id = 9;
  session.mentor.master_name = "#RBoss";
  session.mentor.disciples = {{1, 20, 1, 1, 0, "An#E#Yn"}};
  session.last_enlisted = {"#BBo"};
  EXPECT_EQ(q::expand_mentor("{disciples}|{master}|{enlisted}", &session),
            "#YAn# E# Yn#E (Lv 20, 1 fight)|#Y# RBoss#E|#Y# BBo#E");
}

TEST_F(PlaceholdersTest, SuspectsHuntFetchAndTreasure) {
  const std::string text = "{suspects:5}|{hunt:5}|{fetch:6}|{treasure:5}";
  // The calls can be nested because each expander leaves the placeholders of the others untouched.
  // The log is still empty, so all four give their fallback.
  EXPECT_EQ(q::expand_suspects(q::expand_hunt(q::expand_fetch(q::expand_treasure(text, log), log), log), log),
            "three of the town's vendors|the place he named|whatever he names|the spot on your map");
  active(6, 0);
  // One pick serves two placeholders: for quest 5, the number 12 is the hunt's map and the list
  // holds the suspects. No NPC has id 99, so its number is shown.
  log.sync_picks({{5, {12, {40, 41, 99}}}, {6, {1, {}}}});
  // Map 0 is a real value here and prints as Map000, not as the fallback. Map numbers are padded
  // to three digits, and longer ones such as 1234 stay whole.
  log.sync_treasure({{5, {0, 3, 4}}});
  EXPECT_EQ(q::expand_suspects("{suspects:5}", log), "#YMira#E, #YTob#E or #Y#99#E");
  EXPECT_EQ(q::expand_hunt("{hunt:005}", log), "#YMap012#E");
  EXPECT_EQ(q::expand_fetch("{fetch:6}", log), "#YSilk#E from the beasts of #YMap012#E");
  EXPECT_EQ(q::expand_treasure("{treasure:5}", log), "Map000 (3,4)");
  EXPECT_EQ(q::expand_suspects("{suspects:99999999999}", log), "three of the town's vendors");
  EXPECT_EQ(q::treasure_label(q::Spot{1234, 1, 2}), "Map1234 (1,2)");
}

TEST_F(PlaceholdersTest, ErrandStopsLinesAndQuiz) {
  // For a quest that is not in the log, {errand} becomes empty and the space left at the end is
  // trimmed. Once the quest is active but has no picks, the waiting line appears instead.
  EXPECT_EQ(q::expand_errand("{target:7} / {errand:7}", log), "one moment... /");
  active(7, 0);
  EXPECT_EQ(q::expand_errand("{errand:7}", log), "One moment...");
  log.sync_picks({{7, {0, {40, 41}}}});
  EXPECT_EQ(q::expand_errand("{target:7}", log), "#YMira#E in #YMap003 (62,63)#E");
  // The full stop after a place moves inside the colour, ahead of #E, and the trailing newlines
  // are trimmed.
  EXPECT_EQ(q::expand_errand("{errand:7}\n\n", log), "Take this to #YMira#E in #YMap003 (62,63).#E");
  EXPECT_EQ(q::npc_place(*client::world::npc::all_npcs()->at(1)), "#YMap004 (-1,-1)#E");
  // Stage 2 lies past both stops (stages 0 and 1), so the quest's back_line is shown.
  active(7, 2);
  EXPECT_EQ(q::expand_errand("{errand:7}", log), "Come back.");
  log.sync({{7, Json{{"state", "done"}}}});
  EXPECT_EQ(q::expand_errand("Thanks.\n{errand:7}", log), "Thanks.");
  // A malformed placeholder stays, yet the trailing space is trimmed; text without any placeholder
  // keeps its space.
  EXPECT_EQ(q::expand_errand("{target:x} ", log), "{target:x}");
  EXPECT_EQ(q::expand_errand("plain ", log), "plain ");

  // Bought parcels and a fight stop.
  active(8, 0);
  // The list holds two NPCs followed by two items. Stage 0 gives Mira (40) and Silk (501); stage 1
  // reaches Tob (41), who is listed under fights, so the line says to defeat him.
  log.sync_picks({{8, {0, {40, 41, 501, 502}}}});
  EXPECT_EQ(q::expand_errand("{errand:8} {parcel:8}", log),
            "Bring a #YSilk#E to #YMira#E in #YMap003 (62,63).#E #YSilk#E");
  active(8, 1);
  EXPECT_EQ(q::expand_errand("{errand:8}", log), "Defeat #YTob#E in #YMap004 (-1,-1).#E");

  // A question route: the stop's line, the pending answer, the quiz choices.
  active(9, 0);
  log.sync_picks({{9, {0, {40}}}});
  EXPECT_EQ(q::expand_errand("{errand:9}", log), "Go to #YMira#E in #YMap003 (62,63),#E then");
  // While an answer is awaited, the waiting line replaces the stop's line.
  log.awaiting.insert(9);
  EXPECT_EQ(q::expand_errand("{errand:9}", log), "One moment...");
  const std::vector<Json> choices{
      {{"label", "a"}}, {{"quiz", 9}, {"advance_quest", 9}}, {{"quiz", "x"}}, {{"label", "b"}}};
  // Entries with a quiz key are dropped, even one whose value is not a number; the plain choices
  // keep their order.
  EXPECT_EQ(q::expand_quiz(choices, log), (std::vector<Json>{{{"label", "a"}}, {{"label", "b"}}}));
  EXPECT_EQ(q::_item_name(std::nullopt), "item");
  // 1000000 no longer counts as an item id, while 999999 is still looked up and not found.
  EXPECT_EQ(q::_item_name(1000000), "a question");
  EXPECT_EQ(q::_item_name(999999), "Unknown Item");
}

TEST_F(PlaceholdersTest, ForgingPetsMuteDeificAndBoards) {
  EXPECT_EQ(q::expand_forging("{forging} {forging_rank} {forging_level}", &session), "0 no trade 1");
  EXPECT_EQ(q::expand_pet_bond("{pet_bond}", &session), "You have no pet set to Battle.");
  EXPECT_EQ(q::expand_pet_defile("{pet_defile}", nullptr), "You have no pet set to Battle.");
  ns::Pet pet;
  pet.uid = 3, pet.name = "Rex", pet.intimacy = 12345, pet.species = 0;
  // The pet is found by matching active_pet_uid with a uid in this list, so both must be set.
  session.pets = {pet};
  session.active_pet_uid = 3;
  EXPECT_EQ(
      q::expand_pet_bond("{pet_bond} {pet_bond}", &session),
      "Rex has grown 12,345 of 25,000 intimacy with you. Rex has grown 12,345 of 25,000 intimacy with you.");
  EXPECT_EQ(q::expand_pet_defile("{pet_defile}", &session), "Rex is no Deity or Saint.");

  EXPECT_EQ(q::expand_mute("{mute_offense}, {mute_wait}, {mute_fee}", &session), "0th, none, 0");
  // 540 seconds read as 9 minutes.
  session.mute = {true, 3, 540, 1500000, false};
  EXPECT_EQ(q::expand_mute("{mute_offense}, {mute_wait}, {mute_fee}", &session), "3rd, 9 minutes, 1,500,000");

  // The first number chooses the sentence: 1 reads a map and an item from the list, 2 reads a map,
  // and 40 is taken as an NPC id. Since 77 names no NPC, it ends in the same fallback as quest 9,
  // which has no pick.
  log.sync_picks({{5, {1, {5, 501}}}, {6, {2, {1234}}}, {7, {40, {}}}, {8, {77, {}}}});
  EXPECT_EQ(
      q::expand_deific("{deific:5}|{deific:6}|{deific:7}|{deific:8}|{deific:9}|{deific:x}", log),
      "defeat monsters in #YMap005#E until one drops #YSilk#E|catch a creature in #YMap1234#E and bring it "
      "to "
      "the Zivove Revav|go and see #YMira#E in #YMap003 (62,63)#E|do as the gods ask|do as the gods ask|"
      "{deific:x}");

  EXPECT_EQ(
      q::expand_pvp("{pvp_board}|{pvp_mine}|{pvp_last}|{pvp_left}", &session),
      "\nNobody has won here yet this week.\n|You have no points here this week.|\nNo one was crowned last "
      "week.\n|less than an hour");
  // 86400 + 3600 seconds give 1 day and 1 hour; then come the player's points, 15, and place, 3.
  // Rows are numbered by position. Among last week's winners, 2 has a title, while 9 has none and
  // leaves the title blank but keeps the row.
  session.deific_board =
      ns::Board{86400 + 3600, 15, 3, {{1, 0, "Ann"}, {7, 0, "Bo"}}, {{0, 2, "Cy"}, {0, 9, "Di"}}};
  EXPECT_EQ(
      q::expand_deific_board("{deific_board}|{deific_mine}|{deific_last}|{deific_left}", &session),
      "\n#Y1.#E Ann -- 1\n#Y2.#E Bo -- 7\n|You stand #Y3#E with 15 Deific points.|\n#YBlessed Berserker#E "
      "Cy\n#Y#E Di\n|1 day and 1 hour");
  // The same record type prints differently here: points carry a unit, singular for 1, and last
  // week's 4 is shown as a number.
  session.pvp_board = ns::Board{7200, 1, 1, {{1, 0, "Ann"}}, {{0, 4, "Ed"}}};
  EXPECT_EQ(q::expand_pvp("{pvp_board}{pvp_mine}{pvp_last}{pvp_left}", &session),
            "\n#Y1.#E Ann -- 1 point\nYou stand #Y1#E with 1 point.\n#Y4#E Ed\n2 hours");
}

}  // namespace
}  // namespace ks2::test
