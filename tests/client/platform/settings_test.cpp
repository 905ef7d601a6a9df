/*
 * Checks how client settings are loaded, changed and saved as one JSON object, and what happens
 * when the file is missing, damaged, blocked or written by several clients at once. The fixture
 * points the path functions at a scratch tree, and its helpers plant bytes there or read them back
 * without going through the settings code. Changes go through update(), which lays top-level keys
 * over the current file, or edit(), which hands the current map to a function. Two cases need real
 * processes: one drops root rights in a child, the other forks rival writers.
 */
#include "client/platform/settings.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/platform/paths.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::settings {
namespace {

using core::Json;

const std::string kLogger = "client.settings";

Json J(const char* text) {
  return Json::parse(text);
}

// Runs `body` in a child process and returns what it reports ("" when all went well).
// Under root the child first becomes "nobody" (after handing it the scratch folder), so
// that permission bits count as they do for a player.
std::string in_child_as_user(const fs::path& scratch, const std::function<std::string()>& body) {
  // The child works on a copy of the parent's memory, so its result has to travel through a pipe.
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string report;
    if (::geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      std::error_code ec;
      // The recursive walk below visits what is inside the folder but not the folder itself, hence
      // this separate call. The entries take lchown, which changes a symbolic link and not its
      // target.
      bool ok = ::chown(scratch.c_str(), kNobody, kNobody) == 0;
      for (auto it = fs::recursive_directory_iterator(scratch, ec);
           ok && !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        ok = ::lchown(it->path().c_str(), kNobody, kNobody) == 0;
      }
      // The user id goes last: once it is dropped, the process no longer has the right to change
      // its groups.
      if (!ok || ::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        report = "could not become nobody";
      }
    }
    if (report.empty()) {
      try {
        // An exception must not leave this block, or the child would unwind into the copied test
        // runner and carry on with the tests.
        report = body();
      } catch (const std::exception& e) {
        report = std::string("threw: ") + e.what();
      }
    }
    // Success is sent as a word, so that an empty pipe can only mean a child that ended before
    // reporting.
    if (report.empty()) report = "ok";
    // The _exit that follows runs no destructors, so the copied fixture is not torn down a second
    // time by the child.
    [[maybe_unused]] auto n = ::write(fds[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  // read() returns 0 only when no write end is open any more, so the parent had to close its own
  // first or it would wait here for ever. The loop also joins reports longer than the buffer.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (report == "ok") return "";
  return report.empty() ? "child died" : report;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  // Directory iteration has no fixed order; sorting lets callers compare with a literal list.
  std::sort(out.begin(), out.end());
  return out;
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { paths::testing::set({.player_build = false, .repo = dir / "tree"}); }
  // Both are process-wide: the path override and the lock wait, which the concurrency test raises.
  // Left alone they would reach the next test.
  void TearDown() override {
    paths::testing::reset();
    lock_wait_ms = LOCK_WAIT.count();
  }

  fs::path folder() const { return dir / "tree" / "data"; }
  fs::path file() const { return folder() / "client_settings.json"; }
  // The scratch folder's write takes a path relative to its root, here
  // tree/data/client_settings.json.
  void put(const std::string& bytes) const { dir.write(file().lexically_relative(dir.path()), bytes); }
  std::string on_disk() const { return core::read_file(file()); }
  Json on_disk_json() const { return Json::parse(on_disk()); }

  test::TempDir dir;
  test::LogCapture log;
};

TEST_F(Settings, PathFollowsTheUserFolder) {
  EXPECT_EQ(path(), file());
  EXPECT_EQ(lock_path(), folder() / "client_settings.json.lock");
  // The path has to follow a later change of the folder, so it may not be kept from the first
  // call.
  paths::testing::set({.player_build = false, .repo = dir / "other"});
  EXPECT_EQ(path(), dir / "other" / "data" / "client_settings.json");
}

TEST_F(Settings, FirstRunReadsEmptyAndFirstUpdateCreatesTheFile) {
  // A missing file is the normal first run: it reads as empty without a warning, unlike a file
  // that exists but cannot be used.
  EXPECT_EQ(load(), Json::object());
  EXPECT_FALSE(stamp().has_value());
  EXPECT_TRUE(log.lines().empty());

  // No "flags" entry is added here, since there was no file to read. The saved text also ends
  // without a newline.
  EXPECT_EQ(update(J(R"({"volume": 5})")), J(R"({"volume": 5})"));
  EXPECT_EQ(on_disk(), "{\n  \"volume\": 5\n}");
  EXPECT_TRUE(stamp().has_value());
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(Settings, MissingOrWrongFlagsReadAsAnEmptyObject) {
  for (const char* text :
       {R"({"volume": 3})", R"({"volume": 3, "flags": [true]})", R"({"volume": 3, "flags": null})"}) {
    put(text);
    EXPECT_EQ(load(), J(R"({"volume": 3, "flags": {}})")) << text;
  }
  // The empty flags object filled in at reading is written out with the next change, even though
  // that change names only "lang".
  update(J(R"({"lang": "es"})"));
  EXPECT_EQ(on_disk(), "{\n  \"flags\": {},\n  \"lang\": \"es\",\n  \"volume\": 3\n}");
}

TEST_F(Settings, UndecodableFilesReadAsEmptyAndAreReplacedByTheChange) {
  struct Case {
    std::string bytes;
    std::string warning;
  };
  const std::string unreadable = "settings unreadable (";
  const std::string not_object = "settings file is not an object — ignoring it";
  // The numbers, strings and arrays are valid JSON of the wrong type and get their own warning;
  // the others fail to parse. Both kinds end as an empty map.
  const std::vector<Case> cases = {
      {"[1, 2]", not_object},
      {"42", not_object},
      {"\"text\"", not_object},
      {"{\"volume\": ", unreadable},
      {"", unreadable},
      {"\xEF\xBB\xBF{\"volume\": 2}", unreadable},  // a byte-order mark does not parse
      {"{\"lang\": \"\xFF\"}", unreadable},         // not UTF-8
      {"{\"lang\": \"en\"} trailing", unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    put(c.bytes);
    // Removes the copy kept for the case before, so that the plain name is free and this case's
    // bytes are found there.
    fs::remove(file().string() + ".unreadable");
    log.clear();
    EXPECT_EQ(load(), Json::object());
    EXPECT_TRUE(log.contains(c.warning, kLogger));
    if (c.warning == unreadable) {
      EXPECT_TRUE(log.contains("— starting from defaults", kLogger));
    }
    // The warning names the file and where its bytes are kept.
    EXPECT_TRUE(log.contains(file().string() + " is kept as " + file().string() + ".unreadable", kLogger));
    // The stamp describes the file as it lies on disk, so it reports a size (0 for the empty case)
    // even when the content was rejected.
    EXPECT_EQ(stamp()->size, static_cast<std::int64_t>(c.bytes.size()));

    log.clear();
    EXPECT_EQ(update(J(R"({"volume": 1})")), J(R"({"volume": 1})"));
    EXPECT_FALSE(log.contains(c.warning, kLogger));  // said once, at the first read
    EXPECT_EQ(on_disk(), "{\n  \"volume\": 1\n}");
    // Every other setting of the unreadable file is still there to be mended by hand.
    EXPECT_EQ(core::read_file(file().string() + ".unreadable"), c.bytes);

    put(c.bytes);
    bool called = false;
    // For content that cannot be decoded the function does run, on an empty map. A file that
    // cannot be read at all is treated differently: there the function is not called.
    EXPECT_EQ(edit([&](Json& m) {
                called = true;
                EXPECT_EQ(m, Json::object());
                m["lang"] = "zh";
              }),
              J(R"({"lang": "zh"})"));
    EXPECT_TRUE(called);
    EXPECT_EQ(on_disk_json(), J(R"({"lang": "zh"})"));
  }
}

TEST_F(Settings, EachUnreadableVersionIsKeptAndNothingIsReplacedWhenItCannotBe) {
  put("{\"volume\": 3, \"lang\": \"de\",");
  update(J(R"({"volume": 1})"));
  // The second damaged text differs from the first, so it gets the next free name, ending in .2,
  // and the earlier copy stays.
  put("{\"volume\": 4 oops");
  update(J(R"({"volume": 2})"));
  EXPECT_EQ(core::read_file(file().string() + ".unreadable"), "{\"volume\": 3, \"lang\": \"de\",");
  EXPECT_EQ(core::read_file(file().string() + ".unreadable.2"), "{\"volume\": 4 oops");
  EXPECT_EQ(on_disk_json(), J(R"({"volume": 2})"));

  // With nowhere to keep the bytes, the change is not written over them.
  put("{broken");
  // Blocks each name a copy could take: the first has no number, the later ones run from .2 up to
  // UNREADABLE_KEPT.
  for (int n = 1; n <= UNREADABLE_KEPT; ++n) {
    const fs::path aside = file().string() + ".unreadable" + (n == 1 ? "" : "." + std::to_string(n));
    fs::remove(aside);
    fs::create_directories(aside / "in-the-way");  // a folder cannot be replaced by a file
  }
  log.clear();
  // The result is the empty map and not {"volume": 9}, so a caller can tell that the change did
  // not take hold.
  EXPECT_EQ(update(J(R"({"volume": 9})")), Json::object());
  EXPECT_EQ(on_disk(), "{broken");
  EXPECT_TRUE(log.contains("change not saved", kLogger));
}

TEST_F(Settings, WritesSortedIndentedAsciiAndReadsAnyLayout) {
  update(J(
      R"({"zeta": {"b": 1, "a": ["é", "中", "😀"]}, "alpha": null, "flags": {"music": false, "bubble": true}})"));
  const std::string text = on_disk();
  // Characters past U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, its upper ten
  // bits 0x3D give d83d and its lower ten bits 0x200 give de00.
  EXPECT_EQ(text,
            "{\n"
            "  \"alpha\": null,\n"
            "  \"flags\": {\n"
            "    \"bubble\": true,\n"
            "    \"music\": false\n"
            "  },\n"
            "  \"zeta\": {\n"
            "    \"a\": [\n"
            "      \"\\u00e9\",\n"
            "      \"\\u4e2d\",\n"
            "      \"\\ud83d\\ude00\"\n"
            "    ],\n"
            "    \"b\": 1\n"
            "  }\n"
            "}");
  // Where char is signed, a byte such as 0xC3 is negative and would pass a plain comparison with
  // 0x80, hence the cast.
  EXPECT_TRUE(
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(load()["zeta"]["a"][1], "中");

  put("{\r\n\"volume\":7,   \"lang\" : \"es\",\r\n\"flags\":{\"music\":true}}\r\n");  // hand-edited
  EXPECT_EQ(load(), J(R"({"volume": 7, "lang": "es", "flags": {"music": true}})"));
}

TEST_F(Settings, ChangesAreLaidOverWhatTheFileHoldsNow) {
  put(R"({"future_key": {"x": [1, 2]}, "volume": 2, "flags": {"music": false, "mail": false}})");
  const Json other_client_copy = load();

  // Another client saves lang; this one then saves volume from a copy that never saw it.
  update(J(R"({"lang": "es"})"));
  // This change names only volume, yet the result holds lang too, because update() reads the file
  // again before it lays the change over it.
  Json result = update(J(R"({"volume": 9})"));
  EXPECT_EQ(result["lang"], "es");
  EXPECT_EQ(result["volume"], 9);
  EXPECT_FALSE(other_client_copy.contains("lang"));
  EXPECT_EQ(on_disk_json(), result);

  // A top-level key is replaced whole, not merged.
  update(J(R"({"flags": {"music": true}})"));
  // "mail" was in the old flags object and is gone: a caller that wants to keep the neighbours of
  // a nested value has to use edit().
  EXPECT_EQ(on_disk_json()["flags"], J(R"({"music": true})"));

  // edit() sees the current nested map, so the second call adds "102" beside "101". Indexing
  // creates the levels that do not exist yet.
  edit([](Json& m) { m["skill_hotkeys"]["local:Ann"]["101"] = "Q"; });
  edit([](Json& m) { m["skill_hotkeys"]["local:Ann"]["102"] = "7"; });
  const Json final_doc = on_disk_json();
  EXPECT_EQ(final_doc["skill_hotkeys"], J(R"({"local:Ann": {"101": "Q", "102": "7"}})"));
  EXPECT_EQ(final_doc["future_key"], J(R"({"x": [1, 2]})"));  // unknown keys ride along
  EXPECT_EQ(final_doc["lang"], "es");
}

TEST_F(Settings, UnreadableFileIsNeverTakenForAnEmptyOne) {
  fs::create_directories(file());  // a folder where the file should be
  // The file inside makes the folder non-empty, so a rename cannot replace it, and it shows
  // afterwards that nothing was removed.
  dir.write(file().lexically_relative(dir.path()) / "keep", "x");

  EXPECT_EQ(load(), Json::object());
  EXPECT_TRUE(log.contains("settings unreadable (", kLogger));
  EXPECT_TRUE(log.contains("— starting from defaults", kLogger));

  log.clear();
  bool called = false;
  // The real settings may still be there, so a change computed from an empty map would wipe them.
  // The function is therefore not called.
  EXPECT_EQ(edit([&](Json&) { called = true; }), Json::object());
  EXPECT_FALSE(called);
  EXPECT_EQ(update(J(R"({"volume": 1})")), Json::object());
  EXPECT_TRUE(log.contains("— change not saved", kLogger));
  EXPECT_TRUE(fs::is_directory(file()));
  EXPECT_EQ(names_in(file()), std::vector<std::string>{"keep"});
}

TEST_F(Settings, FailedSaveIsLoggedAndLeavesNoTemporaryFile) {
  fs::create_directories(file());
  dir.write(file().lexically_relative(dir.path()) / "keep", "x");
  save(J(R"({"volume": 1})"));  // the replace fails: a non-empty folder stands at the path
  EXPECT_TRUE(log.contains("could not save settings: ", kLogger));
  // Neither the temporary file nor a lock file is left: save() writes without the read and merge
  // that update() does.
  EXPECT_EQ(names_in(folder()), std::vector<std::string>{"client_settings.json"});
  EXPECT_EQ(names_in(file()), std::vector<std::string>{"keep"});
}

TEST_F(Settings, AccessRefused) {
  put(R"({"volume": 4})");
  const std::string before = on_disk();
  std::string report = in_child_as_user(dir.path(), [&]() -> std::string {
    // Lines logged in the child stay in the child's memory, so they are captured and checked
    // there, and a failed check returns its own text.
    test::LogCapture child_log;
    // The folder is read-only: the change is returned but cannot be written.
    ::chmod(folder().c_str(), 0555);
    // With the folder closed to writing, the merged map is still returned, including the flags
    // object filled in at reading, so the running client can go on with it.
    Json changed = update(J(R"({"lang": "es"})"));
    if (changed != J(R"({"volume": 4, "flags": {}, "lang": "es"})")) return "changed map: " + changed.dump();
    if (!child_log.contains("could not save settings: ", kLogger)) return "no save warning";
    if (core::read_file(file()) != before) return "file changed by a failed save";
    if (names_in(folder()) != std::vector<std::string>{"client_settings.json"}) {
      return "leftovers in the folder";
    }
    ::chmod(folder().c_str(), 0755);

    // The file is unreadable at every attempt.
    ::chmod(file().c_str(), 0);
    // Drops the lines of the first half, so that the checks below see only what the unreadable
    // file causes.
    child_log.clear();
    if (load() != Json::object()) return "load of an unreadable file";
    if (!child_log.contains("— starting from defaults", kLogger)) return "no load warning";
    if (update(J(R"({"lang": "es"})")) != Json::object()) return "update of an unreadable file";
    if (!child_log.contains("— change not saved", kLogger)) return "no edit warning";
    ::chmod(file().c_str(), 0644);
    if (core::read_file(file()) != before) return "unreadable file was changed";
    return "";
  });
  EXPECT_EQ(report, "");
}

TEST_F(Settings, StampTellsVersionsApart) {
  EXPECT_FALSE(stamp().has_value());
  update(J(R"({"volume": 1})"));
  auto first = stamp();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, static_cast<std::int64_t>(on_disk().size()));
  EXPECT_EQ(stamp(), first);
  // The new text is longer than the first, so the stamps differ by size even if both saves fall
  // within one tick of the file clock.
  update(J(R"({"volume": 10, "lang": "en"})"));
  auto second = stamp();
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second, first);
}

// Several writers changing distinct keys at once: every change survives.
TEST_F(Settings, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kChanges = 25;
  put(R"({"keep": "me"})");
  // Every change here must wait its turn, however loaded the machine is.
  lock_wait_ms = 120'000;

  // The processes are forked before the threads start, because a fork copies only the calling
  // thread and could leave a lock held for ever by one that does not exist in the child.
  std::vector<pid_t> children;
  for (int p = 0; p < kWriters; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = 0;
      try {
        for (int i = 0; i < kChanges; ++i) {
          std::string key = "proc" + std::to_string(p) + "_" + std::to_string(i);
          // Each process change uses a top-level key of its own, such as "proc2_7". A returned map
          // without it means the change was not applied, which becomes exit code 1.
          if (!update(Json::object({{key, i}})).contains(key)) code = 1;
        }
      } catch (...) {
        code = 2;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  {
    // The jthreads join at the end of this block, so the checks below run after the last thread
    // has written.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kWriters; ++t) {
      threads.emplace_back([t] {
        for (int i = 0; i < kChanges; ++i) {
          std::string key = "thread" + std::to_string(t);
          // A thread's changes share one top-level key, so each has to add to the nested map;
          // update() would replace the map and keep only the last number.
          edit([&](Json& m) { m[key][std::to_string(i)] = i; });
        }
      });
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  const Json doc = on_disk_json();
  EXPECT_EQ(doc.at("keep"), "me");
  for (int p = 0; p < kWriters; ++p) {
    for (int i = 0; i < kChanges; ++i) {
      std::string key = "proc" + std::to_string(p) + "_" + std::to_string(i);
      // The default -1 cannot equal a loop index, so a lost key fails the comparison.
      EXPECT_EQ(doc.value(key, -1), i) << key;
    }
    const Json mine = doc.value("thread" + std::to_string(p), Json::object());
    EXPECT_EQ(mine.size(), static_cast<std::size_t>(kChanges)) << mine.dump();
  }
  // The lock file stays behind between changes; temporary files do not.
  EXPECT_EQ(names_in(folder()),
            (std::vector<std::string>{"client_settings.json", "client_settings.json.lock"}));
}

}  // namespace
}  // namespace ks2::client::settings
