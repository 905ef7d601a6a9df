// The command phase's questions: the row a bare click answers, the pointer, the aims, the
// armed item, the readout's birth line, and the lapse of a pick that holds a pause.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// The CMD_ constants are unsigned, while an Order's command is handled here as an int, so the
// conversion is made in one place.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

// A window that only has to be open: it draws nothing and takes no event.
struct Panel : BattlePanel {
  bool handle_event(const Event&) override { return false; }
  void draw(SDL_Surface*) override {}
};

// The two rows' armed orders: arming keeps a skill only with a skill's command and a slot
// only with an item's; set puts a row as it is given; an unanswered row takes a command.
TEST(OrdersPart, EachRowKeepsWhatItsCommandUses) {
  Orders o;
  EXPECT_FALSE(o.armed_cmd());
  EXPECT_FALSE(o.pet_armed_cmd());
  // The fields are command, target, skill and slot. Skill 7 and slot 3 are passed on purpose with
  // a command that uses neither, and both must come back as 0.
  o.arm("player", Order{code(CMD_ATTACK), 900, 7, 3});
  EXPECT_EQ(o.armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(o.armed_target(), 900);
  EXPECT_EQ(o.armed_skill(), 0) << "an attack names no skill";
  EXPECT_EQ(o.armed_item(), 0) << "an attack drinks nothing";
  o.arm("pet", Order{code(CMD_SKILL), 901, 7, 3});
  EXPECT_EQ(o.of("pet").skill, 7);
  EXPECT_EQ(o.of("pet").item, 0);
  o.arm("pet", Order{code(CMD_ITEM), ME, 7, 3});
  EXPECT_EQ(o.pet_armed_skill(), 0);
  EXPECT_EQ(o.pet_armed_item(), 3);
  EXPECT_EQ(o.armed_target(), 900) << "the rows are apart";
  // set does not filter: slot 5 stays although the row has no command at all, where arm would have
  // dropped it.
  o.set("player", Order{std::nullopt, 900, 0, 5});
  EXPECT_FALSE(o.armed_cmd());
  EXPECT_EQ(o.armed_item(), 5) << "set keeps the row as given";
  // The first call fills the row that set left empty; the second finds a command there and must
  // leave it.
  o.answer_unanswered("player", code(CMD_ATTACK));
  EXPECT_EQ(o.armed_cmd(), code(CMD_ATTACK));
  o.answer_unanswered("player", code(CMD_FLEE));
  EXPECT_EQ(o.armed_cmd(), code(CMD_ATTACK)) << "an answered row keeps its command";
  // The addresses are compared, so this shows that any name other than the pet's reaches the
  // character's own row and not a copy of it.
  EXPECT_EQ(&o.of("anything else"), &o.of("player"));
  EXPECT_NE(&o.of("pet"), &o.of("player"));
}

// The round's flags, the countdown and the gauges start as a fresh fight opens, and emptying
// the gauges empties and lets go of both rows' alone.
TEST(OrdersPart, TheRoundAndTheGaugesStartFreshAndEmptyTogether) {
  Orders o;
  EXPECT_FALSE(o.committed());
  EXPECT_FALSE(o.round_pending());
  EXPECT_EQ(o.active_row(), "player");
  EXPECT_DOUBLE_EQ(o.countdown(), COUNTDOWN_START);
  EXPECT_DOUBLE_EQ(o.auto_grace(), 0.0);
  // Everything is moved off its starting value first, so that the checks after empty_gauges tell a
  // cleared field from one left alone.
  o.set_charge(1.0);
  o.set_charge_held(true);
  o.set_pet_charge(0.5);
  o.set_pet_charge_held(true);
  o.set_countdown(3.0);
  o.set_committed(true);
  o.empty_gauges();
  EXPECT_DOUBLE_EQ(o.charge(), 0.0);
  EXPECT_FALSE(o.charge_held());
  EXPECT_DOUBLE_EQ(o.pet_charge(), 0.0);
  EXPECT_FALSE(o.pet_charge_held());
  EXPECT_DOUBLE_EQ(o.countdown(), 3.0) << "the countdown is not a gauge";
  EXPECT_TRUE(o.committed()) << "nor is the round's decision";
}

// The items' memory: a prior order is taken once; a row's stack is the slot its item order
// names with the type given, and none without a type.
TEST(OrdersPart, ThePriorOrderIsTakenOnceAndTheStackFollowsTheArmedSlot) {
  Orders o;
  // Both rows have an entry from the start, holding no bottle, so at() finds the character's even
  // though only the pet's was set.
  EXPECT_EQ(o.quick_pot().size(), 2u);
  o.set_quick_pot("pet", "mp");
  EXPECT_EQ(o.quick_pot().at("pet"), "mp");
  EXPECT_EQ(o.quick_pot().at("player"), std::nullopt);
  EXPECT_FALSE(o.take_prior("player"));
  // The order is kept apart from the armed one, and taking it empties the place it was kept in, so
  // a second take returns nothing.
  o.keep_prior("player", Order{code(CMD_DEFEND), 5, 0, 0});
  const auto prior = o.take_prior("player");
  ASSERT_TRUE(prior);
  EXPECT_EQ(prior->cmd, code(CMD_DEFEND));
  EXPECT_EQ(prior->target, 5);
  EXPECT_FALSE(o.take_prior("player")) << "taken once";
  o.arm("pet", Order{code(CMD_ITEM), ME, 0, 4});
  o.keep_stack("pet", 3001);
  ASSERT_TRUE(o.armed_stack("pet"));
  // The pair is put together from two sources: slot 4 comes from the armed order and type 3001
  // from keep_stack.
  EXPECT_EQ(*o.armed_stack("pet"), std::make_pair(std::int64_t{4}, std::int64_t{3001}));
  EXPECT_FALSE(o.armed_stack("player"));
  o.keep_stack("pet", std::nullopt);
  EXPECT_FALSE(o.armed_stack("pet"));
}

// The windows: a bag that could not be made opens nothing and keeps the row it had; a
// window taken is no longer open.
TEST(WindowsPart, ABagNotMadeKeepsItsRowAndATakenWindowIsClosed) {
  Windows w;
  EXPECT_FALSE(w.any());
  w.open_bag(std::make_unique<Panel>(), "pet");
  ASSERT_TRUE(w.bag_window());
  EXPECT_EQ(w.bag_row(), "pet");
  EXPECT_TRUE(w.any());
  // Taking hands over ownership. The result is not stored here, so the panel is destroyed at the
  // end of the line.
  EXPECT_TRUE(w.take_bag_window());
  EXPECT_FALSE(w.bag_window());
  // The null window names the character's row, yet the row stays the pet's, so a bag that fails to
  // open does not change whom the last one was for.
  w.open_bag(nullptr, "player");
  EXPECT_FALSE(w.bag_window());
  EXPECT_EQ(w.bag_row(), "pet") << "no bag, no row";
  w.open_pet_window(std::make_unique<Panel>());
  EXPECT_TRUE(w.take_pet_window());
  EXPECT_FALSE(w.take_pet_window()) << "taken once";
  w.open_picker(std::make_unique<SkillPicker>(std::vector<rules::skills::SkillRow>{}, 0, ""), "pet");
  EXPECT_EQ(w.picker_row(), "pet");
  w.close_picker();
  EXPECT_FALSE(w.any());
}

// One aim at a time: opening one row's closes the other's; arming a row forgets its aim.
TEST(OrdersPart, OneRowAimsAtATime) {
  Orders o;
  EXPECT_FALSE(o.any_aim());
  // The arguments are the command, the skill and whether the aim is at an ally.
  o.open_aim(code(CMD_SKILL), 7, true);
  EXPECT_TRUE(o.aiming());
  EXPECT_EQ(o.aiming_skill(), 7);
  EXPECT_TRUE(o.aiming_ally());
  o.aim_item("player", 3);
  EXPECT_EQ(o.aiming_item(), 3);
  o.open_pet_aim(9, true);
  EXPECT_FALSE(o.aiming()) << "the pet's aim closes the character's";
  EXPECT_TRUE(o.pet_aiming());
  o.aim_defend();
  o.aim_item("pet", 4);
  EXPECT_TRUE(o.pet_aiming_defend());
  EXPECT_EQ(o.pet_aiming_item(), 4);
  // Skill 7 is passed with an attack and must be dropped, as in arm. The item from the earlier aim
  // must go too, or the new attack would still carry slot 3.
  o.open_aim(code(CMD_ATTACK), 7);
  EXPECT_FALSE(o.pet_aiming()) << "the character's aim closes the pet's";
  EXPECT_EQ(o.aiming_skill(), 0) << "only a skill's aim names a skill";
  EXPECT_FALSE(o.aiming_item()) << "a new aim drinks nothing yet";
  o.stop_aiming();
  EXPECT_FALSE(o.any_aim());
  // Stopping closes the aim but leaves its command readable; attack is also what forget_aim falls
  // back to, so the capture below is opened to tell the two apart.
  EXPECT_EQ(o.aiming_cmd(), code(CMD_ATTACK));
  o.open_aim(code(CMD_CAPTURE));
  o.forget_aim();
  EXPECT_FALSE(o.aiming());
  EXPECT_EQ(o.aiming_cmd(), code(CMD_ATTACK)) << "an armed row forgets its aim";
  o.open_pet_aim(9, true);
  o.aim_defend();
  o.stop_pet_aiming();
  EXPECT_FALSE(o.pet_aiming());
  EXPECT_EQ(o.pet_aiming_skill(), 9) << "a stopped aim keeps what it aimed with";
  // Stopping left skill 9 in place, and forgetting clears it together with the ally mark, but not
  // the guard.
  o.forget_pet_aim();
  EXPECT_EQ(o.pet_aiming_skill(), 0);
  EXPECT_FALSE(o.pet_aiming_ally());
  EXPECT_TRUE(o.pet_aiming_defend()) << "only a new aim of the pet drops the guard";
}

// Runs real scenes against a session the test fills by hand. The client is declared before the
// session because members are built in that order and the session is built from it.
class OrdersTest : public BattleFixture {
 protected:
  net::QKClient client{"127.0.0.1", 1};
  net::Session session{client};
  std::unique_ptr<BattleScene> fight(const std::vector<FightMember>& members = solo()) {
    return scene(members, false, &session);
  }
  // The interface point over the middle of `u` (the field is drawn at FIELD_ZOOM).
  static client::Point over(const Unit& u) {
    return {static_cast<int>(u.pos[0] * FIELD_ZOOM), static_cast<int>((u.pos[1] - 20) * FIELD_ZOOM)};
  }
};

// Each case sets up a fresh scene, then asks which row a click on the first enemy would go to. An
// empty want means that no row takes the click and the standing order stays as it is.
TEST_F(OrdersTest, TheRowABareClickAnswers) {
  const std::vector<FightMember> no_pet{fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)};
  struct Case {
    const char* what;
    std::vector<FightMember> members;
    std::function<void(BattleScene&)> set;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"no pet, an empty row", no_pet, [](BattleScene& s) { s.orders().set_active_row("pet"); }, "player"},
      {"no pet, a standing attack", no_pet, [](BattleScene& s) { probe(s)._arm(code(CMD_ATTACK), 900); },
       "player"},
      {"no pet, a defend is never moved", no_pet, [](BattleScene& s) { probe(s)._arm(code(CMD_DEFEND), 0); },
       std::nullopt},
      {"an armed item is not moved onto a monster", no_pet,
       [](BattleScene& s) { probe(s)._arm(code(CMD_ITEM), ME, 0, 1); }, std::nullopt},
      {"a cast no longer in the table", no_pet,
       [](BattleScene& s) { probe(s)._arm(code(CMD_SKILL), 900, 99); }, std::nullopt},
      {"the character down, the pet alone", solo(), [](BattleScene& s) { probe(s).player()->dead = true; },
       "pet"},
      {"the pet's row pending after the character's", solo(),
       [](BattleScene& s) { probe(s)._arm(code(CMD_ATTACK), 0); }, "pet"},
      {"the pet defending", solo(),
       [](BattleScene& s) {
         // The pet's row is made the active one, so the click is asked of the guard itself, which
         // is no more moved onto a monster than the character's is.
         probe(s)._arm_pet(code(CMD_DEFEND), ME);
         s.orders().set_active_row("pet");
       },
       std::nullopt},
      {"an open aim names its row", solo(),
       [](BattleScene& s) {
         // The standing defend would not take the click by itself; the aim opened after it does.
         probe(s)._arm(code(CMD_DEFEND), 0);
         probe(s)._open_aim(code(CMD_ATTACK));
       },
       "player"},
  };
  for (const Case& c : cases) {
    auto s = fight(c.members);
    c.set(*s);
    EXPECT_EQ(s->_click_row(probe(*s).enemies()[0]), c.want) << c.what;
    // Whatever the rows hold, a click that hits no unit belongs to neither of them.
    EXPECT_EQ(s->_click_row(nullptr), std::nullopt) << c.what;
  }
}

