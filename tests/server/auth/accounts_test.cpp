// The account store: its file's cases as one table, the delayed save on the loop's timers,
// lookups, and the settings.
#include "server/auth/accounts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

#include "core/error.h"
#include "server/auth/tokens.h"
#include "tests/server/auth/fixture.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

// Lists the set-aside copies in a folder by the \".bad-\" in their names. The folder must exist,
// because the directory iterator throws on a missing one.
std::vector<fs::path> aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path());
  return out;
}

// Runs the rows one after another, each on a rig of its own, so files, ids and waiting saves of
// one row can't reach the next.
TEST(AccountStore, FileCases) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> run;
  };
  const Case cases[] = {
      {"missing: an empty store, the first registration makes the folder and the file",
       [](Rig& r) {
         EXPECT_FALSE(get(*r, "bob"));
         EXPECT_FALSE(fs::exists(r.path()));
         r.add("Bob");
         EXPECT_EQ(r.file()["next_id"], 2);
         EXPECT_EQ(r.file()["accounts"]["bob"]["id"], 1);
       }},
      {"damaged or not an object at start: the server does not start and the file stays",
       [](Rig& r) {
         // Two of these are wrong as a whole, a text cut short and a list at the top; the other
         // three parse as objects but hold a list, a text or a number where the store needs
         // another kind.
         for (const std::string bytes : {"{\"accounts\": {", "[1, 2]", "{\"accounts\": []}",
                                         "{\"next_id\": \"2\"}", "{\"accounts\": {\"bob\": 5}}"}) {
           r.dir.write("data/auth.json", bytes);
           test::LogCapture log;
           EXPECT_THROW(r.open(), core::DecodeError) << bytes;
           EXPECT_EQ(core::read_file(r.path()), bytes);
           EXPECT_TRUE(aside(r.path().parent_path()).empty());
           EXPECT_TRUE(log.contains("auth store unreadable: " + r.path().string(), "ks2.auth"));
         }
       }},
      {"damaged at a hot reload: kept aside, the store in memory stays and is written back",
       [](Rig& r) {
         r.add("Bob");
         r.dir.write("data/auth.json", "{ not json");
         test::LogCapture log;
         // The lookup is what notices the changed file. It still answers from memory, and the same
         // call moves the damaged bytes aside and writes the good store back.
         EXPECT_TRUE(get(*r, "bob"));
         ASSERT_EQ(aside(r.path().parent_path()).size(), 1u);
         EXPECT_EQ(core::read_file(aside(r.path().parent_path())[0]), "{ not json");
         EXPECT_EQ(r.file()["accounts"]["bob"]["name"], "Bob");
         EXPECT_TRUE(log.contains("auth store unreadable: " + r.path().string(), "ks2.auth"));
       }},
      {"too many open files: refused, file and store untouched",
       [](Rig& r) {
         r.add("Bob");
         r.dir.write("data/auth.json", core::read_file(r.path()));  // a new stamp: the next lookup reads
         const std::string before = core::read_file(r.path());
         {
           // Held in a block of its own because the checks after it open files themselves and
           // would fail while no descriptor is free.
           test::NoFreeDescriptors held;
           EXPECT_THROW(get(*r, "bob"), core::IoError);
         }
         EXPECT_EQ(core::read_file(r.path()), before);
         EXPECT_TRUE(aside(r.path().parent_path()).empty());
         // The same lookup succeeds once descriptors are free again, so the failed read did not
         // drop the account from memory or count the file as damaged.
         EXPECT_TRUE(get(*r, "bob"));
       }},
      {"another process's rewrite is in force at the next lookup; a deleted file is an empty store",
       [](Rig& r) {
         r.add("Bob");
         Json doc = r.file();
         doc["accounts"]["bob"]["email"] = "new@example.org";
         r.dir.write("data/auth.json", doc.dump());
         EXPECT_EQ((*get(*r, " BOB "))["email"], "new@example.org");
         fs::remove(r.path());
         EXPECT_FALSE(get(*r, "bob"));
       }},
      {"another process's rewrite while a delayed save waits: the rewrite wins and is kept",
       [](Rig& r) {
         r.add("Bob");
         const std::string token = *issue_token(*r, "bob");
         // Using the token changes its \"used\" time, which is saved with a delay; that leaves the
         // save waiting when the file is rewritten below.
         ASSERT_EQ(authenticate_token(*r, "bob", token).code, OK);
         Json doc = r.file();
         doc["accounts"]["bob"]["verified"] = false;
         r.dir.write("data/auth.json", doc.dump());
         EXPECT_EQ((*get(*r, "bob"))["verified"], false);
         // Lets time run on after the rewrite was read: a save still waiting with the old account
         // would now overwrite the false.
         r.loop.advance(5);
         EXPECT_EQ(r.file()["accounts"]["bob"]["verified"], false);
       }},
      {"exit while a delayed save waits: the file holds the change",
       [](Rig& r) {
         r.add("Bob");
         const std::string token = *issue_token(*r, "bob");
         // Moves the clock between issue and use so the two times differ: the file shows now - 100
         // while the save waits, and now once it is written.
         r.loop.fake_clock().advance(100);
         ASSERT_EQ(authenticate_token(*r, "bob", token).code, OK);
         EXPECT_TRUE(r.accounts->pending());
         EXPECT_EQ(r.file()["accounts"]["bob"]["tokens"][0]["used"], r.now() - 100);
         // Destroying the store writes the waiting change. The loop outlives it, so the timer has
         // to be cancelled too, or it would fire for a store that is gone.
         r.accounts.reset();
         EXPECT_EQ(r.file()["accounts"]["bob"]["tokens"][0]["used"], r.now());
         EXPECT_EQ(r.loop.advance(10), 0u) << "the timer went with the store";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.run(r);
  }
}

TEST(AccountStore, AFailedDelayedSaveStaysPendingAndIsWrittenLater) {
  bool disk_full = false;
  int writes = 0;
  // Fails the write after the temporary file is made but before the rename, so the file in place
  // is not replaced. Successful writes are counted at the rename, which a failed attempt doesn't
  // reach.
  Rig r(3.0, {.sync = false, .on_step = [&](core::WriteStep s) {
                if (s == core::WriteStep::TempCreated && disk_full)
                  throw core::IoError("no space left", ENOSPC);
                if (s == core::WriteStep::Renamed) ++writes;
              }});
  r.add("Bob");
  const std::string token = *issue_token(*r, "bob");
  disk_full = true;
  test::LogCapture log;
  ASSERT_EQ(authenticate_token(*r, "bob", token).code, OK);
  // The one timer that ran is the failing save; its error is logged and does not come out of the
  // loop.
  EXPECT_EQ(r.loop.advance(3), 1u);
  EXPECT_TRUE(log.contains("save failed", "ks2.auth"));
  EXPECT_TRUE(r.accounts->pending());
  EXPECT_TRUE(get(*r, "bob")) << "the store in memory stays";
  disk_full = false;
  // The failure came 3 seconds after the first use, and this use comes at 8. The new timer writes
  // at 11, so the file's \"used\" is now - 3, the time of the second use.
  r.loop.fake_clock().advance(5);
  ASSERT_EQ(authenticate_token(*r, "bob", token).code, OK) << "the next save arms a new timer";
  EXPECT_EQ(r.loop.advance(3), 1u);
  EXPECT_FALSE(r.accounts->pending());
  EXPECT_EQ(r.file()["accounts"]["bob"]["tokens"][0]["used"], r.now() - 3);
  EXPECT_EQ(writes, 3);  // registration, issue, the retried delayed save
}

TEST(AccountStore, DelayedSavesOnTheLoop) {
  int writes = 0;
  // Counts completed writes by reference, so each block below sets the counter to 0 after its
  // registration and token issue, which write at once.
  const auto counting = core::AtomicWriteOptions{.sync = false, .on_step = [&](core::WriteStep s) {
                                                   if (s == core::WriteStep::Renamed) ++writes;
                                                 }};
  {  // a burst: one write, SOON_SECONDS after its first change
    Rig r(3.0, counting);
    r.add("Bob");
    const std::string token = *issue_token(*r, "bob");
    writes = 0;
    authenticate_token(*r, "bob", token);
    r.loop.advance(1);
    authenticate_token(*r, "bob", token);
    // The clock stands at 2.9 seconds after the first change. The write comes at 3.0, not at 4.0,
    // so the second change at 1 second joins the waiting save without putting it off.
    r.loop.advance(1.9);
    EXPECT_EQ(writes, 0);
    r.loop.advance(0.1);
    EXPECT_EQ(writes, 1);
    r.loop.advance(10);
    EXPECT_EQ(writes, 1);
  }
  {  // an immediate save takes the pending one with it and cancels its timer
    Rig r(3.0, counting);
    r.add("Bob");
    const std::string token = *issue_token(*r, "bob");
    writes = 0;
    authenticate_token(*r, "bob", token);
    // Issuing a token saves at once and writes the whole store, so the change that was waiting
    // goes out in the same write and nothing is left for the timer.
    issue_token(*r, "bob");
    EXPECT_EQ(writes, 1);
    r.loop.advance(10);
    EXPECT_EQ(writes, 1);
  }
  {  // no delay: at once
    Rig r(0.0, counting);
    r.add("Bob");
    const std::string token = *issue_token(*r, "bob");
    writes = 0;
    authenticate_token(*r, "bob", token);
    EXPECT_EQ(writes, 1);
  }
  {  // off the loop's thread: at once, before the call returns
    Rig r(3.0, counting);
    r.add("Bob");
    const std::string token = *issue_token(*r, "bob");
    writes = 0;
    // The join comes before the checks, so the count is read after the other thread has finished.
    // No timer is left on the loop, which is not being run by that thread.
    std::jthread([&] { authenticate_token(*r, "bob", token); }).join();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(r.loop.timers(), 0u);
  }
}

// Even saves that would go out at once are gathered while the loop is serving: both registrations
// happen in one piece of posted work, and the file is written once when that batch ends.
TEST(AccountStore, TheChangesOfOneWakeUpOfTheServedLoopAreOneWriteBeforeItsAnswers) {
  int writes = 0;
  const auto counting = core::AtomicWriteOptions{.sync = false, .on_step = [&](core::WriteStep s) {
                                                   if (s == core::WriteStep::Renamed) ++writes;
                                                 }};
  test::TempDir dir;
  ThreadLoop loop;
  CountingRandom random;
  Accounts accounts(
      Settings{.path = dir / "auth.json", .save_delay = 3.0, .iterations = FAST, .write = counting}, loop,
      random);
  // Starting at -1 tells a callback that never ran apart from one that ran and saw no writes.
  int writes_in_work = -1, writes_at_answer = -1;
  bool both_on_disk = false;
  loop.post([&] {
    for (const char* name : {"ann", "bob"})
      EXPECT_EQ(register_account(accounts, name, std::string(name) + "@example.org", "secret1", true).code,
                OK);
    writes_in_work = writes;
    // Runs in the answer stage at the end of the batch. The write must already be done there, so
    // that no client is told of an account that is not yet on disk.
    loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
      writes_at_answer = writes;
      const Json file = core::parse_json(core::read_file(dir / "auth.json"));
      both_on_disk = file.dump().find("ann@example.org") != std::string::npos &&
                     file.dump().find("bob@example.org") != std::string::npos;
    });
  });
  // Posted after the work, so the loop stops once the registrations have been handled; without it
  // the join below would wait forever.
  loop.post([&] { loop.stop(); });
  std::jthread([&] { loop.run(); }).join();
  EXPECT_EQ(writes_in_work, 0);
  EXPECT_EQ(writes_at_answer, 1);
  EXPECT_TRUE(both_on_disk);
}

