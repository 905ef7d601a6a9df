// The fight's input routing as one table (event x scene state -> who takes it and what
// changes), the bar's hit boxes and the row swap.
#include <gtest/gtest.h>

#include <functional>

#include "client/net/session.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/pet_row.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/golden.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

constexpr std::uint32_t BOLT = 31, BLAST = 32, MEND = 33;

Event mouse(EventType type, client::Point p, int button = 0) {
  Event e;
  e.type = type;
  e.pos = p;
  e.button = button;
  return e;
}
Event press(client::Point p, int button = SDL_BUTTON_LEFT) {
  return mouse(EventType::MOUSEBUTTONDOWN, p, button);
}
Event motion(client::Point p) {
  return mouse(EventType::MOUSEMOTION, p);
}
Event key(std::int32_t k, std::uint16_t mod = 0) {
  Event e;
  e.type = EventType::KEYDOWN;
  e.key = k;
  e.mod = mod;
  return e;
}
Event wheel() {
  Event e;
  e.type = EventType::MOUSEWHEEL;
  e.pos = client::Point{400, 200};
  e.wheel = {0, 1};
  return e;
}

// A bar button's middle.
client::Point at(std::string_view name, bool pet_row = false) {
  for (const Button& b : pet_row ? PET_BUTTONS : BUTTONS) {
    if (b.key == name) {
      const Rect r = button_rect(b, pet_row);
      return {r.x + 5, r.y + 5};
    }
  }
  return {0, 0};
}

struct Window : BattlePanel {
  bool handle_event(const Event&) override { return false; }
  void draw(SDL_Surface*) override {}
};

struct Strip : BattleHud {
  bool handle_event(const Event&) override {
    ++taken;
    return false;
  }
  void clear_hover() override { ++cleared; }
  int taken = 0;
  int cleared = 0;
};

class InputTest : public BattleFixture {
 protected:
  InputTest() {
    session.skills = {skill(BOLT, 0), skill(BLAST, 0, 900), skill(MEND, 1)};
    session.vitals = net::session::Vitals{};
    session.vitals->mp = 50;
    session.vitals->max_mp = 80;
  }
  std::unique_ptr<BattleScene> fight() {
    memory.reset();
    auto s = scene(solo(), false, &session, &memory);
    memory.on = true;
    return s;
  }
  // The interface point over the middle of `u` (the field is drawn at FIELD_ZOOM).
  static client::Point over(const Unit& u) {
    return {static_cast<int>(u.pos[0] * FIELD_ZOOM), static_cast<int>((u.pos[1] - 20) * FIELD_ZOOM)};
  }

  net::QKClient client{"127.0.0.1", 1};
  net::Session session{client};
  AutoBattle memory;
};

