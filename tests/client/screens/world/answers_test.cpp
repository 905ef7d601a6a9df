// The world screen's NPC answer flows, mentor feed, quest-state feed and deletion, each
// driven as a state machine: a sage NPC's pages in a real talk box, a link that keeps the
// session's answers as plain members, the frame time as the clock.
#include "client/screens/world/desks/answers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/assets/vfs.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/manager.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/text.h"
#include "client/world/npc_layer.h"
#include "client/world/quests/defs.h"
#include "client/world/quests/service.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/maps/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::screens::world {
namespace {

namespace fs = std::filesystem;
namespace talk = client::world::talk;
namespace ns = net::session;
using core::Json;
using Calls = std::vector<std::string>;

// Stands in for the session. Requests are written to `calls` and return `online`, so an offline
// request is still logged but reported as not sent. Answers are plain members that a test fills
// before an update; the take_ methods hand them over once.
struct AnswerLink : WorldLink {
  explicit AnswerLink(Calls& calls) : calls(calls) {}
  bool connected() const override { return online; }
  std::optional<std::int64_t> level() const override { return lvl; }
  bool request_enlist() override {
    calls.push_back("enlist");
    return online;
  }
  bool request_redeem(std::string_view pool, std::optional<std::int64_t> amount) override {
    // The amount is written only when there is one: "redeem pool" for a whole pool, "redeem points
    // 12" for twelve points.
    calls.push_back("redeem " + std::string(pool) + (amount ? " " + std::to_string(*amount) : ""));
    return online;
  }
  bool request_reborn(std::int64_t pick) override {
    calls.push_back("reborn " + std::to_string(pick));
    return online;
  }
  // The exchange leaves an empty list behind, so an answer is seen by one update and cannot open a
  // page twice.
  std::vector<std::int64_t> take_enlist_reasons() override { return std::exchange(enlist, {}); }
  std::vector<std::int64_t> take_redeem_reasons() override { return std::exchange(redeem, {}); }
  std::vector<std::int64_t> take_reborn_reasons() override { return std::exchange(reborn, {}); }
  // Tests raise this count along with a change to mentor_state; the count is what marks the state
  // as a new push, and 0 stands for none so far.
  std::uint64_t mentor_version() const override { return mentor_v; }
  ns::MentorState mentor() const override { return mentor_state; }
  std::vector<ns::QuestQuit> take_quest_quits() override { return std::exchange(quits, {}); }
  // Nothing means that no snapshot has arrived. An empty QuestLog is a real snapshot that says the
  // character has no quests, and the automatic quest test relies on the difference.
  std::optional<ns::QuestLog> take_quest_state() override { return std::exchange(snapshot, std::nullopt); }
  std::uint64_t my_rumors_version() const override { return rumors_v; }
  bool has_my_rumors() const override { return true; }
  // Three values: none while the server has not answered, true for deleted, false for refused.
  // Reading it does not clear it.
  std::optional<bool> delete_answer() const override { return deleted; }
  void delete_character(std::uint32_t id) override { calls.push_back("delete " + std::to_string(id)); }
  void save_location(std::int64_t m, std::int64_t x, std::int64_t y) override {
    // The "location" prefix is what saves() counts, so the two must change together.
    calls.push_back("location " + std::to_string(m) + " " + std::to_string(x) + " " + std::to_string(y));
  }

