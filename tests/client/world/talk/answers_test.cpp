// The server's answers to a conversation's requests over the real session link: renames,
// guild, rumour and survival answers, forge and gem answers, shop sales and hand-overs, the
// pet rebirth, and a page held while another box is open.
#include <gtest/gtest.h>

#include "client/world/talk/talk.h"
#include "tests/client/world/talk/talk_fixture.h"

namespace ks2::client::world::talk {
namespace {

using namespace test_fixture;

// Works on a TalkAnswers built straight over an AnswerLink, with no conversation or session, so
// the slot and counter rules are checked on their own.
TEST(TalkAnswers, AHeldThingIsTakenOnceAndACounterMovesOncePerVersion) {
  AnswerLink queues;
  TalkAnswers answers(queues);
  // A reference into `answers`, so the holds, takes and drops below act on one and the same slot.
  Held<PageContext>& held = answers.forge_ctx();
  EXPECT_FALSE(held);
  // Taking from an empty slot gives an empty result rather than failing, so a caller can take
  // first and test what came back.
  EXPECT_FALSE(held.take());
  held.hold(PageContext{nullptr, Json("b"), std::nullopt, Json::object()});
  ASSERT_TRUE(held);
  EXPECT_EQ(held->accept_goto, Json("b"));
  // take() hands the context over and empties the slot in one step. This is what lets a second
  // answer to the same request find nothing to act on.
  EXPECT_EQ(held.take()->accept_goto, Json("b"));
  EXPECT_FALSE(held.take());
  // Refilled so that drop() has something to discard: it empties the slot without handing the
  // context to anybody.
  held.hold(PageContext{});
  held.drop();
  EXPECT_FALSE(held);
  // Never looked counts as moved; each counter keeps its own version.
  EXPECT_TRUE(answers.moved(Counter::guild, 0));
  // The line above stored version 0 for the guild, so asking with 0 again is no move; 1 further
  // down differs and is.
  EXPECT_FALSE(answers.moved(Counter::guild, 0));
  EXPECT_TRUE(answers.moved(Counter::forging, 0));
  EXPECT_TRUE(answers.moved(Counter::guild, 1));
  // A first look counts as a move whatever the number is, here 3, so a counter need not start at
  // 0.
  EXPECT_TRUE(answers.moved(Counter::mute, 3));
  // The Messenger's box is due once.
  EXPECT_FALSE(answers.take_messenger_due());
  answers.messenger_due();
  EXPECT_TRUE(answers.take_messenger_due());
  EXPECT_FALSE(answers.take_messenger_due());
}

// The guild answers here start with three words. The first decides the jingle: 0 plays it after
// the notice, 2 shows its line without it.
TEST_F(AnswerTest, RenameAndGuildAnswers) {
  namespace ns = net::session;
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, answer({0, 1, 0}, "guild founded"));
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, answer({2, 1, 0}, "You are already in a guild."));
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, answer({0, 2, 0}, "applied"));
  // With no text after its three words this answer leaves no trace in the expected calls, neither
  // notice nor jingle.
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, answer({0, 12, 0}, "", false));
  // Three words take 12 bytes, so 11 is one byte too few.
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, core::Bytes(11, 0));  // short: dropped
  conv->take_service_answers();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"notice Guild founded (5 s)", "jingle",
                                                   "notice You are already in a guild. (5 s)",
                                                   "notice Applied (5 s)", "jingle"}));
  // A rename answer's line shows as sent, after the guild answers of the frame.
  host->calls.clear();
  // The raised first letter is a whole UTF-8 character, not a byte: the two bytes of é become the
  // two bytes of É.
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, answer({2, 5, 0}, "\xc3\xa9lan lost"));
  // A lone 0xff is not valid UTF-8, so it shows as the replacement character U+FFFD. The text
  // behind it stays as sent, and the leading 0 still earns the jingle.
  feed(ns::OP_GUILD, ns::SUB_GUILD_RESULT, answer({0, 13, 0}, "\xff[level up]"));
  core::ByteWriter rename;
  // This frame is built by hand because its form differs from answer(): a byte 0, the length 27,
  // then the 27 characters with no NUL after them.
  rename.u8(0).u8(27).bytes(std::string_view("That name is already taken."));
  feed(ns::OP_WORLD, ns::SUB_RENAME_ANSWER, rename.take());
  conv->take_service_answers();
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{"notice \xc3\x89lan lost (5 s)", "notice \xef\xbf\xbd[level up] (5 s)",
                                      "jingle", "notice That name is already taken. (5 s)"}));
}

