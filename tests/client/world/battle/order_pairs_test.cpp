// Every pair of a character's and a pet's order the bar offers, given with the bar's
// buttons and clicks on the field in either order, goes out in the round's action frame,
// which a real server over TLS keeps.
#include <gtest/gtest.h>

#include <functional>

#include "client/net/session/consts.h"
#include "client/world/battle/bag.h"
#include "client/world/battle/pet_row.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;
using net::session::OP_ACTION;
using net::session::SUB_FIGHT_ACTION;

// This is the key of the potion's stack in the session's inventory, and it is the slot, not the
// item type, that the bag's callback is given.
constexpr std::uint32_t POTION_SLOT = 3;
constexpr std::uint32_t BOLT = 31;   // the character's cast on an enemy
constexpr std::uint32_t SPARK = 41;  // the pet's cast on an enemy
constexpr std::uint32_t GUARD = 42;  // the pet's cast on itself
constexpr std::uint32_t OTHER_PET = 11;

// An inert window: it draws nothing and takes no event, so the tests choose an item by calling the
// callback the fixture kept, not by clicking in the bag.
struct Window : BattleBagWindow {
  bool handle_event(const Event&) override { return false; }
  void draw(SDL_Surface*) override {}
};
struct PetWindow : PetStatusWindow {
  bool handle_event(const Event&) override { return false; }
  void draw(SDL_Surface*) override {}
};

// Only the press is built. The tests send no release, so the bar and the field have to act on the
// button going down.
Event left(client::Point p) {
  Event e;
  e.type = EventType::MOUSEBUTTONDOWN;
  e.pos = p;
  e.button = SDL_BUTTON_LEFT;
  return e;
}

// Gives the middle of the named element, so a click does not hang on its edges. The buttons have a
// table for each row, while the bottles share one. An unknown name records a failure that does not
// stop the test, and the point {0, 0} is returned.
client::Point button(std::string_view name, bool pet_row) {
  for (const Button& b : pet_row ? PET_BUTTONS : BUTTONS) {
    if (b.key == name) {
      const Rect r = button_rect(b, pet_row);
      return {r.x + r.w / 2, r.y + r.h / 2};
    }
  }
  // Both bottles use the one hit box, moved down by the bottle's own y, and the pet's row is the
  // same layout shifted by PET_ROW_DY.
  for (const QuickPot& pot : QUICK_POTS) {
    if (pot.key == name)
      return {QUICK_POT_HIT.x + QUICK_POT_HIT.w / 2,
              BAR_Y + pot.y + QUICK_POT_HIT.y + QUICK_POT_HIT.h / 2 + (pet_row ? PET_ROW_DY : 0)};
  }
  ADD_FAILURE() << "no bar element " << name;
  return {0, 0};
}

// The interface point over the middle of `u` (the field is drawn at FIELD_ZOOM).
client::Point over(const Unit& u) {
  // The 20 comes off in field units, before the zoom: a unit at y 300 is clicked at 280 *
  // FIELD_ZOOM.
  return {static_cast<int>(u.pos[0] * FIELD_ZOOM), static_cast<int>((u.pos[1] - 20) * FIELD_ZOOM)};
}

// An order as the player gives it: what it presses and clicks, and the command it sends.
struct Given {
  const char* what;
  // The scene is passed in when the order is given, since the tables are built before any scene
  // exists and each case makes a new one.
  std::function<void(BattleScene&)> give;
  std::uint32_t cmd;
};

// Puts inert windows in place of the bag and the pet picker for the length of a test, and keeps
// the callbacks the scene hands them, so a test can answer for the player.
class OrderPairsTest : public BattleFixture {
 protected:
  OrderPairsTest() {
    tables.open();
    // The maker is reached through a function, not through the scene, so it is set here before a
    // test builds its first scene.
    bag_window_maker() = [this](BattleScene&, std::function<void(std::int64_t)> p, const std::string&) {
      pick = std::move(p);
      return std::make_unique<Window>();
    };
    change_picker_maker() = [this](BattleScene&, std::function<void(const net::session::Pet&)> p,
                                   std::size_t) {
      change = std::move(p);
      return std::make_unique<PetWindow>();
    };
  }
  // Both makers hold this fixture's address. Left in place, they would write into a destroyed
  // object when the next scene opened a window.
  ~OrderPairsTest() override {
    bag_window_maker() = nullptr;
    change_picker_maker() = nullptr;
    tables.close();
  }

  // Fills the session with what the orders draw on: a skill for the character, two for the pet, a
  // second pet to change to, five potions in one slot, and mana.
  static void prime(net::Session& session) {
    session.skills = {skill(BOLT, proto::SIDE_ENEMY)};
    session.active_pet_uid = MY_PET;
    // The tests choose skills by row number, taking row 0 as the pet's cast on an enemy and row 1
    // as its cast on itself, so the order of this list and those numbers must change together.
    session.pet_skills = {
        {MY_PET, net::session::PetSkills{
                     MY_PET, 1, 1, 0, {skill(SPARK, proto::SIDE_ENEMY), skill(GUARD, proto::SIDE_SELF)}}}};
    net::session::Pet out, other;
    out.uid = MY_PET;
    other.uid = OTHER_PET;
    session.pets = {out, other};
    session.inventory = {{POTION_SLOT, {POTION, 5}}};
    session.vitals = net::session::Vitals{};
    session.vitals->mp = 50;
    session.vitals->max_mp = 80;
  }