  // Refers to the fixture's list, so the log outlives a link that goes away with its screen.
  Calls& calls;
  bool online = true;
  std::optional<std::int64_t> lvl;
  std::vector<std::int64_t> enlist, redeem, reborn;
  std::uint64_t mentor_v = 0;
  ns::MentorState mentor_state;
  std::vector<ns::QuestQuit> quits;
  std::optional<ns::QuestLog> snapshot;
  std::uint64_t rumors_v = 0;
  std::optional<bool> deleted;
};

// The label is written into the action beside its own keys, so the action must be a JSON object:
// {"reborn": true} with "Reborn" becomes one choice holding both.
Json choice(std::string label, Json action) {
  action["label"] = std::move(label);
  return action;
}
Json page(std::string text, Json choices = Json::array()) {
  return Json{{"text", std::move(text)}, {"choices", std::move(choices)}};
}

// The sage: one line of each flow, and a page per answer.
Json sage() {
  // Maps a reason's name to the page it opens. The two need not be alike: "level" leads to
  // "young". A reason that is not listed here falls back to the line's refuse_goto.
  const Json reasons{{"no_party", "no_party"}, {"empty", "empty"}, {"level", "young"}};
  Json nodes;
  // The {redeem} mark in the greeting matters to the mentor test, which expects an open page
  // holding it to be filled again when the points change.
  nodes["greet"] = page(
      "Choose. {redeem}",
      Json::array(
          {choice("Enlist",
                  {{"enlist", true}, {"accept_goto", "ok"}, {"refuse_goto", "no"}, {"reason_goto", reasons}}),
           choice(
               "Roll",
               {{"redeem", "pool"}, {"accept_goto", "ok"}, {"refuse_goto", "no"}, {"reason_goto", reasons}}),
           choice("Per point",
                  {{"redeem", "points"}, {"ask_amount", "How many points?"}, {"accept_goto", "ok"}}),
           choice("Reborn", {{"reborn", true}, {"refuse_goto", "no"}, {"reason_goto", reasons}}),
           choice("Delete", {{"delete_character", true}})}));
  // A page's text is "page " and its key, so a test can tell from the text which node opened. No
  // choice leads to "standing"; the messenger test reaches it another way.
  for (const char* key : {"ok", "no", "no_party", "empty", "young", "standing"})
    nodes[key] = page(std::string("page ") + key);
  // The file number 200 must match the sheet the fixture writes with world_sheet(200), and (1000,
  // 760) is the spot where entered() puts the player.
  return Json{{"id", 445},
              {"name", "Sage"},
              {"file", 200},
              {"map", "Map001"},
              {"x", 1000},
              {"y", 760},
              {"dialogue", {{"start", Json::array({Json{{"node", "greet"}}})}, {"nodes", nodes}}}};
}

class WorldAnswersTest : public ::testing::Test {
 protected:
  WorldAnswersTest() {
    // Members are initialised before this body, so KS2_ZONES_PATH already names the file written
    // here. The resets that follow clear state shared across tests, so the zone table comes from
    // this file and not from an earlier test.
    core::write_atomic(
        zones_file_, R"({"start_zone": "Amberfield", "labels": {"Map001": "Amberfield", "Map002": "East"}})",
        {.sync = false});
    rules::zones::testing::reset();
    assets::vfs::testing::reset_root();
    ui::text::reset();
    // Escape is reported as not held, so the state of a real keyboard cannot close a dialog in the
    // middle of a test.
    client::world::dialog::testing::set_escape_held([] { return false; });
    const fs::path maps = rig_.user.tree() / "KS2 Installation" / "map";
    fs::create_directories(maps);
    test::MapWriter w;
    w.grid(16, 8, 100, 150).image_head(1600, 1200, 2, 2);
    // Four tiles, as the 2 by 2 in the picture's head asks for.
    for (int i = 0; i < 4; ++i) w.tile(test::tile_jpeg(60, 110 + 10 * i, 60));
    core::write_atomic(maps / "Map001.map", w.bytes(), {.sync = false});
    // The second map has the same bytes. It exists so that the zone labelled "East" can be loaded
    // by the test that changes zones.
    core::write_atomic(maps / "Map002.map", w.bytes(), {.sync = false});
    test::WorldSheet sheet;
    for (int g = 0; g < 4; ++g) sheet.frame("g" + std::to_string(g) + "_0", test::picture(24, 48, 12, 46));
    test::write_window_art(art_);
    art_.write_raw(client::world::npc::world_sheet(200), sheet.bytes());
    // Made last, once the maps, the window art and the sage's sheet are on disk.
    app_ = test::make_kit_app(rig_, art_);
  }
  ~WorldAnswersTest() override {
    // The screen was built on *app_, so it goes first. The module-wide resets follow, while the
    // temporary folder and the environment overrides, being members, are still in place.
    screen_.reset();
    app_.reset();
    client::world::quests::testing::reset();
    assets::vfs::testing::reset_root();
    rules::zones::testing::reset();
  }