// Names and addresses are compared trimmed and in lower case, while the name keeps the case it was
// registered with. Missing or blank input finds nothing.
TEST(AccountStore, Lookups) {
  Rig r;
  r.add("Zed");
  r.add("Bob");
  register_account(*r, "Ann", "SAME@example.org ", "secret1");
  register_account(*r, "Cyd", "cyd@example.org", "secret1");
  // Two accounts of one address, as a folder written before each address was one account's.
  set_email(*r, "Cyd", "same@example.org");
  EXPECT_EQ((*get(*r, " BOB "))["name"], "Bob");
  EXPECT_FALSE(get(*r, std::nullopt));
  EXPECT_FALSE(get(*r, ""));
  EXPECT_EQ((*get_by_email(*r, "  Same@Example.org "))["name"], "Ann") << "the first in the store's order";
  EXPECT_FALSE(get_by_email(*r, "  "));
  EXPECT_FALSE(get_by_email(*r, std::nullopt));
  std::vector<std::string> names;
  for (const Json& a : all_accounts(*r)) names.push_back(a["name"]);
  // The order is that of registration, not of the alphabet: Zed comes first. That order also
  // decides which account a shared address finds.
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Bob", "Ann", "Cyd"}));
  EXPECT_EQ(key("  MiXed "), "mixed");
  r.dir.write("data/auth.json", R"({"accounts": {}})");
  EXPECT_FALSE(get(*r, "bob"));
  EXPECT_EQ(r.add("Dee")["id"], 1) << "a file without next_id starts at 1";
}

