// The social answers: trade notices, the trade ask and the Trade window, shop answers,
// duel notices, announcements, mail and friend notices with the call chime, the wedding's
// answers and the crystal's roll; every box waits for a moment with no box, fight or
// click mode.
#include "client/screens/world/desks/social.h"

#include <functional>

#include "client/net/session.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/trade.h"
#include "client/screens/world/talk.h"
#include "client/ui/dialog/box.h"
#include "client/ui/manager.h"
#include "client/ui/panels/shop/vendor.h"
#include "client/ui/window_types.h"
#include "rules/chat/chat.h"
#include "rules/maps/zones.h"
#include "rules/marriage/rules.h"
#include "rules/pets/crystals.h"
#include "rules/survival/survival.h"
#include "tests/client/screens/world/crowd_world.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"

namespace ks2::client::screens::world::crowd {
namespace {

namespace ns = net::session;
using Strings = std::vector<std::string>;

class Social : public CrowdWorld {
 protected:
  WorldScreen& world(const std::vector<std::tuple<std::int64_t, std::string, int, int>>& npcs = {}) {
    rig_.probe->session->real_session = &offline_.s;
    return make(npcs);
  }
  ~Social() override {
    screen_.reset();
    if (rig_.probe->session) rig_.probe->session->real_session = nullptr;
  }
  ns::Session& s() { return offline_.s; }
  // A trade with `partner` that our ask began, running on `live` and shown in its window.
  void trade_with(ns::Session& live, std::uint32_t partner) {
    ns::push_capped(live.trade_asks_out, partner, ns::TRADE_ASKS_HELD);
    ns::TradeState t;
    t.open = true;
    t.partner_id = partner;
    live.trade = t;
    ++live.trade_version;
    screen_->desks->trade.take(ns::Taker::Trade, 0.0);
  }
  client::world::talk::NpcTalk& conv() { return *screen_->talk->conversation; }
  test::OfflineSession offline_;
};

TEST_F(Social, NoticesJingleAndTheLastLineStays) {
  auto& w = world();
  for (std::uint32_t code : {ns::TRADE_RECEIVED, ns::TRADE_SENT, ns::TRADE_DONE, ns::TRADE_GIVEN}) {
    ns::push_capped(s().trade_notices, ns::TradeNotice{code, 12, 0, "Rook"});
  }
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_EQ(w.toast_.text(), "Trade request sent. Please wait.") << "a settled trade only jingles";
  EXPECT_EQ(std::count(effects().begin(), effects().end(), "ItemObtained"), 2);
}

TEST_F(Social, TheTradeAskWaitsForAQuietMomentAndTheLatestWins) {
  auto& w = world();
  w.modes.enter_give();  // no box while a click mode is on
  ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 12, 0, "Rook"});
  ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 13, 0, "C#Yora"});
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_FALSE(w.dialog);
  w.modes.exit_give();
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().labels(), (Strings{"#YTrade with them.#E", "#YNot now.#E"}));
  EXPECT_EQ(conv().pages().choices()[0].at("asker"), 13);
  // The name reads as it was written: its # starts no colour.
  EXPECT_EQ(conv().pages().text_raw(), "C# Yora would like to trade with you.");
  EXPECT_EQ(conv().pages().box()->title, std::optional<std::string>("Trade"));
  EXPECT_EQ(effects().back(), "Button02");
  // A running trade's push closes the waiting (NPC-less) box and opens the Trade window
  // (with a player our own ask went to).
  ns::push_capped(s().trade_asks_out, 12, ns::TRADE_ASKS_HELD);
  w.modes.enter_trade();
  ns::TradeState t;
  t.open = true;
  t.partner_id = 12;
  t.partner_name = "Rook";
  s().trade = t;
  ++s().trade_version;
  w.modes.exit_trade();
  ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 12, 0, "Rook"});  // Rook asks again
  w.dialog = true;                                                                      // an ask box is up
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_TRUE(w.windows->is_open("trade"));
  EXPECT_FALSE(conv().pages().box());
}

// Fresh asks each withdrawn at once, a flood of them: the log hears of the withdrawals once
// a minute, with the count held back since.
TEST_F(Social, AFloodOfWithdrawnAsksWritesALineAMinute) {
  auto& w = world();
  double now = 0.0;
  w.desks->trade.clock = [&] { return now; };
  test::LogCapture log;
  const auto withdrawn = [&] {
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.text.find("is withdrawn (cancelled)") != std::string::npos) out.push_back(l.text);
    return out;
  };
  for (std::uint32_t asker = 100; asker < 1100; ++asker) {
    ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, asker, 0, "Rook"});
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_CANCELLED, asker, 0, "Rook"});
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    now += 0.01;
  }
  ASSERT_EQ(withdrawn().size(), 1u);
  now += TRADE_LOG_EVERY;
  ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 5000, 0, "Rook"});
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_CANCELLED, 5000, 0, "Rook"});
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  ASSERT_EQ(withdrawn().size(), 2u);
  EXPECT_NE(withdrawn()[1].find("(and 999 more withdrawn trade asks in the last minute)"), std::string::npos)
      << withdrawn()[1];
}

// A waiting ask that a later one replaces is refused (each asker once); the same player
// asking again replaces nothing.
TEST_F(Social, AWaitingAskThatALaterOneReplacesIsRefused) {
  auto& w = world();
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  rig_.probe->session->real_session = &rec.session();
  double now = 0.0;
  w.desks->trade.clock = [&] { return now; };
  w.modes.enter_give();  // no box while a click mode is on: the asks wait
  for (std::uint32_t asker : {12u, 13u, 13u, 14u}) {
    ns::push_capped(rec.session().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, asker, 0, "Rook"});
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    now += 2.0;  // asks at a player's pace
  }
  EXPECT_FALSE(w.dialog);
  w.modes.exit_give();
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().choices()[0].at("asker"), 14);
  std::vector<core::Bytes> answers;
  for (const auto& f : rec.frames())
    if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ANSWER)) answers.push_back(f.body);
  const auto refused = [](std::uint32_t asker) {
    return test::u32s({asker, std::uint32_t{ns::TRADE_REFUSE}});
  };
  EXPECT_EQ(answers, (std::vector<core::Bytes>{refused(12), refused(13)}));
  rig_.probe->session->real_session = &offline_.s;
}

// A trade opens on an ask: a running trade's state that no ask came before opens no
// window; one that follows an ask (ours sent, or another player's) does.
TEST_F(Social, ATradeStateWithNoAskBeforeItOpensNoWindow) {
  auto& w = world();
  ns::TradeState t;
  t.open = true;
  t.partner_id = 12;
  s().trade = t;
  ++s().trade_version;
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_FALSE(w.windows->is_open("trade"));
  ns::push_capped(s().trade_asks_out, 12, ns::TRADE_ASKS_HELD);  // our ask went out
  ++s().trade_version;
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_TRUE(w.windows->is_open("trade"));
  // Once that trade is over, the next state needs an ask of its own.
  w.windows->close("trade");
  ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_DONE, 12, 0, "Rook"});
  ++s().trade_version;
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_FALSE(w.windows->is_open("trade"));
}

