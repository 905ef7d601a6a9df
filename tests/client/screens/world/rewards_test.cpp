// The world screen's feedback on what the server did, from frames the scripted QK server
// sends over TLS through a real Session and the screen's own link: the coin chime of a
// gold move, the sparkle of a potion drunk in the world and in a fight, and the quest
// payouts and gold a fight brings, held while its scene is up and written once it has
// gone, with one status request for the lot.
#include "client/screens/world/desks/rewards.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/net/session/consts.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "tests/support/borrowed_session.h"
#include "tests/support/item_tables.h"
#include "tests/support/one_zone.h"
#include "tests/support/pixels.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::screens::world {
namespace {

namespace ns = net::session;
using core::Bytes;
using core::Json;

constexpr std::uint32_t TONIC = 2001;

// A bag body: a count, then (slot, flag, quantity, item type, value, extra) per slot.
Bytes bag_body(std::uint32_t slot, std::uint32_t qty) {
  return test::u32s({1, slot, 0, qty, TONIC, 0, 0});
}

// A won fight's end: the character's block, the pet's, then the gold and the talent.
Bytes won_fight(std::uint32_t exp, std::uint32_t gold) {
  return test::u32s({1, exp, 0, 30, 100, 50, 0, /* pet */ 0, 0, 0, 0, 0, 0, 0, gold, 0});
}

// A quest payout: quest, exp, gold, levels gained, level now, then (item, count) pairs.
Bytes payout(std::uint32_t exp, std::uint32_t gold, std::uint32_t levels, std::uint32_t level,
             bool one_item = false) {
  return one_item ? test::u32s({4, exp, gold, levels, level, 1, TONIC, 1})
                  : test::u32s({4, exp, gold, levels, level, 0});
}

struct Chimes : test::RecordingAudio {
  void play_effect(std::string_view name) override { played.emplace_back(name); }
  long count(std::string_view name) const { return std::count(played.begin(), played.end(), name); }
  std::vector<std::string> played;
};

// A battle scene that keeps the fight's end it is fed and leaves when the test says.
struct HeldBattle : WorldBattle {
  void update(double) override {}
  bool finished() const override { return done; }
  void feed(const ns::FightEntry& e) override {
    if (e.kind == ns::FightKind::End) end = e.end;
  }
  std::optional<std::int64_t> result_mode() const override {
    return end ? std::optional<std::int64_t>(end->mode) : std::nullopt;
  }
  std::optional<ns::FightEnd> end_record() const override { return end; }
  void play_restore(bool on_pet) override { restores.push_back(on_pet); }
  std::optional<ns::FightEnd> end;
  std::vector<bool> restores;
  bool done = false;
};

struct Spark : WorldEffect {
  void update(double) override {}
  bool finished() const override { return false; }
  void draw(SDL_Surface*, int, int) override {}
};

class RewardFramesTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    Json tonic = entry(TONIC, "Tonic");
    tonic["restore"] = {{"hp", 200}};
    put_items("items.json", Json::array({tonic}));
    battle_maker() = [this](App&, const PlayCharacter&, std::uint32_t, const std::vector<ns::FightMember>&,
                            gfx::Surface, WorldHud*, bool, cw::bubbles::BubbleLayer*) {
      auto b = std::make_unique<HeldBattle>();
      scene_ = b.get();
      return b;
    };
    heal_maker() = [this](App&, double x, double y) {
      sparks_.emplace_back(x, y);
      return std::make_unique<Spark>();
    };
  }
  void TearDown() override {
    screen_.reset();
    app_.reset();
    battle_maker() = nullptr;
    heal_maker() = nullptr;
    test::ItemTablesTest::TearDown();
  }

  // The screen of character 77 on the harness's session, entered.
  WorldScreen& enter(test::SessionHarness& h) {
    app_ = rig_.make_app();
    auto audio = std::make_unique<Chimes>();
    chimes_ = audio.get();
    app_->audio = std::move(audio);
    app_->session = std::make_unique<test::BorrowedSession>(h.session);
    screen_ = std::make_unique<WorldScreen>(*app_, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                            std::pair{400.0, 300.0});
    screen_->mouse_state = [] { return std::pair{false, std::pair{0, 0}}; };
    screen_->on_enter();
    return *screen_;
  }
  // Frames of the world, each after the session has read what arrived, until `done`.
  bool frames_until(test::SessionHarness& h, const std::function<bool()>& done) {
    return h.pump_until([&] {
      screen_->update(1.0 / 60);
      return done();
    });
  }
  static long status_requests(const test::SessionHarness& h) {
    const auto sent = h.sent();
    return std::count_if(sent.begin(), sent.end(), [](const net::QKFrame& f) {
      return f.opcode == ns::OP_STATUS_TABLE && f.subop == ns::SUB_STATUS_TABLE;
    });
  }
  // The line at `index` of the box reads `text`: it is the very image the screen bakes
  // for that text.
  bool line_reads(std::size_t index, const std::string& text) {
    screen_->sysmsg.say(text);
    const bool same =
        test::same_pixels(screen_->sysmsg.lines.at(index).get(), screen_->sysmsg.lines.back().get());
    screen_->sysmsg.lines.pop_back();
    return same;
  }

  test::ShellRig rig_;
  test::OneZone zone_{rig_};
  std::unique_ptr<App> app_;
  std::unique_ptr<WorldScreen> screen_;
  Chimes* chimes_ = nullptr;
  HeldBattle* scene_ = nullptr;
  std::vector<std::pair<double, double>> sparks_;
};