TEST_F(InputTest, EveryEventGoesToOneConsumerInOrder) {
  struct Case {
    const char* what;
    std::function<void(BattleScene&)> set;
    std::function<Event(BattleScene&)> event;
    std::function<void(BattleScene&)> check;
  };
  const auto monster = [](BattleScene& s) { return press(over(*probe(s).enemies()[0])); };
  const Case cases[] = {
      {"a press during the way out does nothing",
       [](BattleScene& s) { probe(s).exit_wipe() = ExitPending{}; },
       [](BattleScene&) { return press(at("atk")); },
       [](BattleScene& s) { EXPECT_FALSE(s.orders().aiming()); }},
      {"a press once the fight has ended does nothing",
       [](BattleScene& s) { s.playback().advance(ScenePhase::End); },
       [](BattleScene&) { return press(at("dodge")); },
       [](BattleScene& s) { EXPECT_FALSE(s.orders().armed_cmd()); }},
      {"motion: the pointer and the bar element under it", [](BattleScene&) {},
       [](BattleScene&) { return motion(at("atk")); },
       [](BattleScene& s) {
         EXPECT_EQ(s.orders().mouse(), at("atk"));
         EXPECT_EQ(s.orders().hover_btn(), std::pair(std::string("player"), std::string("atk")));
       }},
      {"ATK opens an attack aim and switches AUTO off", [](BattleScene&) {},
       [](BattleScene&) { return press(at("atk")); },
       [this](BattleScene& s) {
         EXPECT_TRUE(s.orders().aiming());
         EXPECT_EQ(s.orders().aiming_cmd(), code(CMD_ATTACK));
         EXPECT_EQ(probe(s).log_label(), "Attack");
         EXPECT_FALSE(memory.on);
       }},
      {"DEF opens an ally aim", [](BattleScene&) {}, [](BattleScene&) { return press(at("def")); },
       [](BattleScene& s) {
         EXPECT_TRUE(s.orders().aiming() && s.orders().aiming_ally() &&
                     s.orders().aiming_cmd() == code(CMD_DEFEND));
       }},
      {"ESC arms the flight", [](BattleScene&) {}, [](BattleScene&) { return press(at("esc")); },
       [](BattleScene& s) { EXPECT_EQ(s.orders().armed_cmd(), code(CMD_FLEE)); }},
      {"SKILL opens the list with the character's MP", [](BattleScene&) {},
       [](BattleScene&) { return press(at("skill")); },
       [](BattleScene& s) {
         ASSERT_TRUE(s.windows().picker());
         EXPECT_EQ(s.windows().picker()->current_mp, 50);
         EXPECT_EQ(s.windows().picker()->rows.size(), 3u);
         EXPECT_EQ(s.windows().picker_row(), "player");
       }},
      {"the list's Escape closes it and empties the log line",
       [](BattleScene& s) { probe(s)._open_picker(); }, [](BattleScene&) { return key(SDLK_ESCAPE); },
       [](BattleScene& s) {
         EXPECT_FALSE(s.windows().picker());
         EXPECT_EQ(probe(s).log_label(), "");
       }},
      {"a pick in the list aims the skill", [](BattleScene& s) { probe(s)._open_picker(); },
       [](BattleScene& s) {
         const PickerRect r = s.windows().picker()->_row_rect(2);
         return press({r.x + 3, r.y + 3});
       },
       [this](BattleScene& s) {
         EXPECT_FALSE(s.windows().picker());
         EXPECT_TRUE(s.orders().aiming() && s.orders().aiming_ally());
         EXPECT_EQ(s.orders().aiming_skill(), MEND);
         EXPECT_FALSE(memory.on);
       }},
      {"a right click in the list binds the default skill", [](BattleScene& s) { probe(s)._open_picker(); },
       [](BattleScene& s) {
         const PickerRect r = s.windows().picker()->_row_rect(1);
         return press({r.x + 3, r.y + 3}, SDL_BUTTON_RIGHT);
       },
       [this](BattleScene& s) {
         ASSERT_TRUE(s.windows().picker());
         EXPECT_EQ(session.bound_skill, BLAST);
         EXPECT_EQ(s.windows().picker()->bound, BLAST);
         EXPECT_FALSE(s.windows().picker()->rebind);
       }},
      {"a press on a bar button outside the list closes it and presses the button",
       [](BattleScene& s) { probe(s)._open_picker(); }, [](BattleScene&) { return press(at("atk")); },
       [](BattleScene& s) {
         EXPECT_FALSE(s.windows().picker());
         EXPECT_TRUE(s.orders().aiming());
         EXPECT_EQ(s.orders().aiming_cmd(), code(CMD_ATTACK));
       }},
      {"a press on the field outside the list only closes it",
       [](BattleScene& s) { probe(s)._open_picker(); }, monster,
       [](BattleScene& s) {
         EXPECT_FALSE(s.windows().picker());
         EXPECT_FALSE(s.orders().armed_cmd());
       }},
      {"a press outside the bag on the field only closes it",
       [](BattleScene& s) { s.windows().open_bag(std::make_unique<Window>(), s.windows().bag_row()); },
       monster,
       [](BattleScene& s) {
         EXPECT_FALSE(s.windows().bag_window());
         EXPECT_FALSE(s.orders().armed_cmd());
       }},
      {"a press on DODGE outside the bag closes it and arms",
       [](BattleScene& s) { s.windows().open_bag(std::make_unique<Window>(), s.windows().bag_row()); },
       [](BattleScene&) { return press(at("dodge")); },
       [](BattleScene& s) {
         EXPECT_FALSE(s.windows().bag_window());
         EXPECT_EQ(s.orders().armed_cmd(), code(CMD_DODGE));
       }},
      {"Escape closes the change picker first",
       [](BattleScene& s) {
         s.windows().open_pet_window(std::make_unique<Window>());
         probe(s)._open_aim(code(CMD_ATTACK));
       },
       [](BattleScene&) { return key(SDLK_ESCAPE); },
       [](BattleScene& s) {
         EXPECT_FALSE(s.windows().pet_window());
         EXPECT_TRUE(s.orders().aiming()) << "the aim waits for another Escape";
       }},
      {"Escape closes both aims", [](BattleScene& s) { probe(s)._open_pet_aim(); },
       [](BattleScene&) { return key(SDLK_ESCAPE); },
       [](BattleScene& s) { EXPECT_FALSE(s.orders().aiming() || s.orders().pet_aiming()); }},
      {"Alt+1 aims the bound skill", [this](BattleScene&) { session.bound_skill = BOLT; },
       [](BattleScene&) { return key(SDLK_1, KMOD_LALT); },
       [this](BattleScene& s) {
         EXPECT_EQ(s.orders().aiming_skill(), BOLT);
         EXPECT_FALSE(s.orders().aiming_ally());
         EXPECT_FALSE(memory.on);
         session.bound_skill = 0;
       }},
      {"keypad 1 with Alt counts too, and nothing bound says so", [](BattleScene&) {},
       [](BattleScene&) { return key(SDLK_KP_1, KMOD_RALT); },
       [](BattleScene& s) {
         EXPECT_FALSE(s.orders().aiming());
         ASSERT_EQ(probe(s).banner_runs().size(), 1u);
         EXPECT_NE(probe(s).banner_runs()[0].text.find("No skill bound"), std::string::npos);
       }},
      {"Alt+1 with AltGr is text for the chat", [](BattleScene&) {},
       [](BattleScene&) { return key(SDLK_1, KMOD_RALT | KMOD_MODE); },
       [this](BattleScene& s) {
         EXPECT_TRUE(memory.on);
         EXPECT_EQ(probe(s).banner_runs()[0].text, COUNTDOWN_TEXT);
       }},
      {"Alt+2 with the pet down does nothing", [](BattleScene& s) { probe(s).pet()->dead = true; },
       [](BattleScene&) { return key(SDLK_2, KMOD_LALT); },
       [this](BattleScene& s) {
         EXPECT_TRUE(memory.on);
         EXPECT_TRUE(rec.sounds.empty());
       }},
      {"a key that is no command does nothing", [](BattleScene&) {}, [](BattleScene&) { return key(SDLK_a); },
       [this](BattleScene& s) { EXPECT_TRUE(memory.on && !s.orders().aiming() && rec.sounds.empty()); }},
      {"the right button swaps the rows and closes the aims",
       [](BattleScene& s) { probe(s)._open_aim(code(CMD_ATTACK)); },
       [](BattleScene&) {
         return press({300, 200}, SDL_BUTTON_RIGHT);
       },
       [this](BattleScene& s) {
         EXPECT_EQ(s.orders().active_row(), "pet");
         EXPECT_FALSE(s.orders().aiming());
         EXPECT_EQ(rec.sounds, std::vector<std::string>{"ButtonClick"});
       }},
      {"with the pet down a right click leaves the aim open",
       [](BattleScene& s) {
         probe(s).pet()->dead = true;
         s.orders().set_active_row("pet");
         probe(s)._open_aim(code(CMD_ATTACK));
       },
       [](BattleScene&) {
         return press({300, 200}, SDL_BUTTON_RIGHT);
       },
       [](BattleScene& s) {
         EXPECT_EQ(s.orders().active_row(), "player");
         EXPECT_TRUE(s.orders().aiming());
       }},
      {"the middle button does nothing", [](BattleScene&) {},
       [](BattleScene& s) { return press(over(*probe(s).enemies()[0]), SDL_BUTTON_MIDDLE); },
       [](BattleScene& s) { EXPECT_FALSE(s.orders().armed_cmd()); }},
      {"the wheel does nothing", [](BattleScene& s) { probe(s)._open_picker(); },
       [](BattleScene&) { return wheel(); },
       [](BattleScene& s) {
         EXPECT_TRUE(s.windows().picker());
         EXPECT_FALSE(s.orders().armed_cmd());
       }},
      {"AUTO", [this](BattleScene&) { memory.on = false; },
       [](BattleScene&) {
         return press({AUTO_POS.x + 2, BAR_Y + AUTO_POS.y + 2});
       },
       [this](BattleScene& s) { EXPECT_TRUE(memory.on); }},
      {"a portrait opens its page", [](BattleScene&) {},
       [](BattleScene&) {
         return press({460, 485});
       },
       [](BattleScene& s) { EXPECT_EQ(probe(s).log_label(), "opened player"); }},
      {"a bare click on an enemy arms the attack, then the pet's turn", [](BattleScene&) {}, monster,
       [this](BattleScene& s) {
         EXPECT_EQ(s.orders().armed_cmd(), code(CMD_ATTACK));
         EXPECT_EQ(s.orders().armed_target(), probe(s).enemies()[0]->id);
         EXPECT_EQ(s.orders().active_row(), "pet");
         EXPECT_FALSE(memory.on);
       }},
      {"an aimed skill goes on the enemy clicked", [](BattleScene& s) { probe(s).aim_skill(skill(BOLT, 0)); },
       monster,
       [](BattleScene& s) {
         EXPECT_EQ(s.orders().armed_cmd(), code(CMD_SKILL));
         EXPECT_EQ(s.orders().armed_skill(), BOLT);
       }},
      {"an ally aim ignores a click on an enemy", [](BattleScene& s) { probe(s).aim_skill(skill(MEND, 1)); },
       monster,
       [](BattleScene& s) {
         EXPECT_TRUE(s.orders().aiming());
         EXPECT_FALSE(s.orders().armed_cmd());
       }},
      {"the ally aim arms the heal on the pet", [](BattleScene& s) { probe(s).aim_skill(skill(MEND, 1)); },
       [](BattleScene& s) { return press(over(*probe(s).pet())); },
       [](BattleScene& s) {
         EXPECT_EQ(s.orders().armed_cmd(), code(CMD_SKILL));
         EXPECT_EQ(s.orders().armed_target(), probe(s).pet()->id);
       }},
      {"DEF is never aimed at the defender", [](BattleScene& s) { probe(s)._press_player("def"); },
       [](BattleScene& s) { return press(over(*probe(s).player())); },
       [](BattleScene& s) {
         EXPECT_TRUE(s.orders().aiming());
         EXPECT_FALSE(s.orders().armed_cmd());
       }},
      {"the pet's DEF is never aimed at the pet", [](BattleScene& s) { probe(s)._press_pet("def"); },
       [](BattleScene& s) { return press(over(*probe(s).pet())); },
       [](BattleScene& s) { EXPECT_TRUE(s.orders().pet_aiming()); }},
      {"the pet's DEF on the character", [](BattleScene& s) { probe(s)._press_pet("def"); },
       [](BattleScene& s) { return press(over(*probe(s).player())); },
       [](BattleScene& s) {
         EXPECT_EQ(s.orders().pet_armed_cmd(), code(CMD_DEFEND));
         EXPECT_EQ(s.orders().pet_armed_target(), probe(s).player()->id);
       }},
      {"an attack aim picks an ally explicitly", [](BattleScene& s) { probe(s)._open_aim(code(CMD_ATTACK)); },
       [](BattleScene& s) { return press(over(*probe(s).pet())); },
       [](BattleScene& s) {
         EXPECT_EQ(s.orders().armed_cmd(), code(CMD_ATTACK));
         EXPECT_EQ(s.orders().armed_target(), probe(s).pet()->id);
       }},
      {"an armed heal moves to the ally clicked, AUTO kept",
       [this](BattleScene& s) {
         probe(s)._arm(code(CMD_SKILL), probe(s).player()->id, MEND);
         s.orders().set_active_row("player");
         memory.on = true;
       },
       [](BattleScene& s) { return press(over(*probe(s).pet())); },
       [this](BattleScene& s) {
         EXPECT_EQ(s.orders().armed_target(), probe(s).pet()->id);
         EXPECT_FALSE(s.orders().aiming());
         EXPECT_TRUE(memory.on);
       }},
      {"with DEF armed and the pet answered a click on a monster does nothing",
       [](BattleScene& s) {
         probe(s)._arm(code(CMD_DEFEND), 0);
         probe(s)._arm_pet(code(CMD_ATTACK), 900);
       },
       monster, [](BattleScene& s) { EXPECT_EQ(s.orders().armed_cmd(), code(CMD_DEFEND)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    session.bound_skill = 0;
    auto s = fight();
    s->open_window = [&s](const std::string& which) { probe(*s).log_label() = "opened " + which; };
    c.set(*s);
    rec.sounds.clear();
    s->handle_event(c.event(*s));
    c.check(*s);
  }
}

// The interface layer with the skill list open from the bar, the pointer resting on the
// bar's SKILL button.
TEST_F(InputTest, TheListOpenAndTheBarHovered) {
  auto s = fight();
  s->handle_event(press(at("skill")));
  ASSERT_TRUE(s->windows().picker());
  s->handle_event(motion(at("skill")));
  EXPECT_EQ(s->orders().hover_btn(), std::pair(std::string("player"), std::string("skill")));
  gfx::Surface ui = gfx::make_surface({800, 600}, false);
  s->draw_ui(ui.get());
  EXPECT_TRUE(ks2::test::matches_golden(ui.get(), "battle_input_picker_bar_hovered", {24, 0.02}));
}

TEST_F(InputTest, TheHudStripTakesThePointerUnderTheBar) {
  Strip strip;
  auto s = fight();
  probe(*s).hud() = &strip;
  s->handle_event(press({100, 550}, SDL_BUTTON_RIGHT));
  EXPECT_EQ(strip.taken, 1);
  EXPECT_EQ(s->orders().active_row(), "player") << "a right click in the strip does not swap rows";
  s->handle_event(motion({100, 550}));
  EXPECT_EQ(strip.taken, 2);
  EXPECT_EQ(s->orders().mouse(), (client::Point{100, 550})) << "the battle keeps tracking the pointer";
  s->handle_event(motion({100, 534}));
  EXPECT_EQ(strip.cleared, 1);
  s->handle_event(press({400, 550}));
  EXPECT_EQ(strip.taken, 2) << "x 400 is outside the strip";
  s->handle_event(key(SDLK_ESCAPE));
  EXPECT_EQ(strip.taken, 2) << "keys never go to the strip";
}

TEST_F(InputTest, ASpectatorsEscapeLeavesOnce) {
  auto s = scene(solo(), true, &session);
  s->handle_event(key(SDLK_ESCAPE));
  EXPECT_TRUE(probe(*s)._leaving());
  probe(*s)._leaving() = true;
  s->handle_event(press(at("atk")));
  EXPECT_FALSE(s->orders().aiming());
}

TEST_F(InputTest, TheBarsBoxes) {
  struct Case {
    client::Point p;
    bool with_pet;
    std::uint32_t pet_flags;  // of the one pet the character owns (none when no pet field)
    bool owns;
    std::optional<std::pair<std::string, std::string>> want;
  };
  using P = std::pair<std::string, std::string>;
  const Case cases[] = {
      {{602, 463}, true, 0, true, P{"player", "hp_pot"}},
      {{621, 481}, true, 0, true, P{"player", "hp_pot"}},
      {{601, 463}, true, 0, true, std::nullopt},
      {{602, 486}, true, 0, true, P{"player", "mp_pot"}},
      {{602, 522}, true, 0, true, P{"pet", "hp_pot"}},
      {{602, 545}, true, 0, true, P{"pet", "mp_pot"}},
      {{602, 522}, false, 0, true, std::nullopt},
      {{622, 463}, true, 0, true, P{"player", "atk"}},
      {{622, 462}, true, 0, true, P{"player", "atk"}},
      {{643, 506}, true, 0, true, P{"player", "atk"}},
      {{644, 480}, true, 0, true, std::nullopt},
      {{767, 480}, true, 0, true, P{"player", "esc"}},
      {{745, 521}, true, 0, true, P{"pet", "recall"}},
      {{630, 540}, false, 0, true, std::nullopt},
      {{780, 540}, false, 0, true, P{"pet", "change"}},
      {{780, 540}, false, rules::pets::FLAG_RETIRED, true, std::nullopt},
      {{780, 540}, false, 0, false, std::nullopt},
      {{402, 497}, true, 0, true, P{"auto", "auto"}},
      {{418, 576}, true, 0, true, P{"auto", "auto"}},
      {{419, 497}, true, 0, true, std::nullopt},
      {{402, 577}, true, 0, true, std::nullopt},
  };
  for (const Case& c : cases) {
    session.pets.clear();
    if (c.owns) {
      net::session::Pet p;
      p.uid = 7;
      p.flags = c.pet_flags;
      session.pets.push_back(p);
    }
    auto s = fight();
    if (!c.with_pet) probe(*s).pet() = nullptr;
    EXPECT_EQ(probe(*s)._button_at(c.p), c.want) << c.p.x << "," << c.p.y << " pet " << c.with_pet;
  }
  auto s = fight();
  probe(*s).pet()->dead = true;
  EXPECT_EQ(probe(*s)._button_at({602, 522}), P("pet", "hp_pot"))
      << "a pet down but on the field still answers";
  EXPECT_EQ(probe(*s).portrait_at({486, 485}), "player");
  EXPECT_EQ(probe(*s).portrait_at({487, 485}), std::nullopt);
  EXPECT_EQ(probe(*s).portrait_at({460, 544}), "pet");
  probe(*s).pet() = nullptr;
  EXPECT_EQ(probe(*s).portrait_at({460, 544}), std::nullopt);
  EXPECT_FALSE(probe(*s)._hud_passthrough({100, 550})) << "no world HUD";
}

TEST_F(InputTest, CommandsOfBothRows) {
  auto s = fight();
  // MP: the session's vitals first, 0 included; the fight record without them.
  session.vitals->mp = 0;
  probe(*s).player()->m.mp = 40;
  EXPECT_EQ(probe(*s)._current_mp(), 0);
  session.vitals.reset();
  EXPECT_EQ(probe(*s)._current_mp(), 40);
  session.vitals = net::session::Vitals{};
  session.vitals->max_mp = 99;
  probe(*s).pet()->m.max_mp = 12;
  probe(*s).player()->m.max_mp = 20;
  EXPECT_EQ(probe(*s)._bar_max(*probe(*s).player(), "mp"), 99);
  EXPECT_EQ(probe(*s)._bar_max(*probe(*s).pet(), "mp"), 12);
  EXPECT_EQ(probe(*s)._bar_max(*probe(*s).pet(), "hp"), probe(*s).pet()->max_hp);
  // An attack aim after an ally skill's forgets the skill and the side.
  probe(*s).aim_skill(skill(MEND, 1));
  EXPECT_TRUE(s->orders().aiming_ally());
  probe(*s)._press_player("atk");
  EXPECT_FALSE(s->orders().aiming_ally());
  EXPECT_EQ(s->orders().aiming_skill(), 0);
  // No pet: the pet's buttons do nothing and keep AUTO; CHANGE switches it off.
  auto lone = fight();
  probe(*lone).pet() = nullptr;
  memory.on = true;
  probe(*lone)._press_pet("atk");
  EXPECT_TRUE(memory.on);
  EXPECT_FALSE(lone->orders().pet_aiming());
  probe(*lone)._press_pet("change");
  EXPECT_FALSE(memory.on);
  // Recall and the bag do nothing for a pet that is down.
  auto down = fight();
  probe(*down).pet()->dead = true;
  probe(*down)._press_pet("recall");
  EXPECT_FALSE(down->orders().pet_armed_cmd());
  probe(*down)._press_pet("dodge");
  EXPECT_EQ(down->orders().pet_armed_cmd(), code(CMD_DODGE));
  // The pet's skill list: no table asks for one; with one, the pet's MP and Alt+2.
  auto p = fight();
  probe(*p)._press_pet("skill");
  EXPECT_FALSE(p->windows().picker());
  EXPECT_NE(probe(*p).banner_runs()[0].text.find("No pet skills yet"), std::string::npos);
  session.active_pet_uid = MY_PET;
  session.pet_skills = {{MY_PET, net::session::PetSkills{MY_PET, 1, 1, 0, {skill(BOLT, 0, 30)}}}};
  probe(*p).pet()->m.mp = 7;
  probe(*p)._press_pet("skill");
  ASSERT_TRUE(p->windows().picker());
  EXPECT_EQ(p->windows().picker()->current_mp, 7);
  EXPECT_EQ(p->windows().picker()->hotkey, "Alt+2");
  EXPECT_EQ(p->windows().picker_row(), "pet");
  const PickerRect r = p->windows().picker()->_row_rect(0);
  p->handle_event(press({r.x + 3, r.y + 3}));
  EXPECT_TRUE(p->orders().pet_aiming());
  EXPECT_EQ(p->orders().pet_aiming_skill(), BOLT);
  p->handle_event(press(over(*probe(*p).enemies()[1])));
  EXPECT_EQ(p->orders().pet_armed_cmd(), code(CMD_SKILL));
  EXPECT_EQ(p->orders().pet_armed_target(), probe(*p).enemies()[1]->id);
}

// The pet's DEF after the bar's escape, as the bar's clicks give it: the aim says it waits
// for the one to guard and lights DEF, not ATK; a click on the pet itself says why it is not
// taken and keeps the aim; a click on the character arms the guard and the escape stands
// decided.
TEST_F(InputTest, ThePetsGuardAfterAnEscapeSaysWhomToClick) {
  auto s = fight();
  memory.on = false;
  s->handle_event(press(at("esc")));
  ASSERT_EQ(s->orders().armed_cmd(), code(CMD_FLEE));
  s->handle_event(press(at("def", true)));
  ASSERT_TRUE(s->orders().pet_aiming());
  EXPECT_TRUE(s->orders().pet_aiming_defend());
  EXPECT_EQ(probe(*s).aim_tip(), AIM_GUARD_TIP);
  EXPECT_TRUE(probe(*s)._bar_lights().pet_lit.contains("def"));
  EXPECT_FALSE(probe(*s)._bar_lights().pet_lit.contains("atk")) << "a guard's aim is no attack";
  EXPECT_EQ(probe(*s).log_label(), "Defend");
  EXPECT_EQ(probe(*s).log_actor(), probe(*s).pet()->name);
  EXPECT_TRUE(probe(*s)._deciding()) << "the round waits for the guard's pick";
  // The pet itself: told, nothing armed, the aim still open.
  s->handle_event(press(over(*probe(*s).pet())));
  EXPECT_TRUE(s->orders().pet_aiming());
  EXPECT_FALSE(s->orders().pet_armed_cmd());
  ASSERT_FALSE(probe(*s).banner_runs().empty());
  EXPECT_EQ(probe(*s).banner_runs()[0].text, GUARD_SELF_LINE);
  EXPECT_EQ(probe(*s).log_label(), "Defend");
  // The character: the guard is armed on him and nothing holds the round.
  s->handle_event(press(over(*probe(*s).player())));
  EXPECT_FALSE(s->orders().pet_aiming());
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_DEFEND));
  EXPECT_EQ(s->orders().pet_armed_target(), probe(*s).player()->id);
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_FLEE));
  EXPECT_TRUE(s->orders().committed());
  EXPECT_FALSE(probe(*s)._deciding());
  // Any other aim of the pet reads as before.
  s->handle_event(press(at("atk", true)));
  EXPECT_EQ(probe(*s).aim_tip(), AIM_PET_TIP);
  EXPECT_TRUE(probe(*s)._bar_lights().pet_lit.contains("atk"));
}

