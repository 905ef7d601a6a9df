// The click modes: the party flag pick, give, trade, duel and add-friend, through the
// screen's own input routing, with a link that records what they ask of the server; and
// the toolbar's keys.
#include "client/ui/manager.h"
#include "client/ui/panels/exchange/give.h"
#include "client/world/mosaic.h"
#include "tests/client/screens/world/crowd_world.h"

namespace ks2::client::screens::world::crowd {
namespace {

using Modes = CrowdWorld;
using Strings = std::vector<std::string>;

// The own figure stands on (400, 300): its pixels are x 392..407, y 271..300.
TEST_F(Modes, TheFlagPickLeadsOrApplies) {
  auto& w = make();
  put(12, "Bram", 600, 200, true);
  put(13, "Cora", 300, 200, false, true);  // a member of some party
  put(14, "Dax", 200, 200);                // in no party
  put(15, "Eda", 404, 305);                // over the own figure's lower edge
  draw_players();
  w.windows->open("inventory");
  w._set_target(100, 100);
  ASSERT_TRUE(w.target);
  w._hud_action("party");  // in no party: the pick
  EXPECT_TRUE(w.modes.flag);
  EXPECT_FALSE(w.windows->is_open("inventory"));
  EXPECT_FALSE(w.target);
  EXPECT_EQ(pointer(), "party");
  EXPECT_EQ(w.input_state(), InputState::ClickMode);

  // Clicks that cannot lead anywhere: nothing sent, the pick stays.
  w.handle_event(press(200, 190));
  EXPECT_EQ(w.toast_.text(), "Dax is not a party leader.");
  w.handle_event(press(50, 50));  // bare ground
  w.handle_event(press(400, 300, SDL_BUTTON_MIDDLE));
  EXPECT_TRUE(w.modes.flag);
  EXPECT_TRUE(link_->requests.empty());
  // Another player over the own figure is the target, never the own figure.
  w.handle_event(press(404, 299));
  EXPECT_EQ(w.toast_.text(), "Eda is not a party leader.");
  EXPECT_TRUE(link_->requests.empty());

  // A member's flag alone: an application naming that player; the pick closes.
  w.handle_event(press(300, 190));
  EXPECT_EQ(link_->requests, Strings{"apply 13"});
  EXPECT_FALSE(w.modes.flag);
  EXPECT_EQ(pointer(), "default");

  // The own figure: lead a party. Within the 3 pixels of slack next to an opaque edge.
  w.modes.enter_flag();
  w.handle_event(press(389, 280));
  EXPECT_EQ(link_->requests, (Strings{"apply 13", "create"}));
  EXPECT_FALSE(w.modes.flag);
  w.modes.enter_flag();
  w.handle_event(press(388, 280));  // 4 pixels out: nothing
  EXPECT_TRUE(w.modes.flag);
  // A party formed meanwhile: its member (even its leader) is already in it.
  link_->line = PartyLine{{12, ME}, 12};
  w.handle_event(press(600, 190));
  EXPECT_EQ(w.toast_.text(), "Bram is already in your party.");
  EXPECT_TRUE(w.modes.flag);
  link_->line.reset();
  // Escape or a right press give up; nothing sent.
  w.handle_event(key(SDLK_ESCAPE));
  EXPECT_FALSE(w.modes.flag);
  w.modes.enter_flag();
  w.handle_event(press(10, 10, SDL_BUTTON_RIGHT));
  EXPECT_FALSE(w.modes.flag);
  EXPECT_EQ(link_->requests.size(), 2u);
}

TEST_F(Modes, TheSelfHitReadsTheFramesPixels) {
  auto& w = make();
  struct Row {
    Point at;
    bool hit;
  };
  // The frame is 16 x 30 on (8, 29): left 392, top 271, right 407, bottom 300.
  for (const Row& r : std::vector<Row>{{{400, 285}, true},
                                       {{392, 271}, true},
                                       {{407, 300}, true},
                                       {{389, 271}, true},
                                       {{410, 303}, true},
                                       {{388, 285}, false},
                                       {{411, 285}, false},
                                       {{400, 267}, false},
                                       {{400, 304}, false}}) {
    EXPECT_EQ(w.modes.self_hit(r.at), r.hit) << r.at.x << "," << r.at.y;
  }
  w.sprite.reset();
  EXPECT_FALSE(w.modes.self_hit({400, 285}));
}

TEST_F(Modes, TheFlagHoverTintsTheOwnFigureUnlessAnotherPlayerIsThere) {
  auto& w = make();
  put(15, "Eda", 404, 305);
  w.modes.enter_flag();
  w.handle_event(motion(393, 272));
  EXPECT_TRUE(w.modes.self_hovered);
  EXPECT_EQ(lit(), nullptr);
  w.handle_event(motion(404, 299));
  EXPECT_FALSE(w.modes.self_hovered);
  EXPECT_EQ(lit() ? lit()->rec->name : "", "Eda");
}

TEST_F(Modes, GiveAimsTheGiveWindowAtAPlayerOrAnNpc) {
  auto& w = make({{5, "Elder", 200, 200}});
  cwp::RemotePlayer* lead = put(12, "Bram", 600, 200, true);
  put(14, "Dax", 600, 160);
  draw_players();
  const SDL_Rect f = *lead->flag_rect;
  w._hud_action("give");
  EXPECT_TRUE(w.modes.give);
  EXPECT_EQ(pointer(), "give");
  w.handle_event(key(SDLK_t, KMOD_LCTRL));  // the other mode's hotkey: nothing
  EXPECT_TRUE(w.modes.give);
  EXPECT_FALSE(w.modes.trade);
  w.handle_event(press(50, 50));  // nothing there: the mode stays
  EXPECT_TRUE(w.modes.give);
  // The pennant over Dax picks its leader.
  w.handle_event(press(f.x + f.w / 2, f.y + f.h / 2));
  EXPECT_FALSE(w.modes.give);
  ASSERT_TRUE(w.windows->is_open("give"));
  auto& give = dynamic_cast<ui::panels::GiveWindow&>(*w.windows->get("give"));
  EXPECT_EQ(give.player_id, 12);
  w.windows->close_all();
  // An NPC with no player over it.
  w._hud_action("give");
  w.handle_event(press(200, 190));
  ASSERT_TRUE(w.windows->is_open("give"));
  EXPECT_FALSE(give.to_player());
  EXPECT_EQ(give.npc_id, 5);
  EXPECT_EQ(give.npc_name, "Elder");
  EXPECT_EQ(pointer(), "default");
  EXPECT_EQ(w.npcs->targeted, nullptr);
  // Esc and Ctrl+G leave; neither reaches the windows or the exit menu.
  w.windows->close_all();
  w._hud_action("give");
  w.handle_event(key(SDLK_ESCAPE));
  EXPECT_FALSE(w.modes.give);
  EXPECT_FALSE(w.windows->is_open("exit"));
  w._hud_action("give");
  w.handle_event(key(SDLK_g, KMOD_LCTRL));
  EXPECT_FALSE(w.modes.give);
}

TEST_F(Modes, TradeAsksThePlayerClicked) {
  auto& w = make({{5, "Elder", 200, 200}});
  put(12, "Bram", 600, 200);
  w._hud_action("trade");
  EXPECT_TRUE(w.modes.trade);
  w.handle_event(press(200, 190));  // an NPC is never picked
  EXPECT_TRUE(w.modes.trade);
  EXPECT_TRUE(link_->requests.empty());
  w.handle_event(press(600, 190));
  EXPECT_FALSE(w.modes.trade);
  EXPECT_EQ(link_->requests, Strings{"trade 12"});
  EXPECT_EQ(effects().back(), "Button02");
  // A right press anywhere leaves, also where the hidden HUD would be.
  w._hud_action("trade");
  w.handle_event(press(700, 580, SDL_BUTTON_RIGHT));
  EXPECT_FALSE(w.modes.trade);
  // A trade already running: its window comes up and the mode stays off.
  link_->trading = true;
  w._set_target(100, 100);
  w._hud_action("trade");
  EXPECT_FALSE(w.modes.trade);
  EXPECT_TRUE(w.windows->is_open("trade"));
  EXPECT_TRUE(w.target);  // the walk is left alone
}

TEST_F(Modes, DuelWatchesAFightOrChallengesOrRefuses) {
  auto& w = make();
  put(12, "Bram", 600, 200);
  put(13, "Cora", 300, 200, false, false, true);  // fighting
  struct Row {
    bool following, developer;
    Point at;
    std::string sent, line;
  };
  const std::vector<Row> rows{
      {false, false, {600, 190}, "challenge 12", ""},
      {true, false, {600, 190}, "", "Only the party leader can challenge."},
      {false, true, {600, 190}, "", "The developer's character does not fight."},
      {true, true, {600, 190}, "", "Only the party leader can challenge."},
      {true, true, {300, 190}, "watch 13", ""},  // watching comes before every refusal
  };
  for (const Row& r : rows) {
    link_->requests.clear();
    w.toast_.show("");
    w.follower.id = r.following ? 12 : 0;
    link_->developer = r.developer;
    w.char_.name = r.developer ? "Vesper" : "Ayla";
    w._hud_action("pvp");
    ASSERT_TRUE(w.modes.pvp);
    EXPECT_EQ(pointer(), "pvp");
    w.handle_event(press(50, 50));  // nobody: stays
    EXPECT_TRUE(w.modes.pvp);
    w.toast_.show("");
    w.handle_event(press(r.at.x, r.at.y));
    EXPECT_FALSE(w.modes.pvp);
    EXPECT_EQ(link_->requests, r.sent.empty() ? Strings{} : Strings{r.sent}) << r.line;
    EXPECT_EQ(w.toast_.text(), r.line);
    EXPECT_EQ(pointer(), "default");
  }
  w.follower.id = 0;
  // Ctrl+G and Ctrl+T do nothing in the duel mode; Esc leaves.
  w._hud_action("pvp");
  w.handle_event(key(SDLK_g, KMOD_LCTRL));
  w.handle_event(key(SDLK_t, KMOD_LCTRL));
  EXPECT_TRUE(w.modes.pvp);
  EXPECT_FALSE(w.modes.give || w.modes.trade);
  w.handle_event(key(SDLK_ESCAPE));
  EXPECT_FALSE(w.modes.pvp);
}

TEST_F(Modes, FriendAddsThePlayerClicked) {
  auto& w = make();
  put(12, "Bram", 600, 200);
  w.modes.enter_friend();
  EXPECT_EQ(pointer(), "friend");
  w.handle_event(press(600, 190));
  EXPECT_FALSE(w.modes.friends);
  EXPECT_EQ(link_->requests, Strings{"friend 12"});
}

TEST_F(Modes, APickOfNobodySaysWhomToClickAndStays) {
  auto& w = make({{5, "Elder", 200, 200}});
  struct Row {
    std::string mode;
    Point at;
    std::string line;
  };
  const std::vector<Row> rows{
      {"pvp", {50, 50}, "Click on a player to challenge them (Esc to stop)."},
      {"pvp", {400, 290}, "Click on another player, not yourself, to challenge them (Esc to stop)."},
      {"friend", {50, 50}, "Click on a player to add them as a friend (Esc to stop)."},
      {"friend", {400, 290}, "Click on another player, not yourself, to add them as a friend (Esc to stop)."},
      {"trade", {200, 190}, "Click on a player to trade with them (Esc to stop)."},  // an NPC
  };
  for (const Row& r : rows) {
    w.toast_.show("");
    if (r.mode == "friend")
      w.modes.enter_friend();
    else
      w._hud_action(r.mode);
    ASSERT_TRUE(w.modes.any()) << r.mode;
    w.handle_event(press(r.at.x, r.at.y));
    EXPECT_TRUE(w.modes.any()) << r.mode;
    EXPECT_EQ(w.toast_.text(), r.line);
    EXPECT_TRUE(link_->requests.empty());
    w.handle_event(key(SDLK_ESCAPE));
    EXPECT_FALSE(w.modes.any()) << r.mode;
  }
}

TEST_F(Modes, TheDissolveDropsTheModesEventsAndAFightLeavesThem) {
  auto& w = make();
  put(12, "Bram", 600, 200);
  w.modes.enter_trade();
  gfx::Surface a = gfx::make_surface({8, 8}, false), b = gfx::make_surface({8, 8}, false);
  w.wipe = std::make_unique<cw::MosaicWipe>(a.get(), b.get());
  w.handle_event(press(600, 190));
  EXPECT_TRUE(w.modes.trade);
  EXPECT_TRUE(link_->requests.empty());
  w.wipe.reset();
  w.modes.leave_all();
  EXPECT_FALSE(w.modes.trade);
  EXPECT_EQ(pointer(), "default");
  // The flag pick stays open through a fight.
  w.modes.enter_flag();
  w.modes.leave_all();
  EXPECT_TRUE(w.modes.flag);
}

TEST_F(Modes, AllowChallengeReadsTheSavedFlag) {
  auto& w = make();
  struct Row {
    core::Json settings;
    bool allow;
  };
  const std::vector<Row> rows{{core::Json(), true},
                              {core::Json::object(), true},
                              {core::Json{{"flags", core::Json::object()}}, true},
                              {core::Json{{"flags", {{"add_friend", false}}}}, true},
                              {core::Json{{"flags", {{"challenge", false}}}}, false},
                              {core::Json{{"flags", {{"challenge", true}}}}, true}};
  for (const Row& r : rows) {
    app_->settings = r.settings;
    EXPECT_EQ(w.modes.allow_challenge(), r.allow) << r.settings.dump();
  }
}

// ---- The toolbar's keys ----------------------------------------------------------------------

TEST_F(Modes, ToolbarKeys) {
  auto& w = make();
  // Windows toggle by their keys.
  w._hud_action("quest");
  EXPECT_TRUE(w.windows->is_open("quest"));
  w._hud_action("quest");
  EXPECT_FALSE(w.windows->is_open("quest"));
  // Unread friend mail: the reader, not the friends list.
  link_->mail = true;
  w._hud_action("friends");
  EXPECT_TRUE(w.windows->is_open("friendmail"));
  EXPECT_FALSE(w.windows->is_open("friends"));
  link_->mail = false;
  w.windows->close_all();
  w._hud_action("friends");
  EXPECT_TRUE(w.windows->is_open("friends"));
  w.windows->close_all();
  // Applicants waiting: the guild and its management both open, again on a second press.
  link_->applicants = true;
  for (int n = 0; n < 2; ++n) {
    w._hud_action("guild");
    EXPECT_TRUE(w.windows->is_open("guild"));
    EXPECT_TRUE(w.windows->is_open("management"));
  }
  w.windows->close_all();
  // Keys of no window and quick keys of no diamond do nothing.
  for (const char* k : {"hex_find", "quick9", "quick4x", "quick", "drin", "party!"}) {
    w._hud_action(k);
    EXPECT_FALSE(w.modes.any()) << k;
    EXPECT_FALSE(w.windows->is_open("exit")) << k;
  }
  // A right-clicked groove during a fight: "Not in a fight."
  struct StillFight : WorldBattle {
    void update(double) override {}
    bool finished() const override { return false; }
  };
  w.battle = std::make_unique<StillFight>();
  w._hud_action("drink:php");
  EXPECT_EQ(w.toast_.text(), "Not in a fight.");
  w.battle.reset();
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