// An ask box that goes without the player's pick refuses its asker, who would otherwise
// wait for an answer: a zone load, a trade opened with someone else. A trade opened with
// the asker itself refuses nothing.
TEST_F(Social, AnAskBoxClosedUnansweredRefusesTheAsker) {
  auto& w = world();
  // Each opening of the Trade window asks for the bag: four requests in all.
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  ns::Session& live = rec.session();
  rig_.probe->session->real_session = &live;
  const auto trade_with = [&](std::uint32_t partner) {
    ns::TradeState t;
    t.open = true;
    t.partner_id = partner;
    live.trade = t;
    ++live.trade_version;
    w.desks->trade.take(ns::Taker::Trade, 0.0);
  };
  struct Case {
    const char* what;
    std::int64_t asker;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"a trade opened with the asker, whom our own ask went to as well", 12,
       [&] {
         ns::push_capped(live.trade_asks_out, 12, ns::TRADE_ASKS_HELD);
         trade_with(12);
       }},
      {"a trade opened with another player we asked", 13,
       [&] {
         live.trade->open = false;  // the first trade is over and its window gone
         ++live.trade_version;
         w.windows->close("trade");
         ns::push_capped(live.trade_asks_out, 40, ns::TRADE_ASKS_HELD);
         trade_with(40);
       }},
      {"a zone load", 14,
       [&] {
         ASSERT_TRUE(w._load_zone("Dawnrest", {300.0, 200.0}));
       }},
  };
  for (const Case& c : cases) {
    w.desks->trade.open_ask(c.asker, "Rook");
    ASSERT_TRUE(w.dialog) << c.what;
    c.close();
    EXPECT_FALSE(w.dialog) << c.what;
    EXPECT_FALSE(conv().pages().box()) << c.what;
  }
  std::vector<core::Bytes> answers;
  for (const auto& f : rec.frames())
    if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ANSWER)) answers.push_back(f.body);
  const auto refused = [](std::uint32_t asker) {
    return test::u32s({asker, std::uint32_t{ns::TRADE_REFUSE}});
  };
  EXPECT_EQ(answers, (std::vector<core::Bytes>{refused(13), refused(14)}));
  rig_.probe->session->real_session = &offline_.s;
}

// A trade the server claims with the asker holds his refusal back only when it is ours:
// one we never asked for answers nothing, and the box closing unanswered refuses him.
TEST_F(Social, AnAskBoxClosedOverAClaimedTradeRefusesItsAskerUnlessTheTradeIsOurs) {
  constexpr std::uint32_t CORVIN = 12;
  const struct {
    const char* what;
    bool our_ask;      // our own ask went to him as well
    bool state_taken;  // the desk saw the trade state before the zone load
    std::size_t frames;
    bool refused;
  } cases[] = {
      {"our trade with him (the window asks for the bag)", true, true, 1, false},
      {"a claimed trade we never answered (its cancel goes out)", false, true, 2, true},
      {"a claimed trade the zone load comes before", false, false, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = world();  // before the recorder, whose own tree holds no map
    test::RequestRecorder rec(c.frames);
    ASSERT_TRUE(rec.ready());
    ns::Session& live = rec.session();
    rig_.probe->session->real_session = &live;
    w.desks->trade.open_ask(CORVIN, "Corvin");
    ASSERT_TRUE(w.dialog);
    if (c.our_ask) ns::push_capped(live.trade_asks_out, CORVIN, ns::TRADE_ASKS_HELD);
    ns::TradeState t;
    t.open = true;
    t.partner_id = CORVIN;
    live.trade = t;
    ++live.trade_version;
    if (c.state_taken) w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_EQ(w.windows->is_open("trade"), c.our_ask);
    if (w.dialog) {
      ASSERT_TRUE(w._load_zone("Dawnrest", {300.0, 200.0}));
    }
    EXPECT_FALSE(w.dialog);
    std::size_t refusals = 0;
    for (const auto& f : rec.frames()) {
      if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ANSWER) &&
          f.body == test::u32s({CORVIN, std::uint32_t{ns::TRADE_REFUSE}}))
        ++refusals;
    }
    EXPECT_EQ(refusals, c.refused ? 1u : 0u);
    rig_.probe->session->real_session = &offline_.s;
    screen_.reset();
  }
}

// A flood of asks, each replacing the one before, is answered with refusals no faster than
// the chat's pace, each asker once, the oldest past the bound unanswered; the log hears of
// it once a minute with a count.
TEST_F(Social, AFloodOfAsksIsRefusedAtTheChatsPaceAndLoggedOnceAMinute) {
  auto& w = world();
  test::RequestRecorder rec(1 + REFUSALS_HELD);
  ASSERT_TRUE(rec.ready());
  rig_.probe->session->real_session = &rec.session();
  double now = 0.0;
  w.desks->trade.clock = [&] { return now; };
  test::LogCapture log;
  w.modes.enter_give();  // no box while a click mode is on: the asks wait
  for (std::uint32_t i = 0; i < 500; ++i) {
    ns::push_capped(rec.session().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 100 + i, 0, "Rook"});
  }
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  // One refusal at each of the chat's waits, and none between them.
  for (int step = 0; step < 400; ++step) {
    now += rules::chat::RATE_SECONDS / 4;
    w.desks->trade.take(ns::Taker::Trade, 0.0);
  }
  rec.session().trade_action(ns::TRADE_LOCK);  // a mark behind them
  std::vector<core::Bytes> sent;
  for (const auto& f : rec.frames()) sent.push_back(f.body);
  const auto refused = [](std::uint32_t asker) {
    return test::u32s({asker, std::uint32_t{ns::TRADE_REFUSE}});
  };
  // The first went at once, then the newest REFUSALS_HELD - 1 of those it replaced were held;
  // the last ask waits for its box.
  std::vector<core::Bytes> expected{refused(583)};
  for (std::uint32_t asker = 584; asker < 599; ++asker) expected.push_back(refused(asker));
  expected.push_back(test::u32s({ns::TRADE_LOCK}));
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(w.desks->trade.ask->first, 599);
  int lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("replaced by a later one") != std::string::npos;
  EXPECT_LE(lines, 3);
  w.modes.exit_give();
  rig_.probe->session->real_session = &offline_.s;
}

// A trade opens only with a player whom our ask went to or whose own ask came: the
// server's "sent" or "opened" notice makes nobody an asker; a trade with anyone else opens
// no window and is cancelled.
// Only our ask or our yes to an ask makes a partner: an ask that came and was never
// answered yes opens no trade, whatever the server's state says.
TEST_F(Social, ATradeOpensOnlyWithThePlayerWeAskedOrSaidYesTo) {
  const auto asked = [](std::uint32_t code, std::uint32_t who) {
    return ns::TradeNotice{code, who, 0, "Rook"};
  };
  using Answer = std::pair<std::int64_t, std::int64_t>;  // asker, verdict
  const struct {
    const char* what;
    std::vector<std::int64_t> ours;  // our asks, as the session records them
    std::vector<ns::TradeNotice> notices;
    std::vector<Answer> answers;         // our answers, sent through the session
    std::vector<ns::TradeNotice> after;  // notices after the answers
    bool window;
  } cases[] = {
      {"our ask went out", {12}, {asked(ns::TRADE_SENT, 12)}, {}, {}, true},
      {"his ask came, unanswered", {}, {asked(ns::TRADE_ASKED, 12)}, {}, {}, false},
      {"his ask came, our yes", {}, {asked(ns::TRADE_ASKED, 12)}, {{12, ns::TRADE_ACCEPT}}, {}, true},
      {"his ask came, our no", {}, {asked(ns::TRADE_ASKED, 12)}, {{12, ns::TRADE_REFUSE}}, {}, false},
      {"another's ask came, our yes to him",
       {},
       {asked(ns::TRADE_ASKED, 13)},
       {{13, ns::TRADE_ACCEPT}},
       {},
       false},
      {"the server's opening notice alone", {}, {asked(ns::TRADE_OPENED, 12)}, {}, {}, false},
      {"the server's sent notice, no ask of ours", {}, {asked(ns::TRADE_SENT, 12)}, {}, {}, false},
      {"our ask out, another's declined, his ask accepted",
       {20},
       {asked(ns::TRADE_ASKED, 12), asked(ns::TRADE_REFUSED, 20)},
       {{12, ns::TRADE_ACCEPT}},
       {},
       true},
      {"our ask, declined", {12}, {asked(ns::TRADE_REFUSED, 12)}, {}, {}, false},
      {"no ask at all", {}, {}, {}, {}, false},
      {"his ask, our yes, then his cancel",
       {},
       {asked(ns::TRADE_ASKED, 12)},
       {{12, ns::TRADE_ACCEPT}},
       {asked(ns::TRADE_CANCELLED, 12)},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Our answers, then the window's ask for the bag or the cancel.
    test::RequestRecorder rec(c.answers.size() + 1);
    ASSERT_TRUE(rec.ready());
    rig_.probe->session->real_session = &rec.session();
    auto& w = make({});
    test::LogCapture log;
    w.modes.enter_give();  // an ask waits without a box
    for (const std::int64_t id : c.ours)
      ns::push_capped(rec.session().trade_asks_out, id, ns::TRADE_ASKS_HELD);
    for (const auto& n : c.notices) ns::push_capped(rec.session().trade_notices, n);
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    for (const auto& [asker, verdict] : c.answers) ASSERT_TRUE(rec.session().trade_answer(asker, verdict));
    for (const auto& n : c.after) ns::push_capped(rec.session().trade_notices, n);
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    ns::TradeState t;
    t.open = true;
    t.partner_id = 12;
    rec.session().trade = t;
    ++rec.session().trade_version;
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_EQ(w.windows->is_open("trade"), c.window);
    const auto frames = rec.frames();
    ASSERT_EQ(frames.size(), c.answers.size() + 1);
    const bool cancel = frames.back().key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ACTION) &&
                        frames.back().body == test::u32s({ns::TRADE_CANCEL});
    EXPECT_EQ(cancel, !c.window);
    EXPECT_EQ(log.contains("a trade with character 12 is open that no ask came before", "ks2.world"),
              !c.window);
    w.modes.exit_give();
    rig_.probe->session->real_session = &offline_.s;
    screen_.reset();
  }
}