// Rumour answers show their lines; one that spreads opens the Messenger's box, and a won
// Survival round the claim-or-go-on box, each once no talk box and no fight is up.
TEST_F(AnswerTest, RumourAndSurvivalAnswersShowTheirLinesAndOpenTheirBoxes) {
  namespace ns = net::session;
  namespace rumors = rules::rumors;
  namespace survival = rules::survival;
  // Builds a state body of six words, 1, won, bank, 0, flags and code, so that the cases below
  // spell out just the four that vary.
  const auto state = [](std::uint32_t won, std::uint32_t bank, std::uint32_t flags, std::uint32_t code) {
    return core::ByteWriter().u32(1).u32(won).u32(bank).u32(0).u32(flags).u32(code).take();
  };
  feed(ns::OP_QUEST, ns::SUB_RUMORS, rumors::body(rumors::CODE_GONE, {}));
  feed(ns::OP_QUEST, ns::SUB_RUMORS, rumors::body(rumors::CODE_BELIEVED, {}));  // told by the server's line
  feed(ns::OP_QUEST, ns::SUB_RUMORS, rumors::body(rumors::CODE_SPREAD, {}));
  feed(ns::OP_WORLD, ns::SUB_SURVIVAL_STATE, state(0, 0, 0, survival::CODE_LOST));
  // A fight holds back the box of the spread rumour but not the notices, which are told in this
  // same call.
  host->in_fight = true;
  conv->take_service_answers();
  // The survival answers are told before the rumour answers of the same frame.
  EXPECT_EQ(host->calls, (std::vector<std::string>{
                             "notice Your party has fallen in the Survival Test. The gold is lost. (5 s)",
                             "notice That rumour has already died down. (5 s)"}));
  EXPECT_FALSE(conv->open());

  // No new frame is fed here. The box opens on the next call because the earlier one left it due.
  host->in_fight = false;
  host->calls.clear();
  conv->take_service_answers();
  ASSERT_TRUE(conv->open());
  EXPECT_EQ(conv->pages().box()->title, std::string(MESSENGER_TITLE));
  EXPECT_EQ(host->shown_text, std::string(rumors::SPREAD_TEXT));
  EXPECT_EQ(host->calls, (std::vector<std::string>{"sound Button02"}));
  // Picking the first choice closes the box, so the next part starts with no talk box up.
  conv->_dialog_picked(0);
  EXPECT_FALSE(conv->open());

  // A refusal is told; a won round at a tier's end offers going on or the claim; a later
  // state replaces the box waiting behind an open talk box.
  show("hello");
  // A refusal carries a code and no offer flag, so it needs no box and is told even while the
  // "hello" page is open.
  feed(ns::OP_WORLD, ns::SUB_SURVIVAL_STATE, state(0, 0, 0, survival::CODE_BUSY));
  // This first offer, with 3 rounds and 20673 gold, never reaches the screen, as the next state
  // takes its place before the talk box closes.
  feed(ns::OP_WORLD, ns::SUB_SURVIVAL_STATE, state(3, 20673, survival::FLAG_OFFER, 0));
  feed(ns::OP_WORLD, ns::SUB_SURVIVAL_STATE,
       state(10, 1353422, survival::FLAG_OFFER | survival::FLAG_TIER_END, 0));
  conv->take_service_answers();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"notice You cannot take the test right now. (5 s)"}));
  // Closing the talk box opens nothing by itself; the waiting offer comes up on the next
  // take_service_answers().
  conv->_close_dialog();
  conv->take_service_answers();
  ASSERT_TRUE(conv->open());
  EXPECT_EQ(conv->pages().box()->title, std::string(SURVIVAL_TITLE));
  // The words come from the later state: 10 rounds won make the next one round 11, and a bank of
  // 1353422 is written with thousands commas.
  EXPECT_NE(host->shown_text.find("all 10 rounds here"), std::string::npos) << host->shown_text;
  EXPECT_NE(host->shown_text.find("for round 11"), std::string::npos) << host->shown_text;
  EXPECT_NE(host->shown_text.find("#Y1,353,422#E gold"), std::string::npos) << host->shown_text;
  EXPECT_EQ(conv->pages().labels(),
            (std::vector<std::string>{std::string(SURVIVAL_GO_ON_LABEL), std::string(SURVIVAL_CLAIM_LABEL),
                                      std::string(SURVIVAL_WAIT_LABEL)}));
  // Index 1 is the claim, between going on and waiting. The check reads the last host call alone,
  // so earlier entries in the list do not matter.
  conv->_dialog_picked(1);
  EXPECT_EQ(host->calls.back(), "sound Button02");

  // After the last round only the claim is offered, beside waiting.
  feed(ns::OP_WORLD, ns::SUB_SURVIVAL_STATE,
       state(30, 13000000, survival::FLAG_OFFER | survival::FLAG_LAST, 0));
  conv->take_service_answers();
  ASSERT_TRUE(conv->open());
  EXPECT_EQ(conv->pages().labels(),
            (std::vector<std::string>{std::string(SURVIVAL_CLAIM_LABEL), std::string(SURVIVAL_WAIT_LABEL)}));
}

