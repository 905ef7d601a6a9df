// The skill hotkey rules: labels and refusals of key events, and the per-character rows
// of the settings file (kept per scope, shared with other clients, a label never on two
// skills, hand edits read defensively).
#include "client/world/skillkeys.h"

#include <gtest/gtest.h>

#include "client/app.h"
#include "client/net/session.h"
#include "client/settings.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::world::skillkeys {
namespace {

Event key(std::int32_t code, std::uint16_t mod) { return test::key_down(code, "", mod); }

TEST(SkillKeys, LabelsAndRefusals) {
  const std::tuple<std::int32_t, std::uint16_t, std::string, std::string> cases[] = {
      {SDLK_q, KMOD_LALT, "Q", ""},
      {SDLK_q, KMOD_RALT | KMOD_CAPS | KMOD_NUM, "Q", ""},
      {SDLK_KP_0, KMOD_LALT, "0", ""},
      {SDLK_9, KMOD_LALT, "9", ""},
      {SDLK_q, KMOD_NONE, "", std::string(NEEDS_ALT)},
      {SDLK_q, KMOD_LALT | KMOD_RCTRL, "", std::string(NEEDS_ALT)},
      {SDLK_q, KMOD_LALT | KMOD_RGUI, "", std::string(NEEDS_ALT)},
      {SDLK_SPACE, KMOD_LALT, "", std::string(NOT_A_KEY)},
      {SDLK_KP_ENTER, KMOD_LALT, "", std::string(NOT_A_KEY)},
      {SDLK_KP_1, KMOD_LALT, "", std::string(RESERVED_1)},
      {SDLK_2, KMOD_LALT, "", std::string(RESERVED_2)},
      {SDLK_LALT, KMOD_LALT, "", ""},
      {SDLK_CAPSLOCK, KMOD_NONE, "", ""},
      {SDLK_MODE, KMOD_MODE, "", ""},
  };
  for (const auto& [code, mod, label, why] : cases) {
    EXPECT_EQ(label_of(key(code, mod)), label) << code << "/" << mod;
    EXPECT_EQ(refusal(key(code, mod)), why) << code << "/" << mod;
  }
  EXPECT_EQ(text_of("Q"), "Alt+Q");
  EXPECT_EQ(text_of(""), "");
}

TEST(SkillKeys, RowsPerCharacterInTheSettingsFile) {
  test::KitArt art;
  test::ShellRig rig;
  auto app = test::make_kit_app(rig, art);
  test::OfflineSession offline;
  rig.probe->session->real_session = &offline.s;
  testing::reset();
  // No character name: no scope, no keys, no change.
  set_key(*app, 5, "Q");
  EXPECT_EQ(key_of(*app, 5), "");
  offline.s.selected_name = "Amber";
  EXPECT_EQ(scope_of(*app), "local:Amber");
  set_key(*app, 5, "q");
  set_key(*app, 6, "Q");  // moves Q from 5 to 6
  set_key(*app, 7, "3");
  EXPECT_EQ(keys(*app), (std::map<std::int64_t, std::string>{{6, "Q"}, {7, "3"}}));
  EXPECT_EQ(skill_for(*app, key(SDLK_q, KMOD_LALT)), 6);
  EXPECT_EQ(skill_for(*app, key(SDLK_KP_3, KMOD_LALT)), 7);
  EXPECT_EQ(skill_for(*app, key(SDLK_w, KMOD_LALT)), 0);
  set_key(*app, 7, "");
  set_key(*app, 8, "1");  // reserved: refused
  set_key(*app, 0, "W");
  EXPECT_EQ(keys(*app), (std::map<std::int64_t, std::string>{{6, "Q"}}));
  // Another client writes another character's row and a bad entry into ours: both read.
  settings::edit([](core::Json& v) {
    v["skill_hotkeys"]["local:Birch"] = {{"9", "Z"}};
    v["skill_hotkeys"]["local:Amber"]["x1"] = "R";
    v["skill_hotkeys"]["local:Amber"]["12"] = 5;
    v["skill_hotkeys"]["local:Amber"]["13"] = "T";
    v["other"] = true;
  });
  EXPECT_EQ(keys(*app), (std::map<std::int64_t, std::string>{{6, "Q"}, {13, "T"}}));
  offline.s.selected_name = "Birch";
  EXPECT_EQ(key_of(*app, 9), "Z");
  EXPECT_EQ(settings::load()["other"], true);
  EXPECT_EQ(_row(core::Json("junk"), "local:Amber"), (std::map<std::int64_t, std::string>{}));
  testing::reset();
}

}  // namespace
}  // namespace ks2::client::world::skillkeys