// The opening line asks for a command and stands while the countdown does: once this
// side's orders are in, the strip stays up without it (the gauges charge, the round goes
// and plays) until a line of the round is written there; a line written over it before
// (a refusal, a remedy) is not the opening line and stays.
TEST_F(InputTest, TheOpeningLineLeavesOnceTheOrdersAreIn) {
  struct Case {
    const char* what;
    std::function<void(BattleScene&)> choose;
    std::string line;  // the strip's line after a few frames ("": none)
  };
  const Case cases[] = {
      {"nothing chosen", [](BattleScene&) {}, std::string(COUNTDOWN_TEXT)},
      {"the character's row alone, the pet's still open",
       [](BattleScene& s) { probe(s)._arm(code(CMD_ATTACK), probe(s).enemies()[0]->id); },
       std::string(COUNTDOWN_TEXT)},
      {"both rows answered",
       [](BattleScene& s) {
         probe(s)._arm(code(CMD_ATTACK), probe(s).enemies()[0]->id);
         probe(s)._arm_pet(code(CMD_ATTACK), probe(s).enemies()[0]->id);
       },
       ""},
      {"an escape, decided at once", [](BattleScene& s) { probe(s)._arm(code(CMD_FLEE), 0); }, ""},
      {"a remedy told before the orders",
       [](BattleScene& s) {
         probe(s)._press_pet("skill");  // no table: the strip names the remedy
         probe(s)._arm(code(CMD_ATTACK), probe(s).enemies()[0]->id);
         probe(s)._arm_pet(code(CMD_ATTACK), probe(s).enemies()[0]->id);
       },
       "No pet skills yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = fight();
    memory.on = false;
    c.choose(*s);
    for (int i = 0; i < 20; ++i) s->update(0.05);
    EXPECT_TRUE(probe(*s).banner_on()) << "the strip stays up";
    std::string line;
    for (const auto& run : probe(*s).banner_runs()) line += run.text;
    if (c.line.empty()) {
      EXPECT_EQ(line, "");
    } else {
      EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
    }
  }
}

TEST_F(InputTest, QuickBottlesArmTheStrongestOnTheRowsOwnUnit) {
  // Item types of the catalog that restore HP: the test takes them from the rules.
  auto s = fight();
  probe(*s)._quick_pot("player", "mp");
  EXPECT_FALSE(s->orders().armed_cmd()) << "an empty bag arms nothing";
  EXPECT_EQ(probe(*s).notice().line(), "You have no items that restore MP.");
  rec.sounds.clear();
  probe(*s).pet()->dead = true;
  probe(*s)._quick_pot("pet", "hp");
  EXPECT_TRUE(rec.sounds.empty()) << "a down unit's bottle makes no sound";
}

// The change picker is the pet status window, made through the installed maker: with
// none CHANGE opens nothing; with one a pick swaps the pet, a fallen pet is refused.
TEST_F(InputTest, TheChangePicker) {
  net::session::Pet a, b, old;
  a.uid = 11;
  b.uid = 12;
  old.uid = MY_PET;
  session.pets = {old, a, b};
  auto s = fight();
  probe(*s)._press_pet("change");
  EXPECT_FALSE(s->windows().pet_window()) << "no maker installed";
  std::function<void(const net::session::Pet&)> pick;
  std::size_t selected = 99;
  change_picker_maker() = [&](BattleScene&, std::function<void(const net::session::Pet&)> p,
                              std::size_t row) {
    pick = std::move(p);
    selected = row;
    return std::make_unique<Window>();
  };
  probe(*s)._press_pet("change");
  ASSERT_TRUE(s->windows().pet_window());
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(probe(*s).log_label(), "Change");
  EXPECT_EQ(probe(*s)._changeable_pets().size(), 2u);
  probe(*s)._downed_pets().insert(12);
  pick(b);
  EXPECT_TRUE(s->windows().pet_window()) << "a fallen pet is refused and the picker stays";
  EXPECT_EQ(probe(*s).banner_runs()[0].text, refuse_text(4));
  pick(a);
  EXPECT_FALSE(s->windows().pet_window());
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_CHANGE));
  EXPECT_EQ(s->orders().pet_armed_target(), 11);
  EXPECT_EQ(probe(*s).log_label(), "Change");
  // With no pet out the pick spends the character's turn.
  probe(*s).pet()->dead = true;
  probe(*s)._press_pet("change");
  EXPECT_EQ(selected, 0u);
  pick(a);
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_CHANGE));
  change_picker_maker() = nullptr;
}

