// The world screen's frame routing over a real session: a frame of each kind reaches the
// notice box through its row's taker, two frames of one pass are shown in the order they
// came, a feed no frame filled is not looked at, and a taker holding a box back runs
// again without a new frame.
#include <string>
#include <utility>
#include <vector>

#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/ui/dialog/box.h"
#include "core/bytes.h"
#include "rules/chat/chat.h"
#include "rules/chat/mute.h"
#include "rules/guilds/records.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "tests/client/screens/world/crowd_world.h"
#include "tests/support/borrowed_session.h"
#include "tests/support/mirror_frames.h"

namespace ks2::client::screens::world::crowd {
namespace {

namespace ns = net::session;

core::Bytes words(std::initializer_list<std::uint32_t> values, std::string_view text = {}) {
  core::ByteWriter w;
  for (const std::uint32_t v : values) w.u32(v);
  core::Bytes out = w.take();
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

class Routing : public CrowdWorld {
 protected:
  // The world over the session link, past its first pass (which looks at everything).
  WorldScreen& world() {
    rig_.probe->session->real_session = &offline_.s;
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{ME, name_, 2, 1, 30, 0}, std::nullopt,
                                            std::pair{400.0, 300.0});
    screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    screen_->on_enter();
    screen_->update(0.016);
    return *screen_;
  }
  ~Routing() override {
    screen_.reset();
    if (rig_.probe->session) rig_.probe->session->real_session = nullptr;
  }
  void feed(std::vector<proto::QKFrame> frames) { offline_.s.update(frames); }
  // A rumour's answer the talk box tells in the notice box.
  static proto::QKFrame rumour() {
    return test::frame(ns::OP_QUEST, ns::SUB_RUMORS, rules::rumors::body(rules::rumors::CODE_ALREADY, {}));
  }
  test::OfflineSession offline_;
};

TEST_F(Routing, AFrameOfEachKindReachesTheNoticeBox) {
  struct Case {
    std::uint16_t sub;
    core::Bytes body;
    std::string line;
  };
  const std::vector<Case> cases{
      {ns::SUB_PVP_NOTICE, words({8, 1500}), "You earn 1,500 Kung Fu points."},
      {ns::SUB_TRADE_NOTICE, words({ns::TRADE_SENT, 12, 0}), "Trade request sent. Please wait."},
      {ns::SUB_VENDOR_ANSWER, words({ns::VENDOR_SOLD, 0}), "That has already been sold."},
      {ns::SUB_PARTY_NOTICE, words({ns::NOTICE_FULL, 0}), "That party is full."},
  };
  auto& w = world();
  for (const auto& c : cases) {
    w.toast_.show("-");
    feed({test::frame(ns::OP_WORLD, c.sub, c.body)});
    w.update(0.016);
    EXPECT_EQ(w.toast_.text(), c.line) << proto::describe_pair(ns::OP_WORLD, c.sub);
  }
  w.toast_.show("-");
  feed({test::frame(ns::OP_STATUS, ns::SUB_EQUIP_REFUSE, words({0}, "you cannot wear that"))});
  w.update(0.016);
  EXPECT_EQ(w.toast_.text(), "You cannot wear that.");
  // The talk box's own rows: a rumour's answer.
  w.toast_.show("-");
  feed({rumour()});
  w.update(0.016);
  EXPECT_EQ(w.toast_.text(), "The Messenger is already spreading that rumour for you.");
}

TEST_F(Routing, AChatLineWithTheSpeechFlagShowsOverItsSpeaker) {
  // The app's session service keeps the real session's chat log, as the client's does.
  auto kept = std::exchange(app_->session, std::make_unique<test::BorrowedSession>(offline_.s));
  auto& w = world();
  constexpr std::int64_t SPEAKER = 4242;
  feed({test::frame(ns::OP_CHAT, ns::SUB_CHAT_LINE,
                    rules::chat::line_body(1, SPEAKER, "Rook", "hello there", 0, 0, 0))});
  w.update(0.016);
  EXPECT_FALSE(w.speech_boxes.layer.active(SPEAKER));  // no flag: the log alone
  feed(
      {test::frame(ns::OP_CHAT, ns::SUB_CHAT_LINE,
                   rules::chat::line_body(1, SPEAKER, "Rook", "over here", 0, 0, rules::chat::FLAG_BUBBLE))});
  w.update(0.016);
  EXPECT_TRUE(w.speech_boxes.layer.active(SPEAKER));
  screen_.reset();
  app_->session = std::move(kept);
}

TEST_F(Routing, TwoFramesOfOnePassShowInTheOrderTheyCame) {
  const auto duel = test::frame(ns::OP_WORLD, ns::SUB_PVP_NOTICE, words({8, 1500}));
  const auto trade = test::frame(ns::OP_WORLD, ns::SUB_TRADE_NOTICE, words({ns::TRADE_SENT, 12, 0}));
  const std::string duel_line = "You earn 1,500 Kung Fu points.";
  const std::string trade_line = "Trade request sent. Please wait.";
  const std::string rumour_line = "The Messenger is already spreading that rumour for you.";
  struct Case {
    std::vector<proto::QKFrame> frames;
    std::string last;
  };
  // The talk box's answers take their turn among the desks' as the frames came.
  const std::vector<Case> cases{
      {{duel, trade}, trade_line},
      {{trade, duel}, duel_line},
      {{rumour(), duel}, duel_line},
      {{duel, rumour()}, rumour_line},
  };
  auto& w = world();
  for (const auto& c : cases) {
    feed(c.frames);
    w.update(0.016);
    EXPECT_EQ(w.toast_.text(), c.last);
  }
}

TEST_F(Routing, AFeedNoFrameFilledIsNotLookedAt) {
  auto& w = world();
  w.toast_.show("-");
  ns::push_capped(offline_.s.pvp_notices, ns::PvpNotice{8, 1500, ""});
  w.update(0.016);
  EXPECT_EQ(w.toast_.text(), "-");
  // The next duel frame takes both.
  feed({test::frame(ns::OP_WORLD, ns::SUB_PVP_NOTICE, words({2, 0}))});
  w.update(0.016);
  EXPECT_EQ(w.toast_.text(), "That player is busy.");
}

// The words of the open talk box's body, joined by blanks.
std::string body_words(const WorldScreen& w) {
  std::string out;
  for (const auto& line : w.talk->conversation->pages().box()->_body) {
    for (const auto& word : line) out += (out.empty() ? "" : " ") + word.word;
  }
  return out;
}

TEST_F(Routing, AGuildPushRefreshesTheOpenPageShowingTheGuild) {
  auto& w = world();
  auto clerk = std::make_shared<cwn::NPCDef>();
  clerk->npc_id = 9003;
  clerk->name = "Clerk";
  clerk->dialogue = core::Json{{"nodes", {{"a", {{"text", "Guild: {guild}"}}}}}};
  w.talk->conversation->_open_node(clerk, "a");
  EXPECT_EQ(body_words(w), "Guild: no guild");
  rules::guilds::GuildState oak;
  oak.id = 7;
  oak.name = "Oak";
  oak.my_rank = 1;
  feed({test::frame(ns::OP_GUILD, ns::SUB_GUILD_STATE, rules::guilds::state_body(oak))});
  w.update(0.016);
  EXPECT_EQ(body_words(w), "Guild: Oak");
  // A roster push alone refreshes it as well.
  oak.name = "Elm";
  offline_.s.guild = oak;
  feed({test::frame(ns::OP_GUILD, ns::SUB_GUILD_ROSTER, rules::guilds::roster_body({7, {}, {}}))});
  w.update(0.016);
  EXPECT_EQ(body_words(w), "Guild: Elm");
}

TEST_F(Routing, AForgingOrMutePushRefreshesTheOpenPageShowingIt) {
  auto& w = world();
  auto steward = std::make_shared<cwn::NPCDef>();
  steward->npc_id = 9010;
  steward->name = "Steward";
  steward->dialogue = core::Json{
      {"nodes",
       {{"forge", {{"text", "Balance {forging}"}}}, {"mute", {{"text", "Offense {mute_offense}"}}}}}};
  struct Case {
    const char* page;
    proto::QKFrame push;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"forge", test::frame(ns::OP_QUEST, ns::SUB_QUEST_FORGING, words({250})), "Balance 0", "Balance 250"},
      {"mute",
       test::frame(ns::OP_QUEST, ns::SUB_MUTE_STATE, rules::chat::mute_state_body({true, 3, 0, 500, false})),
       "Offense 0th", "Offense 3rd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    w.talk->conversation->_open_node(steward, c.page);
    EXPECT_EQ(body_words(w), c.before);
    feed({c.push});
    w.update(0.016);
    EXPECT_EQ(body_words(w), c.after);
  }
}

TEST_F(Routing, AHeldTradeAskOpensOnceTheModeEndsWithoutAnotherFrame) {
  auto& w = world();
  w.modes.enter_give();
  feed({test::frame(ns::OP_WORLD, ns::SUB_TRADE_NOTICE,
                    test::cat({words({ns::TRADE_ASKED, 12, 0}), test::name_field("Rook")}))});
  w.update(0.016);
  EXPECT_FALSE(w.dialog);
  w.modes.exit_give();
  w.update(0.016);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(w.talk->conversation->pages().choices()[0].at("asker"), 12);
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