  // A press on a row of the open skill list.
  static void pick_row(BattleScene& s, std::size_t row) {
    // A failed assertion leaves only this helper; the step that called it carries on.
    ASSERT_TRUE(s.windows().picker());
    const PickerRect r = s.windows().picker()->_row_rect(static_cast<int>(row));
    // Three pixels in from the corner is enough to land inside the row.
    s.handle_event(left({r.x + 3, r.y + 3}));
  }

  BagTables tables;
  // Set each time the scene makes a bag window; calling it with a slot stands for the player's
  // choice there.
  std::function<void(std::int64_t)> pick;
  std::function<void(const net::session::Pet&)> change;
};

// All cases send to one recording server through one session, but each has a fresh scene, so no
// order carries over. The frames are read back only after the last case and matched to the cases
// by position.
TEST_F(OrderPairsTest, EveryPairOfOrdersTheBarOffersIsSent) {
  const auto press = [](std::string_view name, bool pet_row) {
    // The name is kept as a view after press has returned, which holds because the callers pass
    // string literals.
    return [=](BattleScene& s) { s.handle_event(left(button(name, pet_row))); };
  };
  // The unit is looked up at the moment of the click, from the scene in play, because a pointer
  // taken while the table is built would have no scene to belong to.
  const auto then_click = [](std::function<void(BattleScene&)> first, std::function<Unit*(BattleScene&)> on) {
    return [=](BattleScene& s) {
      first(s);
      s.handle_event(left(over(*on(s))));
    };
  };
  // A cast from the row's skill list: its row picked, then the unit clicked.
  const auto cast = [&](bool pet_row, std::size_t row, std::function<Unit*(BattleScene&)> on) {
    // The row and its number are parameters of cast and are gone by the time the step runs, so the
    // inner step copies them; the outer capture by reference is used only during the call.
    return then_click(
        [=](BattleScene& s) {
          press("skill", pet_row)(s);
          pick_row(s, row);
        },
        std::move(on));
  };
  // A potion from the row's bag, then the ally clicked.
  const auto drink = [&](bool pet_row, std::function<Unit*(BattleScene&)> on) {
    return then_click(
        [=, this](BattleScene& s) {
          press("bag", pet_row)(s);
          ASSERT_TRUE(pick);
          // pick is read through the fixture when the step runs, so it is the callback of the bag
          // just opened.
          pick(POTION_SLOT);
        },
        std::move(on));
  };
  const auto enemy = [](BattleScene& s) { return probe(s).enemies()[0]; };
  const auto me = [](BattleScene& s) { return probe(s).player(); };
  const auto my_pet = [](BattleScene& s) { return probe(s).pet(); };
  const Given mine[] = {
      {"attack", then_click(press("atk", false), enemy), CMD_ATTACK},
      {"defend the pet", then_click(press("def", false), my_pet), CMD_DEFEND},
      {"escape", press("esc", false), CMD_FLEE},
      {"dodge", press("dodge", false), CMD_DODGE},
      {"capture", then_click(press("ctu", false), enemy), CMD_CAPTURE},
      {"a cast on an enemy", cast(false, 0, enemy), CMD_SKILL},
      {"an item on oneself", drink(false, me), CMD_ITEM},
      {"the HP bottle", press("hp_pot", false), CMD_ITEM},
  };
  const Given pets[] = {
      {"the pet's attack", then_click(press("atk", true), enemy), CMD_ATTACK},
      {"the pet's defend of the character", then_click(press("def", true), me), CMD_DEFEND},
      {"the pet's dodge", press("dodge", true), CMD_DODGE},
      {"the pet's cast on an enemy", cast(true, 0, enemy), CMD_SKILL},
      {"the pet's cast on itself", cast(true, 1, my_pet), CMD_SKILL},
      {"the pet's recall", press("recall", true), CMD_RECALL},
      {"the pet's item on itself", drink(true, my_pet), CMD_ITEM},
      {"the pet's HP bottle", press("hp_pot", true), CMD_ITEM},
      {"the pet's change",
       [&](BattleScene& s) {
         press("change", true)(s);
         ASSERT_TRUE(change);
         // Only the uid is filled in, so that is all the change order can take from this pet.
         net::session::Pet other;
         other.uid = OTHER_PET;
         change(other);
       },
       CMD_CHANGE},
  };
  struct Case {
    std::string what;
    // cmd is the character's and pet_cmd the pet's in both orders of giving; only the text follows
    // the order of the clicks.
    std::uint32_t cmd, pet_cmd;
  };
  // The list is made before the run because the server is told how many frames to expect: 8 orders
  // by 9 by 2 ways round gives 144. Its loops must nest as the ones below do, since i walks the
  // list in step with them.
  std::vector<Case> cases;
  for (const Given& a : mine)
    for (const Given& b : pets)
      for (const bool pet_first : {false, true})
        cases.push_back({std::string(pet_first ? b.what : a.what) + ", then " + (pet_first ? a.what : b.what),
                         a.cmd, b.cmd});
  ks2::test::RequestRecorder server(cases.size());
  ASSERT_TRUE(server.ready());
  prime(server.session());
  std::size_t i = 0;
  for (const Given& a : mine) {
    for (const Given& b : pets) {
      for (const bool pet_first : {false, true}) {
        const Case& c = cases[i++];
        SCOPED_TRACE(c.what);
        auto s = scene(solo(), false, &server.session());
        // Past the opening pan, as the player sees the bar.
        probe(*s).pan_done() = true;
        (pet_first ? b : a).give(*s);
        (pet_first ? a : b).give(*s);
        EXPECT_FALSE(probe(*s)._deciding()) << "nothing is left open";
        // The loop ends as soon as the phase moves on. The bound of 4000 steps of 0.01 is 40
        // seconds of game time, so an order that never goes fails the next check and does not hang
        // the test.
        for (int step = 0; step < 4000 && s->playback().state() == ScenePhase::First; ++step) s->update(0.01);
        EXPECT_EQ(s->playback().state(), ScenePhase::Run) << "the order went out";
        EXPECT_TRUE(s->orders().round_pending());
      }
    }
  }
  const auto got = server.frames();
  // The counts must agree before the frames are indexed: one order lost or sent twice would shift
  // every later frame onto the wrong case.
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    ASSERT_EQ(got[k].key(), std::make_pair(OP_ACTION, SUB_FIGHT_ACTION));
    core::ByteReader r(got[k].body);
    EXPECT_EQ(r.u32(), cases[k].cmd);
    // This field is not checked but has to be read, as the pet's command lies behind it, 8 bytes
    // into the body.
    r.u32();
    EXPECT_EQ(r.u32(), cases[k].pet_cmd);
  }
}

