/*
 * Checks that the friend store keeps its file whole through damage, failed writes, crashes and
 * delayed saves, and that renames, removals, marks and settings reach the right rows. Changes are
 * made on a held document and saved at once or after a delay, with flush() forcing the save and
 * reload() forcing a fresh read. Tests that need a process to die fork a child, let it change the
 * store, then reopen the file in the parent.
 */
#include "rules/friends/store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/error.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "tests/rules/friends/fixture.h"

namespace ks2::rules::friends {
namespace {

using namespace test_fixture;

// The exact bytes of a store with nothing in it. Member order and the closing newline matter, as
// the tests compare whole files with it.
constexpr const char* EMPTY =
    "{\"links\":{},\"blocks\":{},\"bonds\":{},\"mail\":{},\"settings\":{},\"marriages\":{},\"history\":{},"
    "\"next_mail\":1}\n";

// Lists the files the store has set aside, known by ".bad-" in their names.
std::vector<fs::path> aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path());
  return out;
}

TEST(FriendStore, WhatEachFileBecomesAndTheBytesLeftAfterAnAdd) {
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    bool damaged;
    std::string after;  // the store file after add(1, 2) at time 5
  };
  const std::string added =
      "{\"links\":{\"1\":{\"2\":5.0}},\"blocks\":{},\"bonds\":{},\"mail\":{},\"settings\":{},\"marriages\":{}"
      ","
      "\"history\":{},\"next_mail\":1}\n";
  // One wrong value anywhere makes the whole file count as damaged: it is set aside and the store
  // starts empty, so the link to 3 is not carried over. Missing or unknown members are no damage:
  // "zz" keeps its value and its place, and the missing tables are added after it.
  const std::vector<Case> cases{
      {"missing", "", false, added},
      {"not JSON", "{\"links\": {", true, added},
      {"not an object", "[1]", true, added},
      {"links not an object", R"({"links": []})", true, added},
      {"a time that is text", R"({"links": {"1": {"3": "soon"}}})", true, added},
      {"a setting that is not a flag", R"({"settings": {"1": {"allow_add": 1}}})", true, added},
      {"a mail box that is not a list", R"({"mail": {"1": {}}})", true, added},
      {"next_mail that is text", R"({"next_mail": "7"})", true, added},
      {"members missing and one unknown", R"({"zz": [1], "links": {}})", false,
       "{\"zz\":[1],\"links\":{\"1\":{\"2\":5.0}},\"blocks\":{},\"bonds\":{},\"mail\":{},\"settings\":{},"
       "\"marriages\":{},\"history\":{},\"next_mail\":1}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture log;
    Friends f(c.bytes);
    EXPECT_EQ(add(*f, 1, 2, 5.0), ADDED);
    EXPECT_EQ(f.bytes(), c.after);
    const auto kept = aside(f.dir.path());
    // A file that was merely missing or incomplete must leave no copy behind.
    ASSERT_EQ(kept.size(), c.damaged ? 1u : 0u);
    if (c.damaged) {
      EXPECT_EQ(core::read_file(kept[0]), c.bytes) << "kept whole, never written over";
      EXPECT_TRUE(log.contains("friends.json unreadable", "ks2.friends"));
    }
  }
}

TEST(FriendStore, AMomentOfTooManyOpenFilesRefusesAndChangesNothing) {
  Friends f;
  EXPECT_EQ(add(*f, 1, 2, 5.0), ADDED);
  const std::string before = f.bytes();
  // Makes the next call read the file again; a held document could answer without opening
  // anything, and the shortage would not be met.
  f->reload();
  {
    // The descriptors are held only inside this block, because the checks after it have to open
    // files themselves.
    test::NoFreeDescriptors held;
    EXPECT_THROW(add(*f, 1, 3, 6.0), core::IoError);
    EXPECT_THROW(buddies(*f, 1), core::IoError);
  }
  EXPECT_EQ(f.bytes(), before);
  // A file that cannot be opened for the moment is not a damaged one. Setting it aside here would
  // lose the links it holds.
  EXPECT_TRUE(aside(f.dir.path()).empty());
  EXPECT_EQ(buddies(*f, 1), std::vector<std::int64_t>{2}) << "no link lost";
}