  // The world (character 77: class 2, gender 1) with the sage standing and spoken to.
  WorldScreen& entered() {
    // The screen takes ownership of the link and link_ only looks at it, so link_ is good for as
    // long as this screen lives. Calling entered() again builds a new screen with a new link and
    // points link_ at that one.
    auto link = std::make_unique<AnswerLink>(calls_);
    link_ = link.get();
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                            std::pair{1000.0, 760.0}, std::move(link));
    // No button down and the pointer at the origin, whatever the real mouse is doing.
    screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    screen_->talk = make_world_talk(*screen_, std::make_unique<talk::TalkLink>());
    screen_->on_enter();
    // The sage goes through the NPC parser, so the tests work on a record of the same form as one
    // that was loaded. at(0) throws if the parser returns no NPC.
    sage_ = client::world::npc::_parse(Json{{"npcs", Json::array({sage()})}}.dump()).at(0);
    // Comes after on_enter because the sage is not in the zone's own table: a rebuild from that
    // table would remove him.
    stand_sage();
    // Tests compare the whole list of calls, so whatever entering the world logged is dropped
    // first.
    calls_.clear();
    return *screen_;
  }
  // Replaces the zone's NPCs with the sage alone, built from the same sage_ that the tests open
  // the talk with.
  void stand_sage() {
    screen_->npcs = std::make_unique<client::world::npc::NPCLayer>(*app_->assets->store(),
                                                                   client::world::npc::NPCList{sage_});
  }
  talk::NpcTalk& conv() { return *screen_->talk->conversation; }
  // Opens the sage's start page and picks its line `label`.
  void pick(std::string_view label) {
    // Opens the talk directly, without a click in the world; sync() then brings the talk box in
    // line with the conversation. A failed ASSERT in here leaves this helper but not the test that
    // called it.
    conv()._open_dialog(sage_);
    screen_->talk->sync();
    ASSERT_TRUE(conv().pages().box());
    const auto& labels = conv().pages().labels();
    const auto at = std::find(labels.begin(), labels.end(), label);
    ASSERT_NE(at, labels.end()) << label;
    conv()._dialog_picked(static_cast<int>(at - labels.begin()));
    // Carries the pick over to the screen, so that a caller can check at once whether the talk box
    // has closed.
    screen_->talk->sync();
  }
  // The raw text of the page open now; empty with no box.
  std::string shown() { return conv().pages().box() ? conv().pages().text_raw() : std::string(); }
  // Null when there is no such window or it is of another type, so a test asserts on it before
  // reading the box for the first time.
  ui::panels::ConfirmWindow* confirm_box() {
    return dynamic_cast<ui::panels::ConfirmWindow*>(screen_->windows->get("confirm"));
  }
  // The probe belongs to the rig and counts over the whole test, even when entered() is called
  // several times.
  int logins() { return rig_.probe->built[ScreenKind::Login]; }
  long saves() {
    return std::count_if(calls_.begin(), calls_.end(),
                         [](const std::string& c) { return c.starts_with("location"); });
  }

  // The order of these members counts: zones_file_ is made from tmp_, and zones_env_ from
  // zones_file_. Destruction runs the other way, so the override is lifted before the folder goes.
  test::TempDir tmp_;
  fs::path zones_file_ = tmp_ / "zones.json";
  test::ScopedEnv zones_env_{"KS2_ZONES_PATH", zones_file_.string()};
  test::ScopedEnv pack_env_{"KS2_PACK_DIR", std::nullopt};
  test::KitArt art_;
  test::ShellRig rig_;
  std::unique_ptr<App> app_;
  std::unique_ptr<WorldScreen> screen_;
  client::world::npc::NPCRef sage_;
  // Declared after screen_ and so destroyed before it. The destructor's body resets the screen
  // earlier, and with it the link that refers to this list.
  Calls calls_;
  AnswerLink* link_ = nullptr;
};

// ---- Held pages --------------------------------------------------------------------

