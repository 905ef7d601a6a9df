/*
 * Tests the JSON document store that the guild, friend and postbox stores share, mostly by
 * comparing the exact bytes on disk with what the store reads back. A store loads its file, fills
 * in defaults, and takes changes through callbacks that are written at once, after a delay, or at
 * the end of the owner's loop pass. Hooks on the steps of a write let the tests count writes,
 * pause them, make them fail or kill the process in the middle. The rule behind most cases is that
 * neither a good file nor an accepted change gets lost, whatever fails in between.
 */
#include "rules/common/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/rng.h"
#include "rules/friends/store.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::store {
namespace {

using core::Json;
using namespace std::chrono_literals;

// Adds just the members that are missing, so values read from a file are kept. A document that
// starts empty ends as {"links":{},"next":1}, the state the tests below expect from a fresh store.
void defaults(Json& doc) {
  if (!doc.contains("links")) doc["links"] = Json::object();
  if (!doc.contains("next")) doc["next"] = 1;
}

// With the default delay of 0 a change is on disk when the call returns, so a test can read the
// file right after it. A positive delay leaves the change pending.
Options options_for(const fs::path& path, double delay = 0.0) {
  Options o;
  o.path = path;
  o.logger = "ks2.friends";
  o.fill_defaults = defaults;
  o.save_delay = delay;
  o.write.sync = false;
  return o;
}

// Files moved aside are known by ".bad-" in their names. The search covers the folder itself and
// not its subfolders.
std::vector<fs::path> aside_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path());
  return out;
}

// Whether `done` came true within a minute (the bound only guards a hang).
bool wait_for(const std::function<bool()>& done) {
  // 6,000 tries of 10 ms make the minute; the condition is tried once more after the last sleep.
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

TEST(RulesStore, ANewStoreWritesItsDefaultsCompactlyAtItsFirstChange) {
  test::TempDir dir;
  const fs::path path = dir / "sub" / "friends.json";
  Store s(options_for(path));
  EXPECT_EQ(s.read([](const Json& d) { return d.dump(); }), R"({"links":{},"next":1})");
  EXPECT_FALSE(fs::exists(path)) << "reading writes nothing";
  s.change([](Json& d) { d["links"]["7"] = "é"; });
  // The write makes the missing folder "sub", escapes é to plain ASCII and ends the text with a
  // newline.
  EXPECT_EQ(core::read_file(path), "{\"links\":{\"7\":\"\\u00e9\"},\"next\":1}\n");
}

TEST(RulesStore, AFileThatDoesNotReadIsMovedAsideNeverWrittenOver) {
  // Five kinds of damage: text cut short, two valid JSON values that are not objects, a byte that
  // is not UTF-8, and an empty file. Each must be treated alike.
  const std::vector<std::string> damaged{"{\"links\": {", "[1, 2]", "\"text\"",
                                         std::string("{\"a\":\"\xff\"}"), ""};
  for (const std::string& bytes : damaged) {
    test::TempDir dir;
    test::LogCapture log;
    const fs::path path = dir.write("friends.json", bytes);
    Store s(options_for(path));
    EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 1) << bytes;
    const auto aside = aside_files(dir.path());
    ASSERT_EQ(aside.size(), 1u) << bytes;
    EXPECT_EQ(core::read_file(aside[0]), bytes) << "the damaged file is kept whole";
    EXPECT_TRUE(log.contains("friends.json unreadable", "ks2.friends")) << bytes;
    EXPECT_TRUE(log.contains(aside[0].filename().string(), "ks2.friends"));
    // The next save goes to the original name again and must leave the copy kept aside as it is.
    s.change([](Json& d) { d["next"] = 2; });
    EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":2}\n");
    EXPECT_EQ(core::read_file(aside[0]), bytes);
  }
}