// A pick the player leaves open once the side has decided (a guard aimed at the pet itself,
// a cast aimed at empty ground, a list left open) keeps the countdown running and shown;
// at its end the pick closes and the decided order goes, the unanswered pet row attacking.
TEST_F(OrderPairsTest, APickLeftOpenRunsTheCountdownAndTheOrderStillGoes) {
  const auto press = [](BattleScene& s, std::string_view name, bool pet_row) {
    s.handle_event(left(button(name, pet_row)));
  };
  // In each case the character's order is complete and the pet's is begun but not finished, so cmd
  // is the character's and the pet's is the same for all.
  const struct {
    const char* what;
    std::function<void(BattleScene&)> give;
    std::uint32_t cmd;
  } cases[] = {
      {"an escape, then the pet's guard aimed at the pet itself",
       [&](BattleScene& s) {
         press(s, "esc", false);
         press(s, "def", true);
         s.handle_event(left(over(*probe(s).pet())));
       },
       CMD_FLEE},
      {"an item on oneself, then the pet's cast aimed at empty ground",
       [&](BattleScene& s) {
         press(s, "bag", false);
         ASSERT_TRUE(pick);
         pick(POTION_SLOT);
         s.handle_event(left(over(*probe(s).player())));
         press(s, "skill", true);
         pick_row(s, 0);
         s.handle_event(left({400, 40}));
       },
       CMD_ITEM},
      {"an escape, then the pet's skill list left open",
       [&](BattleScene& s) {
         press(s, "esc", false);
         press(s, "skill", true);
       },
       CMD_FLEE},
  };
  ks2::test::RequestRecorder server(std::size(cases));
  ASSERT_TRUE(server.ready());
  prime(server.session());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = scene(solo(), false, &server.session());
    c.give(*s);
    // This is the state the pairs test rules out after its two orders. Without it the case would
    // prove nothing about an open pick.
    ASSERT_TRUE(probe(*s)._deciding());
    EXPECT_TRUE(probe(*s)._countdown_runs()) << "the countdown shows while the pick is open";
    // Nothing more is clicked from here on, so only time can close the pick. The bound is 3000
    // steps of 0.01, or 30 seconds of game time.
    for (int step = 0; step < 3000 && s->playback().state() == ScenePhase::First; ++step) s->update(0.01);
    EXPECT_EQ(s->playback().state(), ScenePhase::Run)
        << "the order went out within the countdown and a gauge";
    EXPECT_FALSE(probe(*s)._deciding());
  }
  const auto got = server.frames();
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    core::ByteReader r(got[k].body);
    EXPECT_EQ(r.u32(), cases[k].cmd);
    r.u32();
    EXPECT_EQ(r.u32(), CMD_ATTACK) << "the pet row, unanswered, attacks";
  }
}

}  // namespace
}  // namespace ks2::client::world::battle
