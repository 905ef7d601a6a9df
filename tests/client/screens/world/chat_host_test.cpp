// The world's side of the chat over a link that keeps a real chat log: the feed of speech
// boxes once per new line across a full log, the whisper target's and the player card's
// lines, the tab turned to PM, the line sent to the target; the fight entry's hand-over
// to a recording scene and the resistance pages; the HUD's chat actions.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/fight.h"
#include "client/screens/world/desks/speech.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/pet_page.h"
#include "client/world/players.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "tests/support/borrowed_session.h"
#include "tests/support/probe_windows.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::screens::world {
namespace {

namespace ns = net::session;

// Backs the link with a real ChatState, so lines added through ns::append_chat move the version
// and run into the log's limit as they would in play. What the chat sends is recorded instead of
// going to a server.
struct ChatLink : WorldLink {
  ns::ChatState* chat_log() override { return &log; }
  std::uint64_t chat_version() const override { return log.chat_version; }
  std::optional<ns::ChatLine> last_chat_line() const override {
    if (log.chat_lines.empty()) return std::nullopt;
    return log.chat_lines.back();
  }
  bool say(std::uint32_t channel, std::string_view text, std::string_view target) override {
    // One string per sent line, channel first: a whisper of "psst" to Sable is kept as
    // "6|psst|Sable", so a test compares all three arguments at once.
    said.push_back(std::to_string(channel) + "|" + std::string(text) + "|" + std::string(target));
    return true;
  }
  bool is_gm() const override { return false; }
  std::uint32_t active_pet_uid() const override { return pet; }
  // The exchange empties the queue as it hands it over, so a second call returns nothing and no
  // fight is entered twice.
  std::vector<ns::FightEntry> take_fight_events() override { return std::exchange(fights, {}); }
  ns::ChatState log;
  std::vector<std::string> said;
  std::uint32_t pet = 0;
  std::vector<ns::FightEntry> fights;
};

// Holds the tab as a plain index, which the tests both set and read. The channel sent is one above
// it in the cases here: tab 0 goes out as 1, tab 2 as 3 and the PM tab 5 as 6.
struct TabHud : WorldHud {
  int channel() const override { return tab; }
  void set_channel(int index) override { tab = index; }
  int tab = 0;
};

// The line is LOCAL and carries the bubble flag unless told otherwise, so by default it is one
// that can raise a speech box. The name follows the id: 8 speaks as "P8".
ns::ChatLine spoken(std::uint32_t from, std::string text, std::uint32_t flags = rules::chat::FLAG_BUBBLE) {
  ns::ChatLine l;
  l.channel = rules::chat::LOCAL;
  l.from_id = from;
  l.from_name = "P" + std::to_string(from);
  l.flags = flags;
  l.text = std::move(text);
  return l;
}

class WorldChatTest : public ::testing::Test {
 protected:
  WorldChatTest() { app_ = rig_.make_app(); }
  // The screen was built on a reference to the app, so it goes first. battle_maker() is shared by
  // the whole program, and the fight test's maker captures that test's locals by reference; left
  // in place, it would dangle in a later test.
  ~WorldChatTest() override {
    screen_.reset();
    app_.reset();
    battle_maker() = nullptr;
  }
  // Builds the screen over a ChatLink. The prepare hook runs before the screen exists, so what it
  // puts in the log counts as there before entry. The screen owns both link and HUD; link_ and
  // hud_ only borrow them and are good for as long as screen_ lives.
  WorldScreen& make(const std::function<void(ChatLink&)>& prepare = {}) {
    auto link = std::make_unique<ChatLink>();
    link_ = link.get();
    if (prepare) prepare(*link);
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                            std::pair{400.0, 300.0}, std::move(link));
    auto hud = std::make_unique<TabHud>();
    hud_ = hud.get();
    screen_->hud = std::move(hud);
    return *screen_;
  }
  // Oldest line first, so back() is the newest and indexes count from the start of the log.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& l : link_->log.chat_lines) out.push_back(l.text);
    return out;
  }

  test::ShellRig rig_;
  std::unique_ptr<App> app_;
  std::unique_ptr<WorldScreen> screen_;
  ChatLink* link_ = nullptr;
  TabHud* hud_ = nullptr;
};