// The opposite choice to the test above: with keep_on_damage the store throws instead of starting
// from defaults, so no later save can replace a file that someone may still repair by hand.
TEST(RulesStore, AServersStoreOfPlayersThingsRefusesADamagedFileAndLeavesItAsItWas) {
  struct Kind {
    const char* name;
    std::function<void(const fs::path&)> first_read;
  };
  const std::vector<Kind> kinds{
      {"guilds",
       [](const fs::path& p) {
         guilds::GuildStore g({.path = p, .save_delay = 0.0, .keep_on_damage = true});
         guilds::all_guilds(g);
       }},
      {"friends",
       [](const fs::path& p) {
         friends::FriendStore f({.path = p, .save_delay = 0.0, .keep_on_damage = true});
         f.read([](const Json&) {});
       }},
      {"postbox", [](const fs::path& p) { postbox::Postbox(p, 0.0, {}, true).unopened(7); }},
  };
  // One changed byte: the colon after the first key.
  const std::string damaged = "{\"kept\"; \"5000 gold on a letter\"}\n";
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    test::TempDir dir;
    const fs::path path = dir.write(std::string(k.name) + ".json", damaged);
    // Stays empty if nothing is thrown, and then both searches in it fail.
    std::string why;
    try {
      k.first_read(path);
    } catch (const core::DecodeError& e) {
      why = e.what();
    }
    EXPECT_NE(why.find(path.string()), std::string::npos) << why;
    // The brace is column 1 and "kept" with its quotes fills columns 2 to 7, so the semicolon is
    // found at column 8.
    EXPECT_NE(why.find("line 1, column 8"), std::string::npos) << why;
    EXPECT_EQ(core::read_file(path), damaged);
    EXPECT_TRUE(aside_files(dir.path()).empty());
  }
}

// Every store built on the helper, each with a way to fill it, to read it (true when what
// was filled is seen) and to change it.
struct StoreKind {
  const char* name;
  // Each function opens a store of its own and closes it again, so one call sees what another did
  // through the file alone and not through memory.
  std::function<void(const fs::path&)> fill;
  std::function<bool(const fs::path&)> read;
  std::function<void(const fs::path&)> change;
};

const std::vector<StoreKind>& store_kinds() {
  static const std::vector<StoreKind> kinds{
      {"store", [](const fs::path& p) { Store(options_for(p)).change([](Json& d) { d["next"] = 5; }); },
       [](const fs::path& p) {
         return Store(options_for(p)).read([](const Json& d) { return d["next"] == 5; });
       },
       [](const fs::path& p) { Store(options_for(p)).change([](Json& d) { d["next"] = 6; }); }},
      {"guilds",
       [](const fs::path& p) {
         guilds::GuildStore g({p, 0.0, {.sync = false}});
         rng::Scripted god{std::uint64_t{0}};
         guilds::found(g, {7, "Ann", 60, 20'000'000, std::nullopt}, "Oak", god, 1.7e9);
       },
       [](const fs::path& p) {
         guilds::GuildStore g({p, 0.0, {.sync = false}});
         // The first guild founded in an empty file has the number 1, which the change below also
         // relies on.
         return guilds::get(g, 1).has_value();
       },
       [](const fs::path& p) {
         guilds::GuildStore g({p, 0.0, {.sync = false}});
         guilds::apply(g, {8, "Bo", 60, 0, std::nullopt}, 1, 1.7e9);
       }},
      {"postbox",
       [](const fs::path& p) {
         postbox::Postbox(p, 0.0, {.sync = false}).post(7, 9, "A", "kept", "", {}, 1.7e9);
       },
       [](const fs::path& p) { return postbox::Postbox(p, 0.0, {.sync = false}).box(7, 1.7e9).size() == 1; },
       [](const fs::path& p) {
         postbox::Postbox(p, 0.0, {.sync = false}).post(7, 9, "A", "new", "", {}, 1.7e9);
       }},
  };
  return kinds;
}

// Ways a store file can fail to open for a moment; each returns what undoes it.
struct OpenFailure {
  const char* name;
  std::function<std::function<void()>(const fs::path&)> make;
};