TEST(AccountStore, SettingsFromTheEnvironment) {
  // A count of 0 is raised to 1, so there is at least one worker.
  for (const auto& [value, want] : {std::pair{"0", 1}, {"4", 4}}) {
    test::ScopedEnv workers("KS2_HASH_WORKERS", value);
    EXPECT_EQ(hash_workers_from_env(), want) << value;
  }
  {
    test::ScopedEnv workers("KS2_HASH_WORKERS", "");
    EXPECT_GE(hash_workers_from_env(), 1);
  }
  {
    test::ScopedEnv bad("KS2_HASH_WORKERS", "many");
    EXPECT_THROW(hash_workers_from_env(), core::ValueError);
  }
  // The words that switch accounts off are matched trimmed and without regard to case. An unset or
  // empty variable, or a word not known such as \"disabled\", leaves them on.
  const std::pair<std::optional<std::string>, bool> switches[] = {
      {std::nullopt, true}, {" OFF ", false},   {"False", false}, {"0", false},
      {"no", false},        {"disabled", true}, {"", true},
  };
  for (const auto& [v, want] : switches) {
    test::ScopedEnv sw("KS2_AUTH", v);
    EXPECT_EQ(enabled(), want) << v.value_or("<unset>");
  }
}

}  // namespace
}  // namespace ks2::server::auth