TEST_F(RewardFramesTest, AFightsGoldAndPayoutsWaitForItsSceneAndAskOneStatus) {
  test::SessionHarness h;
  h.server.add(test::hello_script()
                   .send_frame(ns::OP_STATUS, ns::SUB_INVENTORY, bag_body(1, 5))
                   .send_frame(ns::OP_VITALS, ns::SUB_VITALS_GOLD, test::u32s({1000}))  // states the figure
                   // A tonic drunk in the world.
                   .skip_to_frame(ns::OP_STATUS, ns::SUB_INVENTORY_USE)
                   .send_frame(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, bag_body(1, 4))
                   .send_frame(ns::OP_VITALS, ns::SUB_VITALS_GOLD, test::u32s({1100}))
                   // The fight, a tonic drunk in it, a payout and the purse while its scene is up.
                   .skip_to_frame(ns::OP_ACTION, ns::SUB_FIGHT_REQUEST)
                   .send_frame(ns::OP_ACTION, ns::SUB_FIGHT_START, test::u32s({1, 0}))
                   .skip_to_frame(ns::OP_STATUS, ns::SUB_INVENTORY_USE)
                   .send_frame(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, bag_body(1, 3))
                   .send_frame(ns::OP_QUEST, ns::SUB_QUEST_REWARD, payout(20, 500, 0, 30))
                   .send_frame(ns::OP_VITALS, ns::SUB_VITALS_GOLD, test::u32s({1600}))
                   .send_frame(ns::OP_ACTION, ns::SUB_FIGHT_END, won_fight(35, 1200))
                   .send_frame(ns::OP_VITALS, ns::SUB_VITALS_GOLD, test::u32s({2800}))
                   .send_frame(ns::OP_QUEST, ns::SUB_QUEST_REWARD, payout(0, 0, 2, 14, true)));
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  WorldScreen& w = enter(h);
  ASSERT_TRUE(w.map);
  ASSERT_TRUE(frames_until(h, [&] { return h.session.inventory.contains(1) && h.session._gold_seen; }));
  EXPECT_EQ(chimes_->count("money"), 0);  // the first figure only states the purse

  // The world: the sparkle over the character, then the chime of the move.
  ASSERT_TRUE(h.session.use_item(1, 0));
  ASSERT_TRUE(frames_until(h, [&] { return !sparks_.empty() && chimes_->count("money") == 1; }));
  EXPECT_EQ(sparks_, (std::vector<std::pair<double, double>>{{w.px, w.py}}));

  // The fight: nothing is written, chimed or asked while its scene is up.
  ASSERT_TRUE(h.session.request_fight(9));
  ASSERT_TRUE(frames_until(h, [&] { return scene_ != nullptr; }));
  ASSERT_TRUE(h.session.use_item(1, 0));
  ASSERT_TRUE(frames_until(h, [&] { return scene_->end && w.desks->rewards.held.size() == 2; }));
  h.pump_for(std::chrono::milliseconds(50));
  for (int i = 0; i < 5; ++i) w.update(1.0 / 60);
  EXPECT_EQ(scene_->restores, std::vector<bool>{false});  // the scene's own sparkle, over the character
  EXPECT_EQ(sparks_.size(), 1u);
  EXPECT_TRUE(w.sysmsg.lines.empty());
  EXPECT_EQ(chimes_->count("money"), 1);
  EXPECT_EQ(chimes_->count("ItemObtained"), 0);
  const long asked = status_requests(h);

  // The scene goes: the fight's lines at once, the held payouts on the next frame, one chime
  // for the two moves, one jingle, and one status request for the fight and both payouts.
  scene_->done = true;
  w.update(1.0 / 60);
  EXPECT_FALSE(w.battle);
  ASSERT_EQ(w.sysmsg.lines.size(), 2u);
  for (int i = 0; i < 3; ++i) w.update(1.0 / 60);
  ASSERT_TRUE(h.pump_until([&] { return status_requests(h) > asked; }));
  h.pump_for(std::chrono::milliseconds(100));  // a second request would have landed by now
  ASSERT_EQ(w.sysmsg.lines.size(), 5u);
  const char* lines[] = {"Obtained 1200 Gold!", "Gained 35 EXP!", "Obtained 500 Gold!", "Gained 20 EXP!",
                         "Leveled up! Hit Level 14!"};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(line_reads(i, lines[i])) << lines[i];
  EXPECT_EQ(chimes_->count("money"), 2);
  EXPECT_EQ(chimes_->count("ItemObtained"), 1);
  EXPECT_TRUE(w.desks->rewards.held.empty());
  EXPECT_EQ(status_requests(h), asked + 1);
  EXPECT_TRUE(h.server.failures().empty());
  app_->session.reset();
}