// An ask that comes while a trade runs waits for its end: no box covers the Trade window
// and no yes can go out mid-trade; it is posed once the trade is over, unless its asker
// cancelled meanwhile.
TEST_F(Social, AnAskDuringARunningTradeWaitsForItsEnd) {
  for (const bool asker_cancels : {false, true}) {
    SCOPED_TRACE(asker_cancels ? "the asker cancels meanwhile" : "the asker waits");
    test::RequestRecorder rec(1);  // the window's ask for the bag
    ASSERT_TRUE(rec.ready());
    ns::Session& live = rec.session();
    rig_.probe->session->real_session = &live;
    auto& w = make({});
    ns::push_capped(live.trade_asks_out, 12, ns::TRADE_ASKS_HELD);  // our ask to Corvin
    ns::TradeState t;
    t.open = true;
    t.partner_id = 12;
    live.trade = t;
    ++live.trade_version;
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    ASSERT_TRUE(w.windows->is_open("trade"));
    ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 66, 0, "Sefa"});
    EXPECT_FALSE(w.desks->trade.take(ns::Taker::Trade, 0.0)) << "the ask waits";
    EXPECT_FALSE(w.dialog);
    if (asker_cancels)
      ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_CANCELLED, 66, 0, "Sefa"});
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_FALSE(w.dialog);
    // The trade ends: the window goes, and an ask still standing is posed.
    live.trade->open = false;
    ++live.trade_version;
    w.windows->close("trade");
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_EQ(w.desks->trade.box_asker(), asker_cancels ? std::nullopt : std::optional<std::int64_t>(66));
    rig_.probe->session->real_session = &offline_.s;
    screen_.reset();
  }
}

// A running trade that nobody asked for, ended by its cancel, holds no ask back.
TEST_F(Social, AnAskDuringAnUnaskedTradeIsPosed) {
  test::RequestRecorder rec(1);  // the cancel of the unasked trade
  ASSERT_TRUE(rec.ready());
  ns::Session& live = rec.session();
  rig_.probe->session->real_session = &live;
  auto& w = make({});
  ns::TradeState t;
  t.open = true;
  t.partner_id = 4243;
  live.trade = t;
  ++live.trade_version;
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  ASSERT_FALSE(w.windows->is_open("trade"));
  ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 66, 0, "Sefa"});
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_EQ(w.desks->trade.box_asker(), std::optional<std::int64_t>(66));
  rig_.probe->session->real_session = &offline_.s;
  screen_.reset();
}

// With a Trade window open, a state that names another partner ends that trade: the
// window closes (its close cancels the trade) and never shows the other's offer; a notice
// then a state of that other player after it opens nothing either.
TEST_F(Social, AStateNamingAnotherPartnerEndsTheOpenTrade) {
  for (const bool other_asked : {false, true}) {
    SCOPED_TRACE(other_asked ? "the other had asked too" : "the other never asked");
    // The window's ask for the bag; the cancel at its close; the cancel of the second state.
    test::RequestRecorder rec(3);
    ASSERT_TRUE(rec.ready());
    ns::Session& live = rec.session();
    rig_.probe->session->real_session = &live;
    auto& w = make({});
    const auto state = [&](std::uint32_t partner, std::uint32_t gold) {
      ns::TradeState t;
      t.open = true;
      t.partner_id = partner;
      t.partner_name = partner == 12 ? "Corvin" : "Ghost";
      t.their_gold = gold;
      live.trade = t;
      ++live.trade_version;
      w.desks->trade.take(ns::Taker::Trade, 0.0);
    };
    ns::push_capped(live.trade_asks_out, 12, ns::TRADE_ASKS_HELD);
    if (other_asked) ns::push_capped(live.trade_asks_out, 66, ns::TRADE_ASKS_HELD);
    state(12, 10);
    ASSERT_TRUE(w.windows->is_open("trade"));
    state(66, 777777);
    EXPECT_FALSE(w.windows->is_open("trade"));
    EXPECT_EQ(w.toast_.text(), "The trade was cancelled.") << "the window went untold";
    // After the close: the server's opening notice, then a state, from a third player.
    ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_OPENED, 67, 0, "Wraith"});
    state(67, 777777);
    EXPECT_FALSE(w.windows->is_open("trade"));
    std::vector<core::Bytes> actions;
    for (const auto& f : rec.frames())
      if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ACTION)) actions.push_back(f.body);
    EXPECT_EQ(actions,
              (std::vector<core::Bytes>{test::u32s({ns::TRADE_CANCEL}), test::u32s({ns::TRADE_CANCEL})}));
    rig_.probe->session->real_session = &offline_.s;
    screen_.reset();
  }
}

// Our own cancel (the Trade window closed) ends our side of the trade: a server that never
// closes it holds no later ask back, refuses no asker unseen and keeps no box waiting.
TEST_F(Social, AfterOurCancelAsksArePosedThoughTheServerNeverEndsTheTrade) {
  // The window's ask for the bag; the cancel at its close; the refusals of the two boxes
  // closed unanswered.
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  ns::Session& live = rec.session();
  rig_.probe->session->real_session = &live;
  auto& w = make({});
  trade_with(live, 12);
  ASSERT_TRUE(w.windows->is_open("trade"));
  w.windows->close("trade");  // the player's close: the cancel goes out; no state follows
  ASSERT_TRUE(live.trade && live.trade->open) << "the server's last word stays a running trade";
  ns::push_capped(live.containers, ns::Container{4, 200, {{1, 3}}});
  EXPECT_TRUE(w.desks->containers.take(ns::Taker::Containers, 0.0)) << "a box waits on the ended trade";
  ASSERT_TRUE(w.dialog);
  w._close_dialog();
  for (const std::int64_t asker : {66, 67}) {
    ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_ASKED, static_cast<std::uint32_t>(asker), 0,
                                                        asker == 66 ? "Sefa" : "Brann"});
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_EQ(w.desks->trade.box_asker(), std::optional<std::int64_t>(asker)) << "the ask is posed";
    w._close_dialog();  // unanswered: refused, seen
  }
  std::vector<core::Bytes> actions, answers;
  for (const auto& f : rec.frames()) {
    if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ACTION)) actions.push_back(f.body);
    if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ANSWER)) answers.push_back(f.body);
  }
  EXPECT_EQ(actions, (std::vector<core::Bytes>{test::u32s({ns::TRADE_CANCEL})}));
  EXPECT_EQ(answers, (std::vector<core::Bytes>{test::u32s({66, ns::TRADE_REFUSE}),
                                               test::u32s({67, ns::TRADE_REFUSE})}));
  rig_.probe->session->real_session = &offline_.s;
  screen_.reset();
}