TEST_F(WorldAnswersTest, AnAnswerOpensThePageItsReasonNames) {
  struct Case {
    std::string line;
    std::int64_t reason;
    std::string page;  // "" opens nothing
  };
  // Reason 0 takes accept_goto, a named reason takes its own page, and the rest take refuse_goto:
  // 2 is "no_party" for Enlist, while 3 has no page of its own and opens "no". For Roll both 4 and
  // 5 count as "empty".
  const std::vector<Case> cases{
      {"Enlist", 0, "page ok"},  {"Enlist", 2, "page no_party"}, {"Enlist", 3, "page no"},
      {"Roll", 4, "page empty"}, {"Roll", 5, "page empty"},      {"Roll", 9, "page no"},
      {"Roll", 0, "page ok"},
  };
  auto& w = entered();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line + " " + std::to_string(c.reason));
    pick(c.line);
    EXPECT_FALSE(w.dialog);  // the talk box waits closed for the answer
    (c.line == "Enlist" ? link_->enlist : link_->redeem).push_back(c.reason);
    w.update(0.01);
    EXPECT_EQ(shown(), c.page);
    // The held page is used up by its answer, whichever page that opened; otherwise the next
    // answer could open it again.
    EXPECT_FALSE(w.desks->answers.enlist_ctx || w.desks->answers.redeem_ctx);
    conv()._close_dialog();
  }
  EXPECT_EQ(calls_, (Calls{"enlist", "enlist", "enlist", "redeem pool", "redeem pool", "redeem pool",
                           "redeem pool"}));
  const auto& played = test::effect_audio(*app_).played;
  // Two rows carry reason 0, one of each kind, and the sound belongs to those two alone.
  EXPECT_EQ(std::count(played.begin(), played.end(), "ItemObtained"), 2);
}

TEST_F(WorldAnswersTest, AnAnswerWithoutItsHeldPageOpensNothing) {
  auto& w = entered();
  test::LogCapture log;
  // Not connected: the box closes and nothing is held.
  link_->online = false;
  // The request reports that it was not sent, so no page may wait for it. The answer put in below,
  // after the link is back, has nothing to open.
  pick("Enlist");
  EXPECT_FALSE(w.desks->answers.enlist_ctx);
  link_->online = true;
  link_->enlist = {0};
  w.update(0.01);
  EXPECT_EQ(shown(), "");
  // Two answers in one frame: the first takes the page.
  pick("Roll");
  // 3 opens "page no" and uses up the held page, so the 0 behind it cannot replace that with "page
  // ok".
  link_->redeem = {3, 0};
  w.update(0.01);
  EXPECT_EQ(shown(), "page no");
  conv()._close_dialog();
  // A zone change drops what was held.
  pick("Enlist");
  ASSERT_TRUE(w.desks->answers.enlist_ctx);
  // The answer to the old request arrives after the move, when its NPC is no longer in the zone;
  // it must be logged and otherwise ignored.
  ASSERT_TRUE(w._load_zone("East", {400.0, 300.0}));
  EXPECT_FALSE(w.desks->answers.enlist_ctx);
  link_->enlist = {0};
  w.update(0.01);
  EXPECT_EQ(shown(), "");
  EXPECT_TRUE(log.contains("dropped: a new zone", "ks2.world"));
  EXPECT_TRUE(log.contains("no page held", "ks2.world"));
}

TEST_F(WorldAnswersTest, AHeldPageGoesWithItsNpcWhenTheNpcsAreRebuilt) {
  auto& w = entered();
  pick("Roll");
  ASSERT_TRUE(w.desks->answers.redeem_ctx);
  // The talk box is already closed while the answer is awaited, so the held page has to be dropped
  // along with the NPC it belongs to.
  w._build_npcs();  // the sage is no NPC of the zone's table: he leaves
  EXPECT_FALSE(w.desks->answers.redeem_ctx);
  link_->redeem = {0};
  w.update(0.01);
  EXPECT_EQ(shown(), "");
}