TEST_F(OrdersTest, ThePointerShowsWhatAClickWouldDo) {
  auto s = fight();
  Unit& monster = *probe(*s).enemies()[0];
  EXPECT_EQ(s->_enemy_at(over(monster)), &monster);
  EXPECT_EQ(s->_ally_at(over(*probe(*s).player())), probe(*s).player());
  EXPECT_EQ(s->_enemy_at({0, 0}), nullptr);

  s->orders().set_mouse(over(monster));
  EXPECT_EQ(probe(*s)._pointer_kind(), "attack") << "a bare click attacks";
  probe(*s)._arm(code(CMD_CAPTURE), 900);
  // There is a pet in this fight, and once the character has an order a bare click can pass to the
  // pet's row. Setting the active row back keeps the question on the character's order.
  s->orders().set_active_row("player");
  EXPECT_EQ(probe(*s)._pointer_kind(), "capture") << "a standing capture's re-target";
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 1);
  s->orders().set_active_row("player");
  EXPECT_EQ(probe(*s)._pointer_kind(), "default") << "an item is not moved onto a monster";
  s->orders().set_mouse(over(*probe(*s).player()));
  EXPECT_EQ(probe(*s)._pointer_kind(), "give");
  s->orders().set_mouse({0, 0});
  EXPECT_EQ(probe(*s)._pointer_kind(), "default");

  // The mouse is still at {0, 0}, over no unit, so from here on the aim, the buttons and the
  // windows decide the pointer. Skill 17 is dropped because the command is an attack.
  probe(*s)._open_aim(code(CMD_ATTACK), 17);
  EXPECT_EQ(s->orders().aiming_skill(), 0);
  s->orders().set_hover_btn(std::make_pair(std::string("player"), std::string("dodge")));
  EXPECT_EQ(probe(*s)._pointer_kind(), "attack") << "DODGE has no pointer: the aim's shows";
  // A button that has a pointer of its own comes before the open aim.
  s->orders().set_hover_btn(std::make_pair(std::string("player"), std::string("bag")));
  EXPECT_EQ(probe(*s)._pointer_kind(), "bag");
  s->orders().set_hover_btn(std::nullopt);
  s->windows().open_bag(std::make_unique<Panel>(), s->windows().bag_row());
  EXPECT_EQ(probe(*s)._pointer_kind(), "default");
  // The bag is still open beneath the picker, so this also shows that the picker's pointer wins
  // over the bag's.
  s->windows().open_picker(std::make_unique<SkillPicker>(std::vector<rules::skills::SkillRow>{}, 0, ""),
                           s->windows().picker_row());
  EXPECT_EQ(probe(*s)._pointer_kind(), "skill");
  s->windows().close_picker();
  s->windows().take_bag_window();
  probe(*s)._open_pet_aim(0, true);
  s->orders().aim_item("pet", 4);
  EXPECT_EQ(probe(*s)._pointer_kind(), "give");
  EXPECT_FALSE(s->orders().aiming()) << "one aim at a time";
}