TEST(FriendStore, AFailedWriteStaysPendingUntilOneSucceeds) {
  // With no delay the save is tried during the change itself; with 0.02 seconds it is tried later.
  for (const double delay : {0.0, 0.02}) {
    SCOPED_TRACE(delay);
    Friends f;
    // Atomic because a delayed save may look at it from another thread.
    std::atomic<bool> disk_full = true;
    // Reopens the store with a step hook that fails as soon as the temporary file exists, before
    // the real path is touched.
    f.open(delay, 0.0, {.sync = false, .on_step = [&](core::WriteStep s) {
                          if (disk_full && s == core::WriteStep::TempCreated)
                            throw core::IoError("no space left", ENOSPC);
                        }});
    test::LogCapture log;
    EXPECT_EQ(add(*f, 1, 2, 5.0), ADDED) << "no throw once the change is made";
    // Waits up to 60 seconds, 12000 turns of 5 ms, for the delayed save to fail. Without a delay
    // the log line is already there and the loop ends at once.
    for (int i = 0; i < 12000 && !log.contains("save failed"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(log.contains("save failed", "ks2.friends"));
    EXPECT_TRUE(f->pending());
    // The link lives only in memory at this point. The pending flag is what lets flush() write it
    // once the disk has room.
    EXPECT_FALSE(fs::exists(f.path()));
    disk_full = false;
    f->flush();
    EXPECT_FALSE(f->pending());
    EXPECT_EQ(f.file()["links"]["1"]["2"], 5.0);
  }
}

TEST(FriendStore, ACrashAtEachWriteStepLeavesTheOldFileOrTheNewWhole) {
  for (const core::WriteStep kill_at :
       {core::WriteStep::TempCreated, core::WriteStep::Written, core::WriteStep::Renamed}) {
    Friends f(EMPTY);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child gets a store that kills its own process at the chosen step. SIGKILL runs no exit
    // hooks or destructors, so nothing is tidied up or saved afterwards.
    if (pid == 0) {
      f.open(0.0, 0.0, {.sync = true, .on_step = [kill_at](core::WriteStep s) {
                          if (s == kill_at) ::raise(SIGKILL);
                        }});
      add(*f, 1, 2, 5.0);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // If the hook had not fired, the child would have left through _exit and this check would
    // fail.
    ASSERT_TRUE(WIFSIGNALED(status));
    f.open();
    // The rename is the turning point: at Written the new bytes exist, but only in the temporary
    // file, so readers still get the old document.
    const bool renamed = kill_at == core::WriteStep::Renamed;
    EXPECT_EQ(buddies(*f, 1), renamed ? std::vector<std::int64_t>{2} : std::vector<std::int64_t>{});
    EXPECT_EQ(f.bytes().substr(0, 20),
              renamed ? "{\"links\":{\"1\":{\"2\":5" : std::string(EMPTY).substr(0, 20));
    EXPECT_TRUE(aside(f.dir.path()).empty());
  }
}

TEST(FriendStore, APendingSaveIsWrittenWhenTheProcessEnds) {
  // A delay of 60 seconds keeps the timer from writing the file before the child ends.
  Friends f(EMPTY, 60.0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    add(*f, 1, 2, 5.0);
    // std::exit does not destroy local objects, so the destructors of the store and the scratch
    // folder do not run here; the folder is left for the parent to read. Status 3 would mean the
    // change was written too early.
    std::exit(f.bytes() == EMPTY ? 0 : 3);  // still waiting: the exit hook writes it
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent's store was opened before the fork, so it is replaced by one that reads what the
  // child left.
  f.open();
  EXPECT_EQ(buddies(*f, 1), std::vector<std::int64_t>{2});
}

TEST(FriendStore, DelayedSavesWriteOnceAndAnOutsideEditIsSeen) {
  Friends f(EMPTY, 60.0);
  add(*f, 1, 2, 5.0);
  add(*f, 1, 3, 6.0);
  set_settings(*f, 1, false, true);
  EXPECT_EQ(f.bytes(), EMPTY) << "waiting for the delay";
  f->flush();
  EXPECT_EQ(buddies(*f, 1), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(f.file()["settings"]["1"], (Json{{"allow_add", false}, {"refuse_msg", true}}));
  f.dir.write("friends.json", R"({"links": {"4": {"1": 1}}})");
  // Drops the held document, so the guest list comes from the edited file, where 4 lists 1.
  f->reload();
  EXPECT_EQ(guests(*f, 1), std::vector<std::int64_t>{4});
}

TEST(FriendStore, RenameTouchesOnlyTheWaitingMessagesOfTheSender) {
  Friends f;
  post(*f, 2, 1, "Ann", "a", T0);
  post(*f, 2, 1, "Ann", "b", T0);
  post(*f, 3, 1, "Ann", "c", T0);
  post(*f, 1, 3, "Cy", "d", T0);
  // Two messages in 2's box and one in 3's were sent by 1. The one waiting in 1's own box names
  // its sender, Cy, and is left as it is.
  EXPECT_EQ(rename_character(*f, 1, "Anna"), 3);
  EXPECT_EQ(unread(*f, 2)[1].name, "Anna");
  EXPECT_EQ(unread(*f, 1)[0].name, "Cy");
  EXPECT_EQ(rename_character(*f, 9, "Nobody"), 0);
}

TEST(FriendStore, ForgetRemovesEveryTraceAndNamesWhoChanged) {
  Friends f;
  add(*f, 1, 10, 1.0);    // A
  add(*f, 11, 1, 1.0);    // B added it
  block(*f, 1, 12, 1.0);  // C
  // Messages from 5 stand before and after the one from 1, so the removal has to take the middle
  // row and keep the order of the rest.
  post(*f, 13, 5, "Ed", "first", T0);
  post(*f, 13, 1, "Ann", "hi", T0);  // D's box
  post(*f, 13, 5, "Ed", "last", T0);
  grant_points(*f, 1, 10, 5);
  grant_points(*f, 1, 14, 5);
  marry(*f, 1, 14, T0);  // E
  set_settings(*f, 1, false, false);
  // The result names the others whose rows changed: 10 and 11 by links, 12 by the block, 13 by the
  // mail box, 14 by the marriage. 5 only shares a box with the character and is not named.
  EXPECT_EQ(forget_character(*f, 1), (std::set<std::int64_t>{10, 11, 12, 13, 14}));
  const Json d = f.file();
  EXPECT_FALSE(d["links"].contains("1"));
  EXPECT_FALSE(d["links"]["11"].contains("1"));
  EXPECT_FALSE(d["blocks"].contains("1"));
  EXPECT_FALSE(d["settings"].contains("1"));
  // Posting earns points, so the messages from 5 made the bond "5:13", which has nothing to do
  // with the forgotten character.
  EXPECT_EQ(d["bonds"].size(), 1u);
  EXPECT_TRUE(d["bonds"].contains("5:13")) << "pairs without it stay";
  EXPECT_EQ(d["history"].size(), 1u);
  EXPECT_EQ(d["marriages"].size(), 0u);
  ASSERT_EQ(d["mail"]["13"].size(), 2u);
  EXPECT_EQ(d["mail"]["13"][1]["text"], "last");
  EXPECT_TRUE(forget_character(*f, 99).empty());
}

// A program's own mark on a character: read as the file holds it, set once, kept on the file.
TEST(FriendStore, AProgramsMarkIsReadSetOnceAndKept) {
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    bool before;
  };
  const Case cases[] = {
      {"no file", "", false},
      {"marked", R"({"world": {"7": {"seeded": true}}})", true},
      {"another character marked", R"({"world": {"8": {"seeded": true}}})", false},
      {"another mark", R"({"world": {"7": {"welcomed": true}}})", false},
      {"a mark that is not a flag", R"({"world": {"7": {"seeded": "yes"}}})", false},
      {"a table that is not an object", R"({"world": [1]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Friends f(c.file);
    EXPECT_EQ(has_mark(*f, "world", 7, "seeded"), c.before);
    // True means that this call set the mark. Only a real true counts as set before: the text
    // "yes" and a table that is a list both read as unmarked, and the mark can still be set over
    // them.
    EXPECT_EQ(set_mark(*f, "world", 7, "seeded"), !c.before);
    EXPECT_FALSE(set_mark(*f, "world", 7, "seeded")) << "once";
    EXPECT_FALSE(has_mark(*f, "world", 8, "welcomed"));
    // A new store has to read the file again, so the mark below cannot come from memory.
    f.open();
    EXPECT_TRUE(has_mark(*f, "world", 7, "seeded")) << "kept on the file";
  }
}

TEST(FriendStore, SettingsFromTheEnvironment) {
  struct Case {
    std::optional<std::string> delay, hot;
    double save_delay, hot_seconds;
  };
  // With the interval unset, a delay of exactly "0" also turns it to 0, while "0.0" leaves it at
  // 1: the text is compared, not the number. An empty interval counts as unset, and a given one
  // wins over both.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, 3.0, 1.0}, {"0", std::nullopt, 0.0, 0.0}, {"0", "", 0.0, 0.0},
      {"0.0", std::nullopt, 0.0, 1.0},        {"3", std::nullopt, 3.0, 1.0}, {"0", "2.5", 0.0, 2.5},
  };
  for (const Case& c : cases) {
    test::ScopedEnv d("KS2_SAVE_DELAY", c.delay);
    test::ScopedEnv h("KS2_FRIENDS_HOT_SECONDS", c.hot);
    test::ScopedEnv p("KS2_FRIENDS_PATH", "/tmp/x/f.json");
    const Settings s = settings_from_env();
    EXPECT_EQ(s.save_delay, c.save_delay);
    EXPECT_EQ(s.hot_seconds, c.hot_seconds);
    EXPECT_EQ(s.path, fs::path("/tmp/x/f.json"));
  }
  // "nan" and "inf" can be read as numbers but are refused just like plain text.
  for (const char* bad : {"nan", "inf", "soon"}) {
    test::ScopedEnv h("KS2_FRIENDS_HOT_SECONDS", bad);
    EXPECT_THROW(settings_from_env(), core::ValueError) << bad;
  }
}

}  // namespace
}  // namespace ks2::rules::friends