TEST_F(WorldAnswersTest, APerPointPoolAsksTheAmountFirst) {
  auto& w = entered();
  pick("Per point");
  // This pick opens the amount window instead of sending a request. The request goes out on
  // confirming, which is why the list of calls below holds a single entry with the 12 in it.
  auto* box = dynamic_cast<ui::panels::RedeemAmountWindow*>(w.windows->get("redeemamount"));
  ASSERT_TRUE(box);
  EXPECT_TRUE(w.windows->is_open("redeemamount"));
  EXPECT_EQ(box->prompt, "How many points?");
  ASSERT_TRUE(box->on_confirm);
  box->on_confirm(12);
  EXPECT_EQ(calls_, (Calls{"redeem points 12"}));
  // A cancelled box drops the page: a stray answer opens nothing.
  pick("Per point");
  w.windows->close("redeemamount");
  EXPECT_FALSE(w.desks->answers.redeem_ctx);
}

// ---- Rebirth -----------------------------------------------------------------------

TEST_F(WorldAnswersTest, ARebirthPickIsAskedInTheConfirmBoxOrRefused) {
  struct Case {
    Json reborn;
    std::optional<std::int64_t> pick;  // nothing: refused, the talk box goes and the player is told
    std::string question;
  };
  // The pick is 2 * class + gender + 1, with Human 0, Centaur 1, Mage 2 and male 0, female 1: a
  // female Mage is 2 * 2 + 1 + 1 = 6, a male Human 1. A missing part comes from the character,
  // here class 2 and gender 1, so "MAGE " alone also gives 6; case and outer spaces do not matter.
  // Class 4 or -1, gender 2 and an unknown word are refused.
  const std::vector<Case> cases{
      {true, 6, "Be reborn as a Female Mage? You will be logged out."},
      {Json{{"class", "centaur"}, {"gender", 1}}, 4,
       "Be reborn as a Female Centaur? You will be logged out."},
      {Json{{"class", "MAGE "}}, 6, "Be reborn as a Female Mage? You will be logged out."},
      {Json{{"class", 0}, {"gender", "male"}}, 1, "Be reborn as a Male Human? You will be logged out."},
      {Json{{"class", 4}}, std::nullopt, ""},
      {Json{{"gender", 2}}, std::nullopt, ""},
      {Json{{"class", -1}}, std::nullopt, ""},
      {Json{{"gender", "neither"}}, std::nullopt, ""},
  };
  auto& w = entered();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reborn.dump());
    // The row before may have left its question open and its context held, so both are cleared
    // first.
    w.desks->answers.reborn_ctx.drop();
    w.windows->close("confirm");
    conv()._open_dialog(sage_);
    // Called directly because the sage's own line holds just the plain `true` form, while the rows
    // need other values.
    w.desks->answers.ask_reborn(Json{{"reborn", c.reborn}, {"refuse_goto", "no"}});
    w.talk->sync();
    if (!c.pick) {
      EXPECT_FALSE(w.dialog);
      EXPECT_EQ(w.toast_.text(),
                "That rebirth cannot be chosen: this client knows no such race. Pick another.");
      EXPECT_FALSE(w.desks->answers.reborn_ctx);
      EXPECT_FALSE(w.windows->is_open("confirm"));
      continue;
    }
    EXPECT_FALSE(w.dialog);
    ASSERT_TRUE(w.desks->answers.reborn_ctx);
    EXPECT_EQ(w.desks->answers.reborn_pick, *c.pick);
    EXPECT_TRUE(w.windows->is_open("confirm"));
    ASSERT_TRUE(confirm_box());
    std::string text;
    // The box holds the question broken into lines. They are joined with single spaces, so the
    // check does not depend on where the text wraps.
    for (const auto& line : confirm_box()->_lines) text += (text.empty() ? "" : " ") + line;
    EXPECT_EQ(text, c.question);
  }
  EXPECT_TRUE(calls_.empty());  // nothing is sent before Confirm
}