std::vector<OpenFailure> open_failures() {
  const auto swap_out = [](const fs::path& p, const std::function<void(const fs::path&)>& put) {
    const fs::path kept = p.string() + ".kept";
    fs::rename(p, kept);
    put(p);
    return [p, kept] {
      fs::remove(p);
      fs::rename(kept, p);
    };
  };
  std::vector<OpenFailure> out{
      {"too many open files",
       [](const fs::path&) {
         // A std::function must be copyable, so the guard sits behind a shared pointer. The
         // optional lets undo end the guard at a chosen moment instead of when the last copy goes.
         auto held = std::make_shared<std::optional<test::NoFreeDescriptors>>(std::in_place);
         return std::function<void()>([held] { held->reset(); });
       }},
      {"a folder in its place",
       [swap_out](const fs::path& p) {
         return swap_out(p, [](const fs::path& q) { fs::create_directory(q); });
       }},
      {"a link that loops",
       [swap_out](const fs::path& p) {
         // The link points to itself, so opening it fails while the name still exists in the
         // folder.
         return swap_out(p, [](const fs::path& q) { fs::create_symlink(q, q); });
       }},
  };
  // Root may read a file whatever its permission bits say, so this row would not fail for that
  // user.
  if (::geteuid() != 0)
    out.push_back({"no permission", [](const fs::path& p) {
                     fs::permissions(p, fs::perms::none);
                     return std::function<void()>(
                         [p] { fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write); });
                   }});
  return out;
}

TEST(RulesStore, AFileThatCannotBeOpenedForAMomentRefusesTheOperationAndChangesNothing) {
  for (const StoreKind& kind : store_kinds()) {
    for (const OpenFailure& failure : open_failures()) {
      SCOPED_TRACE(std::string(kind.name) + ": " + failure.name);
      test::TempDir dir;
      test::LogCapture log;
      const fs::path path = dir / "store.json";
      kind.fill(path);
      const std::string before = core::read_file(path);
      {
        const std::function<void()> undo = failure.make(path);
        // A file that cannot be opened tells nothing about its contents, so the error is an
        // IoError and not the DecodeError of damaged text.
        EXPECT_THROW(kind.read(path), core::IoError);
        // A change must be refused as well: if it went on from the defaults, its write would
        // replace the good file with an almost empty one.
        EXPECT_THROW(kind.change(path), core::IoError);
        // Undone before the checks below, since listing the folder and reading the file need a
        // free descriptor and the file back in its place.
        undo();
      }
      EXPECT_TRUE(aside_files(dir.path()).empty()) << "nothing is kept aside as damaged";
      EXPECT_EQ(core::read_file(path), before) << "the file is untouched";
      EXPECT_TRUE(log.contains("cannot be read"));
      EXPECT_TRUE(kind.read(path)) << "once the file opens again, everything is there";
    }
  }
}

TEST(RulesStore, AnOutsideEditIsReadAgainOnlyWhileNoSaveIsPending) {
  test::TempDir dir;
  const fs::path path = dir.write("friends.json", R"({"links":{},"next":5})");
  // A minute's delay keeps the change below pending until the flush. At a recheck time of zero a
  // read may look at the file again without waiting.
  Options o = options_for(path, 60.0);
  o.recheck_seconds = 0.0;
  Store s(std::move(o));
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 5);
  // Lets the file's modification time move on from that of the first version.
  std::this_thread::sleep_for(5ms);
  dir.write("friends.json", R"({"links":{},"next":6,"extra":true})");
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 6);
  s.change([](Json& d) { d["next"] = 7; });
  std::this_thread::sleep_for(5ms);
  dir.write("friends.json", R"({"next":100})");
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 7)
      << "a waiting change is never dropped";
  // The waiting change wins over the later outside edit, so its 100 is gone. "extra" came in with
  // the earlier edit, was part of the document when the change was made, and is written back with
  // it.
  s.flush();
  EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":7,\"extra\":true}\n")
      << "unknown members are kept";
}