// Whatever a server sends after our cancel, in whatever order, the asks that come are
// posed: a late state of the cancelled trade (cancelled again, once), an ask that waited
// behind the Trade window, a flood of asks (one box, the latest's; the refusals of those it
// replaced wait at the chat's pace, a bounded few), a trade with a player nobody asked.
TEST_F(Social, AfterOurCancelNoOrderOfPushesHoldsAnAskBack) {
  const auto ask = [](ns::Session& live, std::uint32_t asker) {
    ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_ASKED, asker, 0, "Sefa"});
  };
  const auto state = [](ns::Session& live, std::uint32_t partner) {
    ns::TradeState t;
    t.open = true;
    t.partner_id = partner;
    live.trade = t;
    ++live.trade_version;
  };
  const struct {
    const char* name;
    // What the server sends before the player closes the Trade window, and after.
    std::function<void(ns::Session&)> before, after;
    std::int64_t box;      // the asker whose box stands at the end
    std::size_t cancels;   // the trade actions sent, all cancels
    std::size_t refusals;  // the answers sent, all refusals
  } cases[] = {
      {"a late state of the cancelled trade, then an ask", nullptr,
       [&](ns::Session& l) {
         state(l, 12);
         ask(l, 66);
       },
       66, 2, 0},
      {"an ask that waited behind the window", [&](ns::Session& l) { ask(l, 66); }, nullptr, 66, 1, 0},
      {"a flood of asks", nullptr,
       [&](ns::Session& l) {
         for (std::uint32_t asker = 100; asker < 400; ++asker) ask(l, asker);
       },
       399, 1, 1},
      {"a trade with a player nobody asked, then an ask", nullptr,
       [&](ns::Session& l) {
         state(l, 77);
         ask(l, 66);
       },
       66, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The window's ask for the bag, then the cancels and refusals.
    test::RequestRecorder rec(1 + c.cancels + c.refusals);
    ASSERT_TRUE(rec.ready());
    ns::Session& live = rec.session();
    rig_.probe->session->real_session = &live;
    auto& w = make({});
    w.desks->trade.clock = [] { return 0.0; };  // no time passes: one refusal at most goes
    trade_with(live, 12);
    ASSERT_TRUE(w.windows->is_open("trade"));
    if (c.before) {
      c.before(live);
      w.desks->trade.take(ns::Taker::Trade, 0.0);
      EXPECT_FALSE(w.desks->trade.box_asker()) << "no box over the running trade";
    }
    w.windows->close("trade");
    if (c.after) c.after(live);
    // Each push and ask is taken in a pass of its own, as frames apart would be, and then
    // in one pass all together.
    for (int pass = 0; pass < 3; ++pass) w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_FALSE(w.windows->is_open("trade"));
    EXPECT_EQ(w.desks->trade.box_asker(), std::optional<std::int64_t>(c.box));
    std::size_t cancels = 0, refusals = 0, others = 0;
    for (const auto& f : rec.frames()) {
      if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ACTION) &&
          f.body == test::u32s({ns::TRADE_CANCEL}))
        ++cancels;
      else if (f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ANSWER))
        ++refusals;
      else
        ++others;
    }
    EXPECT_EQ(cancels, c.cancels);
    EXPECT_EQ(refusals, c.refusals);
    EXPECT_EQ(others, 1u);
    rig_.probe->session->real_session = &offline_.s;
    screen_.reset();
  }
}

// A watch the player never asked for does not end his trade: its mark and start open no
// field over the Trade window, and no cancel goes out. An asked watch opens.
TEST_F(Social, AWatchNobodyAskedForLeavesTheTradeRunning) {
  struct Seat : WorldBattle {
    void update(double) override {}
    bool finished() const override { return false; }
  };
  battle_maker() = [](App&, const PlayCharacter&, std::uint32_t, const std::vector<ns::FightMember>&,
                      gfx::Surface, WorldHud*, bool,
                      cw::bubbles::BubbleLayer*) -> std::unique_ptr<WorldBattle> {
    return std::make_unique<Seat>();
  };
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "nobody asked");
    // The window's ask for the bag; with the watch entered, the cancel at its close.
    test::RequestRecorder rec(asked ? 2 : 1);
    ASSERT_TRUE(rec.ready());
    ns::Session& live = rec.session();
    rig_.probe->session->real_session = &live;
    auto& w = make({});
    trade_with(live, 12);
    ASSERT_TRUE(w.windows->is_open("trade"));
    ns::FightEntry mark;
    mark.kind = ns::FightKind::Watch;
    mark.watch = true;
    mark.asked = asked;
    ns::FightEntry start;
    start.kind = ns::FightKind::Start;
    start.members.head = 3;
    ns::FightMember other;
    other.id = 4242;
    other.type = proto::FIGHTER_CHARACTER;
    start.members.members.push_back(other);
    link_->fights = {mark, start};
    w.desks->fight.take(ns::Taker::Fight, 0.0);
    EXPECT_EQ(static_cast<bool>(w.battle), asked);
    EXPECT_EQ(w.windows->is_open("trade"), !asked);
    std::size_t cancels = 0;
    for (const auto& f : rec.frames())
      cancels += f.key() == std::make_pair(ns::OP_WORLD, ns::SUB_TRADE_ACTION) &&
                 f.body == test::u32s({ns::TRADE_CANCEL});
    EXPECT_EQ(cancels, asked ? 1u : 0u);
    w.battle.reset();
    rig_.probe->session->real_session = &offline_.s;
    screen_.reset();
  }
  battle_maker() = nullptr;
}

// Unasked trades in a burst are each ended: the first at once, the later ones as the
// chat's pace allows; the desk looks again until they are.
TEST_F(Social, EveryUnaskedTradeOfABurstIsCancelledAtThePace) {
  test::RequestRecorder rec(4);  // three cancels and a mark
  ASSERT_TRUE(rec.ready());
  ns::Session& live = rec.session();
  rig_.probe->session->real_session = &live;
  auto& w = make({});
  double now = 0.0;
  w.desks->trade.clock = [&] { return now; };
  // The second and the third come in one pass: two trades all the same.
  for (std::uint32_t partner : {70u, 71u, 72u}) {
    ns::TradeState t;
    t.open = true;
    t.partner_id = partner;
    live.trade = t;
    ++live.trade_version;
    if (partner != 71u) w.desks->trade.take(ns::Taker::Trade, 0.0);
    now += 0.2;
  }
  EXPECT_FALSE(w.windows->is_open("trade"));
  // The first went with its state; the two others at the pace: the desk rests only after
  // two of the chat's waits.
  std::optional<double> idle_at;
  for (int step = 0; step < 100 && !idle_at; ++step) {
    if (w.desks->trade.take(ns::Taker::Trade, 0.0)) idle_at = now;
    now += 0.1;
  }
  ASSERT_TRUE(idle_at) << "the desk rests once every cancel went";
  // The trade mode's key brings back no window for a trade that no ask came before.
  w.modes.enter_trade();
  EXPECT_FALSE(w.windows->is_open("trade"));
  EXPECT_TRUE(w.modes.trade);
  w.modes.exit_trade();
  EXPECT_GE(*idle_at, 2 * rules::chat::RATE_SECONDS - 1e-9);
  EXPECT_LT(*idle_at, 2 * rules::chat::RATE_SECONDS + 0.5);
  live.trade_action(ns::TRADE_LOCK);
  std::vector<core::Bytes> actions;
  for (const auto& f : rec.frames()) actions.push_back(f.body);
  EXPECT_EQ(actions,
            (std::vector<core::Bytes>{test::u32s({ns::TRADE_CANCEL}), test::u32s({ns::TRADE_CANCEL}),
                                      test::u32s({ns::TRADE_CANCEL}), test::u32s({ns::TRADE_LOCK})}));
  rig_.probe->session->real_session = &offline_.s;
}