// A rebirth that keeps the character's own race refuses a class or gender the server
// gave that no race holds, as a pick out of range is refused; a pick in range still goes.
TEST_F(WorldAnswersTest, TheCharactersOwnClassOutOfRangeIsRefusedAsAPickIs) {
  // `true` keeps the character's own class and gender, so these are what gets checked: class 4 and
  // gender 2 are the first values past the end. In the last row class 7 does no harm, because the
  // pick names both parts itself.
  const struct {
    int cls, gender;
    Json reborn;
    bool asked;
  } cases[] = {{4, 0, true, false},
               {7, 1, true, false},
               {255, 0, true, false},
               {1, 2, true, false},
               {-1, 0, true, false},
               {3, 1, true, true},
               {7, 1, Json{{"class", 0}, {"gender", 1}}, true}};
  auto& w = entered();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.cls) + "/" + std::to_string(c.gender) + " " + c.reborn.dump());
    w.char_.cls = c.cls;
    w.char_.gender = c.gender;
    w.desks->answers.reborn_ctx.drop();
    w.windows->close("confirm");
    // A marker: if "-" is still there after the question, no notice was shown.
    w.toast_.show("-");
    conv()._open_dialog(sage_);
    w.desks->answers.ask_reborn(Json{{"reborn", c.reborn}});
    w.talk->sync();
    EXPECT_EQ(w.windows->is_open("confirm"), c.asked);
    EXPECT_EQ(static_cast<bool>(w.desks->answers.reborn_ctx), c.asked);
    EXPECT_FALSE(w.dialog) << "the confirm box or the refusal's notice takes the talk box's place";
    EXPECT_EQ(w.toast_.text() == "-", c.asked) << "a refused pick is told";
  }
  EXPECT_TRUE(calls_.empty());
}

TEST_F(WorldAnswersTest, ARebirthAnswerNamesItsPageOrLogsOut) {
  auto& w = entered();
  pick("Reborn");
  ASSERT_TRUE(confirm_box());
  // Confirm is what sends the request. 6 is the character's own race, 2 * 2 + 1 + 1.
  confirm_box()->_on_confirm();
  EXPECT_EQ(calls_, (Calls{"reborn 6"}));
  link_->reborn = {1};  // not at the level cap
  w.update(0.01);
  EXPECT_EQ(shown(), "page young");
  conv()._close_dialog();
  // Cancel sends nothing; a later answer still takes the page.
  pick("Reborn");
  // The question was never confirmed, yet its page is held from the pick on, so the answer still
  // finds it. Reason 4 is not in the sage's table and opens the refusal page.
  link_->reborn = {4};
  w.update(0.01);
  EXPECT_EQ(shown(), "page no");
  conv()._close_dialog();
  // Success: the notice only for a request the player sent, and no page.
  struct Success {
    bool confirmed;
    std::string notice;
  };
  // In the first row a success arrives that the player did not confirm, so no notice may appear;
  // in the second Confirm was pressed and the notice is due.
  for (const Success& c : {Success{false, ""}, Success{true, "You are reborn. Logging out..."}}) {
    SCOPED_TRACE(c.confirmed);
    w.toast()->show("");
    pick("Reborn");
    if (c.confirmed) confirm_box()->_on_confirm();
    link_->reborn = {0};
    w.update(0.01);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(w.toast()->text(), c.notice);
  }
  // Not sent: the context goes.
  pick("Reborn");
  // The link goes down between the question and Confirm. The request reports failure, and a
  // context kept after that would wait for an answer that was never asked for.
  link_->online = false;
  confirm_box()->_on_confirm();
  EXPECT_FALSE(w.desks->answers.reborn_ctx);
}

// ---- Mentor --------------------------------------------------------------------------