TEST_F(WorldChatTest, TheFeedMakesOneBoxPerNewFlaggedLineAcrossAFullLog) {
  // The old line is flagged and has a speaker, so only its age can keep it from making a box.
  auto& w = make([](ChatLink& l) { ns::append_chat(l.log, {spoken(1, "old")}); });
  w.desks->speech.take(net::session::Taker::Chat, 0.0);
  EXPECT_EQ(w.speech_boxes.layer.size(), 0u);  // lines from before entry make no boxes
  // A server line, a World line and a client-made line make none.
  ns::ChatLine world = spoken(2, "world", 0);
  world.channel = rules::chat::WORLD;
  // Each of the three fails on its own ground: the first has the flag but speaker id 0, the second
  // is on the World channel without the flag, the third is made by the client.
  ns::append_chat(link_->log, {spoken(0, "server"), world, local_system_line("note")});
  w.desks->speech.take(net::session::Taker::Chat, 0.0);
  EXPECT_EQ(w.speech_boxes.layer.size(), 0u);
  // One speaker per line, far past the log's limit, each polled once.
  const int total = static_cast<int>(ns::CHAT_MAX_LINES) + 50;
  // A new speaker id each time lets the layer's size count the boxes. The run goes 50 past the
  // limit, so the last rounds add to a full log, where its size no longer tells that a line has
  // arrived.
  for (int i = 0; i < total; ++i) {
    ns::append_chat(link_->log, {spoken(static_cast<std::uint32_t>(1000 + i), "hi #I[Sword]#e")});
    w.desks->speech.take(net::session::Taker::Chat, 0.0);
    w.desks->speech.take(net::session::Taker::Chat, 0.0);  // nothing new: nothing again
  }
  EXPECT_EQ(w.speech_boxes.layer.size(), static_cast<std::size_t>(total));
  EXPECT_TRUE(w.speech_boxes.layer.active(1000 + total - 1));
  // A batch larger than the log drops the remembered line: no boxes for it, then on.
  std::vector<ns::ChatLine> flood;
  // One line more than the log holds, so every earlier line is pushed out, the one the feed last
  // saw among them. With its place lost, the feed must not take the whole log for new speech.
  for (int i = 0; i < static_cast<int>(ns::CHAT_MAX_LINES) + 1; ++i) flood.push_back(spoken(9, "flood"));
  ns::append_chat(link_->log, std::move(flood));
  w.desks->speech.take(net::session::Taker::Chat, 0.0);
  EXPECT_FALSE(w.speech_boxes.layer.active(9));
  // A single line after the flood shows that the feed has found its place again and did not stop
  // for good.
  ns::append_chat(link_->log, {spoken(8, "after")});
  w.desks->speech.take(net::session::Taker::Chat, 0.0);
  EXPECT_TRUE(w.speech_boxes.layer.active(8));
}

TEST_F(WorldChatTest, TheWhisperTargetIsConfirmedOnceAndTheNextLineWhispersToIt) {
  auto& w = make();
  const auto v0 = link_->log.chat_version;
  // The # in the name would start a markup code in the chat line, so the confirmation shows "Bram"
  // for "Br#am".
  w.world_chat.pm_target_set("Br#am", 12);
  EXPECT_EQ(texts(), std::vector<std::string>{"#RWhisper target set to#N(#YBram#N)#G12"});
  EXPECT_EQ(link_->log.chat_version, v0 + 1);
  EXPECT_EQ(hud_->tab, 5);
  // Back to the first tab, so that the 5 expected below can only come from pm_player itself.
  hud_->tab = 0;
  EXPECT_TRUE(w.world_chat.pm_player("Sable", 1900001));
  EXPECT_EQ(texts().back(), "#RSable #GID: 1900001 #Rset as PM target.");
  EXPECT_EQ(texts().size(), 2u);
  EXPECT_EQ(hud_->tab, 5);
  w.world_chat.bar->chat_typing = true;
  w.world_chat.bar->chat_text = "psst";
  w.world_chat.bar->_chat_send();
  // Tab 5 sends on channel 6, and the target is Sable, the later pick, not Bram.
  EXPECT_EQ(link_->said, std::vector<std::string>{"6|psst|Sable"});
}

