/*
 * Checks that text sent to standard error while a capture lives is held for take(), and that it
 * flows normally again afterwards.
 */
#include "client/platform/stderr_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace ks2::client::platform {
namespace {

TEST(StderrCapture, HoldsBackWhatALibraryPrintsAndRestoresStandardError) {
  std::string held;
  {
    StderrCapture capture;
    std::fputs("ALSA lib pcm.c: cannot find card\n", stderr);
    const char raw[] = "written to the descriptor\n";
    // Goes past the stdio buffer, so the capture has to work on the descriptor itself.
    ASSERT_EQ(::write(STDERR_FILENO, raw, std::strlen(raw)), static_cast<ssize_t>(std::strlen(raw)));
    held = capture.take();
    // take() also empties what was held.
    EXPECT_EQ(capture.take(), "");
  }
  EXPECT_EQ(held, "ALSA lib pcm.c: cannot find card\nwritten to the descriptor\n");
  // Standard error is back: what goes there now is not held.
  testing::internal::CaptureStderr();
  std::fputs("after\n", stderr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n");
}

}  // namespace
}  // namespace ks2::client::platform