TEST(RulesStore, ABurstOfChangesCostsOneDelayedWrite) {
  test::TempDir dir;
  const fs::path path = dir / "friends.json";
  std::atomic<int> writes = 0;
  Options o = options_for(path, 0.05);
  // The hook may run on a writer thread, hence the atomic counter. Each finished write passes the
  // Renamed step once, so counting that step counts whole writes.
  o.write.on_step = [&](core::WriteStep s) {
    if (s == core::WriteStep::Renamed) ++writes;
  };
  Store s(std::move(o));
  for (int i = 0; i < 3; ++i) s.change([i](Json& d) { d["next"] = i; });
  EXPECT_TRUE(s.pending());
  ASSERT_TRUE(wait_for([&] { return !s.pending(); }));
  EXPECT_EQ(writes.load(), 1);
  // The three changes set 0, 1 and 2 in turn, and the single write carries the last state.
  EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":2}\n");
  s.flush();
  EXPECT_EQ(writes.load(), 1) << "a flush with nothing pending writes nothing";
}

TEST(RulesStore, AFailedDelayedWriteStaysPendingAndTheFlushRetriesIt) {
  test::TempDir dir;
  test::LogCapture log;
  const fs::path folder = dir / "data";
  const fs::path path = folder / "friends.json";
  Store s(options_for(path, 0.02));
  // Loads the document while the path is merely missing. The folder's name is taken by a plain
  // file afterwards, so it is the write that fails.
  s.read([](const Json&) { return 0; });
  dir.write("data", "a file where the folder should be");
  s.change([](Json& d) { d["next"] = 9; });
  ASSERT_TRUE(wait_for([&] { return log.contains("friends.json save failed", "ks2.friends"); }));
  EXPECT_TRUE(s.pending()) << "the failed write is not forgotten";
  // The background write can just log its failure, but a flush has a caller and throws to it.
  // Either way the change stays pending, so it can be written once the path is free.
  EXPECT_THROW(s.flush(), core::IoError);
  EXPECT_TRUE(s.pending());
  fs::remove(folder);
  s.flush();
  EXPECT_FALSE(s.pending());
  EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":9}\n");
}

// A store whose callers refuse a change when its write fails puts the change back: the
// operation throws, the document reads as it was, and the next change's write carries
// nothing of the refused one. Each way of changing is one row.
TEST(RulesStore, AChangeWhoseWriteFailsIsPutBackWhenTheStoreUndoesFailures) {
  test::TempDir dir;
  const fs::path path = dir / "data" / "friends.json";
  bool full = false;
  Options o = options_for(path);
  o.undo_failed = true;
  // Plays a full disk: the exception leaves from inside the write, as a real error would. The flag
  // is captured by reference, so it still steers the store, which was given a copy of the options.
  o.write.on_step = [&](core::WriteStep) {
    if (full) throw core::IoError("cannot write: No space left on device", ENOSPC);
  };
  Store s(o);
  // No file yet: the refused first change goes back to the defaults, and no file appears.
  full = true;
  EXPECT_THROW(s.change([](Json& d) { d["next"] = 5; }), core::IoError);
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 1) << "the default";
  EXPECT_FALSE(fs::exists(path));
  full = false;
  s.change([](Json& d) { d["next"] = 3; });
  // With 3 and then 2 written, a refused change must come back as 2. Coming back as 3 or as the
  // default 1 would mean that an outdated state had been kept for the undo.
  s.change([](Json& d) { d["next"] = 2; });  // put back to the last write, not the first
  const struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"change", [&] { s.change([](Json& d) { d["next"] = 7; }); }},
      {"edit", [&] { s.edit([](Json& d, bool& changed) { d["next"] = 7, changed = true; }); }},
      {"edit_now", [&] { s.edit_now([](Json& d, bool& changed) { d["next"] = 7, changed = true; }); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    full = true;
    EXPECT_THROW(c.change(), core::IoError);
    EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 2) << "put back";
    EXPECT_FALSE(s.pending()) << "nothing refused waits to be written";
    full = false;
    // A save writes the whole document, so a 7 left over from the refused change would show up in
    // the file here.
    s.change([](Json& d) { d["links"]["a"] = 1; });
    EXPECT_EQ(core::read_file(path), "{\"links\":{\"a\":1},\"next\":2}\n");
    // Takes the extra link out again, so each row starts from the same document.
    s.change([](Json& d) { d["links"].erase("a"); });
  }
}