TEST_F(WorldChatTest, ThePlayerCardIsFourLinesOfOneBlockInTheMainView) {
  auto& w = make();
  const auto v0 = link_->log.chat_version;
  cw::players::Presence rec;
  rec.id = 9;
  // The name has a # to be dropped, and class 7 is one the card has no name for, which it shows as
  // "?".
  rec.name = "Wr#en";
  rec.level = 31;
  rec.cls = 7;
  rec.gender = 1;
  EXPECT_TRUE(w.world_chat.player_info(rec));
  EXPECT_EQ(texts(), (std::vector<std::string>{"Name: Wren", "ID: 9", "Race: Female ?", "Level: 31"}));
  // Four lines but one step of the version: the card is appended as a single batch.
  EXPECT_EQ(link_->log.chat_version, v0 + 1);
  std::vector<bool> bare;
  for (const auto& l : link_->log.chat_lines) {
    EXPECT_TRUE(l.main);
    EXPECT_EQ(l.channel, rules::chat::SYSTEM);
    bare.push_back(l.bare);
  }
  // Only the first line of the block is not bare; the three under it are.
  EXPECT_EQ(bare, (std::vector<bool>{false, true, true, true}));
  rec.cls = 2;
  rec.gender = 0;
  w.world_chat.player_info(rec);
  // The second card fills places 4 to 7 of the log, so its third line, the race, is at 6.
  EXPECT_EQ(texts()[6], "Race: Male Mage");
}

TEST_F(WorldChatTest, TheHudsTabAndDiamondsReachTheBar) {
  auto& w = make();
  w._hud_action("channel_menu");
  EXPECT_TRUE(w.world_chat.bar->chat_menu_open);
  w._hud_action("channel_menu");
  EXPECT_FALSE(w.world_chat.bar->chat_menu_open);
  w._hud_action("quick4");
  EXPECT_TRUE(w.world_chat.bar->chat_picker);
  w._hud_action("quick4");
  EXPECT_FALSE(w.world_chat.bar->chat_picker);
  // The number does not fit in 32 bits; the call has to return without throwing.
  w._hud_action("quick99999999999");  // no diamond: nothing
}

TEST_F(WorldChatTest, OnlyQuickZeroToEightPressADiamond) {
  auto& w = make();
  // None of these is one of the nine diamonds: the face picker (diamond 4) never opens.
  for (const std::string& key : std::vector<std::string>{
           "quick04", "quick9", "quick14", "quick" + std::string(30, '4'), "quick", "quick4x"}) {
    // The keys cover a leading zero, the first number past the range, a longer number ending in 4,
    // a run of digits too long for 64 bits, no digits and a trailing letter. A loose parse could
    // read several of them as 4.
    w._hud_action(key);
    EXPECT_FALSE(w.world_chat.bar->chat_picker) << key;
  }
  // The plain key does open the picker, so the refusals above are not passing merely because
  // nothing could open it.
  w._hud_action("quick4");
  EXPECT_TRUE(w.world_chat.bar->chat_picker);
}

// ---- The fight entry -----------------------------------------------------------------------

struct RecordingScene : WorldBattle {
  void update(double) override {}
  bool finished() const override { return false; }
  // Keeps the hook the world installs, so the test can call it as a click in the fight would. The
  // member needs this-> because the parameter has the same name.
  void set_open_window(std::function<void(const std::string&)> open) override {
    this->open = std::move(open);
  }
  bool choosing() const override { return chooser; }
  std::function<void(const std::string&)> open;
  bool chooser = false;
};

// Both a window and a PetPage, with the shown uid open to the test, which can make the page look
// as if it were opened for another pet.
struct PetProbe final : test::ProbeWindow, ui::panels::PetPage {
  using ProbeWindow::ProbeWindow;
  std::int64_t uid() const override { return shown; }
  void open_for(std::int64_t uid) override { shown = uid; }
  std::int64_t shown = 0;
};