// Honest asks that come closer together than the chat's pace are each answered: three
// players asking 0.4 s apart, twice, while no box may open, are each refused once for every
// ask that a later one replaced, the refusals at the chat's pace.
TEST_F(Social, EveryReplacedAskIsAnsweredThoughTheyComeWithinThePace) {
  auto& w = world();
  test::RequestRecorder rec(6);  // five refusals and a mark
  ASSERT_TRUE(rec.ready());
  rig_.probe->session->real_session = &rec.session();
  double now = 0.0;
  w.desks->trade.clock = [&] { return now; };
  w.modes.enter_give();  // no box while a click mode is on: the asks wait
  const std::vector<std::pair<double, std::uint32_t>> asks{{0.0, 21}, {0.4, 22}, {0.8, 23},
                                                           {3.0, 21}, {3.4, 22}, {3.8, 23}};
  std::size_t next = 0;
  for (int step = 0; step <= 120; ++step) {
    now = step * 0.1;
    while (next < asks.size() && asks[next].first <= now + 1e-9) {
      ns::push_capped(rec.session().trade_notices,
                      ns::TradeNotice{ns::TRADE_ASKED, asks[next].second, 0, "Sefa"});
      ++next;
    }
    w.desks->trade.take(ns::Taker::Trade, 0.0);
  }
  rec.session().trade_action(ns::TRADE_LOCK);
  std::vector<core::Bytes> sent;
  for (const auto& f : rec.frames()) sent.push_back(f.body);
  const auto refused = [](std::uint32_t asker) {
    return test::u32s({asker, std::uint32_t{ns::TRADE_REFUSE}});
  };
  EXPECT_EQ(sent, (std::vector<core::Bytes>{refused(21), refused(22), refused(23), refused(21), refused(22),
                                            test::u32s({ns::TRADE_LOCK})}));
  ASSERT_TRUE(w.desks->trade.ask);
  EXPECT_EQ(w.desks->trade.ask->first, 23);  // the last ask waits for its box
  w.modes.exit_give();
  rig_.probe->session->real_session = &offline_.s;
}

// The ask box goes with its asker: his cancel or his leaving the map takes it down,
// refusing nobody, and his asking again while it stands opens no second box.
TEST_F(Social, TheAskBoxGoesWithItsAskerAndARepeatFoldsIntoIt) {
  const auto here = [](ns::Session& live, std::uint32_t id) {
    ns::RemotePlayer p;
    p.id = id;
    p.name = "Brann";
    live.players.put(p);
    ++live.players_version;
  };
  const struct {
    const char* what;
    std::function<void(ns::Session&)> then;
    bool box;
  } cases[] = {
      {"he asks again",
       [](ns::Session& live) {
         ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 12, 0, "Brann"});
       },
       true},
      {"he cancels",
       [](ns::Session& live) {
         ns::push_capped(live.trade_notices, ns::TradeNotice{ns::TRADE_CANCELLED, 12, 0, "Brann"});
       },
       false},
      {"he leaves",
       [](ns::Session& live) {
         live.players.erase(12);
         ++live.players_version;
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = world();
    here(s(), 12);
    ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 12, 0, "Brann"});
    EXPECT_FALSE(w.desks->trade.take(ns::Taker::Trade, 0.0)) << "the box stands: the desk looks again";
    ASSERT_TRUE(w.dialog);
    ASSERT_EQ(w.desks->trade.box_asker(), std::optional<std::int64_t>(12));
    c.then(s());
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    EXPECT_EQ(w.dialog, c.box);
    EXPECT_FALSE(w.desks->trade.ask) << "nothing waits for a second box";
    screen_.reset();
  }
}

// The ask box leaves the character's own name label in sight.
TEST_F(Social, TheAskBoxLeavesTheOwnNameInSight) {
  auto& w = world();
  ASSERT_TRUE(w.label);
  const auto& c = w.label->composed();
  ASSERT_TRUE(c.surface);
  const int x = static_cast<int>(w.px) - w.cam_x + c.x;
  const int y = static_cast<int>(w.py) - w.cam_y + c.y;
  w.desks->trade.open_ask(12, "Brann");
  ASSERT_TRUE(conv().pages().box());
  const auto& box = conv().pages().box()->rect;
  const bool meets =
      box.x < x + c.surface->w && x < box.right() && box.y < y + c.surface->h && y < box.bottom();
  EXPECT_FALSE(meets) << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h << "; name " << x
                      << "," << y << " " << c.surface->w << "x" << c.surface->h;
  EXPECT_LE(box.bottom(), 600);
  // Its choices moved with it: a press on the first one's bar picks it.
  const auto bar = conv().pages().box()->_choice_rects.front();
  EXPECT_EQ(conv().pages().box()->_hit({bar.x + 2, bar.y + 2}), std::optional<int>(0));
}