// A refresh builds a new box for the same page, so the test compares box addresses to see whether
// one took place.
TEST_F(AnswerTest, AGuildPushRefreshesAnOpenGuildPageOnce) {
  namespace ns = net::session;
  show("Level {guild_level}, {guild}");
  const auto* before = conv->pages().box();
  // Both pushes arrive before the next look. That look compares the counter's version with the one
  // last seen, so two pushes count as one move.
  feed(ns::OP_GUILD, ns::SUB_GUILD_STATE, core::Bytes(100, 0));
  feed(ns::OP_GUILD, ns::SUB_GUILD_STATE, core::Bytes(100, 0));
  // Emptied so that any text found afterwards must come from a box made by the refresh.
  host->shown_text.clear();
  conv->take_service_answers();
  EXPECT_NE(conv->pages().box(), before);
  EXPECT_EQ(host->shown_text, "Level 0, no guild");
  // The refresh keeps the page's choices: "x" is the label that show() gave it.
  EXPECT_EQ(conv->pages().labels(), (std::vector<std::string>{"x"}));
  host->shown_text.clear();
  conv->take_service_answers();
  EXPECT_EQ(host->shown_text, "");  // no move: no refresh
  // A page without guild figures, or no NPC, only records the counter.
  show("Plain {forging}");
  feed(ns::OP_GUILD, ns::SUB_GUILD_STATE, core::Bytes(100, 0));
  const auto* plain = conv->pages().box();
  conv->take_service_answers();
  EXPECT_EQ(conv->pages().box(), plain);
}

// The timed quests' records the server pushes name the best time and one's own.
TEST_F(AnswerTest, RecordsPushFillsTheRecordPlaceholders) {
  namespace ns = net::session;
  // One record: the count 1, quest 1, best time 75 s, own time 90 s, then the name's length 4 and
  // the name. 75 s reads as 1:15 and 90 s as 1:30.
  core::ByteWriter w;
  w.u32(1).u32(1).u32(75).u32(90).u8(4).bytes(std::string_view("Ayla"));
  feed(ns::OP_QUEST, ns::SUB_QUEST_RECORDS, w.take());
  // Fed before the page opens and with no take_service_answers() between, so the page reads the
  // records from the link as its text is built.
  show("Best {record:1}; yours {mytime:1}.");
  EXPECT_EQ(host->shown_text, "Best 1:15 by Ayla; yours 1:30.");
}