template <class T>
ui::WindowType probe_entry(std::string_view key, Point at, std::shared_ptr<test::ProbeLog> log) {
  ui::WindowType t;
  t.key = key;
  t.class_name = "ProbeWindow";
  const auto traits = test::probe_traits(key, at);
  // The maker outlives this call, so it captures the traits by copy and shares ownership of the
  // log.
  t.make = [traits, log](App& app, const ui::Character& c) -> std::unique_ptr<ui::Window> {
    auto w = std::make_unique<T>(app, c, traits, log);
    w->build();
    return w;
  };
  return t;
}

TEST_F(WorldChatTest, TheFightEntryHandsOverItsHooksAndTheResistancePagesFollowTheClicks) {
  auto log = std::make_shared<test::ProbeLog>();
  const ui::WindowTypes types({probe_entry<test::ProbeWindow>("resistance", {40, 40}, log),
                               probe_entry<PetProbe>("petresistance", {300, 40}, log)});
  cw::bubbles::BubbleLayer* lent = nullptr;
  RecordingScene* scene = nullptr;
  // Stands in for the real battle maker: it notes the bubble layer it is lent and keeps a raw
  // pointer to the scene, which belongs to the caller once returned.
  battle_maker() = [&](App&, const PlayCharacter&, std::uint32_t, const std::vector<ns::FightMember>&,
                       gfx::Surface, WorldHud*, bool,
                       cw::bubbles::BubbleLayer* bubbles) -> std::unique_ptr<WorldBattle> {
    lent = bubbles;
    auto s = std::make_unique<RecordingScene>();
    scene = s.get();
    return s;
  };
  auto& w = make([](ChatLink& l) { l.pet = 0; });
  w.windows = std::make_unique<ui::WindowManager>(*app_, ui::Character{}, &w, types);
  // Three modes are switched on beforehand, so the check after entry shows that entering the fight
  // ends them.
  w.modes.trade = w.modes.pvp = w.modes.friends = true;
  w.desks->fight.enter(ns::FightMembers{}, false);
  ASSERT_TRUE(scene);
  EXPECT_EQ(lent, &w.speech_boxes.layer);
  EXPECT_FALSE(w.modes.trade || w.modes.pvp || w.modes.friends || w.modes.give);
  ASSERT_TRUE(scene->open);
  // The character's page toggles; the pet's needs a battle pet.
  scene->open("player");
  EXPECT_TRUE(w.windows->is_open("resistance"));
  scene->open("player");
  EXPECT_FALSE(w.windows->is_open("resistance"));
  scene->open("pet");
  EXPECT_FALSE(w.windows->is_open("petresistance"));
  // The scene and its hook stay the same; the pet is looked up at each click, so the page opens as
  // soon as there is one.
  link_->pet = 41;
  scene->open("pet");
  ASSERT_TRUE(w.windows->is_open("petresistance"));
  auto& page = test::probe<PetProbe>(*w.windows, "petresistance");
  EXPECT_EQ(page.shown, 41);
  scene->open("pet");
  EXPECT_FALSE(w.windows->is_open("petresistance"));
  // Open for another pet: one click turns it to the battle pet.
  scene->open("pet");
  // The page now shows 7 while the battle pet is 41. A plain toggle would close it; the click has
  // to compare uids and reopen it for 41.
  page.shown = 7;
  scene->open("pet");
  EXPECT_TRUE(w.windows->is_open("petresistance"));
  EXPECT_EQ(page.shown, 41);
  // With a chooser of the fight open, the line is not free.
  scene->chooser = true;
  Event a;
  a.type = EventType::KEYDOWN;
  a.key = SDLK_a;
  a.unicode = "a";
  // The same key event is refused with the chooser up and taken once it is gone, so the chooser
  // alone decides.
  EXPECT_FALSE(w.world_chat.bar->_chat_key(a));
  scene->chooser = false;
  EXPECT_TRUE(w.world_chat.bar->_chat_key(a));
  // Without a window manager the pages do nothing.
  w.windows.reset();
  scene->open("player");
}