// The ask box keeps the system messages in sight as well as the own name: a fight's gains,
// told there just before a waiting ask is posed, stay readable whichever way the box moves.
// Gains told after it opened (the ask posed as a fight ends, its lines written after it)
// move it off them on the next pass; an NPC's page opened over a full feed (the Steward's,
// whose place at the top reaches down to the feed's first lines) opens clear of it, and
// one standing when a payout's gains come moves too. Its choices move with it.
TEST_F(Social, TheAskBoxLeavesTheGainsInSight) {
  const struct {
    const char* name;
    double x, y;         // where the character stands (the camera at 0, 0)
    int lines;           // lines of the system messages before the box opens
    int after = 0;       // and after it
    bool npc = false;    // an NPC's page rather than an ask
    int body_lines = 1;  // of the box's page
  } cases[] = {
      {"no gains told", 400, 300, 0},
      {"a fight's three gains", 400, 300, 3},
      {"ten gains", 400, 300, 10},
      {"standing low", 400, 470, 3},
      {"standing high", 400, 90, 3},
      {"a fight's three gains after it", 400, 300, 0, 3},
      {"ten gains after it", 400, 300, 0, 10},
      {"the Steward's page over a full feed", 400, 300, 10, 0, true, 9},
      {"the Steward's page, a payout's gains while it stands", 400, 300, 4, 6, true, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& w = world();
    w.px = c.x;
    w.py = c.y;
    const auto tell = [&w](int n) {
      for (int i = 0; i < n; ++i) w.sysmsg.say("Gained " + std::to_string(35 + i) + " Gold!");
    };
    tell(c.lines);
    ASSERT_TRUE(w.label);
    const auto& l = w.label->composed();
    ASSERT_TRUE(l.surface);
    const SDL_Rect name{static_cast<int>(w.px) - w.cam_x + l.x, static_cast<int>(w.py) - w.cam_y + l.y,
                        l.surface->w, l.surface->h};
    if (c.npc) {
      std::string text = "The Steward keeps the pet stones.";
      for (int i = 1; i < c.body_lines; ++i) text += "\nAnd more of them.";
      auto steward = std::make_shared<cwn::NPCDef>();
      steward->npc_id = 77;
      steward->name = "Steward Aldous";
      w._open_box(steward, std::nullopt, text,
                  {core::Json{{"label", "Yes."}}, core::Json{{"label", "Not now."}}});
    } else {
      w.desks->trade.open_ask(12, "Brann");
    }
    ASSERT_TRUE(conv().pages().box());
    tell(c.after);
    w.update(0.0);
    ASSERT_TRUE(conv().pages().box());
    const SDL_Rect box = conv().pages().box()->rect.sdl();
    if (!c.npc) {
      EXPECT_EQ(SDL_HasIntersection(&box, &name), SDL_FALSE)
          << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h << "; name " << name.y;
    }
    if (c.lines + c.after > 0) {
      const Rect f = w.sysmsg.rect();
      const SDL_Rect feed{f[0], f[1], f[2], f[3]};
      EXPECT_EQ(SDL_HasIntersection(&box, &feed), SDL_FALSE)
          << "box " << box.x << "," << box.y << " " << box.w << "x" << box.h << "; gains " << feed.x << ","
          << feed.y << " " << feed.w << "x" << feed.h;
    }
    EXPECT_GE(box.y, 0);
    EXPECT_LE(box.y + box.h, 600);
    const auto bar = conv().pages().box()->_choice_rects.front();
    EXPECT_EQ(conv().pages().box()->_hit({bar.x + 2, bar.y + 2}), std::optional<int>(0));
    screen_.reset();
  }
}

TEST_F(Social, ATradeOpeningLeavesTradeMode) {
  auto& w = world();
  w.modes.enter_trade();
  ns::push_capped(s().trade_asks_out, 12, ns::TRADE_ASKS_HELD);  // our ask went out
  ns::TradeState t;
  t.open = true;
  t.partner_id = 12;
  s().trade = t;
  ++s().trade_version;
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  EXPECT_FALSE(w.modes.trade);
  EXPECT_TRUE(w.windows->is_open("trade"));
  EXPECT_EQ(pointer(), "default");
}

// The Trade window never covers a fight of ours: the state waits for the fight's end, and
// the window opens then if the trade still runs.
TEST_F(Social, ATradeStateDuringOurFightWaitsForItsEnd) {
  struct StillFight : WorldBattle {
    void update(double) override {}
    bool finished() const override { return false; }
  };
  const struct {
    const char* name;
    bool still_open;  // the trade still runs when the fight ends
  } cases[] = {{"the trade runs on", true}, {"the trade ended meanwhile", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& w = world();
    w.battle = std::make_unique<StillFight>();
    ns::push_capped(s().trade_notices, ns::TradeNotice{ns::TRADE_ASKED, 12, 0, "Rook"});
    w.desks->trade.take(ns::Taker::Trade, 0.0);
    w.desks->trade.ask.reset();                                    // answered ...
    ns::push_capped(s().trade_asks_out, 12, ns::TRADE_ASKS_HELD);  // ... yes
    ns::TradeState t;
    t.open = true;
    t.partner_id = 12;
    s().trade = t;
    ++s().trade_version;
    EXPECT_FALSE(w.desks->trade.take(ns::Taker::Trade, 0.0)) << "the state waits";
    EXPECT_FALSE(w.windows->is_open("trade"));
    if (!c.still_open) {
      s().trade->open = false;
      ++s().trade_version;
    }
    w.battle.reset();
    EXPECT_TRUE(w.desks->trade.take(ns::Taker::Trade, 0.0));
    EXPECT_EQ(w.windows->is_open("trade"), c.still_open);
    s().trade.reset();
    screen_.reset();
  }
}

// A container's box waits while a trade runs: the trade's state would close it, and drawn
// over the Trade window it would hide the window the player is using.
TEST_F(Social, AContainersBoxWaitsForTheTradeToEnd) {
  auto& w = world();
  ns::push_capped(s().trade_asks_out, 12, ns::TRADE_ASKS_HELD);  // our ask went out
  ns::TradeState t;
  t.open = true;
  t.partner_id = 12;
  s().trade = t;
  ++s().trade_version;
  w.desks->trade.take(ns::Taker::Trade, 0.0);
  ASSERT_TRUE(w.windows->is_open("trade"));
  ns::push_capped(s().containers, ns::Container{4, 200, {{1, 3}}});
  EXPECT_FALSE(w.desks->containers.take(ns::Taker::Containers, 0.0)) << "the box waits";
  EXPECT_FALSE(w.dialog);
  EXPECT_TRUE(w.windows->is_open("trade"));
  s().trade->open = false;
  ++s().trade_version;
  w.windows->close("trade");
  EXPECT_TRUE(w.desks->containers.take(ns::Taker::Containers, 0.0));
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().text_raw(), "Which potion do you wish to retrieve?");
}

// A click on a shop bar with no Stall window behind the key "stall" (none, or a window of
// another kind) does nothing and plays nothing; with the Stall window it opens it.
TEST_F(Social, AShopClickWithoutAStallWindowDoesNothing) {
  auto& w = world();
  ui::WindowType other = *ui::window_types().find("confirm");
  other.key = "stall";
  const std::vector<std::pair<const char*, std::vector<ui::WindowType>>> registries{
      {"no stall window", {}}, {"another window", {other}}};
  for (const auto& [what, entries] : registries) {
    SCOPED_TRACE(what);
    const ui::WindowTypes types(entries);
    w.windows = std::make_unique<ui::WindowManager>(*app_, ui::Character{}, &w, types);
    const std::size_t played = effects().size();
    w.desks->shop.open_stall(55);
    EXPECT_FALSE(w.windows->any_open());
    EXPECT_EQ(effects().size(), played);
  }
  w.windows = std::make_unique<ui::WindowManager>(*app_, ui::Character{}, &w);
  w.desks->shop.open_stall(55);
  EXPECT_TRUE(w.windows->is_open("stall"));
  EXPECT_EQ(effects().back(), "Button02");
}

TEST_F(Social, ShopLines) {
  struct Row {
    std::uint32_t code, arg;
    std::string text, line;
  };
  const std::vector<Row> rows{
      {ns::VENDOR_OK, 0, "Tea", "Your shop \"Tea\" is open."},
      {ns::VENDOR_OK, 5, "Tea", ""},
      {ns::VENDOR_CLOSED, 2, "", "Sold out -- your shop has closed."},
      {ns::VENDOR_CLOSED, 0, "", "Your shop is closed."},
      {ns::VENDOR_CLOSED, 1, "", "Your shop is closed."},
      {ns::VENDOR_SOLD, 0, "", "That has already been sold."},
      {99, 0, "", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(vendor_line(r.code, r.arg, r.text), r.line) << r.code << " " << r.arg;
}

// A refused open, as the world takes the server's answer: the own-shop window lets go of
// the listings it staged (no stack reads "sale" in either window), of the pick with its
// typed price (the fields read empty) and of the refused name; a sale's answer leaves a
// staged shop alone.
TEST_F(Social, ARefusedShopOpenLetsGoOfWhatTheShopStaged) {
  auto& w = world();
  w.windows->open("vendor");
  auto* v = dynamic_cast<ui::panels::VendorWindow*>(w.windows->get("vendor"));
  ASSERT_TRUE(v);
  const auto stage = [&] {
    v->listed = {{3, 100, 20001}};
    v->qtys = {{3, 1}};
    v->shop_name = "Zar Wares";
    v->selected_key = 3;
    v->picked_type = 20001;
    v->price = "100";
    v->qty = "1";
    v->_sent_version = s().vendor_mine_version;
  };
  stage();
  ns::push_capped(s().vendor_answers, ns::VendorAnswer{ns::VENDOR_SOLD, 0, ""});
  w.desks->shop.take(ns::Taker::Vendor, 0.0);
  EXPECT_EQ(v->listed.size(), 1u) << "another answer leaves the staging";
  ns::push_capped(s().vendor_answers, ns::VendorAnswer{ns::VENDOR_NOT_HERE, 0, ""});
  w.desks->shop.take(ns::Taker::Vendor, 0.0);
  EXPECT_TRUE(v->listed.empty());
  EXPECT_TRUE(v->qtys.empty());
  EXPECT_TRUE(v->listed_slots().empty());
  EXPECT_FALSE(v->selected_key);
  EXPECT_FALSE(v->picked_type);
  EXPECT_EQ(v->price, "");
  EXPECT_EQ(v->qty, "");
  EXPECT_EQ(v->shop_name, "");
  EXPECT_EQ(w.toast_.text(), vendor_line(ns::VENDOR_NOT_HERE, 0, ""));
}

// The refusal names the town whose market the server's rule holds shops to: the first of
// the zone table's towns.
TEST_F(Social, TheShopRefusalNamesTheMarketTown) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"start_zone": "Dawnrest", "towns": ["Lowmarket", "Dawnrest"], "labels": {"Map001": "Dawnrest",
          "Map002": "Lowmarket"}})",
       "Shops may only be set up in Lowmarket's market."},
      {R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest"}})",
       "Shops may only be set up in the town's market."},
  };
  for (const auto& [zones, line] : cases) {
    core::write_atomic(zones_file_, zones, {.sync = false});
    rules::zones::testing::reset();
    EXPECT_EQ(vendor_line(ns::VENDOR_NOT_HERE, 0, ""), line);
  }
  rules::zones::testing::reset();
}