TEST_F(WorldAnswersTest, TheMentorFeedAnnouncesOnlyWhatChangedAfterTheFirstPush) {
  auto& w = entered();
  const auto disciple = [](std::uint32_t id, std::uint32_t state, std::string name) {
    ns::Disciple d;
    d.id = id;
    d.state = state;
    d.name = std::move(name);
    return d;
  };
  w.update(0.01);  // no push yet: no baseline
  EXPECT_FALSE(w.desks->answers.mentor_last);
  // A late first push, already bound and with a graduate: the silent baseline.
  link_->mentor_state.master_id = 77;
  link_->mentor_state.master_name = "Oakheart";
  link_->mentor_state.disciples = {disciple(5, 2, "Old")};
  link_->mentor_v = 1;
  // The first push is recorded without a word. Otherwise a player who logs in with a Master and a
  // graduate would be told old news.
  w.update(0.01);
  EXPECT_EQ(w.toast()->text(), "");
  // A balance change: nothing to say; an open page with {redeem} is filled again.
  conv()._open_dialog(sage_);
  auto* box = conv().pages().box();
  link_->mentor_state.redeem_points = 40;
  link_->mentor_v = 2;
  w.update(0.01);
  EXPECT_EQ(w.toast()->text(), "");
  // Filling the page again makes a new box, so a changed address is the sign of it. The old
  // pointer is compared and never followed.
  EXPECT_NE(conv().pages().box(), box);
  conv()._close_dialog();
  // Two graduations in one push: the second line stays.
  link_->mentor_state.disciples = {disciple(5, 2, "Old"), disciple(6, 2, "Sprout"), disciple(7, 2, "Fern")};
  link_->mentor_v = 3;
  w.update(0.01);
  EXPECT_EQ(w.toast()->text(), "Fern reached level 30 and graduated.");
  EXPECT_GT(w.toast()->left(), WorldScreen::QUEST_NOTICE_HOLD - 0.1);  // held 5 seconds, less this frame
  // A Master taken after none.
  link_->mentor_state.master_id = 0;
  link_->mentor_v = 4;
  w.update(0.01);
  link_->mentor_state.master_id = 78;
  link_->mentor_state.master_name = "Willow";
  link_->mentor_v = 5;
  w.update(0.01);
  EXPECT_EQ(w.toast()->text(), "You are now Willow's Disciple.");
}

// ---- Deletion and location ------------------------------------------------------------

TEST_F(WorldAnswersTest, ADeletionEndsByItsAnswerTheTimeOrNotAtAll) {
  struct Case {
    std::string name;
    bool online;
    std::optional<bool> answer;  // arriving after 0.3 s
    bool logged_off, dead;
    bool flush_saves;  // the way out saves the spot
  };
  // A confirmed deletion logs off and marks the character dead. With no answer the wait runs out
  // and the player is logged off, but the character is not dead. A refusal, or having no
  // connection, leaves the player in the world.
  const std::vector<Case> cases{
      {"deleted", true, true, true, true, false},
      {"refused", true, false, false, false, true},
      {"no answer", true, std::nullopt, true, false, true},
      {"no connection", false, std::nullopt, false, false, true},
  };
  int offs = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the transition a log-off in the row before may have left on the shared app.
    app_->transition.reset();
    auto& w = entered();
    link_->online = c.online;
    w.location.begin_delete();
    // Without a connection nothing is sent and no wait begins, which is why `deleting` is empty in
    // that row.
    EXPECT_EQ(calls_, c.online ? Calls{"delete 77"} : Calls{});
    EXPECT_EQ(w.location.deleting.has_value(), c.online);
    w.update(0.3);
    link_->deleted = c.answer;
    // 0.3 s and 20 steps of 0.1 s make 2.3 s, which must be enough for the unanswered row to reach
    // its time limit.
    for (int i = 0; i < 20; ++i) w.update(0.1);
    if (c.logged_off) ++offs;
    EXPECT_EQ(logins(), offs);
    EXPECT_EQ(w.location.dead, c.dead);
    EXPECT_FALSE(w.location.deleting);
    if (c.name == "refused") {
      EXPECT_NE(w.toast()->text().find("was not deleted"), std::string::npos);
    }
    // Drops the deletion request and any earlier save, so the count below is of this one call. A
    // dead character's spot must not be written.
    calls_.clear();
    w.save_location(true);
    EXPECT_EQ(saves(), c.flush_saves ? 1 : 0);
  }
}

// ---- Quest state ----------------------------------------------------------------------