// The picker opens on the row of the pet that is out, whichever pet the table marks
// active; with none out, or the one out not listed, on the first row.
TEST_F(InputTest, TheChangePickerOpensOnThePetThatIsOut) {
  std::size_t selected = 99;
  change_picker_maker() = [&](BattleScene&, std::function<void(const net::session::Pet&)>, std::size_t row) {
    selected = row;
    return std::make_unique<Window>();
  };
  net::session::Pet a, b, out;
  a.uid = 11;
  a.flags = rules::pets::FLAG_ACTIVE;  // the table's active pet is not the one out
  b.uid = 12;
  out.uid = MY_PET;
  struct Case {
    std::vector<net::session::Pet> table;
    bool pet_down;
    std::size_t want;
  };
  const Case cases[] = {
      {{a, b, out}, false, 2},
      {{out, a, b}, false, 0},
      {{a, b}, false, 0},
      {{a, out, b}, true, 0},
  };
  for (const Case& c : cases) {
    session.pets = c.table;
    auto s = fight();
    probe(*s).pet()->dead = c.pet_down;
    selected = 99;
    probe(*s)._press_pet("change");
    ASSERT_TRUE(s->windows().pet_window());
    EXPECT_EQ(selected, c.want) << c.table.size() << " " << c.pet_down;
  }
  change_picker_maker() = nullptr;
}

}  // namespace
}  // namespace ks2::client::world::battle

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