TEST_F(Social, DuelAndFriendNoticesAnnouncementsAndMail) {
  auto& w = world();
  ns::push_capped(s().pvp_notices, ns::PvpNotice{8, 1500, ""});
  w.desks->duel.take(ns::Taker::Duel, 0.0);
  EXPECT_EQ(w.toast_.text(), "You earn 1,500 Kung Fu points.");
  ns::push_capped(s().pvp_notices, ns::PvpNotice{2, 0, ""});
  ns::push_capped(s().pvp_notices, ns::PvpNotice{99, 0, ""});
  w.desks->duel.take(ns::Taker::Duel, 0.0);
  EXPECT_EQ(w.toast_.text(), "That player is busy.");
  // An announcement waits for the box to be free, then holds it 6 seconds.
  s().gm_notices.push("Maintenance at noon.");
  w.desks->mail.take(ns::Taker::Friends, 0.016);
  EXPECT_EQ(w.toast_.text(), "That player is busy.");
  w.toast_.update(10.0);
  w.desks->mail.take(ns::Taker::Friends, 0.016);
  EXPECT_EQ(w.toast_.text(), "Maintenance at noon.");
  EXPECT_TRUE(s().gm_notices.empty());
  // New mail, then two friend notices: the last stays.
  s().postbox_fresh = true;
  ns::push_capped(s().friend_notices, ns::FriendNotice{17, 5, "Rook"});
  w.desks->mail.take(ns::Taker::Friends, 0.016);
  EXPECT_FALSE(s().postbox_fresh);
  EXPECT_EQ(w.toast_.text(), "Rook has added you.");
}

TEST_F(Social, TheCallChimeRingsWhileMailIsUnread) {
  auto& w = world();
  const auto rings = [&] { return std::count(effects().begin(), effects().end(), "call"); };
  s().friend_mail.resize(1);
  w.desks->mail.take(ns::Taker::Friends, 0.1);
  EXPECT_EQ(rings(), 1);  // at once
  for (int i = 0; i < 28; ++i) w.desks->mail.take(ns::Taker::Friends, 0.1);
  EXPECT_EQ(rings(), 1);
  w.desks->mail.take(ns::Taker::Friends, 0.25);  // 3.05 s in all
  EXPECT_EQ(rings(), 2);
  s().friend_mail.resize(2);  // a second message rings at once
  w.desks->mail.take(ns::Taker::Friends, 0.1);
  EXPECT_EQ(rings(), 3);
  s().friend_mail.resize(1);  // reading one leaves the countdown running
  w.desks->mail.take(ns::Taker::Friends, 0.1);
  EXPECT_EQ(rings(), 3);
  s().friend_mail.clear();
  w.desks->mail.take(ns::Taker::Friends, 0.1);
  EXPECT_EQ(w.desks->mail.call_t, 0.0);
}

TEST_F(Social, ThePriestessOffersTheCelebrationOnlyWhileAWeddingRuns) {
  world();
  auto priestess = std::make_shared<cwn::NPCDef>();
  priestess->npc_id = 321;
  priestess->name = "Priestess";
  priestess->dialogue =
      core::Json{{"start", core::Json::array({core::Json{{"node", "a"}}})},
                 {"nodes",
                  {{"a",
                    {{"text", "Blessings."},
                     {"choices", core::Json::array({core::Json{{"label", "Celebrate!"}, {"celebrate", true}},
                                                    core::Json{{"label", "Farewell."}}})}}}}}};
  conv()._open_node(priestess, "a");
  EXPECT_EQ(conv().pages().labels(), (Strings{"Farewell."}));
  s().wedding = ns::Wedding{s().clock() + 60.0, "Ann", "Bo"};
  conv()._open_node(priestess, "a");
  EXPECT_EQ(conv().pages().labels(), (Strings{"Celebrate!", "Farewell."}));
}

TEST_F(Social, AWeddingsBoxWaitsForTheOpenBoxAndTheFight) {
  auto& w = world({{320, "Father Alden", 200, 200}});
  // An ask box is up: the vows wait rather than dropping its choice.
  w.desks->trade.open_ask(12, "Rook");
  ns::push_capped(s().marriage_results, ns::MarriageResult{0, 12, "Ro#ok"});
  w.desks->wedding.take(ns::Taker::Marriage, 0.0);
  EXPECT_EQ(conv().pages().labels(), (Strings{"#YTrade with them.#E", "#YNot now.#E"}));
  conv()._dialog_picked(1);
  w.talk->sync();
  w.desks->wedding.take(ns::Taker::Marriage, 0.0);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().labels(), (Strings{"#YClose#E"}));
  ASSERT_TRUE(conv().pages().npc());
  EXPECT_EQ(conv().pages().npc()->npc_id, 320);
  EXPECT_NE(conv().pages().text_raw().find("#yRo# ok#e"), std::string::npos) << conv().pages().text_raw();
  conv()._dialog_picked(0);
  w.talk->sync();
  // A refusal is a line, in a fight or not; a divorce in a fight is dropped, not shown at
  // its end.
  struct StillFight : WorldBattle {
    void update(double) override {}
    bool finished() const override { return false; }
  };
  w.battle = std::make_unique<StillFight>();
  ns::push_capped(s().marriage_results, ns::MarriageResult{15, 12, ""});
  ns::push_capped(s().marriage_results, ns::MarriageResult{8, 0, ""});
  w.desks->wedding.take(ns::Taker::Marriage, 0.0);
  EXPECT_EQ(w.toast_.text(), "Speak to Ruzero Duzezuz in the Cathedral.");
  EXPECT_FALSE(w.dialog);
  w.battle.reset();
  EXPECT_TRUE(w.desks->wedding.take(ns::Taker::Marriage, 0.0));
  EXPECT_FALSE(w.dialog);
  // Vows waiting behind an open box when a fight starts are dropped with the fight too.
  w.desks->trade.open_ask(12, "Rook");
  ns::push_capped(s().marriage_results, ns::MarriageResult{0, 12, "Rook"});
  w.desks->wedding.take(ns::Taker::Marriage, 0.0);
  conv()._dialog_picked(1);
  w.talk->sync();
  w.battle = std::make_unique<StillFight>();
  w.desks->wedding.take(ns::Taker::Marriage, 0.0);
  w.battle.reset();
  EXPECT_TRUE(w.desks->wedding.take(ns::Taker::Marriage, 0.0));
  EXPECT_FALSE(w.dialog);
}