TEST_F(OrdersTest, TheArmedItemAndTheReadoutFloor) {
  // Each slot holds a type and a count: slot 2 has one item of type 2001, and slot 5 is still
  // listed but has none left.
  session.inventory = {{2, {2001, 1}}, {5, {2002, 0}}};
  auto s = fight();
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 2);
  EXPECT_EQ(probe(*s)._armed_item_type("player"), 2001);
  probe(*s)._arm(code(CMD_SKILL), 900, 3);
  // Arming a skill clears the slot, so it is put back by hand. Only then does the check turn on
  // the command and not on an empty slot.
  with_order(*s, "player", [](Order& o) { o.item = 2; });
  EXPECT_FALSE(probe(*s)._armed_item_type("player")) << "only an item order drinks";
  probe(*s)._arm_pet(code(CMD_ITEM), ME, 0, 5);
  EXPECT_FALSE(probe(*s)._armed_item_type("pet")) << "an empty stack";

  // The digits' art is taken away so that its height plays no part in the result.
  for (auto& d : s->art().digits) d.reset();
  Unit& u = *probe(*s).enemies()[0];
  // At y 0 the head would be above the screen's usable part, so the floor decides; at 400 the
  // unit's own place does.
  u.pos[1] = 0.0;
  EXPECT_EQ(probe(*s)._number_head(u), 102) << "no digits: a floor of 82 + 20";
  u.pos[1] = 400.0;
  EXPECT_GT(probe(*s)._number_head(u), 102);
}