TEST(OpaqueAt, KeyOrAlphaDecides) {
  gfx::Surface alpha = gfx::make_surface({4, 2}, true);
  gfx::set_pixel(alpha.get(), 1, 0, {9, 9, 9, 1});
  gfx::Surface keyed = gfx::make_surface({4, 2}, false);
  gfx::set_pixel(keyed.get(), 0, 0, {255, 0, 255, 0});
  gfx::set_pixel(keyed.get(), 1, 0, {255, 0, 254, 255});
  SDL_SetColorKey(keyed.get(), SDL_TRUE, SDL_MapRGB(keyed->format, 255, 0, 255));
  const std::tuple<SDL_Surface*, double, double, bool> cases[] = {
      {alpha.get(), 0, 0, false},    {alpha.get(), 1, 0, true},  {alpha.get(), 1.9, 0.7, true},
      {alpha.get(), -0.5, 0, false},  // cut toward zero: column 0, which is clear
      {alpha.get(), -1, 0, false},   {alpha.get(), 4, 0, false}, {alpha.get(), 1, 2, false},
      {keyed.get(), 0, 0, false},    {keyed.get(), 1, 0, true},  {keyed.get(), 2, 0, true},
      {nullptr, 0, 0, false},
  };
  for (const auto& [frame, x, y, want] : cases) EXPECT_EQ(_opaque_at(frame, x, y), want) << x << "," << y;
}

