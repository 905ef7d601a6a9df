/*
 * Checks the crash log from its smallest text pieces up to whole crashes. The first tests compare
 * strings: the header, the description of an exception, the escaped message and the block that
 * joins them with a call chain. The next ones append to files in a temporary folder to pin the
 * size bound. The death tests let an exception escape in a child process, then read in the parent
 * the data/crash.log the child left in the isolated user's tree. That file is the only thing the
 * two processes share, so its folder is made before the child runs.
 */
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

// Kept out of line so that it has a frame of its own: a death test looks for this function's name
// in the logged call chain.
[[gnu::noinline]] void deep_thrower() {
  throw core::DecodeError("not a VEXA MEDIA FILE");
}

// Runs `body` under the crash handler the way main does: with nothing above it that
// would catch (a thread of its own).
void guarded_in_thread(void (*body)()) {
  // GoogleTest can catch what a test body throws, which would hide an escaping error; a new thread
  // has no such catch above it. The join makes what the body wrote visible to the caller.
  std::thread([body] { run_guarded(body); }).join();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CrashLog, HeaderNamesTheLocalTimeAndTheVersion) {
  test::ScopedEnv tz("TZ", "UTC");
  // Changing TZ alone does not make the C library read it again; without this call an earlier zone
  // could stay in force.
  tzset();
  EXPECT_EQ(header(0), "--- 1970-01-01 00:00:00 client 1.3.20.1\n");
  // 279 days, 21 hours, 14 minutes and 3 seconds after the start of 2026 in UTC.
  EXPECT_EQ(header(1791407643), "--- 2026-10-07 21:14:03 client 1.3.20.1\n");
}

TEST(CrashLog, DescribesKindMessageAndPlace) {
  // Nothing is thrown here, yet the description must name this source file: the place comes with
  // the error object's construction.
  const std::string core_error = describe(std::make_exception_ptr(core::DecodeError("bad sheet")));
  EXPECT_NE(core_error.find("raised at "), std::string::npos);
  EXPECT_NE(core_error.find("crashlog_test.cpp"), std::string::npos);
  EXPECT_TRUE(core_error.ends_with("\nDecodeError: bad sheet\n"));
  // Exact matches from here: a standard exception has no place line, and an int has no message
  // either, so only its type is left.
  EXPECT_EQ(describe(std::make_exception_ptr(std::out_of_range("index 9"))), "std::out_of_range: index 9\n");
  EXPECT_EQ(describe(std::make_exception_ptr(42)), "int\n");
  EXPECT_EQ(kind_of(std::make_exception_ptr(core::IoError("x", 5))), "IoError");

  const std::string chain = call_chain();
  EXPECT_TRUE(chain.starts_with("Traceback (most recent call last):\n"));
  const std::string whole = block(std::make_exception_ptr(std::runtime_error("boom")), chain, 0);
  EXPECT_TRUE(whole.starts_with("--- "));
  EXPECT_TRUE(whole.ends_with("std::runtime_error: boom\n"));
}

// A message may carry what a server sent: it reaches the log as one escaped line, bounded.
TEST(CrashLog, AMessageIsWrittenEscapedOnOneLineAndBounded) {
  struct Case {
    std::string what;
    std::string line;
  };
  const std::string long_what(3 * WHAT_MAX, 'w');
  const std::string long_cut =
      std::string(WHAT_MAX, 'w') + "... (cut; " + std::to_string(long_what.size()) + " bytes in all)";
  // The bound counts characters before escaping. One newline too many is cut, and the WHAT_MAX
  // kept ones come out as twice as many characters.
  const std::string wide(WHAT_MAX + 1, '\n');  // every character escapes to two
  const Case cases[] = {
      {"plain words", "plain words"},
      {"forged\n--- 2026-01-01 00:00:00 client 9\nDecodeError: x",
       "forged\\n--- 2026-01-01 00:00:00 client 9\\nDecodeError: x"},
      {std::string("bell\x07 esc\x1b[2J cr\r tab\t del\x7f"), "bell\\x07 esc\\x1b[2J cr\\r tab\\t del\\x7f"},
      {long_what, long_cut},
      {wide,
       [&] {
         std::string esc;
         for (std::size_t i = 0; i < WHAT_MAX; ++i) esc += "\\n";
         return esc + "... (cut; " + std::to_string(wide.size()) + " bytes in all)";
       }()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_line(c.what), c.line);
    EXPECT_EQ(describe(std::make_exception_ptr(std::runtime_error(c.what))),
              "std::runtime_error: " + c.line + "\n");
    const std::string core_error = describe(std::make_exception_ptr(core::DecodeError(c.what)));
    EXPECT_TRUE(core_error.ends_with("\nDecodeError: " + c.line + "\n"));
    EXPECT_EQ(count(core_error, "\n"), 2u);  // the place and the message, nothing more
  }
}

