// The skill hotkey rules: labels and refusals of key events, and the per-character rows
// of the settings file (kept per scope, shared with other clients, a label never on two
// skills, hand edits read defensively).
#include "client/ui/skillkeys.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/platform/settings.h"
#include "client/shell/app.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"

namespace ks2::client::world::skillkeys {
namespace {

Event key(std::int32_t code, std::uint16_t mod) {
  return test::key_down(code, "", mod);
}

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
      {SDLK_7, KMOD_LALT, "7", ""},
      {SDLK_KP_7, KMOD_LALT, "7", ""},
      {SDLK_q, KMOD_LALT | KMOD_LSHIFT, "Q", ""},
      {SDLK_F5, KMOD_LALT, "", std::string(NOT_A_KEY)},
      // AltGr held: the chord is text for the chat.
      {SDLK_q, KMOD_RALT | KMOD_MODE, "", std::string(NEEDS_ALT)},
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
  EXPECT_EQ(keys(*app), (Row{{6, "Q"}, {7, "3"}}));
  EXPECT_EQ(skill_for(*app, key(SDLK_q, KMOD_LALT)), 6);
  EXPECT_EQ(skill_for(*app, key(SDLK_KP_3, KMOD_LALT)), 7);
  EXPECT_EQ(skill_for(*app, key(SDLK_w, KMOD_LALT)), 0);
  set_key(*app, 7, "");
  set_key(*app, 8, "1");  // reserved: refused
  set_key(*app, 0, "W");
  EXPECT_EQ(keys(*app), (Row{{6, "Q"}}));
  // Another client writes another character's row and a bad entry into ours: both read.
  settings::edit([](core::Json& v) {
    v["skill_hotkeys"]["local:Birch"] = {{"9", "Z"}};
    v["skill_hotkeys"]["local:Amber"]["x1"] = "R";
    v["skill_hotkeys"]["local:Amber"]["12"] = 5;
    v["skill_hotkeys"]["local:Amber"]["13"] = "T";
    v["other"] = true;
  });
  EXPECT_EQ(keys(*app), (Row{{12, "5"}, {13, "T"}, {6, "Q"}}));  // in the row's stored order
  offline.s.selected_name = "Birch";
  EXPECT_EQ(key_of(*app, 9), "Z");
  EXPECT_EQ(settings::load()["other"], true);
  EXPECT_EQ(_row(core::Json("junk"), "local:Amber"), Row{});
  testing::reset();
}

// A hand-edited row of any shape reads as the keys it can carry, in its stored order.
TEST(SkillKeys, HandEditedRows) {
  const auto row_of = [](core::Json row) {
    return _row(core::Json{{"skill_hotkeys", {{"s:A", row}}}}, "s:A");
  };
  const std::pair<core::Json, Row> cases[] = {
      {core::Json::parse(R"({"abc":"Q","-3":"W","7":"e","8":5,"9":"F1","10":"1"})"), {{7, "E"}, {8, "5"}}},
      // A decimal integer names a skill, with a sign and blanks around it; other digits,
      // exponents, inner blanks and a bare sign do not.
      {core::Json::parse(R"({" 7":"Q","+7":"W","7 ":"E"," +8\t":"R","-9":"T","00010":"Y"})"),
       {{7, "E"}, {8, "R"}, {10, "Y"}}},
      {core::Json::parse(R"({"٧":"R","1e2":"T","0x10":"Y","0":"U","1 2":"I","+":"O"," ":"P","+-3":"A"})"),
       {}},
      {core::Json::parse(R"({"30":"Q","12":"Q"})"), {{30, "Q"}, {12, "Q"}}},
      {core::Json::parse(R"({"4":null,"5":false,"6":["Q"],"7":{"a":1},"8":1.5,"9":"QQ","10":0,"11":""})"),
       {}},
      {core::Json::parse(R"({"12":"0","13":9})"), {{12, "0"}, {13, "9"}}},
      {core::Json::parse(R"(["Q"])"), {}},
      {core::Json("Q"), {}},
      {core::Json(17), {}},
      {core::Json::parse(R"({"99999999999999999999":"Q"})"), {}},
  };
  for (const auto& [row, want] : cases) EXPECT_EQ(row_of(row), want) << row.dump();
  // A row keeps at most 34 keys, however many members a hand edit gave it.
  core::Json big = core::Json::object();
  for (int i = 1; i <= 500; ++i) big[std::to_string(i)] = "Q";
  EXPECT_EQ(row_of(big).size(), MAX_ROW);
  EXPECT_EQ(_row(core::Json{{"skill_hotkeys", core::Json::array()}}, "s:A"), Row{});
  EXPECT_EQ(_row(core::Json(nullptr), "s:A"), Row{});
}

// Two clients on one settings file see each other's keys at their next look; a table
// that another client dropped or broke leaves the copy in memory as it was.
TEST(SkillKeys, TwoClientsShareOneFile) {
  test::KitArt art;
  test::ShellRig rig_a, rig_b;
  auto a = test::make_kit_app(rig_a, art);
  auto b = test::make_kit_app(rig_b, art);
  test::OfflineSession sa, sb;
  rig_a.probe->session->real_session = &sa.s;
  rig_b.probe->session->real_session = &sb.s;
  sa.s.selected_name = sb.s.selected_name = "Amber";
  testing::reset();
  set_key(*a, 40, "Q");
  testing::reset();  // the other process has its own stamp
  EXPECT_EQ(key_of(*b, 40), "Q");
  set_key(*b, 41, "W");
  testing::reset();
  EXPECT_EQ(skill_for(*a, key(SDLK_w, KMOD_LALT)), 41);
  EXPECT_EQ(key_of(*a, 40), "Q");
  // The table turned into a list by a hand edit: the copy in memory stays.
  settings::edit([](core::Json& v) { v["skill_hotkeys"] = core::Json::array({1, 2}); });
  testing::reset();
  EXPECT_EQ(key_of(*a, 41), "W");
  // A later change writes a table again, with this character's row alone.
  set_key(*a, 42, "E");
  EXPECT_EQ(settings::load()["skill_hotkeys"], (core::Json{{"local:Amber", {{"42", "E"}}}}));
  testing::reset();
}

}  // namespace
}  // namespace ks2::client::world::skillkeys
