#include "core/log.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::core::log {
namespace {

TEST(Log, NamedLoggersShareTheCaptureSink) {
  test::LogCapture capture;
  get("ks2.test")->warn("settings unreadable ({}) — starting from defaults", "boom");
  get("client.settings")->warn("other");
  EXPECT_EQ(get("ks2.test"), get("ks2.test"));
  EXPECT_TRUE(capture.contains("settings unreadable (boom)", "ks2.test"));
  EXPECT_TRUE(capture.contains("other", "client.settings"));
  EXPECT_FALSE(capture.contains("other", "ks2.test"));
}

}  // namespace
}  // namespace ks2::core::log
