#include "client/platform/crashlog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/user_env.h"

namespace ks2::client::crashlog {
namespace {

[[gnu::noinline]] void deep_thrower() {
  throw core::DecodeError("not a VEXA MEDIA FILE");
}

// Runs `body` under the crash handler the way main does: with nothing above it that
// would catch (a thread of its own).
void guarded_in_thread(void (*body)()) {
  std::thread([body] { run_guarded(body); }).join();
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CrashLog, HeaderNamesTheLocalTimeAndTheVersion) {
  test::ScopedEnv tz("TZ", "UTC");
  tzset();
  EXPECT_EQ(header(0), "--- 1970-01-01 00:00:00 client 1.3.20.1\n");
  EXPECT_EQ(header(1791407643), "--- 2026-10-07 21:14:03 client 1.3.20.1\n");
}

TEST(CrashLog, DescribesKindMessageAndPlace) {
  const std::string core_error = describe(std::make_exception_ptr(core::DecodeError("bad sheet")));
  EXPECT_NE(core_error.find("raised at "), std::string::npos);
  EXPECT_NE(core_error.find("crashlog_test.cpp"), std::string::npos);
  EXPECT_TRUE(core_error.ends_with("\nDecodeError: bad sheet\n"));
  EXPECT_EQ(describe(std::make_exception_ptr(std::out_of_range("index 9"))), "std::out_of_range: index 9\n");
  EXPECT_EQ(describe(std::make_exception_ptr(42)), "int\n");
  EXPECT_EQ(kind_of(std::make_exception_ptr(core::IoError("x", 5))), "IoError");

  const std::string chain = call_chain();
  EXPECT_TRUE(chain.starts_with("Traceback (most recent call last):\n"));
  const std::string whole = block(std::make_exception_ptr(std::runtime_error("boom")), chain, 0);
  EXPECT_TRUE(whole.starts_with("--- "));
  EXPECT_TRUE(whole.ends_with("std::runtime_error: boom\n"));
}

TEST(CrashLog, AppendsAndNeverTruncates) {
  test::TempDir dir;
  append(dir / "crash.log", "one\n");
  append(dir / "crash.log", "two\n");
  EXPECT_EQ(core::read_file(dir / "crash.log"), "one\ntwo\n");
  EXPECT_THROW(append(dir.path(), "x"), core::IoError);  // a folder cannot be appended to
}

TEST(CrashLog, NothingIsWrittenWhenTheBodyEndsNormally) {
  test::IsolatedUser user;
  int runs = 0;
  static int* counter = nullptr;
  counter = &runs;
  guarded_in_thread([] { ++*counter; });
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(fs::exists(path()));
}

using CrashLogDeathTest = ::testing::Test;

TEST_F(CrashLogDeathTest, AnEscapingErrorAddsOneBlockAndEndsTheProgram) {
  test::IsolatedUser user;
  fs::create_directories(user.tree() / "data");
  EXPECT_EXIT(guarded_in_thread(deep_thrower), ::testing::KilledBySignal(SIGABRT),
              "DecodeError: not a VEXA MEDIA FILE");
  const std::string once = core::read_file(user.tree() / "data" / "crash.log");
  EXPECT_EQ(count(once, "--- "), 1u);
  EXPECT_NE(once.find("client 1.3.20.1\nTraceback (most recent call last):\n"), std::string::npos);
  EXPECT_TRUE(once.ends_with("DecodeError: not a VEXA MEDIA FILE\n"));
  EXPECT_NE(once.find("raised at "), std::string::npos);
  if (once.find("(no call chain") == std::string::npos) {
    EXPECT_NE(once.find("deep_thrower"), std::string::npos) << once;  // the chain reaches the throw
  }

  EXPECT_EXIT(guarded_in_thread([] { throw std::logic_error("second"); }), ::testing::KilledBySignal(SIGABRT),
              "second");
  const std::string twice = core::read_file(user.tree() / "data" / "crash.log");
  EXPECT_TRUE(twice.starts_with(once));  // oldest first
  EXPECT_EQ(count(twice, "--- "), 2u);
  EXPECT_TRUE(twice.ends_with("std::logic_error: second\n"));
}

TEST_F(CrashLogDeathTest, AnUnwritableLogStillEndsTheProgramWithTheSameError) {
  test::IsolatedUser user;
  fs::create_directories(user.tree());
  core::write_atomic(user.tree() / "data", "not a folder");  // so crash.log cannot be made
  EXPECT_EXIT(guarded_in_thread(deep_thrower), ::testing::KilledBySignal(SIGABRT), "not a VEXA MEDIA FILE");
  EXPECT_EQ(core::read_file(user.tree() / "data"), "not a folder");
}

}  // namespace
}  // namespace ks2::client::crashlog