TEST_F(OrdersTest, AHeldPickLapsesWithTheRowsAsTheyWere) {
  // Held 1.9 s and completed: the pause is answered with the pick.
  auto s = fight();
  probe(*s)._arm(code(CMD_DEFEND), MY_PET);
  s->playback().advance(ScenePhase::Run);
  s->feed(round(2, {}, 1, ME, 0));
  s->orders().open_aim();
  // Just short of the 2 seconds after which an open pick lapses, so the pause must still be
  // waiting.
  s->update(1.9);
  EXPECT_FALSE(s->playback().turn_answered());
  // Arming closes the aim. The next step brings the hold to 1.91 seconds, still under the limit,
  // so the answer comes from the pick and not from the lapse.
  probe(*s)._arm(code(CMD_ATTACK), 901);
  s->update(0.01);
  EXPECT_TRUE(s->playback().turn_answered());
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_ATTACK));

  // Held 2.0 s with the bag open: it closes, the log line clears, the order stays.
  auto t = fight();
  probe(*t)._arm(code(CMD_DEFEND), MY_PET);
  t->playback().advance(ScenePhase::Run);
  t->feed(round(2, {}, 1, ME, 0));
  t->windows().open_bag(std::make_unique<Panel>(), t->windows().bag_row());
  probe(*t).log_label() = "Select Item...";
  // One step of exactly 2.0 is enough: the limit itself counts as lapsed.
  t->update(2.0);
  EXPECT_FALSE(t->windows().bag_window());
  EXPECT_EQ(probe(*t).log_label(), "");
  EXPECT_EQ(t->orders().armed_cmd(), code(CMD_DEFEND));
  EXPECT_TRUE(t->playback().turn_answered());

  // With no pick open the GO goes on the pause's first frame.
  auto u = fight();
  u->playback().advance(ScenePhase::Run);
  u->feed(round(2, {}, 1, ME, 0));
  u->update(0.01);
  EXPECT_TRUE(u->playback().turn_answered());
  // With nothing open no time is counted against the pause, even though a frame has passed.
  EXPECT_DOUBLE_EQ(u->playback().pick_hold(), 0.0);
}

}  // namespace
}  // namespace ks2::client::world::battle