// The first word of an answer is its code and the second its service. Together they choose the
// window that hears it, and the windows write them down as code/service.
TEST_F(AnswerTest, ForgeAndGemAnswers) {
  namespace ns = net::session;
  // With this window marked open, service 10 is heard by "gearmaking"; the other answers go to
  // "holy", "gems" or "forge".
  host->open_keys = {"gearmaking"};
  // Stands for a join asked from a dialogue page, whose accepted answer leads to page "b".
  conv->answers().forge_ctx().hold(
      PageContext{npc(7, pages(Json::array())), Json("b"), Json("c"), Json::object()});
  feed(ns::OP_STATUS, ns::SUB_GEM_RESULT, answer({0, 10, 0, 0}, "rolled"));
  feed(ns::OP_STATUS, ns::SUB_GEM_RESULT, answer({1, 11, 0, 0}));
  feed(ns::OP_STATUS, ns::SUB_GEM_RESULT, answer({0, 2, 0, 0}));
  // Three words are 12 bytes, one word less than the four these answers begin with.
  feed(ns::OP_STATUS, ns::SUB_GEM_RESULT, answer({0, 2, 0}, "", false));  // short: dropped
  feed(ns::OP_QUEST, ns::SUB_FORGE_RESULT, answer({0, 1, 500, 3}, "crafted"));
  feed(ns::OP_QUEST, ns::SUB_FORGE_RESULT, answer({2, 2, 0, 0}));
  // A join, service 0 with code 0, takes the held context and opens its page. Its jingle comes
  // after the window has heard it, while a craft's comes first.
  feed(ns::OP_QUEST, ns::SUB_FORGE_RESULT, answer({0, 0, 1, 0}, "you join the smiths"));
  feed(ns::OP_QUEST, ns::SUB_FORGE_RESULT, answer({0, 0, 1, 0}));
  conv->take_service_answers();
  EXPECT_EQ(host->calls,
            (std::vector<std::string>{
                "jingle", "notice Rolled (5 s)", "gearmaking heard 0/10",  // the open board hears its roll
                "holy heard 1/11",                                         // a failed clean plays nothing
                "jingle", "gems heard 0/2",                                // a gem service
                "jingle", "notice Crafted (5 s)", "forge heard 0/1",       // a craft
                "holy heard 2/2",                                          // a refused reforge
                "notice You join the smiths (5 s)", "forge heard 0/0", "jingle",  // a join ...
                "forge heard 0/0", "jingle"}));  // ... and a second join with no page held
  EXPECT_EQ(host->shown_text, "Page b");
  EXPECT_FALSE(conv->answers().forge_ctx());
}

// Pushes the forging counter alone. That is enough to rebuild a page showing {forging_rank}, while
// a page without such figures keeps its box.
TEST_F(AnswerTest, ForgingAndMutePushesRefreshTheirPages) {
  namespace ns = net::session;
  show("Rank {forging_rank}; wait {mute_wait}");
  const auto* before = conv->pages().box();
  feed(ns::OP_QUEST, ns::SUB_QUEST_FORGING, core::Bytes(12, 0));
  conv->take_service_answers();
  EXPECT_NE(conv->pages().box(), before);
  show("No figures");
  const auto* plain = conv->pages().box();
  feed(ns::OP_QUEST, ns::SUB_QUEST_FORGING, core::Bytes(12, 0));
  conv->take_service_answers();
  EXPECT_EQ(conv->pages().box(), plain);
}