TEST(CrashLog, AppendsAndNeverTruncates) {
  test::TempDir dir;
  append(dir / "crash.log", "one\n");
  append(dir / "crash.log", "two\n");
  EXPECT_EQ(core::read_file(dir / "crash.log"), "one\ntwo\n");
  EXPECT_THROW(append(dir.path(), "x"), core::IoError);  // a folder cannot be appended to
}

// A log that would pass its bound becomes the older file and a new one is begun.
TEST(CrashLog, ALogPastItsBoundMovesToTheOlderFile) {
  test::TempDir dir;
  // Two bytes short of the bound, so the two bytes of "b\n" fill it exactly and nothing moves; the
  // next two would pass it, so the full file is moved before they are written.
  const std::string full(CRASH_LOG_BYTES - 2, 'a');
  append(dir / "crash.log", full);
  append(dir / "crash.log", "b\n");  // just within the bound
  EXPECT_EQ(core::read_file(dir / "crash.log").size(), CRASH_LOG_BYTES);
  append(dir / "crash.log", "c\n");
  EXPECT_EQ(core::read_file(dir / "crash.log"), "c\n");
  EXPECT_EQ(core::read_file(dir / "crash.1.log"), full + "b\n");
  // The first append takes crash.log from 2 bytes to exactly the bound. The second and third would
  // each pass it, so each moves the file, and crash.1.log has to be replaced, not added to.
  for (int i = 0; i < 3; ++i) append(dir / "crash.log", full);
  EXPECT_LE(fs::file_size(dir / "crash.log"), CRASH_LOG_BYTES);
  EXPECT_LE(fs::file_size(dir / "crash.1.log"), CRASH_LOG_BYTES);
}

TEST(CrashLog, NothingIsWrittenWhenTheBodyEndsNormally) {
  test::IsolatedUser user;
  int runs = 0;
  // The body is a plain function pointer, so its lambda can capture nothing; it reaches the local
  // count through this static pointer.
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
  // The statement runs in a child process, and the text is a pattern sought in the child's error
  // output. The error must therefore reach both that stream and the file.
  EXPECT_EXIT(guarded_in_thread(deep_thrower), ::testing::KilledBySignal(SIGABRT),
              "DecodeError: not a VEXA MEDIA FILE");
  const std::string once = core::read_file(user.tree() / "data" / "crash.log");
  // Each block opens with one header, so counting its dashes counts the blocks.
  EXPECT_EQ(count(once, "--- "), 1u);
  EXPECT_NE(once.find("client 1.3.20.1\nTraceback (most recent call last):\n"), std::string::npos);
  EXPECT_TRUE(once.ends_with("DecodeError: not a VEXA MEDIA FILE\n"));
  EXPECT_NE(once.find("raised at "), std::string::npos);
  // The log may say that it has no call chain; the function's name is asked for only when there is
  // one.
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

TEST_F(CrashLogDeathTest, AServersWordsInTheMessageReachTheFileEscapedAndBounded) {
  test::IsolatedUser user;
  fs::create_directories(user.tree() / "data");
  EXPECT_EXIT(guarded_in_thread([] {
                throw std::runtime_error("notice: a\nDecodeError: forged\x1b[31m" + std::string(50000, 'z'));
              }),
              ::testing::KilledBySignal(SIGABRT), "forged");
  const std::string log = core::read_file(user.tree() / "data" / "crash.log");
  // The header and chain above have line ends of their own, so the checks on the message start at
  // its kind.
  const std::size_t at = log.find("std::runtime_error: ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string last = log.substr(at);
  EXPECT_EQ(count(last, "\n"), 1u);  // one line, its own end
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(log.find("\nDecodeError: forged"), std::string::npos);
  EXPECT_TRUE(last.starts_with("std::runtime_error: notice: a\\nDecodeError: forged\\x1b[31mzzz"))
      << last.substr(0, 80);
  EXPECT_TRUE(last.ends_with(" bytes in all)\n"));
  // The spare 100 covers 20 characters of kind, 4 added by the two escapes, 29 of cut note and the
  // line end: 54 in all.
  EXPECT_LT(last.size(), WHAT_MAX + 100);
}

TEST_F(CrashLogDeathTest, AnUnwritableLogStillEndsTheProgramWithTheSameError) {
  test::IsolatedUser user;
  fs::create_directories(user.tree());
  core::write_atomic(user.tree() / "data", "not a folder");  // so crash.log cannot be made
  // The failure to write the log must not take the place of the first error, whose message is
  // still expected on the error stream.
  EXPECT_EXIT(guarded_in_thread(deep_thrower), ::testing::KilledBySignal(SIGABRT), "not a VEXA MEDIA FILE");
  EXPECT_EQ(core::read_file(user.tree() / "data"), "not a folder");
}

}  // namespace
}  // namespace ks2::client::crashlog