// A duel pays nothing, so no gain line tells its end: the player's result stays in the
// system messages after the scene; a flight, a fight of monsters and a watched duel add no
// such line. An escape of the player's own is told in the notice box.
TEST_F(RewardFramesTest, ADuelLeavesItsResultInTheSystemMessages) {
  test::SessionHarness h;
  h.server.add(test::hello_script());
  ASSERT_TRUE(h.connect());
  ASSERT_TRUE(h.pump_until([&] { return h.session.can_login(); }));
  WorldScreen& w = enter(h);
  ASSERT_TRUE(w.map);
  const auto fighter = [](std::uint32_t slot, std::uint32_t type) {
    ns::FightMember m;
    m.slot = slot;
    m.id = 100 + slot;
    m.type = type;
    m.name = "F" + std::to_string(slot);
    return m;
  };
  struct Case {
    const char* what;
    std::uint32_t foe_type;
    bool watched;
    std::uint32_t mode;
    std::string line;      // empty: none
    bool escaped = false;  // the notice box tells the escape
  };
  const Case cases[] = {
      {"a duel won", proto::FIGHTER_CHARACTER, false, 1, "You won the duel."},
      {"a duel lost", proto::FIGHTER_CHARACTER, false, 2, "You lost the duel."},
      {"a duel fled", proto::FIGHTER_CHARACTER, false, 3, "", true},
      {"monsters beaten", proto::FIGHTER_MONSTER, false, 1, ""},
      {"monsters fled from", proto::FIGHTER_MONSTER, false, 3, "", true},
      {"a fight watched to its flight", proto::FIGHTER_MONSTER, true, 3, ""},
      {"a duel watched", proto::FIGHTER_CHARACTER, true, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    w.sysmsg.lines.clear();
    w.toast_.hide();
    ns::FightMembers start;
    start.members = {fighter(0, proto::FIGHTER_CHARACTER), fighter(10, c.foe_type)};
    w.desks->fight.enter(start, c.watched);
    ASSERT_TRUE(w.battle);
    scene_->end = ns::FightEnd{};
    scene_->end->mode = c.mode;
    scene_->done = true;
    w.update(1.0 / 60);
    ASSERT_FALSE(w.battle);
    EXPECT_EQ(w.toast_.visible() && w.toast_.text() == FightDesk::ESCAPED_LINE, c.escaped);
    if (c.line.empty()) {
      EXPECT_TRUE(w.sysmsg.lines.empty());
      continue;
    }
    ASSERT_EQ(w.sysmsg.lines.size(), 1u);
    EXPECT_TRUE(line_reads(0, c.line));
  }
  app_->session.reset();
}

}  // namespace
}  // namespace ks2::client::screens::world