TEST_F(AnswerTest, ShopSaleAndHandOverAnswers) {
  namespace ns = net::session;
  // NPC 31 is in the zone, so its notices can use its name. NPC 32 is not, and its refusal falls
  // back to "The NPC".
  host->zone = std::vector<NPCRef>{npc(31)};
  // A purchase that went through plays the jingle and does not show its text.
  feed(ns::OP_SHOP, ns::SUB_BUY_RESULT, answer({0}, "bought"));
  feed(ns::OP_SHOP, ns::SUB_BUY_RESULT, answer({1}, "not enough gold."));
  // A refusal without words shows nothing, as there is no line to tell.
  feed(ns::OP_SHOP, ns::SUB_BUY_RESULT, answer({1}));
  feed(ns::OP_SHOP, ns::SUB_BUY_RESULT, core::Bytes(3, 0));  // short: dropped
  feed(ns::OP_SHOP, ns::SUB_SELL_RESULT, answer({0}, "Threw away 2 Herbs"));
  // This line differs from the one before in its first letter alone, and the expected calls hold a
  // single notice for the two.
  feed(ns::OP_SHOP, ns::SUB_SELL_RESULT, answer({0}, "threw away 2 Herbs"));
  // Code 2 asks rather than tells: the words go unchanged to the host's confirm box. Code 5 below
  // is a plain refusal, capitalised and closed with a full stop.
  feed(ns::OP_SHOP, ns::SUB_SELL_RESULT, answer({2}, "Throw away the Key?"));
  feed(ns::OP_SHOP, ns::SUB_SELL_RESULT, answer({5}, "cannot sell that"));
  feed(ns::OP_QUEST, ns::SUB_GIVE_TO_NPC_RESULT, answer({1, 31, 0, 0}, "", false));
  feed(ns::OP_QUEST, ns::SUB_GIVE_TO_NPC_RESULT, answer({2, 32, 0, 0}, "", false));
  // A result such as 7, without a line of its own, is told as the NPC having no use for the item.
  feed(ns::OP_QUEST, ns::SUB_GIVE_TO_NPC_RESULT, answer({7, 31, 0, 0}, "", false));
  feed(ns::OP_QUEST, ns::SUB_GIVE_TO_NPC_RESULT, answer({1, 31, 0}, "", false));  // short: dropped
  // Taken before the service answers, so the hand-over lines lead the list although their frames
  // were fed last.
  conv->take_hand_over_answers();
  conv->take_service_answers();
  // The third word of the hand-over is item 0. Its name is asked of the same rules the
  // conversation uses, so the test does not depend on the wording.
  const std::string item = qrules.item_name(0);
  EXPECT_EQ(host->calls, (std::vector<std::string>{
                             "jingle", "notice Npc 31 took the " + item + ".",
                             "notice The NPC cannot take any more.", "notice Npc 31 has no use for that.",
                             "jingle", "notice Not enough gold..", "notice Threw away 2 Herbs",
                             "confirm dispose Throw away the Key?", "notice Cannot sell that."}));
}

// With a context held, a hand-over answer leads to a page of the dialogue in place of the notices
// that a plain hand-over gets.
TEST_F(AnswerTest, AHandOverAfterAPagesGiveOpensItsFollowUpPage) {
  namespace ns = net::session;
  struct Case {
    std::uint32_t result, detail;
    GiveContext ctx;
    std::vector<std::string> host;
    std::string page;
  };
  const auto n = npc(7, pages(Json::array()));
  const Json outcomes{{"fail", "c"}};
  // For result 1 the detail picks the outcome, 2 "fail" and 1 "win"; a win without an entry goes
  // to the accept page "b". Result 2 goes to "c", unless the fourth entry names a page, here "a"
  // with its text "Hello". Result 0 opens nothing.
  const Case cases[] = {
      {1, 2, {n, Json("b"), Json("c"), std::nullopt, outcomes}, {}, "Page c"},
      {1, 1, {n, Json("b"), Json("c"), std::nullopt, outcomes}, {"jingle"}, "Page b"},
      {1, 1, {n, Json("b"), std::nullopt, std::nullopt, Json{{"win", "c"}}}, {"jingle"}, "Page c"},
      {2, 0, {n, Json("b"), Json("c"), std::nullopt, std::nullopt}, {}, "Page c"},
      {2, 0, {n, Json("b"), Json("c"), Json("a"), std::nullopt}, {}, "Hello"},
      {0, 0, {n, Json("b"), std::nullopt, std::nullopt, std::nullopt}, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.result) + "/" + std::to_string(c.detail));
    conv->_close_dialog();  // the give window is up, not a talk box
    host->calls.clear();
    host->shown_text.clear();
    conv->answers().give_ctx().hold(c.ctx);
    feed(ns::OP_QUEST, ns::SUB_GIVE_TO_NPC_RESULT, answer({c.result, 7, 5, c.detail}, "", false));
    conv->take_hand_over_answers();
    EXPECT_EQ(host->calls, c.host);
    EXPECT_EQ(host->shown_text, c.page);
    // The slot is emptied in all six cases, also when no page opens, so a later answer cannot
    // follow an old request.
    EXPECT_FALSE(conv->answers().give_ctx());
  }
}

