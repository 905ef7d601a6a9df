/*
 * Runs pairs of KS2_PRISON_HOUR and KS2_MUTE_WAIT_SCALE values through settings_problem() and
 * check_settings(), which must agree: where the first returns no line the second does not throw,
 * and where it returns one the second throws a ValueError that carries it.
 */
#include "server/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/error.h"
#include "rules/chat/mute.h"
#include "tests/support/temp_dir.h"

namespace ks2::server {
namespace {

// Which settings stop the server's start, and with what line.
TEST(ServerSettings, AnUnusableSettingStopsTheStartWithALine) {
  struct Case {
    std::optional<std::string> hour, scale;
    std::optional<std::string> line;  // the start's refusal; nothing: the start goes on
  };
  // Zero is refused for the hour but accepted for the scale, whose range starts at 0. Blanks
  // around a number, as in " 90 ", do not spoil it.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"60", "0", std::nullopt},
      {" 90 ", "0.5", std::nullopt},
      {"", "", std::nullopt},
      {"soon", std::nullopt, "KS2_PRISON_HOUR=\"soon\" is not a positive whole number of seconds"},
      {"0", std::nullopt, "KS2_PRISON_HOUR=\"0\" is not a positive whole number of seconds"},
      {std::nullopt, "abc", "KS2_MUTE_WAIT_SCALE must be a finite number from 0 to 1000, not 'abc'"},
      {std::nullopt, "-1", "KS2_MUTE_WAIT_SCALE must be a finite number from 0 to 1000, not '-1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour.value_or("(unset)") + " / " + c.scale.value_or("(unset)"));
    const test::ScopedEnv hour("KS2_PRISON_HOUR", c.hour);
    const test::ScopedEnv scale("KS2_MUTE_WAIT_SCALE", c.scale);
    EXPECT_EQ(settings_problem(), c.line);
    if (c.line) {
      try {
        check_settings();
        ADD_FAILURE() << "the start went on";
      } catch (const core::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), *c.line + "; mend it, then start again");
      }
    } else {
      EXPECT_NO_THROW(check_settings());
    }
  }
  // By now the last case's ScopedEnv objects are gone, so the scale is read again without that
  // case's "-1".
  rules::chat::reload_mute_wait_scale();
}

}  // namespace
}  // namespace ks2::server