TEST_F(WorldAnswersTest, GiveUpAnswersAreToldInArrivalOrder) {
  rules::data_dir::set(tmp_ / "data");
  fs::create_directories(tmp_ / "data");
  core::write_atomic(tmp_ / "data" / "quests.json", R"({"quests": [{"id": 3, "name": "Lost Hides"}]})",
                     {.sync = false});
  // The definitions are read again after this, now from the folder set above.
  client::world::quests::testing::reset();
  auto& w = entered();
  struct Case {
    std::vector<ns::QuestQuit> quits;
    std::string line;
  };
  // Each pair is a quest id and a reason, 0 meaning given up. Quest 9 is not in the file, so its
  // line speaks of "the quest" without a name. In the last row the refusal comes first and the
  // success stays on screen; told in reverse order, the refusal would remain.
  const std::vector<Case> cases{
      {{{3, 0}}, "You have given up Lost Hides."},
      {{{9, 1}}, "the quest is part of your main story and cannot be given up."},
      {{{3, 9}}, "You are not on that quest."},
      {{{3, 3}, {3, 0}}, "You have given up Lost Hides."},
  };
  for (const auto& c : cases) {
    link_->quits = c.quits;
    w.update(0.01);
    EXPECT_EQ(w.toast()->text(), c.line);
  }
  // The fixture's destructor does not put the data folder back, so a test that sets it must do so
  // itself. The checks above are EXPECTs, which do not leave the test early.
  rules::data_dir::reset();
}

TEST_F(WorldAnswersTest, ARefusedAutomaticQuestIsAskedOnce) {
  rules::data_dir::set(tmp_ / "data");
  fs::create_directories(tmp_ / "data");
  core::write_atomic(
      tmp_ / "data" / "quests.json",
      R"({"quests": [{"id": 8, "name": "Call of the Road", "auto_accept": true, "min_level": 5}]})",
      {.sync = false});
  client::world::quests::testing::reset();
  std::vector<std::int64_t> sent;
  auto service = std::make_unique<client::world::quests::QuestLogService>();
  // The log's sender is replaced by one that notes the quest id, so `sent` shows how often the
  // quest was asked for.
  service->log = client::world::quests::QuestLog(
      [&](std::int64_t q, std::int64_t, std::int64_t, std::int64_t) { sent.push_back(q); });
  // In place before the world is entered, so the screen works with this log from its first update.
  app_->quest_log = std::move(service);
  auto& w = entered();
  // Level 6 is above the quest's minimum of 5, so the missing snapshot is the one thing holding
  // the request back.
  link_->lvl = 6;
  w.update(0.01);
  EXPECT_TRUE(sent.empty());  // before the first snapshot nothing is taken
  link_->snapshot = ns::QuestLog{};
  w.update(0.01);
  EXPECT_EQ(sent, (std::vector<std::int64_t>{8}));
  EXPECT_EQ(w.toast()->text(), "New quest: Call of the Road");
  // The server refuses: its snapshot lacks the quest. The log's count moves, but the
  // quest is not asked again, at this level or the next.
  for (int i = 0; i < 5; ++i) {
    link_->snapshot = ns::QuestLog{};
    w.update(0.01);
  }
  // A new level is a natural moment to look for automatic quests again; the refused one must stay
  // out even then.
  link_->lvl = 7;
  w.update(0.01);
  EXPECT_EQ(sent, (std::vector<std::int64_t>{8}));
  rules::data_dir::reset();
}

TEST_F(WorldAnswersTest, TheMessengerReopensOnlySoonAfterTheHandOver) {
  struct Case {
    double ago;
    bool fighting_box;  // a page is open
    std::string page;
  };
  // The limit lies between the two: 4 seconds after the hand-over the messenger's page opens
  // again, 6 seconds after it does not.
  const std::vector<Case> cases{{4.0, false, "page standing"}, {6.0, false, ""}};
  auto& w = entered();
  for (const auto& c : cases) {
    // The time is set back from the talk's own clock, so neither row has to wait.
    conv().answers().rumor_give_npc().hold(std::pair{sage_, talk::NpcTalk::_now_s() - c.ago});
    // A changed count of rumors is the sign that the hand-over was answered; the next update acts
    // on it.
    ++link_->rumors_v;
    w.update(0.01);
    EXPECT_EQ(shown(), c.page);
    EXPECT_FALSE(conv().answers().rumor_give_npc());  // the hand-over is consumed either way
    conv()._close_dialog();
  }
}

}  // namespace
}  // namespace ks2::client::screens::world