// A store whose answered changes are written at the end of its owner's loop pass: the
// pass's writes run when the test ends the pass. One row a pass: how many answered changes
// it makes, whether a change nobody is answered for comes with them, whether the disk takes
// the write; then what the file, the document and the changes' record hold.
TEST(RulesStore, AnsweredChangesAreWrittenOnceAtThePassEndOrPutBackAndUndone) {
  test::TempDir dir;
  const fs::path path = dir / "friends.json";
  // Stands in for the owner's loop: writes handed over by the store collect here and run when the
  // test decides that the pass ends.
  std::vector<std::function<void()>> pass;
  std::vector<std::string> failed;
  bool full = false;
  int writes = 0;
  Options o = options_for(path, 60);  // the delayed write never comes within the test
  o.write.on_step = [&](core::WriteStep step) {
    if (full) throw core::IoError("cannot write: No space left on device", ENOSPC);
    if (step == core::WriteStep::Renamed) ++writes;
  };
  // The store hands over its write here, and returning true accepts it.
  o.commit.at_pass_end = [&](std::function<void()> write) {
    pass.push_back(std::move(write));
    return true;
  };
  o.commit.failed = [&](const fs::path& file, const std::string& error) {
    failed.push_back(file.filename().string() + ": " + error);
  };
  Store s(std::move(o));
  s.change([](Json& d) { d["next"] = 1; });
  // The list is emptied before its writes run, so a write armed meanwhile would land in the new
  // list and not in the one being walked.
  for (auto& w : std::exchange(pass, {})) w();
  ASSERT_EQ(core::read_file(path), "{\"links\":{},\"next\":1}\n");
  const struct Case {
    const char* what;
    int changes;
    bool bookkeeping;
    bool disk_full;
    int writes;         // at the pass's end
    std::string after;  // the file then
    // The rows build on each other: the third expects the very text the second left behind,
    // because its five changes are all taken back.
    bool undone;
  } cases[] = {
      {"32 answered changes cost one write", 32, false, false, 1, "{\"links\":{},\"next\":32}\n", false},
      {"bookkeeping rides with the pass's write", 2, true, false, 1, "{\"links\":{\"seen\":1},\"next\":2}\n",
       false},
      {"a failed write puts every change of the pass back", 5, true, true, 0,
       "{\"links\":{\"seen\":1},\"next\":2}\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writes = 0;
    full = c.disk_full;
    const std::string file_before = core::read_file(path);
    Answered answered;
    {
      // Changes made while this object lives are noted in the record. The record itself outlives
      // it, since the outcome is not known until the pass ends.
      const Recording noted(answered);
      for (int i = 1; i <= c.changes; ++i)
        s.edit([i](Json& d, bool& changed) { d["next"] = i, changed = true; });
      // The extra change joins the write the edits have already armed, so the list still holds one
      // entry. In the failing row it is put back along with them.
      if (c.bookkeeping) s.edit_later([](Json& d, bool& changed) { d["links"]["seen"] = 1, changed = true; });
    }
    EXPECT_EQ(core::read_file(path), file_before) << "nothing is written before the pass ends";
    ASSERT_EQ(pass.size(), 1u) << "one write armed for the pass";
    for (auto& w : std::exchange(pass, {})) w();
    full = false;
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(core::read_file(path), c.after);
    EXPECT_EQ(answered.undone(), c.undone);
    EXPECT_FALSE(answered.empty());
    EXPECT_FALSE(s.pending()) << "nothing refused waits to be written later";
    // Dumped in the file's own compact ASCII form with its final newline, so memory and disk can
    // be compared as text.
    EXPECT_EQ(s.read([](const Json& d) { return core::dump_json(d, {.indent = -1, .ascii = true}) + "\n"; }),
              c.after)
        << "the document is what the file holds";
    // One failed write gives one report, though five answered changes were lost with it.
    EXPECT_EQ(failed.size(), c.undone ? 1u : 0u);
    failed.clear();
  }
  // A flush in the middle of a pass that cannot write puts the pass back and throws; the
  // pass's end then writes nothing.
  Answered answered;
  {
    const Recording noted(answered);
    s.edit([](Json& d, bool& changed) { d["next"] = 99, changed = true; });
  }
  full = true;
  EXPECT_THROW(s.flush(), core::IoError);
  // The write armed by the edit is still in the list and the disk takes writes again. If it did
  // anything now, the refused 99 would reach the file after its caller had been told of the
  // failure.
  full = false;
  for (auto& w : std::exchange(pass, {})) w();
  EXPECT_TRUE(answered.undone());
  EXPECT_EQ(core::read_file(path), "{\"links\":{\"seen\":1},\"next\":2}\n");
  EXPECT_FALSE(s.pending());
}

TEST(RulesStore, APendingSaveIsWrittenWhenTheStoreEnds) {
  test::TempDir dir;
  const fs::path path = dir / "friends.json";
  {
    // With an hour's delay the timer plays no part: the first text on disk comes from flush_all()
    // and the second from the store's destructor.
    Store s(options_for(path, 3600.0));
    s.change([](Json& d) { d["next"] = 4; });
    EXPECT_FALSE(fs::exists(path));
    // Takes no argument, yet it has to reach this store, so live stores must be known to the
    // module.
    flush_all();
    EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":4}\n");
    s.change([](Json& d) { d["next"] = 5; });
  }
  EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":5}\n");
}