// ---- The send over a real session ------------------------------------------------------------

// The app's session service over the harness's connected Session.
using Borrowed = test::BorrowedSession;

// Runs typed keys through the chat bar, the world and a connected Session, then compares the
// frames the server received with bodies built by rules::chat::say_body.
TEST_F(WorldChatTest, SentLinesReachTheServerByteForByte) {
  test::ScopedEnv tls{"KS2_TLS", std::nullopt};
  test::SessionHarness h;
  std::vector<net::QKFrame> got;
  auto keep = [&](const net::QKFrame& f) { got.push_back(f); };
  // After the hello the script waits for exactly four frames, one for each enter() below.
  h.server.add(test::hello_script().expect(keep).expect(keep).expect(keep).expect(keep));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  app_->session = std::make_unique<Borrowed>(h.session);
  // No link is passed here, unlike in make(), so the chat runs over the app's session, and link_
  // and hud_ stay null.
  screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                          std::pair{400.0, 300.0});
  auto hud = std::make_unique<TabHud>();
  TabHud* tab = hud.get();
  screen_->hud = std::move(hud);
  ChatBar& bar = *screen_->world_chat.bar;
  // One key event per code point, as typing gives. The bar's answer is not checked, since the long
  // line at the end includes a character that does not fit.
  const auto type = [&](std::string_view text) {
    for (char32_t c : core::text::to_u32(text)) {
      Event e;
      e.type = EventType::KEYDOWN;
      e.unicode = core::text::from_code_point(c);
      bar._chat_key(e);
    }
  };
  const auto enter = [&] {
    Event e;
    e.type = EventType::KEYDOWN;
    e.key = SDLK_RETURN;
    EXPECT_TRUE(bar._chat_key(e));
  };
  type("hello #05");
  enter();
  // The link's label loses its ] and #, which would break the markup around it: "Sword]#1" goes
  // out as "#I12[Sword1]#e".
  ASSERT_TRUE(bar.link_to_chat("I", 12, "Sword]#1"));
  type(" cheap");
  tab->tab = 2;
  enter();
  ASSERT_TRUE(screen_->world_chat.pm_player("Sable", 1900001));
  // The spaces around the text are trimmed before sending: the server gets "psst".
  type("  psst ");
  enter();
  // The pick left the HUD on the PM tab; without this the next line would go out as a whisper.
  tab->tab = 0;
  std::string cjk;
  // Each of these characters takes 3 bytes in UTF-8, so 80 fill the 240 bytes exactly and the 81st
  // would make 243. The cut therefore falls between characters, and substr(0, 240) is whole text.
  for (int i = 0; i < 81; ++i) cjk += "中";
  type(cjk);  // the 81st would pass 240 bytes
  enter();
  // Waits for the server's script to end, so that all four frames are in before they are counted.
  ASSERT_TRUE(h.server.wait_scripts(1));
  ASSERT_EQ(got.size(), 4u);
  const std::vector<core::Bytes> want{
      rules::chat::say_body(1, "hello #05"), rules::chat::say_body(3, "#I12[Sword1]#e cheap"),
      rules::chat::say_body(6, "psst", "Sable"), rules::chat::say_body(1, cjk.substr(0, 240))};
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].key(), std::make_pair(ns::OP_CHAT, ns::SUB_CHAT_SAY));
    EXPECT_EQ(got[i].body, want[i]);
  }
  // The whisper pick's System line stands in the session's own log.
  ASSERT_FALSE(h.session.chat_lines.empty());
  EXPECT_EQ(h.session.chat_lines.back().text, "#RSable #GID: 1900001 #Rset as PM target.");
  // The screen uses the app's session, and that service borrows the harness's Session, a local of
  // this test. Both are dropped here, before the harness is destroyed at the end of the body.
  screen_.reset();
  app_->session.reset();
}

}  // namespace
}  // namespace ks2::client::screens::world
