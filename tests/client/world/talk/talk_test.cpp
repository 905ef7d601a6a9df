// The conversation with an NPC over a recording session link and world host: opening
// (statues, rumour listeners, the messenger, start pages, choice filters), page
// placeholders, the choice dispatch's order, hostile page data and the hand-over.
#include "client/world/talk/talk.h"

#include <gtest/gtest.h>

#include "tests/client/world/talk/talk_fixture.h"

namespace ks2::client::world::talk {
namespace {

using namespace test_fixture;

// ---- Placeholders --------------------------------------------------------------------------

TEST_F(TalkTest, GuildPlaceholders) {
  // One row is a text and the two strings it must become: first for a player outside a guild, then
  // for a member. Both expansions run in the same pass, so a placeholder cannot be listed for one
  // state and forgotten for the other.
  struct Case {
    std::string text;
    std::string out_of_guild;
    std::string in_guild;
  };
  // The figures follow from the member view built below. A balance of 7,499,999 against the
  // 15,000,000 that makes 100% is 49.99, shown as 49%. Four losses taken from three tries stop at
  // 0 instead of giving -1. An exp_next of 0 and a minor of 9 both read "none". The gods list {1,
  // 17, -1, 5} names two gods, because 17 and -1 are dropped. {guildhall} stays as written, so a
  // known name must match up to its closing brace and not merely as a prefix.
  const Case cases[] = {
      {"{guild}", "no guild", "Dawn"},
      {"{guild_rank}", "none", "Commander"},
      {"{guild_level}", "0", "4"},
      {"{guild_exp}", "0", "1,000"},
      {"{guild_exp_next}", "none", "none"},
      {"{guild_contribute}/{guild_service}", "0/0", "999/1,234,567"},
      {"{guild_major} {guild_minor}", "none none", "Ice Ward none"},
      {"{guild_bless_share}", "0%", "49%"},
      {"{guild_balance}", "0", "7,499,999"},
      {"{guild_gods}", "none", "God of Death, God of Mystery"},
      {"{guild_god_cap}", "0", "2"},
      {"{guild_god_tries}", "3", "0"},
      {"{guildhall} {guild}", "{guildhall} no guild", "{guildhall} Dawn"},
  };
  // Both expectations use the same link, so the view has to be replaced before each of the two
  // calls.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The previous row leaves the member view behind. Without this reset the outsider's
    // expectation would be checked against guild Dawn from the second row on.
    link.guild_view = {};
    EXPECT_EQ(expand_records(c.text, link, qrules), c.out_of_guild);
    // The fields are positional: membership, name, rank (2 reads "Commander"), the guild's own
    // figures, the player's figures and the god numbers. Contribute and service come from the
    // second JSON object, so moving them into the first would change what the placeholders find.
    link.guild_view = {true,
                       "Dawn",
                       2,
                       Json{{"level", 4},
                            {"exp", 1000},
                            {"exp_next", 0},
                            {"balance", 7499999},
                            {"major", 1},
                            {"minor", 9},
                            {"god_cap", 2},
                            {"god_losses", 4}},
                       Json{{"contribute", 999}, {"service", 1234567}},
                       {1, 17, -1, 5}};
    EXPECT_EQ(expand_records(c.text, link, qrules), c.in_guild);
  }
}

// The share multiplies the balance and the tries subtract the losses, so extreme server figures
// could overflow a signed 64-bit value, which is undefined behaviour in C++. The rows pin the
// result at both ends of the range.
TEST_F(TalkTest, GuildFiguresThatWouldOverflowStayInRange) {
  struct Case {
    Json g;
    std::string out;
  };
  // The share is capped at 100% but has no lower cap, and it rounds down: INT64_MIN / 150,000 is
  // about -61489146912365.17 and reads ...366, just as a balance of -1 reads -1% and not 0%. For
  // the tries, 3 minus INT64_MIN saturates at INT64_MAX, and 3 minus INT64_MAX stops at 0. A
  // missing god_losses counts as 0 and leaves 3.
  const Case cases[] = {
      {Json{{"balance", 15000000}}, "100% 3"},
      {Json{{"balance", INT64_MAX}, {"god_losses", INT64_MIN}}, "100% 9223372036854775807"},
      {Json{{"balance", INT64_MIN}, {"god_losses", INT64_MAX}}, "-61489146912366% 0"},
      {Json{{"balance", -1}}, "-1% 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.g.dump());
    // The player's figures and the gods are left empty, as neither placeholder under test reads
    // them.
    link.guild_view = {true, "Dawn", 0, c.g, Json::object(), {}};
    EXPECT_EQ(expand_records("{guild_bless_share} {guild_god_tries}", link, qrules), c.out);
  }
}

TEST_F(TalkTest, OwnPlaceholdersAndRecords) {
  // Each record is keyed by its number and holds the best time in seconds, its holder and the
  // player's own time. Record 3 has a holder but a time of 0, which must still count as no record.
  link.record_map = {{12, {272, "Mira", 65}}, {7, {3725, "", 0}}, {3, {0, "X", 0}}};
  // Two rows with 4 and 9 in the last place: {rumor_left} gives 4, so the figures are not added
  // up.
  link.mine = {{900, 1, 4}, {901, 0, 9}};
  struct Case {
    std::string text, out;
  };
  // Times are minutes and seconds with no hours: 272 s is 4:32 and 3725 s is 62:05. An empty
  // holder reads "?". The number may carry leading zeros, so 007 is record 7 and a long run of
  // zeros before 12 is still 12. A number too large for an integer is treated as a record that
  // does not exist, while letters, nothing at all or a missing closing brace leave the text
  // untouched.
  const Case cases[] = {
      {"{record:12}", "4:32 by Mira"},
      {"{mytime:12}", "1:05"},
      {"{record:007}", "62:05 by ?"},
      {"{mytime:7} {record:3} {record:99}", "none yet no record yet no record yet"},
      {"{record:abc} {record:} {record:12", "{record:abc} {record:} {record:12"},
      {"{record:99999999999999999999999}", "no record yet"},
      {"{mytime:00000000000000000000000012}", "1:05"},
      {"{rumor_left} left", "4 left"},
      {"hint: {zadud_hint}", "hint: ..."},
      {"{foo} and {", "{foo} and {"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(expand_records(c.text, link, qrules), c.out);
  }
  // The same placeholder read "..." while the hint was empty. With no rows in mine, {rumor_left}
  // falls back to 0.
  link.hint = "Under the bridge.";
  link.mine.clear();
  EXPECT_EQ(expand_records("{zadud_hint} {rumor_left}", link, qrules), "Under the bridge. 0");
  // The two formatters are also checked directly: seconds are padded to two digits, and the minus
  // sign is not counted as a digit when the thousands are grouped.
  EXPECT_EQ(clock(59), "0:59");
  EXPECT_EQ(commas(-1234), "-1,234");
}

// The guild's name and a record holder's come from the server: they cannot colour or end
// the page's text around them.
TEST_F(TalkTest, ServerNamesInPlaceholdersAreEscaped) {
  // A '#' starts a colour code in the page's text. The expansion puts a space after it, so "#R"
  // becomes "# R" and is drawn as plain characters.
  link.guild_view = {true, "#RDawn#E", 2, Json::object(), Json::object(), {}};
  link.record_map = {{12, {272, "Mi#Yra", 65}}};
  EXPECT_EQ(expand_records("{guild} {record:12}", link, qrules), "# RDawn# E 4:32 by Mi# Yra");
}

// A text without a brace returns before the quest log is asked, which spares plain pages the whole
// walk.
TEST_F(TalkTest, TheQuestLogStepsRunInOrderOnlyForTextsWithBraces) {
  expand_records("plain text", link, qrules);
  EXPECT_TRUE(qrules.steps.empty());
  // Even an unknown placeholder triggers the full walk. The fourteen steps must run from 0 to 13,
  // since a step may work on text that an earlier one has already changed.
  expand_records("{foo}", link, qrules);
  EXPECT_EQ(qrules.steps, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// ---- Opening ------------------------------------------------------------------------------

TEST_F(TalkTest, AStatueIsCapturedWithinReachAndApproachedBeyondIt) {
  // The statue stands at (300, 200), so with the player on the same row the distance is simply the
  // difference in x.
  auto statue = npc(449, pages(Json::array()), 300, 200);
  host->pos = {160.0, 200.0};  // exactly 140 away
  talk->_open_dialog(statue);
  // The talk request goes out ahead of the capture, and at exactly 140 the statue still counts as
  // within reach.
  EXPECT_EQ(sends(), (std::vector<std::string>{"talk 449", "guild 24 2"}));
  EXPECT_EQ(host->calls, (std::vector<std::string>{"end hold", "clear target", "stand", "sound Button02"}));
  EXPECT_FALSE(talk->open());

  // Both recorders keep adding to their lists, so they are emptied before the second statue is
  // tried.
  link.calls.clear();
  host->calls.clear();
  host->pos = {159.0, 200.0};  // 141 away
  talk->_open_dialog(npc(450, pages(Json::array()), 300, 200));
  // Out of reach the talk request is still sent, but no guild request follows it.
  EXPECT_EQ(sends(), (std::vector<std::string>{"talk 450"}));
  // The walk ends 24 below the statue's own position, not on it. The target is kept and no click
  // sounds, unlike in the capture above.
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"end hold", "walk 300,224", "notice Get closer to the statue."}));
  EXPECT_FALSE(talk->open());
}

TEST_F(TalkTest, StartPagesListenersAndTheMessenger) {
  // Start rules that all fail: only the talk request goes out; no sound, the walk goes on.
  talk->_open_dialog(npc(5, Json{{"start", Json::array({Json{{"node", "a"}, {"if_quest", 3}}})}}));
  // The rule asks for quest 3, which is not met here, so no page is chosen.
  EXPECT_EQ(sends(), (std::vector<std::string>{"talk 5"}));
  EXPECT_TRUE(host->calls.empty());
  // A rule that holds but names a page the NPC lacks: the player stops, no box.
  talk->_open_dialog(npc(6, Json{{"start", Json::array({Json{{"node", "gone"}}})}}));
  // Nothing had been recorded before this call, so the list shows exactly what the second NPC
  // caused. The player is stopped although no page can be shown.
  EXPECT_EQ(host->calls, (std::vector<std::string>{"sound Button02", "clear target", "end hold", "stand"}));
  EXPECT_FALSE(talk->open());

  // A listener with no rumour opens its start page; with rumours, the first rumour.
  talk->_open_dialog(npc(154, pages(Json::array())));
  EXPECT_EQ(host->shown_text, "Hello");
  // The first rumour's name contains braces on purpose: the name must come out as "Bo {x}" and not
  // be taken for a placeholder.
  link.rumor_list = {{31, 700, "Bo {x}"}, {32, 701, "Cy"}};
  talk->_open_dialog(npc(154, pages(Json::array())));
  EXPECT_EQ(host->shown_text, "I heard something about #YBo {x}#E.");
  EXPECT_EQ(talk->pages().labels(), (std::vector<std::string>{"#GI believe!#E", "#YThat's a lie.#E"}));
  // The choice itself carries the rumour's pair, so a later vote can name the rumour without
  // looking at the list again, which may have changed by then.
  EXPECT_EQ(talk->pages().choices()[0]["rumor"], Json::array({31, 700}));
  // The "lie" vote is the number 0. The dispatch has to test whether the key is present, because a
  // test for a truthy value would lose this vote.
  EXPECT_EQ(talk->pages().choices()[1]["rumor_vote"], 0);

  // The messenger: its start page, then "standing", then "greet" without it.
  Json d = pages(Json::array());
  talk->_open_dialog(npc(445, d));
  EXPECT_EQ(host->shown_text, "Hello");
  // A row in mine is what moves the messenger off its start page. As the NPC has no "standing"
  // page yet, "greet" is shown.
  link.mine = {{900, 0, 3}};
  d["nodes"]["greet"] = Json{{"text", "Greet"}};
  talk->_open_dialog(npc(445, d));
  EXPECT_EQ(host->shown_text, "Greet");
  // With both pages present "standing" wins, and its placeholder is expanded from the row above,
  // giving 3.
  d["nodes"]["standing"] = Json{{"text", "{rumor_left} to go"}};
  talk->_open_dialog(npc(445, d));
  EXPECT_EQ(host->shown_text, "3 to go");
}

TEST_F(TalkTest, ChoicesAreFilteredAndLabelled) {
  // One choice per filter. A record without a label is kept and reads "...", while a celebrate
  // line needs a running wedding and the two if_married lines exclude each other.
  const Json choices = Json::array(
      {Json{{"label", "always"}}, Json{{"label", "party"}, {"celebrate", true}},
       Json{{"label", "wed"}, {"if_married", true}}, Json{{"label", "single"}, {"if_married", false}},
       Json{{"label", "quiz"}, {"quiz", 4}}, Json{{"label", "quest"}, {"if_quest", 4}}, Json{{"goto", "b"}}});
  const auto n = npc(7, pages(choices));
  // The page is opened by name, which passes by the start rules and leaves the choice filters as
  // the thing under test.
  talk->_open_node(n, "a");
  EXPECT_EQ(talk->pages().labels(), (std::vector<std::string>{"always", "single", "..."}));
  // The wedding brings in "party", and the spouse swaps "single" for "wed". The quiz and quest
  // lines stay hidden, because their quest conditions have not changed.
  link.wedding = true;
  link.spouse = 99;
  talk->_open_node(n, "a");
  EXPECT_EQ(talk->pages().labels(), (std::vector<std::string>{"always", "party", "wed", "..."}));
  // A pick is an index into the filtered list. Labels, choices and drawn rectangles must therefore
  // have the same length and order, or a click on one line would run another line's record.
  ASSERT_EQ(talk->pages().choices().size(), talk->pages().labels().size());
  ASSERT_EQ(talk->pages().box()->_choice_rects.size(), talk->pages().labels().size());
  // A page whose every choice is filtered out still opens, with no lines.
  talk->_open_node(npc(7, pages(Json::array({Json{{"if_guild", 1}}}))), "a");
  EXPECT_TRUE(talk->open());
  EXPECT_TRUE(talk->pages().choices().empty());
}

TEST_F(TalkTest, APageGiftIsHandedOverEachTimeThePageOpens) {
  // The page's single choice leads back to the page itself, so one pick is enough to open it a
  // second time.
  Json d = pages(Json::array({Json{{"label", "again"}, {"goto", "a"}}}));
  d["nodes"]["a"]["give_item"] = Json{{"type", 5}};
  talk->_open_node(npc(7, d), "a");
  // Following the link opens page "a" anew and runs its gift again; nothing remembers that it was
  // handed over before. The missing quantity counts as 1 both times.
  talk->_dialog_picked(0);
  EXPECT_EQ(sends(), (std::vector<std::string>{"give 5x1", "give 5x1"}));
  EXPECT_EQ(std::count(host->calls.begin(), host->calls.end(), "jingle"), 2);
}

// ---- The dispatch ---------------------------------------------------------------------------

TEST_F(TalkTest, DispatchOrder) {
  // Besides the record, a row sets the player's party state and lists three separate logs:
  // requests to the server, calls on the world host and calls on the quest rules.
  struct Case {
    std::string name;
    Json record;
    bool party, follower;
    std::vector<std::string> sends, host, rules;
    bool open;  // a page is shown after the pick
  };
  // The rows show which keys end the dispatch and which let it go on. A refused solo quest stops
  // everything after it, so neither the advance nor the page happens, and quest_quit stops before
  // its goto. Accept, notice and heal carry on to the page. Numbers may come as strings ("301" is
  // fight 301), a gift quantity of -3 becomes 1, and 0 or an empty string counts as unset for
  // heal, goto and notice.
  const Case cases[] = {
      {"accept, notice and page",
       Json{{"accept_quest", 3}, {"notice", "Go!"}, {"goto", "b"}},
       false,
       false,
       {},
       {"notice Go! (5 s)"},
       {"accept 3"},
       true},
      {"a solo quest in a party",
       Json{{"accept_quest", 4}, {"advance_quest", 3}, {"goto", "b"}},
       true,
       false,
       {},
       {"notice This must be done alone. Leave your party first. (5 s)"},
       {},
       false},
      {"advance with the answer",
       Json{{"advance_quest", "4"}, {"answer", 2}},
       false,
       false,
       {},
       {},
       {"advance 4 2"},
       false},
      {"unknown quest in a party is not solo",
       Json{{"accept_quest", 999}},
       true,
       false,
       {},
       {},
       {"accept 999"},
       false},
      {"solo fight with a page",
       Json{{"start_fight", 301}, {"solo", true}, {"solo_goto", "c"}},
       true,
       false,
       {},
       {},
       {},
       true},
      {"solo fight without a page",
       Json{{"start_fight", 301}, {"solo", 1}},
       true,
       false,
       {},
       {"notice Leave your party first."},
       {},
       false},
      {"a follower's fight",
       Json{{"start_fight", 301}},
       false,
       true,
       {},
       {"notice Only the party leader can start a fight."},
       {},
       false},
      {"a leader's fight",
       Json{{"start_fight", "301"}, {"win_goto", "b"}},
       true,
       false,
       {"fight 301"},
       {},
       {},
       false},
      {"heal and page",
       Json{{"heal", true}, {"heal_party", 1}, {"goto", "b"}},
       false,
       false,
       {"heal party"},
       {"sparkle"},
       {},
       true},
      {"goto wins over goto_random",
       Json{{"goto", "c"}, {"goto_random", Json::array({"b"})}},
       false,
       false,
       {},
       {},
       {},
       true},
      {"quit",
       Json{{"quest_quit", 12}, {"goto", "b"}},
       false,
       false,
       {"quit 12"},
       {"sound Button02"},
       {},
       false},
      {"gift then close",
       Json{{"give_item", Json{{"type", 9}, {"qty", -3}}}},
       false,
       false,
       {"give 9x1"},
       {"jingle"},
       {},
       false},
      {"a label alone closes", Json{{"label", "Bye"}}, false, false, {}, {}, {}, false},
      {"unset keys are skipped",
       Json{{"heal", 0}, {"goto", ""}, {"notice", ""}},
       false,
       false,
       {},
       {},
       {},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The expectations are for one row alone, so what the link and the quest rules recorded
    // earlier is dropped.
    link.calls.clear();
    qrules.calls.clear();
    // Party and follower state are set in each pass, so a row never inherits them from the one
    // before it.
    link.party = c.party;
    host->follower = c.follower;
    pick(c.record);
    EXPECT_EQ(sends(), c.sends);
    EXPECT_EQ(host->calls, c.host);
    EXPECT_EQ(qrules.calls, c.rules);
    EXPECT_EQ(talk->open(), c.open);
  }
  // The fight's context names the NPC and the pages of its end.
  ASSERT_TRUE(talk->answers().fight_ctx());
  // The context comes from the "a leader's fight" row and is still there after the later rows, so
  // ordinary picks and closed boxes do not clear it.
  EXPECT_EQ(talk->answers().fight_ctx()->npc->npc_id, 7);
  EXPECT_EQ(talk->answers().fight_ctx()->fight, 301);
  // The page links are kept as raw JSON and looked up only when the fight ends. A link the record
  // does not name stays empty, which differs from a link that names a bad page.
  EXPECT_EQ(talk->answers().fight_ctx()->win_goto, Json("b"));
  EXPECT_FALSE(talk->answers().fight_ctx()->lose_goto);
}

TEST_F(TalkTest, FamilyRowsRankAsTheTableSays) {
  // Collects the names of the handlers in the order in which the dispatch reaches them.
  std::vector<std::string> reached;
  for (const char* name : {"survival", "divorce", "give_window", "dom_double", "shop", "teleport",
                           "teleport_refused", "reborn", "rumor_vote"}) {
    talk->install_family(name, [&reached, name](const Json&) { reached.push_back(name); });
  }
  struct Case {
    Json record;
    std::vector<std::string> reached;
    std::vector<std::string> sends;
    bool follower = false;
  };
  // Each row holds two keys that compete. Survival beats divorce, give_window beats dom_double,
  // teleport beats reborn, reborn beats a fight, and a rumour vote beats accepting a quest. A gift
  // and dom_double do not end the dispatch, so the key after them is still reached. Divorce, shop
  // and reborn appear with 0, and the last two are reached all the same: here presence counts, not
  // truth. A follower's teleport goes to its own refusal handler.
  const Case cases[] = {
      {Json{{"divorce", 0}, {"survival_action", 1}}, {"survival"}, {}},
      {Json{{"give_item", Json{{"type", 4}}}, {"give_window", true}}, {"give_window"}, {"give 4x4"}},
      {Json{{"give_window", true}, {"dom_double", 3}}, {"give_window"}, {}},
      {Json{{"dom_double", 3}, {"shop", 0}}, {"dom_double", "shop"}, {}},
      {Json{{"teleport", Json::object()}, {"reborn", 1}}, {"teleport_refused"}, {}, true},
      {Json{{"teleport", Json::object()}, {"reborn", 1}}, {"teleport"}, {}},
      {Json{{"reborn", 0}, {"start_fight", 9}}, {"reborn"}, {}},
      {Json{{"rumor_vote", 1}, {"accept_quest", 2}}, {"rumor_vote"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    reached.clear();
    link.calls.clear();
    host->follower = c.follower;
    Json record = c.record;
    // The table is const, so the quantity is added to a copy. This is where the 4x4 in the
    // expected gift comes from: type 4, quantity 4.
    if (record.contains("give_item")) record["give_item"]["qty"] = 4;
    pick(record);
    EXPECT_EQ(reached, c.reached);
    EXPECT_EQ(sends(), c.sends);
  }
  // A family whose handler is not installed closes the box and sends nothing.
  link.calls.clear();
  // With the handler removed, the key is still recognised and ends the conversation. It is not
  // passed over as an unknown key.
  talk->drop_family("gamble");
  pick(Json{{"gamble", 100}});
  EXPECT_FALSE(talk->open());
  EXPECT_TRUE(sends().empty());
}

TEST_F(TalkTest, HostilePageDataClosesTheBoxAndNeverEndsTheClient) {
  // An event that is open but has no id, so nothing can be sent for it even though its name is
  // found.
  link.events = {{"broken", Json{{"open", true}}}};
  // Each value has the wrong type, size or range for its key. A bad value ends the dispatch
  // instead of being skipped: the first row's goto names a good page, yet it must not open. The
  // fight 1e300 is a valid JSON number that fits no integer, and converting it unchecked would be
  // undefined behaviour.
  const Json cases[] = {
      Json{{"accept_quest", "abc"}, {"goto", "b"}},
      Json{{"advance_quest", 3}, {"answer", "two"}},
      Json{{"start_fight", Json::array({1, 2})}},
      Json{{"quest_quit", nullptr}},
      Json{{"goto", Json::object({{"x", 1}})}},
      Json{{"goto_random", "b"}},
      Json{{"goto_random", Json::array({Json::array()})}},
      Json{{"spawn_fight", Json::array({1})}},
      Json{{"spawn_fight", 7}},
      Json{{"start_fight", 1e300}},
      Json{{"rumor_vote", 1}},
      Json{{"rumor_vote", 1}, {"rumor", Json::array({"x", 2})}},
      Json{{"event_enter", "broken"}},
      Json{{"dispose_go", Json{{"slot", 1}}}},
      Json{{"trade_answer", "yes"}},
  };
  for (const auto& record : cases) {
    SCOPED_TRACE(record.dump());
    link.calls.clear();
    pick(record);
    EXPECT_FALSE(talk->open());
    EXPECT_TRUE(sends().empty());
  }
  // The fight rows must not leave a context behind, or the end of some later fight could open
  // pages for a fight that never started.
  EXPECT_FALSE(talk->answers().fight_ctx());
  // A pick past the end, and a page that is not a page record, close the box too.
  talk->_open_node(npc(7, pages(Json::array())), "a");
  // The page has no choices at all, so index 3 is out of range.
  talk->_dialog_picked(3);
  EXPECT_FALSE(talk->open());
  // The entries 5 and "x" are not records and are dropped when the page opens, which leaves one
  // choice.
  Json broken = pages(Json::array({Json{{"goto", "b"}}, 5, "x"}));
  broken["nodes"]["b"] = Json::array({1});
  // A text that is not a string shows as an empty text; the page itself still opens.
  broken["nodes"]["a"]["text"] = 42;
  talk->_open_node(npc(7, broken), "a");
  EXPECT_EQ(host->shown_text, "");
  EXPECT_EQ(talk->pages().choices().size(), 1u);
  // The remaining choice leads to page "b", which is an array and not a page record, so the link
  // closes the box.
  talk->_dialog_picked(0);
  EXPECT_FALSE(talk->open());
}

// ---- Social, pet and character choices -----------------------------------------------------

TEST_F(TalkTest, SocialPetAndCharacterChoices) {
  // Each row gives the record, whether the player follows a leader, the requests and the host
  // calls. The 7 in many requests is the NPC's id. Divorce trims and ignores case, sending 1 for
  // mutual and 0 for alone. A missing asker is sent as 0. In pet_defile the parts become numbers:
  // "major:hit:rate" is 0 14 0 and "minor:combo:dmg" is 1 20 1, while a missing stat is sent as
  // 255. Enlist, redeem and reborn hand the whole record to the host.
  const std::vector<Pick> cases = {
      {Json{{"survival_action", 0}}, false, {"survival 0 0"}, {"sound Button02"}},
      {Json{{"survival_start", true}, {"survival_action", 3}}, false, {"survival 1 7"}, {"sound Button02"}},
      {Json{{"survival_start", true}}, true, {}, {"notice Only the party leader can answer for the party."}},
      {Json{{"divorce", "mutual"}}, false, {"divorce 7 1"}, {"sound Button02"}},
      {Json{{"divorce", " Mutual "}}, false, {"divorce 7 1"}, {"sound Button02"}},
      {Json{{"divorce", "alone"}}, false, {"divorce 7 0"}, {"sound Button02"}},
      {Json{{"divorce", 1}}, false, {}, {}},  // not a kind: nothing sent, the points stay
      {Json{{"marry", true}, {"celebrate", true}}, false, {"marry 7"}, {"sound Button02"}},
      {Json{{"celebrate", 1}}, false, {"celebrate 7"}, {"sound Button02"}},
      {Json{{"trade_answer", 1}}, false, {"trade 0 1"}, {"sound Button02"}},
      {Json{{"trade_answer", "2"}, {"asker", 55}}, false, {"trade 55 2"}, {"sound Button02"}},
      {Json{{"pet_stone", 2}, {"pet_uid", 9}}, false, {"stone 2 9"}, {"sound Button02"}},
      {Json{{"unmute", true}}, false, {"unmute 7"}, {}},
      {Json{{"pet_defile", "major:hit:rate"}}, false, {"defile 0 14 0"}, {"sound Button02"}},
      {Json{{"pet_defile", "minor"}}, false, {"defile 1 255 0"}, {"sound Button02"}},
      {Json{{"pet_defile", "minor:combo:dmg"}}, false, {"defile 1 20 1"}, {"sound Button02"}},
      {Json{{"enlist", true}, {"accept_goto", "b"}},
       false,
       {},
       {R"(enlist {"enlist":true,"accept_goto":"b"})"}},
      {Json{{"redeem", "pool"}}, false, {}, {R"(redeem {"redeem":"pool"})"}},
      {Json{{"delete_character", true}}, false, {}, {"delete"}},
      {Json{{"reborn", 2}}, false, {}, {R"(reborn {"reborn":2})"}},
  };
  link.wedding = true;  // celebrate lines show only while a wedding runs
  expect_picks(cases);
}

TEST_F(TalkTest, ARumourVoteGetsTheNpcsAnswerWhoseCloseLineReopensTheConversation) {
  const auto listener = npc(154, pages(Json::array({Json{{"label", "x"}}}), "Start page"));
  // One rumour makes the listener open with the vote lines instead of its start page.
  link.rumor_list = {{31, 700, "Bo"}};
  talk->_open_dialog(listener);
  link.calls.clear();
  talk->_dialog_picked(1);  // "That's a lie."
  // The vote carries the rumour's pair, the 0 for "a lie" and the listener's id.
  EXPECT_EQ(sends(), (std::vector<std::string>{"vote 31 700 0 154"}));
  EXPECT_EQ(host->shown_text, "Hmph. Well, that is what I heard.");
  EXPECT_EQ(talk->pages().labels(), (std::vector<std::string>{"#YClose#E"}));
  // The list is emptied before the closing line is picked. With the rumour still there, the
  // reopened conversation would offer it again instead of showing the start page.
  link.rumor_list.clear();
  talk->_dialog_picked(0);
  EXPECT_EQ(host->shown_text, "Start page");
  // The closing line starts the conversation from the beginning, so a new talk request goes out as
  // well.
  EXPECT_EQ(sends().back(), "talk 154");
  // Without an NPC the vote goes out with NPC 0 and no answer opens; a vote without its
  // pair closes the box and sends nothing.
  talk->_close_dialog();
  // The choice is placed straight into the closed box, so no NPC stands behind it. The first half
  // of the pair is a string and must still be read as 31.
  talk->pages().set_choices({Json{{"rumor_vote", true}, {"rumor", Json::array({"31", 700})}}});
  talk->_dialog_picked(0);
  EXPECT_EQ(sends().back(), "vote 31 700 1 0");
  EXPECT_FALSE(talk->open());
  link.calls.clear();
  // The vote needs a pair of exactly two: a missing one and one of three entries are both refused.
  pick(Json{{"rumor_vote", 1}});
  pick(Json{{"rumor_vote", 1}, {"rumor", Json::array({1, 2, 3})}});
  EXPECT_TRUE(sends().empty());
  EXPECT_FALSE(talk->open());
}

// ---- Service and guild choices, and their windows -------------------------------------------

TEST_F(TalkTest, ServiceAndGuildChoices) {
  // A row lists what goes to the server and what the host is told; a window's opening and the
  // details passed to it are recorded as two entries.
  struct Case {
    Json record;
    std::vector<std::string> sends, host;
  };
  // The part shared by the windows that are told the NPC's name. Rename, guildname and guilddonate
  // get an empty name, so their rows are written out in full.
  const std::string npc7 = " for 7 'Npc 7' service ";
  // When two keys are present, one wins: war_enter over war_leave, a challenge over a blessing, a
  // quest drop over a new quest. Gems ignore case but not spaces, so "imbue " is refused. A
  // blessing packs two values: "minor:hit" is 65536 + 14 = 65550, and "minor" without a stat is
  // 65536 + 65535 = 131071. An unknown name in a challenge is sent as 0, but in a god fight as
  // 65535, since each request has its own fallback.
  const Case cases[] = {
      {Json{{"sell", true}}, {}, {"open sell", "sell" + npc7 + "0 shop 0"}},
      {Json{{"dispose", true}}, {}, {"open sell", "sell" + npc7 + "0 shop 0 dispose"}},
      {Json{{"holy_roll", true}}, {}, {"open gearmaking", "gearmaking" + npc7 + "0 shop 0"}},
      {Json{{"holy_roll", true}, {"holy_rainbow", 1}}, {}, {"open holy", "holy" + npc7 + "2 shop 0"}},
      {Json{{"holy_clean", true}, {"holy_upgrade", 1}}, {}, {"open holy", "holy" + npc7 + "1 shop 0"}},
      {Json{{"forge_reforge", true}}, {}, {"open holy", "holy" + npc7 + "99 shop 0"}},
      {Json{{"guild_join", true}}, {}, {"open joinguild", "joinguild" + npc7 + "0 shop 0"}},
      {Json{{"rename", true}}, {}, {"open rename", "rename for 7 '' service 0 shop 0"}},
      {Json{{"guild_found", true}}, {}, {"open guildname", "guildname for 7 '' service 0 shop 0"}},
      {Json{{"guild_manage", true}}, {}, {"open guildmanage"}},
      {Json{{"guild_donate", true}}, {}, {"open guilddonate", "guilddonate for 7 '' service 0 shop 0"}},
      {Json{{"gems", "IMBUE"}}, {}, {"open gems", "gems" + npc7 + "1 shop 0"}},
      {Json{{"gems", "imbue "}}, {}, {"notice That service is unknown."}},
      {Json{{"gems", ""}}, {}, {"notice That service is unknown."}},
      {Json{{"shop", "12"}}, {}, {"open buy", "buy" + npc7 + "0 shop 12"}},
      {Json{{"forge_craft", true}, {"forge_line", "blades"}},
       {},
       {"open forge", "forge" + npc7 + "0 shop 0 line \"blades\""}},
      {Json{{"forge_craft", true}}, {}, {"open forge", "forge" + npc7 + "0 shop 0"}},
      {Json{{"guild_hq", true}}, {"guild 11 0"}, {"sound Button02"}},
      {Json{{"war_enter", true}, {"war_leave", true}}, {"guild 21 0"}, {"sound Button02"}},
      {Json{{"guild_challenge", "fire"}, {"guild_bless", "minor:hit"}}, {"guild 17 3"}, {"sound Button02"}},
      {Json{{"guild_challenge", "nobody"}}, {"guild 17 0"}, {"sound Button02"}},
      {Json{{"guild_god_fight", "nobody"}}, {"guild 18 65535"}, {"sound Button02"}},
      {Json{{"guild_god_fight", "mystery"}}, {"guild 18 5"}, {"sound Button02"}},
      {Json{{"guild_bless", "minor:hit"}}, {"guild 19 65550"}, {"sound Button02"}},
      {Json{{"guild_bless", "minor"}}, {"guild 19 131071"}, {"sound Button02"}},
      {Json{{"guild_bless", "major:fire"}}, {"guild 19 0"}, {"sound Button02"}},
      {Json{{"guild_raise", true}}, {"guild 13 0"}, {"sound Button02"}},
      {Json{{"guild_mines", true}}, {"guild 26 0"}, {"sound Button02"}},
      {Json{{"guild_quest", true}, {"guild_quest_drop", true}}, {"guild 15 0"}, {"sound Button02"}},
      {Json{{"guild_quest", true}}, {"guild 14 0"}, {"sound Button02"}},
      {Json{{"bank", "vault"}}, {}, {"sound Button02", "bank vault 7"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    link.calls.clear();
    pick(c.record);
    EXPECT_EQ(sends(), c.sends);
    EXPECT_EQ(host->calls, c.host);
    EXPECT_FALSE(talk->open());
  }
  // The double experience acts and lets the page link open.
  link.calls.clear();
  // Unlike the rows above, this one leaves the box open: the request goes out first and the page
  // follows.
  pick(Json{{"dom_double", 2}, {"goto", "b"}});
  EXPECT_EQ(sends(), (std::vector<std::string>{"dom 7 2"}));
  EXPECT_EQ(host->shown_text, "Page b");
}

TEST_F(TalkTest, TheGiveWindowHoldsItsPagesAndNeedsAnNpc) {
  pick(Json{{"give_window", true}, {"accept_goto", "b"}, {"outcome_goto", Json{{"win", "c"}}}});
  EXPECT_EQ(host->calls, (std::vector<std::string>{"open give", "give for 7 'Npc 7' service 0 shop 0"}));
  // The NPC and the page links are held in a context, because the conversation's box is no longer
  // there when the window's answer arrives.
  ASSERT_TRUE(talk->answers().give_ctx());
  EXPECT_EQ(talk->answers().give_ctx()->npc->npc_id, 7);
  EXPECT_EQ(talk->answers().give_ctx()->accept_goto, Json("b"));
  // The record names no page for a refusal, so the link stays empty.
  EXPECT_FALSE(talk->answers().give_ctx()->refuse_goto);
  EXPECT_EQ(talk->answers().give_ctx()->outcome_goto, (Json{{"win", "c"}}));
  // A box without an NPC: nothing happens, the context stays.
  talk->_open_node(npc(7, pages(Json::array({Json{{"give_window", true}}}))), "a");
  // The speaker is taken away while the box stays open, which leaves a give_window choice with
  // nobody to give to.
  drop_speaker(*talk);
  host->calls.clear();
  talk->_dialog_picked(0);
  EXPECT_TRUE(host->calls.empty());
  EXPECT_TRUE(talk->open());
  // The context still holds page "b" from the first pick; the ignored pick neither replaced nor
  // cleared it.
  EXPECT_EQ(talk->answers().give_ctx()->accept_goto, Json("b"));
  // Without a window manager the box closes and no window is told anything.
  host->has_windows = false;
  host->calls.clear();
  pick(Json{{"sell", true}});
  EXPECT_EQ(host->calls, (std::vector<std::string>{"open sell"}));
  EXPECT_FALSE(talk->open());
}

TEST_F(TalkTest, GoldIngotsAskHowManyForTheNpcOfThePick) {
  // The choice itself sends nothing. It opens an amount box, and the purchase waits for the
  // number.
  pick(Json{{"ingot_buy", true}});
  EXPECT_EQ(host->calls, (std::vector<std::string>{"sound Button02", "open bankamount",
                                                   "amount Gold Ingots at 250,000 each: how many?"}));
  EXPECT_TRUE(sends().empty());
  // Confirming runs the callback stored at the pick. It still sends NPC 7, though no amount had
  // been known when the NPC was chosen.
  host->amount.confirm(3);
  EXPECT_EQ(sends(), (std::vector<std::string>{"ingots 7 3"}));
}

TEST_F(TalkTest, TheForgersJoinHoldsItsPageWhileTheRequestIsOut) {
  // The lower-case "weapon" is sent as 1. The page links are stored with the request, since the
  // answer comes after the box has closed.
  pick(Json{{"forge_join", "weapon"}, {"accept_goto", "b"}, {"reason_goto", Json{{"level", "c"}}}});
  EXPECT_EQ(sends(), (std::vector<std::string>{"forge 0 7 1"}));
  ASSERT_TRUE(talk->answers().forge_ctx());
  EXPECT_EQ(NpcTalk::_held_npc_id(talk->answers().forge_ctx()), 7);
  EXPECT_EQ(talk->answers().forge_ctx()->reason_goto, (Json{{"level", "c"}}));
  EXPECT_FALSE(talk->open());
  link.calls.clear();
  // Here case matters: "Weapon" is not recognised as the weapon line and goes out as 0, unlike the
  // gems choice, which ignores case.
  pick(Json{{"forge_join", "Weapon"}});
  EXPECT_EQ(sends(), (std::vector<std::string>{"forge 0 7 0"}));
  // Not sent: the context is dropped.
  link.up = false;
  // With the link down no answer can come, so a context left in place would wait for ever and
  // could be matched to a later answer.
  pick(Json{{"forge_join", "armor"}});
  EXPECT_FALSE(talk->answers().forge_ctx());
  // An empty holder gives NPC 0, so callers may ask for the id without checking the holder first.
  EXPECT_EQ(NpcTalk::_held_npc_id(Held<PageContext>{}), 0);
}

// ---- Item use, store, lottery, event and teleport choices -----------------------------------

TEST_F(TalkTest, ItemUseAndStoreChoices) {
  // The bag as slot and item type. Slots 1, 10 and 12 are missing on purpose: rows below name them
  // as empty slots.
  link.bag_types = {{2, 49156}, {3, 502},    {4, 70},  {5, 301},   {6, 71},
                    {7, 72},    {8, 180007}, {9, 501}, {11, 10000}};
  struct Case {
    Json record;
    std::vector<std::string> sends, host;
  };
  // Every choice that names a bag slot carries the item type the slot held when its box
  // opened; the slot is read again at the pick.
  const Case cases[] = {
      {Json{{"mall_buy", Json{{"tab", 1}, {"currency", 2}}}},
       {},
       {"sound Button02", R"(mall {"tab":1,"currency":2})"}},
      {Json{{"dispose_go", Json{{"slot", 4}, {"qty", "2"}}}, {"item_type", 70}},
       {"dispose 4 2 1"},
       {"sound Button02"}},
      {Json{{"shape_use", 6}, {"hero_medal_use", 7}, {"item_type", 71}}, {"use 6 0"}, {"sound Button02"}},
      {Json{{"hero_medal_use", 7}, {"item_type", 72}}, {"use 7 0"}, {"sound Button02"}},
      {Json{{"item_use", 5}, {"item_type", 301}, {"pet_uid", 12}}, {"use 5 12"}, {"sound Button02"}},
      {Json{{"item_use", 5}, {"item_type", 300}}, {}, {"sound Button02"}},
      {Json{{"item_use", 6}, {"item_type", 301}}, {}, {"sound Button02"}},
      {Json{{"use_item", Json::array({501, 502})}}, {"use 3 7"}, {"sound Button02"}},
      {Json{{"use_item", "501"}, {"use_pick", 2}}, {"use 9 2"}, {"sound Button02"}},
      {Json{{"use_item", 999}}, {}, {"notice You have none of that."}},
      {Json{{"windseeker_page", Json::array({2, 800, 1})}}, {}, {"windseeker 2 800 1"}},
      {Json{{"windseeker_pick", Json::array({2, 800, 12})}}, {}, {"sound Button02", "spots 2 800 12"}},
      {Json{{"windseeker_spot_page", Json::array({2, 800, 12, 3})}}, {}, {"spots 2 800 12 3"}},
      {Json{{"windseeker_spot", Json::array({2, 12, 4})}, {"item_type", 49156}},
       {"use 2 1204"},
       {"sound Button02"}},
      {Json{{"medal_pick", Json::array({8, 40})}, {"item_type", 180007}}, {"use 8 40"}, {"sound Button02"}},
      {Json{{"container_pick", Json::array({8, "3"})}, {"item_type", 180007}},
       {"use 8 3"},
       {"sound Button02"}},
      {Json{{"store_pick", Json::array({8, 1})}, {"item_type", 180007}}, {}, {"store bank 8 180007"}},
      {Json{{"store_pick", Json::array({8, 3})}, {"item_type", 180007}},
       {"use 8 3"},
       {"sound Button02", "open buy", "buy for 0 'Herbal shop' service 0 shop 23"}},
      {Json{{"store_pick", Json::array({8, 9})}, {"item_type", 180007}}, {}, {}},
      {Json{{"store_bank", Json::array({8, "vault"})}, {"item_type", 180007}},
       {"use 8 1"},
       {"sound Button02", "bank vault 0"}},
      {Json{{"scroll_use", 11}, {"item_type", 10000}}, {"use 11 0"}, {"sound Button02"}},
      // The slot emptied, or holding another type, or the choice naming no type: the box
      // closes and nothing is sent.
      {Json{{"dispose_go", Json{{"slot", 4}, {"qty", 1}}}, {"item_type", 71}}, {}, {}},
      {Json{{"shape_use", 10}, {"item_type", 71}}, {}, {}},
      {Json{{"shape_use", 6}}, {}, {}},
      {Json{{"hero_medal_use", 7}, {"item_type", 71}}, {}, {}},
      {Json{{"windseeker_spot", Json::array({12, 12, 4})}, {"item_type", 49156}}, {}, {}},
      {Json{{"medal_pick", Json::array({8, 40})}, {"item_type", 84045}}, {}, {}},
      {Json{{"container_pick", Json::array({1, 3})}, {"item_type", 180007}}, {}, {}},
      {Json{{"store_pick", Json::array({8, 3})}, {"item_type", 49180}}, {}, {}},
      {Json{{"store_pick", Json::array({8, 1})}}, {}, {}},
      {Json{{"store_bank", Json::array({9, "vault"})}, {"item_type", 180007}}, {}, {}},
      {Json{{"scroll_use", 11}, {"item_type", "10000x"}}, {}, {}},
      // A spot no target can name: spot 0, spot 100, a Hurricane past 42,949,671.
      {Json{{"windseeker_spot", Json::array({2, 12, 0})}, {"item_type", 49156}}, {}, {}},
      {Json{{"windseeker_spot", Json::array({2, 12, 100})}, {"item_type", 49156}}, {}, {}},
      {Json{{"windseeker_spot", Json::array({2, 42949672, 1})}, {"item_type", 49156}}, {}, {}},
      {Json{{"windseeker_spot", Json::array({2, 42949671, 99})}, {"item_type", 49156}},
       {"use 2 4294967199"},
       {"sound Button02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump());
    link.calls.clear();
    pick(c.record);
    EXPECT_EQ(sends(), c.sends);
    EXPECT_EQ(host->calls, c.host);
    EXPECT_FALSE(talk->open());
  }
  // At the messenger the hand-over is marked before the use goes out.
  talk->_open_node(npc(445, pages(Json::array({Json{{"use_item", 501}}}))), "a");
  // The list of what the player carries still has type 501 in slot 9, so the use can go out.
  talk->_dialog_picked(0);
  ASSERT_TRUE(talk->answers().rumor_give_npc());
  // The marker holds the NPC itself, so it is still known when the result of the use comes back.
  EXPECT_EQ(talk->answers().rumor_give_npc()->first->npc_id, 445);
  EXPECT_EQ(sends().back(), "use 9 445");
  // A bad tuple closes the box and sends nothing.
  link.calls.clear();
  // One tuple is an entry short and the other is a bare number; both are refused before any slot
  // is read.
  pick(Json{{"windseeker_spot", Json::array({2, 12})}});
  pick(Json{{"store_bank", 8}});
  EXPECT_TRUE(sends().empty());
}

TEST_F(TalkTest, EventsSpawnsAndTeleports) {
  // Only "siege" can be entered. "broken" is found by name but has no id.
  link.events = {{"siege", Json{{"id", 40}}}, {"broken", Json{{"open", true}}}};
  // Entering wins when a close key stands beside it, and the siege's id 40 is sent with 1 to
  // enter, 2 to open and 3 to close. A follower may close but not enter. A name that is not listed
  // gives a notice, whereas a listed event without an id closes without a word.
  const std::vector<Pick> cases = {
      {Json{{"spawn_fight", Json::array({40, "9"})}},
       false,
       {"event fight 40 9"},
       {"sound Button02", "clear target"}},
      {Json{{"event_enter", "siege"}, {"event_close", "other"}}, false, {"event 40 1"}, {}},
      {Json{{"event_open", "siege"}}, false, {"event 40 2"}, {}},
      {Json{{"event_close", "siege"}}, true, {"event 40 3"}, {}},
      {Json{{"event_enter", "siege"}}, true, {}, {"notice Only the party leader can go in."}},
      {Json{{"event_enter", "nowhere"}}, false, {}, {"notice That event is unknown."}},
      {Json{{"event_enter", "broken"}}, false, {}, {}},
      {Json{{"teleport", Json{{"map", 2}}}}, true, {}, {"notice Only the party leader can teleport."}},
      {Json{{"teleport", Json{{"map", 2}, {"x", 5}, {"y", 6}}}},
       false,
       {},
       {R"(teleport {"map":2,"x":5,"y":6})"}},
      {Json{{"lottery_open", 4}}, false, {}, {"sound Button02", "ticket 4"}},
  };
  expect_picks(cases);
}

TEST_F(TalkTest, AGambleRevealsItsRowsClaimsOnceAndOpensItsFollowUpPage) {
  // The tier is the server's answer, set by hand in the loop. It decides whether a claim is sent
  // and which page link is followed.
  struct Case {
    Json record;
    std::int64_t tier;
    std::vector<std::string> sends;
    std::string page;  // shown after the closing line; empty: the box closes
  };
  // Tier 2 wins and leads to page "b". Tier 0 loses, but the claim is still sent, and with no lose
  // page the box closes. A refused gamble sends no claim. Tier 3 wins, yet without a win page it
  // closes as well.
  const Case cases[] = {
      {Json{{"gamble", 500}, {"win_goto", "b"}, {"lose_goto", "c"}},
       2,
       {"gamble 500 7", "claim 4294967295"},
       "Page b"},
      {Json{{"gamble", 500}, {"win_goto", "b"}}, 0, {"gamble 500 7", "claim 4294967295"}, ""},
      {Json{{"gamble", 500}, {"win_goto", "b"}}, LOTTERY_REFUSED, {"gamble 500 7"}, ""},
      {Json{{"gamble", 500}}, 3, {"gamble 500 7", "claim 4294967295"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record.dump() + " tier " + std::to_string(c.tier));
    link.calls.clear();
    host->shown_text.clear();
    pick(c.record);
    ASSERT_TRUE(host->lottery);
    // The gamble's box takes the place of the NPC's page and has no speaker of its own; the NPC's
    // id was already used in the request.
    EXPECT_EQ(talk->pages().box(), host->lottery);
    EXPECT_FALSE(talk->pages().npc());
    // Before the answer lands the next-row line changes nothing.
    talk->_dialog_picked(0);
    // Two early picks: neither may reveal a row or send a claim while the outcome is unknown.
    talk->_dialog_picked(0);
    EXPECT_EQ(host->lottery->rows, 0);
    host->lottery->answered = true;
    host->lottery->tier_ = c.tier;
    // One pick reveals one row, so three finish the box. The claim must appear once in the
    // requests, however often the line is picked.
    for (int i = 0; i < 3; ++i) talk->_dialog_picked(0);
    EXPECT_TRUE(host->lottery->done());
    EXPECT_EQ(sends(), c.sends);
    talk->_dialog_picked(0);  // the closing line
    EXPECT_EQ(talk->open(), !c.page.empty());
    if (!c.page.empty()) {
      EXPECT_EQ(host->shown_text, c.page);
    }
    // The context is dropped whether or not a page followed, so one gamble's pages cannot be
    // opened by the next.
    EXPECT_FALSE(talk->answers().gamble_ctx());
    // Without this the check at the start of the next row would pass on the old box even if no new
    // one had been opened.
    host->lottery = nullptr;
  }
}

// ---- The hand-over ---------------------------------------------------------------------------

TEST_F(TalkTest, HandOverSpecs) {
  struct Case {
    Json spec;
    std::vector<std::string> sends;
  };
  // A spec is one record or a list of them. A missing quantity or a 0 becomes 1, and numbers may
  // be strings. In the mixed list only the first entry is given: a bad type, a missing type, a
  // bare 7 and a null quantity are each skipped without stopping the rest.
  const Case cases[] = {
      {Json{{"type", 5}}, {"give 5x1"}},
      {Json{{"type", "6"}, {"qty", 0}}, {"give 6x1"}},
      {Json::array({Json{{"type", 1}, {"qty", 3}}, Json{{"type", 2}, {"qty", "2"}}}),
       {"give 1x3", "give 2x2"}},
      {Json::array({Json{{"type", 1}}, Json{{"type", "x"}}, Json{{"qty", 2}}, 7,
                    Json{{"type", 3}, {"qty", nullptr}}}),
       {"give 1x1"}},
      {Json::array(), {}},
      {Json{{"type", nullptr}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec.dump());
    link.calls.clear();
    host->calls.clear();
    talk->_give_item(c.spec);
    EXPECT_EQ(sends(), c.sends);
    // The jingle belongs to the hand-over, not to the item: two gifts play it once, and a spec
    // that gives nothing stays silent.
    EXPECT_EQ(host->calls, c.sends.empty() ? std::vector<std::string>{} : std::vector<std::string>{"jingle"});
  }
}

// A choice's success line (its notice, the page it leads to) shows only when its outcome
// can come; otherwise the player reads why not, and the box closes.
TEST_F(TalkTest, NoSuccessLineForAnOutcomeThatCannotCome) {
  // A row switches off one condition: either the connection (up) or the quest log's readiness to
  // take a quest (takes).
  struct Case {
    std::string name;
    Json record;
    bool up, takes;
    std::vector<std::string> host;
  };
  const std::string not_taken = "notice " + std::string(QUEST_NOT_TAKEN_LINE) + " (5 s)";
  // Each record also carries a notice or a page link that would tell of success. The expected host
  // calls hold the refusal alone, so the outcome must be checked before that line is shown.
  const Case cases[] = {
      {"a quest the log cannot take",
       Json{{"accept_quest", 1}, {"notice", "Trial accepted."}, {"goto", "b"}},
       true,
       false,
       {not_taken}},
      {"a gift while not connected",
       Json{{"give_item", Json{{"type", 1}}}, {"notice", "Here you are."}, {"goto", "b"}},
       false,
       true,
       {"notice Not connected to the server: the gift could not be received. Reconnect and talk again."}},
      {"a heal while not connected",
       Json{{"heal", true}, {"goto", "b"}},
       false,
       true,
       {"notice " + std::string(HEAL_OFFLINE_LINE)}},
      {"a fight while not connected",
       Json{{"start_fight", 1}, {"win_goto", "b"}},
       false,
       true,
       {"notice " + std::string(FIGHT_OFFLINE_LINE)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    link.calls.clear();
    // Both switches are set in each pass, because the first row turns off the quest log and the
    // later rows need it on again.
    link.up = c.up;
    qrules.takes = c.takes;
    pick(c.record);
    EXPECT_TRUE(sends().empty());
    EXPECT_EQ(host->calls, c.host);
    EXPECT_FALSE(talk->open());
  }
}

TEST_F(TalkTest, WithoutAConnectionTheHandOverSaysWhyAndPlaysNoJingle) {
  link.up = false;
  talk->_give_item(Json{{"type", 5}});
  EXPECT_TRUE(sends().empty());
  // A single call proves that the jingle did not follow the notice.
  ASSERT_EQ(host->calls.size(), 1u);
  EXPECT_TRUE(host->calls[0].starts_with("notice Not connected to the server"));
}

TEST_F(TalkTest, TheBoxRoutesAPickAndEscapeClosesIt) {
  talk->_open_node(npc(7, pages(Json::array({Json{{"label", "To b"}, {"goto", "b"}}}))), "a");
  // The rectangle is a reference into the box, and following the link replaces the page. The point
  // is therefore worked out and copied before the events are sent.
  const auto& r = talk->pages().box()->_choice_rects.at(0);
  const Point at{r.x + 4, r.y + 4};
  EXPECT_TRUE(talk->handle_event(test::press(at)));
  // The page is checked after the release, so the pick is tested as a full click of press and
  // release at the same point.
  EXPECT_TRUE(talk->handle_event(test::release(at)));
  EXPECT_EQ(host->shown_text, "Page b");
  EXPECT_TRUE(talk->handle_event(test::press({5, 5})));  // taken even off the box
  talk->_close_dialog();
  // Once the box is closed the same press is not taken, which leaves it to the world behind.
  EXPECT_FALSE(talk->handle_event(test::press({5, 5})));
}

// A box that no NPC stands behind names a choice without a label "...", as an NPC's page
// does.
TEST_F(TalkTest, AnUnlabelledChoiceOfAnAskedBoxReadsDots) {
  // Three cases in one box: a proper label, a record without one and a label that is not a string.
  // The last two read alike.
  talk->ask("Scroll", "Where to?", {Json{{"label", "Home"}}, Json::object(), Json{{"label", 5}}});
  EXPECT_EQ(talk->pages().labels(), (std::vector<std::string>{"Home", "...", "..."}));
}

TEST_F(TalkTest, AQuestTakenAtAPageShowsOnlyItsOwnNotice) {
  // The quest gets a real name, so a notice built from that name would show up in the host's
  // calls.
  core::write_atomic(data.path() / "quests.json", R"({"quests": [{"id": 4, "name": "The East Road"}]})",
                     {.sync = false});
  // The reset comes after the file is written; loaded quest data from before would otherwise hide
  // the new quest.
  ks2::rules::quests::testing::reset();
  pick(Json{{"accept_quest", 4}});
  EXPECT_TRUE(host->calls.empty());  // a choice without a notice of its own shows none
  pick(Json{{"accept_quest", 4}, {"notice", "Off you go."}});
  EXPECT_EQ(host->calls, (std::vector<std::string>{"notice Off you go. (5 s)"}));
}

TEST_F(TalkTest, EscapeKeepsTheCrystalsRollAndItsBoxComesBackUntilThePick) {
  // With no waiting time the kept box may return at the next call, so the test needs no clock.
  talk->answers().set_roll_again_s(0.0);
  ask_crystal(*talk);
  // Opening the box has already made host calls, which would stand before the notice checked
  // below.
  host->calls.clear();
  EXPECT_TRUE(talk->handle_event(test::key(SDLK_ESCAPE)));
  EXPECT_FALSE(talk->open());
  EXPECT_TRUE(link.calls.empty());  // Escape sends no pick
  EXPECT_EQ(host->calls, (std::vector<std::string>{"notice " + std::string(ROLL_KEPT_LINE) + " (5 s)"}));
  host->in_fight = true;  // a fight keeps it shut
  talk->take_service_answers();
  EXPECT_FALSE(talk->open());
  host->in_fight = false;
  // The text of the first showing is wiped, so the check below proves that the box was really
  // shown again.
  host->shown_text.clear();
  talk->take_service_answers();
  ASSERT_TRUE(talk->open());
  EXPECT_EQ(host->shown_text, "The crystal shows:");
  EXPECT_EQ(talk->pages().title(), "Magical Crystal 3");
  talk->_dialog_picked(0);  // Save: sent, and nothing comes back
  EXPECT_EQ(link.calls, (std::vector<std::string>{"stone 2 0"}));
  // The pick has used up the roll. If it were still kept, this call would bring the box back and a
  // second answer could be sent.
  talk->take_service_answers();
  EXPECT_FALSE(talk->open());
  // A newer roll takes the place of a kept one.
  ask_crystal(*talk, "old roll");
  // Escape puts the old roll aside, so it is waiting to return when the new one arrives.
  talk->handle_event(test::key(SDLK_ESCAPE));
  ask_crystal(*talk, "new roll");
  // This close is not Escape and keeps nothing. The box would therefore come back only if the old
  // roll had survived the new one.
  talk->_close_dialog();
  talk->take_service_answers();
  EXPECT_FALSE(talk->open());
}

}  // namespace
}  // namespace ks2::client::world::talk