TEST(RulesStore, ACrashAtAnyStepOfAWriteLeavesTheOldOrTheNewFileWhole) {
  // In the order a write passes them: temporary file made, text written to it, file renamed over
  // the old one.
  const core::WriteStep steps[] = {core::WriteStep::TempCreated, core::WriteStep::Written,
                                   core::WriteStep::Renamed};
  for (core::WriteStep kill_at : steps) {
    test::TempDir dir;
    const std::string old_text = "{\"links\":{},\"next\":1}\n";
    const fs::path path = dir.write("friends.json", old_text);
    // The child does the write and dies in it, while the parent looks at what is left on disk.
    // SIGKILL cannot be caught, so no destructor or cleanup code runs in the child.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Options o = options_for(path);
      o.write.sync = true;
      o.write.on_step = [kill_at](core::WriteStep s) {
        if (s == kill_at) ::raise(SIGKILL);
      };
      Store s(std::move(o));
      // If no step raises the signal, the child leaves with a normal exit, and the parent's check
      // for SIGKILL fails. That exit also keeps the child from running the rest of the test
      // program.
      s.change([](Json& d) { d["next"] = 2; });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << static_cast<int>(kill_at);
    const std::string after = core::read_file(path);
    // Renamed is reported after the rename has happened, so the new text is in place by then. At
    // the two earlier steps the new text is at most in the temporary file and the old file is
    // untouched.
    if (kill_at == core::WriteStep::Renamed) {
      EXPECT_EQ(after, "{\"links\":{},\"next\":2}\n");
    } else {
      EXPECT_EQ(after, old_text) << static_cast<int>(kill_at);
    }
    Store again(options_for(path));
    const int next = again.read([](const Json& d) { return d["next"].get<int>(); });
    EXPECT_EQ(next, kill_at == core::WriteStep::Renamed ? 2 : 1);
    EXPECT_TRUE(aside_files(dir.path()).empty()) << "a crash never makes the store look damaged";
    // Listed after the store has been opened again, because the killed process could not remove
    // its temporary file and the new store has to.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"friends.json"})
        << "the killed save's temporary file is removed";
  }
}