class UnitUnderTest : public BattleFixture {
 protected:
  UnitUnderTest() { ks2::test::write_fighter(dir.path(), BIG_SHEET, 60, 90); }
  static constexpr std::uint32_t BIG_SHEET = 102;
  std::unique_ptr<BattleScene> field() {
    auto s = scene(
        {fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, BIG_SHEET), fighter(901, 11, 1, MONSTER_SHEET)});
    probe(*s).zoom() = 1.0;
    probe(*s).cam() = 0.0;
    return s;
  }
  static SDL_Surface* frame_of(Unit& u) { return u.sprite->current()->image; }
};

TEST_F(UnitUnderTest, DrawnPixelsFirstThenTheGrownBoxTheUnitOnTopFirst) {
  auto s = field();
  Unit& big = *probe(*s).enemies()[0];
  Unit& small = *probe(*s).enemies()[1];
  ASSERT_EQ(frame_of(big)->w, 60);
  ASSERT_EQ(frame_of(small)->w, 24);
  // Same ground row: the one nearer the middle (larger x) is drawn on top.
  big.pos = {200.0, 300.0};
  small.pos = {210.0, 300.0};
  const auto sx = [&](int fx) { return 210 - 12 + fx; };  // small's frame column fx on screen
  const auto sy = [&](int fy) { return 300 - 39 + fy; };
  EXPECT_EQ(s->_enemy_at({sx(5), sy(20)}), &small) << "the drawn pixel of the front sprite";
  // A hole in the front sprite shows the back one.
  SDL_Surface* f = frame_of(small);
  for (int y = 10; y < 20; ++y)
    for (int x = 2; x < 8; ++x) gfx::set_pixel(f, x, y, {0, 0, 0, 0});
  EXPECT_EQ(s->_enemy_at({sx(4), sy(15)}), &big) << "through the front sprite's transparent pixels";
  // Neither drawn: the grown box, 6 px a side, of the unit on top first.
  const int big_left = 200 - 30;
  EXPECT_EQ(s->_enemy_at({big_left - 6, 250}), &big);
  EXPECT_EQ(s->_enemy_at({big_left - 7, 250}), nullptr);
  // Two units on one point: the one drawn last (later in the list) is on top and wins.
  big.pos = small.pos;
  EXPECT_EQ(s->_enemy_at({sx(20), sy(30)}), &small);
  EXPECT_EQ(probe(*s)._unit_under({0, 0}, {}, false), nullptr);
  // Gone and dead units are no targets; a downed character is still an ally to pick.
  small.dead = true;
  EXPECT_EQ(s->_enemy_at({sx(20), sy(30)}), &big);
  probe(*s).player()->dead = true;
  EXPECT_EQ(s->_ally_at({static_cast<int>(probe(*s).player()->pos[0]),
                         static_cast<int>(probe(*s).player()->pos[1]) - 10}),
            probe(*s).player());
  probe(*s).player()->gone = true;
  EXPECT_EQ(s->_ally_at({static_cast<int>(probe(*s).player()->pos[0]),
                         static_cast<int>(probe(*s).player()->pos[1]) - 10}),
            nullptr);
}

TEST_F(UnitUnderTest, TheZoomDividesThePoint) {
  auto s = field();
  probe(*s).zoom() = 0.9;
  Unit& big = *probe(*s).enemies()[0];
  probe(*s).enemies()[1]->pos = {700.0, 100.0};
  big.pos = {130.0, 190.0};  // frame 100..160 x 101..191
  EXPECT_EQ(s->_enemy_at({90, 90}), &big) << "(90, 90) is tested at (100, 100)";
  probe(*s).zoom() = 1.0;
  EXPECT_EQ(s->_enemy_at({90, 90}), nullptr);
}

}  // namespace
}  // namespace ks2::client::world::battle