TEST_F(Social, TheCrystalsBox) {
  namespace pr = rules::petres;
  auto& w = world();
  rules::pets::Pet pip;
  pip.uid = 9;
  pip.name = "P#Gip";
  s().pets = {pip};
  const std::uint32_t none = 0xFFFFFFFF;
  const auto roll = [&](std::uint32_t add, std::uint32_t save, std::uint32_t perfect, std::string refusal,
                        std::array<ns::StoneLine, 2> lines) {
    ns::StoneRoll r;
    r.pet_uid = 9;
    r.grade = 4;
    r.can_add = add;
    r.can_save = save;
    r.perfect = perfect;
    r.refusal = std::move(refusal);
    r.lines = lines;
    return r;
  };
  // Two rolls in one frame: only the second opens.
  ns::push_capped(s().pet_rolls, roll(0, 0, 0, "", {{{none, 0}, {none, 0}}}));
  ns::push_capped(s().pet_rolls, roll(1, 1, 1, "Too weak.", {{{0, 3}, {none, 0}}}));
  w.desks->pet_stone.take(ns::Taker::PetStones, 0.0);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().box()->title, std::optional<std::string>("Magical Crystal 4"));
  EXPECT_EQ(conv().pages().labels(),
            (Strings{"#YAdd to P# Gip.#E", "#YSave to Magical Stone.#E", "#YDiscard it.#E"}));
  EXPECT_EQ(conv().pages().text_raw(),
            "The crystal shows:\n#G" + pr::line_label(pr::LINE_KEYS[0], 3) + "#E\n#YA perfect roll!#E");
  EXPECT_EQ(conv().pages().choices()[0].at("pet_uid"), 9);
  // Escape closes the box and sends nothing: only "Discard it." discards. The box is
  // authored rightly, so nothing is reported.
  ks2::test::LogCapture capture;
  w.handle_event(key(SDLK_ESCAPE));
  w.handle_event([] {
    Event e;
    e.type = EventType::KEYUP;
    e.key = SDLK_ESCAPE;
    return e;
  }());
  w.update(0.016);
  EXPECT_FALSE(w.dialog);
  EXPECT_FALSE(capture.contains("authored wrongly", "ks2.dialog"));
  // No Add without the pet; the refusal shows only when Add is refused; no lines.
  s().pets.clear();
  ns::push_capped(s().pet_rolls, roll(0, 0, 0, "Too #Rweak.", {{{none, 0}, {none, 0}}}));
  w.modes.enter_pvp();
  w.desks->pet_stone.take(ns::Taker::PetStones, 0.0);
  EXPECT_FALSE(w.dialog);  // held while a click mode is on
  w.modes.exit_pvp();
  w.desks->pet_stone.take(ns::Taker::PetStones, 0.0);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().labels(), (Strings{"#YDiscard it.#E"}));
  // No lines: an empty one; the server's refusal as it came, its colour code drawn as
  // markup, and no words of the box's own after it.
  EXPECT_EQ(conv().pages().text_raw(), "The crystal shows:\n\nToo #Rweak.");
  conv()._close_dialog();
  w.talk->sync();
  // Acknowledgements: each text for 5 seconds; the jingle for a done Add, Save or use.
  const auto jingles = [&] { return std::count(effects().begin(), effects().end(), "ItemObtained"); };
  ns::push_capped(s().pet_stone_acks, ns::StoneAck{0, pr::CHOICE_DISCARD, 9, "Gone."});
  w.desks->pet_stone.take(ns::Taker::PetStones, 0.0);
  EXPECT_EQ(w.toast_.text(), "Gone.");
  EXPECT_EQ(jingles(), 0);
  ns::push_capped(s().pet_stone_acks, ns::StoneAck{0, pr::CHOICE_ADD, 9, ""});
  ns::push_capped(s().pet_stone_acks, ns::StoneAck{1, pr::CHOICE_ADD, 9, "No."});
  w.desks->pet_stone.take(ns::Taker::PetStones, 0.0);
  EXPECT_EQ(jingles(), 1);
  EXPECT_EQ(w.toast_.text(), "No.");
}

TEST(SurvivalBox, TheTextOfEachForm) {
  namespace sv = rules::survival;
  const auto state = [](std::uint32_t won, std::uint32_t bank, std::uint32_t flags) {
    sv::State st;
    st.won = won;
    st.bank = bank;
    st.flags = flags;
    return st;
  };
  EXPECT_EQ(
      client::world::talk::survival_offer_text(state(5, 1234567, sv::FLAG_OFFER)),
      "You have completed 5 rounds and can take #Y1,234,567#E gold as your reward. Go on, and you may win "
      "more.");
  EXPECT_EQ(client::world::talk::survival_offer_text(state(30, 9, sv::FLAG_OFFER | sv::FLAG_TIER_END)),
            "You have completed all 30 rounds of the Survival Test. Your reward is #Y9#E gold.");
  EXPECT_EQ(client::world::talk::survival_offer_text(state(3, 9, sv::FLAG_LAST)),
            "You have completed all 3 rounds of the Survival Test. Your reward is #Y9#E gold.");
  // The round after the last a u32 holds does not wrap to 0; no tier for it: the next test.
  EXPECT_EQ(
      client::world::talk::survival_offer_text(state(4294967295u, 0, sv::FLAG_TIER_END)).find("for round 0"),
      std::string::npos);
}

TEST_F(Social, TheSurvivalBoxGoesFirstAndBothWaitForTheClickMode) {
  namespace sv = rules::survival;
  auto& w = world();
  sv::State st;
  st.won = 3;
  st.bank = 100;
  st.code = sv::CODE_RUNNING;  // a run that stands, won 3: its line and the box
  ns::push_capped(s().survival_states, st);
  ns::push_capped(s().rumor_codes, 1u);  // the Messenger's box
  w.modes.enter_friend();
  w.update(0.016);
  EXPECT_FALSE(w.dialog);
  EXPECT_EQ(w.toast_.text(), "Your party is already taking the Survival Test.");
  w.modes.exit_friend();
  w.update(0.016);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().box()->title, std::optional<std::string>("Survival Test"));
  EXPECT_EQ(conv().pages().labels(), (Strings{"#YContinue.#E", "#YGet prize.#E", "#YHold on.#E"}));
  conv()._dialog_picked(2);  // Hold on: nothing sent
  w.update(0.016);
  ASSERT_TRUE(w.dialog);
  EXPECT_EQ(conv().pages().box()->title, std::optional<std::string>("Messenger"));
}

TEST_F(Social, AGiveDuelOrFriendModeEnteredInATradeClosesItsWindow) {
  auto& w = world();
  ns::TradeState t;
  t.open = true;
  s().trade = t;
  for (auto enter : {&ClickModes::enter_give, &ClickModes::enter_pvp, &ClickModes::enter_friend}) {
    w.windows->open("trade");
    ASSERT_TRUE(w.windows->is_open("trade"));
    (w.modes.*enter)();
    // The Trade window's closing is what cancels the trade with the server.
    EXPECT_FALSE(w.windows->is_open("trade"));
    w.modes.leave_all();
  }
  // Trade mode itself is not entered in a trade: its window comes up instead.
  link_->trading = true;
  w.modes.enter_trade();
  EXPECT_FALSE(w.modes.trade);
  EXPECT_TRUE(w.windows->is_open("trade"));
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