TEST_F(AnswerTest, PetRebirthAtAnNpc) {
  namespace ns = net::session;
  struct Case {
    std::uint32_t reason;
    Json choice;
    std::vector<std::string> host;
    std::string page;
  };
  // Reason 0 accepts. Reason 4 looks up "level" in reason_goto and finds "b"; 5 finds no entry
  // there and falls back to refuse_goto, as 9 does with no table at all.
  const Case cases[] = {
      {0, Json{{"accept_goto", "b"}}, {"jingle"}, "Page b"},
      {0, Json::object(), {"jingle"}, ""},
      {4, Json{{"reason_goto", Json{{"level", "b"}}}, {"refuse_goto", "c"}}, {}, "Page b"},
      {5, Json{{"reason_goto", Json{{"level", "b"}}}, {"refuse_goto", "c"}}, {}, "Page c"},
      {9, Json{{"refuse_goto", "c"}}, {}, "Page c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reason) + " " + c.choice.dump());
    show("Reborn?");
    // An older context is put in the slot first, so finding it empty after the pick shows that a
    // request which could not go out clears it.
    conv->answers().reborn_ctx().hold(
        PageContext{conv->pages().npc(), std::nullopt, std::nullopt, Json::object()});
    Json choice = c.choice;
    choice["pet_reborn"] = true;
    conv->pages().set_choices({choice});
    conv->_dialog_picked(0);  // not connected: nothing sent, no context
    EXPECT_FALSE(conv->answers().reborn_ctx());
    // Held as if sent, then answered twice: the second answer is ignored.
    show("Reborn?");
    // Filled from the choice's own fields. A missing goto stays empty, which is why the second
    // case plays the jingle and opens no page.
    conv->answers().reborn_ctx().hold(PageContext{
        conv->pages().npc(),
        present(choice, "accept_goto") ? std::optional<Json>(choice["accept_goto"]) : std::nullopt,
        present(choice, "refuse_goto") ? std::optional<Json>(choice["refuse_goto"]) : std::nullopt,
        choice.value("reason_goto", Json::object())});
    // Closed before the answer comes, since a page waits for as long as another box is open.
    conv->_close_dialog();
    host->shown_text.clear();
    feed(ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN_ACK, answer({c.reason, 0, 1}, "", false));
    // This one accepts, so if the slot were still filled it would add a second jingle or another
    // page.
    feed(ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN_ACK, answer({0, 0, 1}, "", false));
    conv->take_hand_over_answers();
    EXPECT_EQ(host->calls, c.host);
    EXPECT_EQ(host->shown_text, c.page);
  }
  // A rebirth line in a box without an NPC does nothing.
  show("Reborn?");
  // Keeps the text and choices but takes the NPC away; the pick must then leave the box open and
  // the slot empty.
  drop_speaker(*conv);
  conv->pages().set_choices({Json{{"pet_reborn", true}}});
  conv->_dialog_picked(0);
  EXPECT_TRUE(conv->open());
  EXPECT_FALSE(conv->answers().reborn_ctx());
}

TEST_F(AnswerTest, AHeldPageWaitsForTheBoxThatOpenedMeanwhile) {
  namespace ns = net::session;
  const NPCRef sage = npc(7, pages(Json::array({Json{{"label", "x"}}})));
  // Runs once with the NPC still in the zone and once with it gone. The waiting page opens in the
  // first run and is given up in the second.
  for (const bool npc_stays : {true, false}) {
    SCOPED_TRACE(npc_stays);
    host->zone = npc_stays ? std::vector<NPCRef>{sage} : std::vector<NPCRef>{};
    conv->answers().reborn_ctx().hold(PageContext{sage, Json("b"), std::nullopt, Json::object()});
    ask_crystal(*conv);
    feed(ns::OP_STATUS_TABLE, ns::SUB_PET_REBORN_ACK, answer({0, 0, 1}, "", false));
    conv->take_hand_over_answers();
    EXPECT_EQ(host->shown_text, "The crystal shows:");  // the crystal's box keeps its choice
    // Index 1 is Discard, which closes the crystal's box.
    conv->_dialog_picked(1);
    // The waiting page is opened by take_service_answers(), so a caller must go on calling it
    // after the hand-over answers were taken.
    conv->take_service_answers();
    EXPECT_EQ(conv->open(), npc_stays);
    EXPECT_EQ(host->shown_text, npc_stays ? "Page b" : "The crystal shows:");
    // Closes "Page b" from the first run so that the second starts with no box open.
    conv->_close_dialog();
  }
}

}  // namespace
}  // namespace ks2::client::world::talk