TEST(RulesStore, TheSaveDelayComesFromTheEnvironment) {
  {
    test::ScopedEnv env("KS2_SAVE_DELAY", std::nullopt);
    // The delay is three seconds when the variable is not set.
    EXPECT_EQ(save_delay_from_env(), 3.0);
  }
  // Blanks around the number are dropped, and a negative number is passed on as it is.
  const std::pair<const char*, double> good[] = {{"0", 0.0}, {"0.5", 0.5}, {" 2 ", 2.0}, {"-1", -1.0}};
  for (const auto& [text, want] : good) {
    test::ScopedEnv env("KS2_SAVE_DELAY", text);
    EXPECT_EQ(save_delay_from_env(), want) << text;
  }
  // A variable that is set but empty is an error and does not fall back to the default. Text after
  // the number is refused, and so is "nan", which many number parsers would accept.
  for (const char* bad : {"", "abc", "1s", "nan"}) {
    test::ScopedEnv env("KS2_SAVE_DELAY", bad);
    EXPECT_THROW(save_delay_from_env(), core::ValueError) << bad;
  }
}

TEST(RulesStore, TheWriterWritesOutsideTheLockAndAChangeMadeMeanwhileStaysPending) {
  test::TempDir dir;
  const fs::path path = dir / "friends.json";
  // One promise tells the test that the writer has stopped, the other lets the writer go on. They
  // and the flags are declared before the store, so they outlive it and a late call of the hook
  // still finds them.
  std::promise<void> in_write, go;
  std::shared_future<void> released = go.get_future().share();
  std::atomic<int> writes = 0;
  std::atomic<bool> let_go = false;  // the writer stopped waiting for `go`
  Options o = options_for(path, 0.01);
  o.write.on_step = [&](core::WriteStep step) {
    // The counter goes up at the Written step alone, because the left side of the test returns
    // first for the others. The first write then pauses below, and later ones pass straight
    // through.
    if (step != core::WriteStep::Written || writes++ != 0) return;
    // The first write stops with its text on disk and the rename still to come.
    in_write.set_value();
    // The wait is bounded so that a store which kept its lock during the write would fail the test
    // instead of hanging it: the read below would block until this gives up, and let_go would be
    // true.
    if (released.wait_for(120s) != std::future_status::ready) let_go = true;
  };
  Store s(std::move(o));
  s.change([](Json& d) { d["next"] = 1; });
  in_write.get_future().wait();
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 1);
  // Made after the first write took its text, so that write cannot contain it. The store must
  // notice this and not mark itself as saved when the rename is done.
  s.change([](Json& d) { d["next"] = 2; });
  EXPECT_FALSE(let_go.load()) << "the document waited for the write to end";
  go.set_value();
  ASSERT_TRUE(wait_for([&] { return !s.pending(); }));
  EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":2}\n") << "the change made meanwhile is written";
  // The first write carried 1 and the second carried 2.
  EXPECT_EQ(writes.load(), 2);
}

TEST(RulesStore, ChangesFromManyThreadsAllLand) {
  test::TempDir dir;
  const fs::path path = dir / "friends.json";
  {
    Store s(options_for(path, 0.01));
    // The threads are declared after the store, so they are joined before it ends, and the store
    // then writes what is still pending.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&s] {
        // Reading and adding happen inside one change. If two changes could overlap, some
        // additions would be lost and the total would fall short of 1 + 4 * 100 = 401.
        for (int i = 0; i < 100; ++i) s.change([](Json& d) { d["next"] = d["next"].get<int>() + 1; });
      });
  }
  EXPECT_EQ(core::read_file(path), "{\"links\":{},\"next\":401}\n");
}

}  // namespace
}  // namespace ks2::rules::store

namespace ks2::rules::store {
namespace {

TEST(RulesStore, AFileThatCannotBeExaminedIsNoChange) {
  test::TempDir dir;
  const fs::path path = dir.write("friends.json", R"({"links":{},"next":5})");
  Options o = options_for(path);
  Store s(std::move(o));
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 5);
  fs::remove(path);
  fs::create_symlink(path.filename(), path);  // a loop: stat fails with ELOOP
  // The document in memory still answers; a fall back to the defaults would give 1.
  EXPECT_EQ(s.read([](const Json& d) { return d["next"].get<int>(); }), 5);
  EXPECT_TRUE(aside_files(dir.path()).empty());
}

TEST(RulesStore, DelayedSavesOnTheOwnersTimer) {
  test::TempDir dir;
  const fs::path path = dir / "friends.json";
  std::function<void()> armed;
  int cancelled = 0;
  bool loop_runs = true;
  Options o = options_for(path, 3.0);
  // The store asks its owner for a timer and gets back a function that cancels it, or nothing when
  // no loop runs. The test keeps the write and calls it itself, so no real time has to pass.
  o.schedule = [&](double delay, std::function<void()> write) -> std::optional<std::function<void()>> {
    EXPECT_EQ(delay, 3.0);
    if (!loop_runs) return std::nullopt;
    armed = std::move(write);
    return [&] { ++cancelled; };
  };
  Store s(std::move(o));
  s.change([](Json& d) { d["next"] = 2; });
  s.change([](Json& d) { d["next"] = 3; });
  EXPECT_FALSE(fs::exists(path)) << "the timer has not fired";
  ASSERT_TRUE(armed);
  // The stored function is taken out before it is called, so the variable is already free if the
  // write arms a new timer.
  std::exchange(armed, nullptr)();
  EXPECT_EQ(core::parse_json(core::read_file(path))["next"], 3);
  EXPECT_FALSE(s.pending());

  // Arms a timer that edit_now() must then cancel, or the same document would be written a second
  // time later. The count of 1 also shows that the timer which fired above was not cancelled
  // afterwards.
  s.change([](Json& d) { d["next"] = 4; });
  s.edit_now([](Json& d, bool& changed) {
    d["next"] = 5;
    changed = true;
  });
  EXPECT_EQ(cancelled, 1) << "an immediate write takes the waiting one with it";
  EXPECT_EQ(core::parse_json(core::read_file(path))["next"], 5);

  // Without a timer nothing would come back to write the change, so the store may not leave it
  // pending.
  loop_runs = false;
  s.change([](Json& d) { d["next"] = 6; });
  EXPECT_EQ(core::parse_json(core::read_file(path))["next"], 6) << "no loop: written at once";
}

// The child run of the test below: a process whose first store is a module store, which
// then ends as every process does, through the statics' teardown.
constexpr const char* EXIT_STORE_ENV = "KS2_TEST_EXIT_STORE_PATH";

TEST(RulesStore, AProcessWhoseFirstStoreIsAModuleStoreEndsCleanly) {
  // The same test body runs in both processes, and the variable tells them apart: it is set for
  // the child and also gives its module store the path of the file.
  if (const char* child = std::getenv(EXIT_STORE_ENV); child && *child) {
    // Being static, it is destroyed after main() has returned, along with the other statics. That
    // is the moment under test: its store must be able to end although it was the first the
    // process made.
    static ModuleStore module(EXIT_STORE_ENV, "exit.json", [](fs::path path) { return options_for(path); });
    module.get().change([](Json& d) { d["next"] = 9; });
    return;
  }
  test::TempDir dir;
  const fs::path path = dir.path() / "exit.json";
  // The child is this same test program, started again with a filter that picks this test alone. A
  // fresh process is needed so that no earlier test has made a store before it.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RulesStore.AProcessWhoseFirstStoreIsAModuleStoreEndsCleanly";
  std::vector<char*> argv{self.data(), filter.data(), nullptr};
  std::string marker = std::string(EXIT_STORE_ENV) + "=" + path.string();
  // The lists hold bare pointers, so the strings behind them must live until the spawn call is
  // done. Both lists end with a null pointer, as the call requires.
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(marker.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  ASSERT_EQ(posix_spawn_file_actions_init(&quiet), 0);
  // Hides the child's own test report from the output of the parent.
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, self.c_str(), &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  ASSERT_EQ(spawned, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A crash during the teardown shows as a signal here, while a failed check in the child shows as
  // a nonzero exit status below.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(core::parse_json(core::read_file(path))["next"], 9);
}

}  // namespace
}  // namespace ks2::rules::store
