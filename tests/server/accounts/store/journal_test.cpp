#include "server/accounts/store/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/audit.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/stats/stats.h"
#include "server/accounts/store/store.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// A stored document whose markers match the rules, so that loading changes nothing.
Json settled(Json accounts, std::int64_t next_id = 2) {
  Json doc = Json::object();
  doc["next_id"] = next_id;
  Json raise = Json::array();
  for (const auto& p : rules::stats::EXP_TABLE_RAISE)
    raise.push_back(Json::array({Json(p.level), Json(p.factor)}));
  doc["exp_table_raise"] = raise;
  doc["pet_reborn_table"] = true;
  doc["accounts"] = std::move(accounts);
  return doc;
}

Json roster_of(std::int64_t id, const std::string& name, std::int64_t gold = 0) {
  return Json::array({Json{{"id", id}, {"name", name}, {"gold", gold}}});
}

fs::path journal_of(const Rig& rig) {
  return journal_path_for(rig.path());
}

std::uintmax_t size_or_zero(const fs::path& p) {
  std::error_code ec;
  const std::uintmax_t n = fs::file_size(p, ec);
  return ec ? 0 : n;
}

std::vector<fs::path> asides_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".journal.aside-") != std::string::npos) out.push_back(e.path());
  return out;
}

// A second rig holding a copy of `from`'s data folder as it stands: what a kill at this
// moment leaves on disk.
void copy_data(const Rig& from, Rig& to) {
  fs::copy(from.path().parent_path(), to.path().parent_path(), fs::copy_options::recursive);
}

// A store file with Ann (gold 0) written whole, the journal empty.
void start_with_ann(Rig& rig) {
  rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}}, 3)));
  rig.open();
}

TEST(StoreJournalFormat, ChecksumAndLinesRead) {
  EXPECT_EQ(crc32_of("123456789"), 0xCBF43926u);
  test::TempDir dir;
  const fs::path p = dir / "j";
  std::string bytes = journal_line("{\"a\":1}") + journal_line("") + journal_line("x\ny");
  dir.write("j", bytes);
  const JournalRead read = read_journal(p);
  ASSERT_EQ(read.records.size(), 3u);
  EXPECT_EQ(read.records[0].payload, "{\"a\":1}");
  EXPECT_EQ(read.records[1].payload, "");
  EXPECT_EQ(read.records[2].payload, "x\ny");
  EXPECT_EQ(read.good, bytes.size());
  EXPECT_TRUE(read.problem.empty());
  EXPECT_TRUE(read_journal(dir / "none").records.empty());
}

TEST(StoreJournalFormat, ReadingStopsAtTheFirstRecordThatDoesNotRead) {
  const std::string first = journal_line("{\"a\":1}");
  const std::string second = journal_line("{\"b\":22}");
  struct Case {
    const char* name;
    std::string tail;  // what follows the first record
  };
  std::string flipped = second;
  flipped[flipped.size() - 3] = '3';
  std::string no_end = second;
  no_end.back() = 'x';
  const std::vector<Case> cases = {
      {"cut in the length", second.substr(0, 1)},
      {"cut in the checksum", second.substr(0, 5)},
      {"cut in the payload", second.substr(0, second.size() - 4)},
      {"no line end", second.substr(0, second.size() - 1)},
      {"bad checksum", flipped},
      {"payload runs on", no_end},
      {"no length", "garbage\n" + second},
      {"length past the end", "999999999999 00000000 {}\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.write("j", first + c.tail);
    const JournalRead read = read_journal(dir / "j");
    ASSERT_EQ(read.records.size(), 1u) << c.name;
    EXPECT_EQ(read.good, first.size()) << c.name;
    EXPECT_FALSE(read.problem.empty()) << c.name;
  }
}

TEST(StoreJournalFormat, ACutKeepsTheRecordsAfterIt) {
  test::TempDir dir;
  const fs::path p = dir / "j";
  StoreJournal journal(p, "");
  journal.append("one");
  const std::uint64_t covered = journal.end();
  journal.append("two");
  journal.cut(covered);
  JournalRead read = read_journal(p);
  ASSERT_EQ(read.records.size(), 1u);
  EXPECT_EQ(read.records[0].payload, "two");
  journal.append("three");  // appends after a cut go to the new file
  read = read_journal(p);
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[1].payload, "three");
  journal.cut(journal.end());
  EXPECT_EQ(size_or_zero(p), 0u);
}

TEST(StoreJournal, AChangeMarkedBeforeAKillIsThereOnceAfterReopening) {
  Rig rig(3.0, false);
  start_with_ann(rig);
  rig->accounts()[identity('a')][0]["gold"] = 40;
  rig->accounts()[identity('b')] = roster_of(3, "Bob", 5);
  rig->document()["next_id"] = 4;
  rig->save(identity('a'));
  rig->save(identity('b'));
  ASSERT_TRUE(rig->pending());  // the whole write has not happened

  Rig after(3.0, false);
  copy_data(rig, after);
  EXPECT_EQ(after.file()["accounts"][identity('a')][0]["gold"], 0);  // the file is the old one
  for (int reopen = 0; reopen < 2; ++reopen) {
    after.open();
    const Json chars = after->characters_for(identity('a'));
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0]["gold"], 40);
    ASSERT_EQ(after->characters_for(identity('b')).size(), 1u);
    EXPECT_EQ(after->document()["next_id"], 4);
    EXPECT_EQ(after->accounts().size(), 2u);
  }
  EXPECT_TRUE(asides_in(after.path().parent_path()).empty());
}

TEST(StoreJournal, ASigkilledServerKeepsWhatItAnswered) {
  Rig rig(3.0, false);
  rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}}, 3)));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      CharacterStore store(rig.settings(3.0), rig.loop, rig.services());
      store.edit(identity('a'), 2, [](Json& r) {
        r["gold"] = 900;
        return 0;
      });
    } catch (...) {
      _exit(1);
    }
    std::raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  rig.open();
  EXPECT_EQ(rig->characters_for(identity('a'))[0]["gold"], 900);
}

TEST(StoreJournal, TheSavesOfOneWakeUpOfTheServedLoopShareOneRecordWrittenBeforeItsAnswers) {
  Rig rig(3.0, false);
  rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}}, 3)));
  ThreadLoop loop;
  std::unique_ptr<CharacterStore> store;
  JournalRead at_answer;
  std::size_t records_after_saves = 99;
  loop.post([&] { store = std::make_unique<CharacterStore>(rig.settings(3.0), loop, rig.services()); });
  loop.post([&] {
    store->accounts()[identity('a')][0]["gold"] = 40;
    store->save(identity('a'));
    loop.at_batch_end(EventLoop::AtEnd::Answer, [&] { at_answer = read_journal(journal_of(rig)); });
  });
  loop.post([&] {
    store->accounts()[identity('b')] = roster_of(3, "Bob", 5);
    store->save(identity('b'));
    records_after_saves = read_journal(journal_of(rig)).records.size();
  });
  loop.post([&] { loop.stop(); });
  std::jthread([&] { loop.run(); }).join();
  EXPECT_EQ(records_after_saves, 0u);  // nothing yet while the wake-up's work runs
  ASSERT_EQ(at_answer.records.size(), 1u);
  const Json record = parse_store_text(at_answer.records[0].payload);
  EXPECT_EQ(record["accounts"][identity('a')][0]["gold"], 40);
  EXPECT_EQ(record["accounts"][identity('b')][0]["gold"], 5);
  store.reset();
}

TEST(StoreJournal, TheRecordOfAWakeUpIsSyncedBeforeItsAnswersGo) {
  Rig rig(3.0, false);
  rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}}, 3)));
  ThreadLoop loop;
  std::unique_ptr<CharacterStore> store;
  std::vector<std::string> seen;
  loop.post([&] { store = std::make_unique<CharacterStore>(rig.settings(3.0), loop, rig.services()); });
  loop.post([&] {
    store->accounts()[identity('a')][0]["gold"] = 40;
    store->save(identity('a'));
    loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
      seen.push_back(read_journal(journal_of(rig)).records.size() == 1 ? "appended" : "not appended");
      seen.push_back(store->journal_synced() ? "synced" : "not synced");
    });
  });
  loop.post([&] { loop.stop(); });
  std::jthread([&] { loop.run(); }).join();
  EXPECT_EQ(seen, (std::vector<std::string>{"appended", "synced"}));
  store.reset();
}

TEST(StoreJournal, ARosterSavedAgainUnchangedIsNotWrittenAgain) {
  Rig rig(3.0, false);
  start_with_ann(rig);
  rig->accounts()[identity('a')][0]["gold"] = 7;
  rig->save(identity('a'));
  ASSERT_EQ(read_journal(journal_of(rig)).records.size(), 1u);
  rig->save(identity('a'));  // a look that changed nothing
  EXPECT_EQ(read_journal(journal_of(rig)).records.size(), 1u);
  rig->accounts()[identity('a')][0]["name"] = "Ann \"the\" \u00e9";
  rig->save(identity('a'));
  const JournalRead read = read_journal(journal_of(rig));
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(parse_store_text(read.records[1].payload)["accounts"][identity('a')][0]["name"],
            "Ann \"the\" \u00e9");
  rig.open();  // replayed from the journal
  EXPECT_EQ(rig->characters_for(identity('a'))[0]["name"], "Ann \"the\" \u00e9");
  EXPECT_EQ(rig->characters_for(identity('a'))[0]["gold"], 7);
}

TEST(StoreJournal, AWholeWriteCutsTheJournal) {
  Rig rig(3.0, false);
  start_with_ann(rig);
  rig->accounts()[identity('a')][0]["gold"] = 7;
  rig->save(identity('a'));
  EXPECT_GT(size_or_zero(journal_of(rig)), 0u);
  rig.advance(3.0);  // the debounced whole write lands
  EXPECT_FALSE(rig->pending());
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["gold"], 7);
  EXPECT_EQ(size_or_zero(journal_of(rig)), 0u);

  rig->accounts()[identity('a')][0]["gold"] = 8;
  rig->save(identity('a'));
  rig->flush();  // the exit's write cuts as well
  EXPECT_EQ(size_or_zero(journal_of(rig)), 0u);
  rig.open();
  EXPECT_EQ(rig->characters_for(identity('a'))[0]["gold"], 8);
}

// A kill between a whole write's rename and its cut of the journal leaves the new file with
// the old journal, whose records the next start replays over it: a roster changed since its
// last record (a change through a handed-out record, its save not yet journaled) is on the
// journal before the file replaces the old one, so that none of them is put back older.
TEST(StoreJournal, AKillBetweenAWholeWriteAndItsCutPutsBackNothingTheFileHolds) {
  struct Case {
    const char* name;
    std::function<void(CharacterStore&)> change;  // after Ann's gold 5 is journaled
    std::optional<std::int64_t> gold;             // Ann's after the restart; none: gone
  };
  const std::vector<Case> cases = {
      {"a record changed", [](CharacterStore& s) { (*s.record(identity('a'), 2))["gold"] = 9; }, 9},
      {"a roster deleted",
       [](CharacterStore& s) {
         s.accounts().erase(identity('a'));
         s.touch(identity('a'));
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(3.0, false);
    Rig killed(3.0, false);
    rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}}, 3)));
    Settings s = rig.settings(3.0);
    s.write.on_step = [&](core::WriteStep step) {
      if (step == core::WriteStep::Renamed) copy_data(rig, killed);
    };
    rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
    rig->edit(identity('a'), 2, [](Json& r) { return r["gold"] = 5; });
    ASSERT_EQ(read_journal(journal_of(rig)).records.size(), 1u);
    c.change(*rig);
    rig->flush();
    ASSERT_TRUE(fs::exists(killed.path()));
    killed.open();
    const Json chars = killed->characters_for(identity('a'));
    if (c.gold) {
      ASSERT_EQ(chars.size(), 1u);
      EXPECT_EQ(chars[0]["gold"], *c.gold);
    } else {
      EXPECT_TRUE(chars.empty());
    }
    EXPECT_EQ(size_or_zero(journal_of(rig)), 0u);  // and the write cut it all the same
  }
}

TEST(StoreJournal, ATornJournalReplaysUpToTheTearAndKeepsTheRestAside) {
  Rig rig(3.0, false);
  start_with_ann(rig);
  rig->accounts()[identity('a')][0]["gold"] = 10;
  rig->save(identity('a'));
  const std::uintmax_t first = size_or_zero(journal_of(rig));
  rig->accounts()[identity('a')][0]["gold"] = 20;
  rig->save(identity('a'));

  Rig after(3.0, false);
  copy_data(rig, after);
  const std::string whole = core::read_file(journal_of(after));
  ASSERT_GT(whole.size(), first + 10);
  const std::string torn = whole.substr(0, whole.size() - 10);
  after.dir.write("data/accounts.json.journal", torn);
  test::LogCapture logs;
  after.open();
  EXPECT_EQ(after->characters_for(identity('a'))[0]["gold"], 10);
  EXPECT_EQ(size_or_zero(journal_of(after)), first);
  const std::vector<fs::path> asides = asides_in(after.path().parent_path());
  ASSERT_EQ(asides.size(), 1u);
  EXPECT_EQ(core::read_file(asides[0]), torn.substr(first));
  EXPECT_TRUE(logs.contains("kept aside"));

  // The next change appends after the good records, where a replay reads it.
  after->accounts()[identity('a')][0]["gold"] = 30;
  after->save(identity('a'));
  Rig again(3.0, false);
  copy_data(after, again);
  again.open();
  EXPECT_EQ(again->characters_for(identity('a'))[0]["gold"], 30);
}

// Five answered changes of Ann's gold (10, 20, ... 50), each its own record, the whole
// write not yet made: a copy of the data folder as a kill leaves it, its journal's bytes and
// where each record begins.
struct FiveRecords {
  Rig rig{3.0, false};
  Rig after{3.0, false};
  std::string bytes;
  std::vector<std::size_t> starts;
  FiveRecords() {
    start_with_ann(rig);
    for (int gold = 10; gold <= 50; gold += 10) {
      starts.push_back(size_or_zero(journal_of(rig)));
      rig->accounts()[identity('a')][0]["gold"] = gold;
      rig->save(identity('a'));
    }
    copy_data(rig, after);
    bytes = core::read_file(journal_of(after));
  }
};

TEST(StoreJournal, AJournalDamagedBeforeItsEndStopsTheStartNamingTheFileAndTheRecord) {
  // One byte of the second record changed, the records after it whole.
  const struct Case {
    const char* name;
    std::function<std::size_t(const FiveRecords&)> at;  // the byte changed
    char to;
  } cases[] = {
      {"in its payload", [](const FiveRecords& f) { return f.starts[2] - 5; }, 'x'},
      {"in its checksum", [](const FiveRecords& f) { return f.bytes.find(' ', f.starts[1]) + 1; }, 'z'},
      {"in its length", [](const FiveRecords& f) { return f.starts[1]; }, '9'},
      {"its line end", [](const FiveRecords& f) { return f.starts[2] - 1; }, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FiveRecords f;
    std::string damaged = f.bytes;
    const std::size_t at = c.at(f);
    ASSERT_NE(damaged[at], c.to);
    damaged[at] = c.to;
    f.after.dir.write("data/accounts.json.journal", damaged);
    std::string why;
    try {
      f.after.open();
    } catch (const core::DecodeError& e) {
      why = e.what();
    }
    EXPECT_NE(why.find(journal_of(f.after).string()), std::string::npos) << why;
    EXPECT_NE(why.find("record 2"), std::string::npos) << why;
    EXPECT_NE(why.find("--set-aside-damaged"), std::string::npos) << why;
    EXPECT_EQ(core::read_file(journal_of(f.after)), damaged) << "left as it was";
    EXPECT_TRUE(asides_in(f.after.path().parent_path()).empty());

    // Set aside on purpose: replayed up to the damage, the rest kept beside it.
    Settings s = f.after.settings(3.0);
    s.set_aside_damaged = true;
    f.after.store = std::make_unique<CharacterStore>(s, f.after.loop, f.after.services());
    EXPECT_EQ(f.after->characters_for(identity('a'))[0]["gold"], 10);
    const std::vector<fs::path> asides = asides_in(f.after.path().parent_path());
    ASSERT_EQ(asides.size(), 1u);
    EXPECT_EQ(core::read_file(asides[0]), damaged.substr(f.starts[1]));
  }
}

TEST(StoreJournal, ATornLastRecordAfterWholeOnesIsReplayedUpToWithoutStoppingTheStart) {
  FiveRecords f;
  for (const std::size_t cut : {f.bytes.size() - 1, f.bytes.size() - 8, f.starts[4] + 3}) {
    SCOPED_TRACE(cut);
    for (const fs::path& p : asides_in(f.after.path().parent_path())) fs::remove(p);
    f.after.store.reset();  // its stop folds what it replayed: the journal is put back after it
    f.after.dir.write("data/accounts.json.journal", f.bytes.substr(0, cut));
    f.after.open();
    EXPECT_EQ(f.after->characters_for(identity('a'))[0]["gold"], 40);
    EXPECT_EQ(asides_in(f.after.path().parent_path()).size(), 1u);
  }
}

// A store on a served loop whose background save looks at two rosters a slice: five
// stored rosters, a to e, all marked with gold 10 at the start, so that the first save is a
// whole pass of three slices ([a, b], [c, d], [e]). `run` serves the loop until that save
// is written, calling `between` once after its first slice, takes a copy of the data folder
// as the save's write and its journal cut left it (what a kill at that moment leaves), and
// serves on until nothing is pending.
struct SlicedSave {
  static constexpr double DELAY = 0.2;
  Rig rig{DELAY, false};
  Rig killed{DELAY, false};
  ThreadLoop loop;
  std::unique_ptr<CharacterStore> store;
  std::mutex mutex;
  std::string first_text;             // the first file written
  std::vector<std::int64_t> answers;  // b's gold in the file at each answer of a save_then

  SlicedSave() {
    Json accts = Json::object();
    for (char who = 'a'; who <= 'e'; ++who)
      accts[identity(who)] = roster_of(2 + (who - 'a'), std::string(1, who));
    rig.dir.write("data/accounts.json", dumps(settled(accts, 7)));
  }
  ~SlicedSave() { store.reset(); }

  void set_gold(char who, int gold) {
    store->accounts()[identity(who)][0]["gold"] = gold;
    store->save(identity(who));
  }

  // Serves the loop, running `step` once a wake-up until it answers true (30 s at most).
  void serve(const std::function<bool()>& step) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool done = false;
    std::function<void()> again = [&] {
      done = step();
      if (done || std::chrono::steady_clock::now() > give_up)
        loop.stop();
      else
        loop.post(again);
    };
    loop.post(again);
    std::jthread([&] { loop.run(); }).join();
    EXPECT_TRUE(done) << "the saves did not settle";
    store->wait_for_writer();
  }

  void run(const std::function<void()>& between) {
    Settings s = rig.settings(DELAY);
    s.save_slice_rosters = 2;
    s.write.on_step = [this](core::WriteStep step) {
      std::lock_guard lock(mutex);
      if (step == core::WriteStep::Renamed && first_text.empty()) first_text = rig.text();
    };
    loop.post([this, s] {
      store = std::make_unique<CharacterStore>(s, loop, rig.services());
      for (char who = 'a'; who <= 'e'; ++who) set_gold(who, 10);
    });
    int phase = 0;
    serve([&] {
      if (phase == 0 && store->slicing()) {
        between();
        phase = 1;
      } else if (phase == 1 && !store->slicing() && store->writes_done() >= 1) {
        store->wait_for_writer();  // its report is posted: the journal's cut runs before the next step
        phase = 2;
      } else if (phase == 2) {
        copy_data(rig, killed);
        phase = 3;
      }
      return phase == 3 && !store->pending();
    });
  }

  void ask_for_b() {
    store->save_then(
        [this](std::optional<std::string> error) {
          EXPECT_FALSE(error);
          answers.push_back(rig.file()["accounts"][identity('b')][0]["gold"].get<std::int64_t>());
        },
        identity('b'));
  }

  std::string first() {
    std::lock_guard lock(mutex);
    return first_text;
  }
};

// Each roster's gold in `accounts`, by the identity's letter.
std::map<char, std::int64_t> golds_of(const Json& accounts) {
  std::map<char, std::int64_t> out;
  for (const auto& [key, roster] : accounts.items()) out[key[0]] = roster[0]["gold"].get<std::int64_t>();
  return out;
}

TEST(StoreJournal, ASaveSlicedAcrossWakeUpsWritesWhatWithItsJournalHoldsTheChangesMadeBetweenSlices) {
  struct Case {
    const char* name;
    std::function<void(SlicedSave&)> between;
    std::map<char, std::int64_t> first;     // the sliced save's file
    std::map<char, std::int64_t> reloaded;  // that file with what its write left of the journal
    std::vector<std::int64_t> answers;
  };
  const std::vector<Case> cases = {
      {"changes, an add and deletions",
       [](SlicedSave& t) {
         t.store->accounts().erase(identity('a'));  // looked at already
         t.store->save(identity('a'));
         t.set_gold('b', 20);  // looked at already: this file keeps 10, the journal 20
         t.set_gold('c', 20);  // not yet: this file holds 20
         t.store->accounts().erase(identity('e'));
         t.store->save(identity('e'));
         t.store->accounts()[identity('f')] = roster_of(8, "f", 5);
         t.store->save(identity('f'));
       },
       {{'b', 10}, {'c', 20}, {'d', 10}, {'f', 5}},
       {{'b', 20}, {'c', 20}, {'d', 10}, {'f', 5}},
       {}},
      {"a second save asked",
       [](SlicedSave& t) {
         t.store->accounts()[identity('b')][0]["gold"] = 20;
         t.ask_for_b();
         // Its delay runs out while this save still slices: it follows this one.
         std::this_thread::sleep_for(std::chrono::duration<double>(SlicedSave::DELAY * 1.5));
       },
       {{'a', 10}, {'b', 10}, {'c', 10}, {'d', 10}, {'e', 10}},
       {{'a', 10}, {'b', 20}, {'c', 10}, {'d', 10}, {'e', 10}},
       {20}},
      {"a whole document put in place",
       [](SlicedSave& t) {
         t.store->replace_document(settled(
             Json{{identity('a'), roster_of(2, "a", 50)}, {identity('g'), roster_of(9, "g", 6)}}, 10));
       },
       {{'a', 50}, {'g', 6}},
       {{'a', 50}, {'g', 6}},
       {}},
      {"a flush",
       [](SlicedSave& t) {
         for (char who = 'a'; who <= 'd'; ++who) t.set_gold(who, 30);
         t.store->accounts().erase(identity('e'));
         t.ask_for_b();
         t.store->flush();  // gives the sliced save up and writes everything at once
         EXPECT_FALSE(t.store->slicing());
       },
       {{'a', 30}, {'b', 30}, {'c', 30}, {'d', 30}},
       {{'a', 30}, {'b', 30}, {'c', 30}, {'d', 30}},
       {30}},
      {"a flush, nothing changed since the save began",
       [](SlicedSave& t) {
         t.store->flush();
         EXPECT_FALSE(t.store->slicing());
       },
       {{'a', 10}, {'b', 10}, {'c', 10}, {'d', 10}, {'e', 10}},
       {{'a', 10}, {'b', 10}, {'c', 10}, {'d', 10}, {'e', 10}},
       {}},
  };
  for (const Case& c : cases) {
    SlicedSave t;
    t.run([&] { c.between(t); });
    EXPECT_EQ(golds_of(parse_store_text(t.first())["accounts"]), c.first) << c.name;
    t.killed.open();
    EXPECT_EQ(golds_of(t.killed->accounts()), c.reloaded) << c.name;
    EXPECT_EQ(golds_of(t.rig.file()["accounts"]), c.reloaded) << c.name;
    // The copies a sliced or given-up save left make whole texts for the saves after it,
    // which change one roster and take the others' texts as those copies have them.
    t.loop.post([&] {
      const auto first = t.store->accounts().begin();
      first.value()[0]["gold"] = 99;
      t.store->save(first.key());
    });
    t.serve([&] { return !t.store->pending(); });
    EXPECT_EQ(t.rig.text(), t.store->encode(true)) << c.name;
    EXPECT_EQ(t.answers, c.answers) << c.name;
  }
}

TEST(StoreJournal, AStoreWithoutAJournalLoadsAsBefore) {
  Rig rig(3.0, false);
  const Json doc = settled(Json{{identity('a'), roster_of(2, "Ann", 12)}}, 3);
  rig.dir.write("data/accounts.json", dumps(doc));
  rig.open();
  EXPECT_EQ(rig->document(), doc);
  EXPECT_FALSE(fs::exists(journal_of(rig)));  // opening alone leaves no journal
  rig->flush();
  EXPECT_EQ(rig.text(), dumps(doc));
}

// Once the pass's answers are due, Ann's and Bob's gold read back on the loop into `after`,
// the disk mended and the loop stopped.
void read_back_then_stop(ThreadLoop& loop, CharacterStore& store, std::map<std::string, Json>& after,
                         std::optional<core::WriteFault>& full) {
  loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
    loop.post([&] {
      for (const char who : {'a', 'b'})
        after[std::string(1, who)] = store.accounts()[identity(who)][0]["gold"];
      full.reset();
      loop.stop();
    });
  });
}

// A request's pass whose record cannot be appended is put back whole: the roster it kept
// and every other roster the pass changed (a trade's other side), each to its last record,
// and the pass's ticket reads as undone; a pass that was written is not.
TEST(StoreJournal, APassWhoseRecordCannotBeAppendedIsPutBackWhole) {
  Rig rig(3.0, false);
  rig.dir.write(
      "data/accounts.json",
      dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}, {identity('b'), roster_of(3, "Bob", 5)}}, 4)));
  ThreadLoop loop;
  std::unique_ptr<CharacterStore> store;
  std::optional<core::WriteFault> full;
  std::uint64_t written = 0, refused = 0;
  std::map<std::string, Json> after;
  const auto trade = [&](std::int64_t gold) {
    store->accounts()[identity('a')][0]["gold"] =
        store->accounts()[identity('a')][0]["gold"].get<int>() - gold;
    store->accounts()[identity('b')][0]["gold"] =
        store->accounts()[identity('b')][0]["gold"].get<int>() + gold;
    store->save(identity('a'));
    store->save(identity('b'));
  };
  loop.post([&] { store = std::make_unique<CharacterStore>(rig.settings(3.0), loop, rig.services()); });
  loop.post([&] {
    written = store->keep_before(identity('a'));
    store->accounts()[identity('a')][0]["gold"] = 40;
    trade(10);
    loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
      full.emplace(rig.path().parent_path(), ENOSPC);
      loop.post([&] {
        refused = store->keep_before(identity('a'));
        trade(25);
        // The answers run off the loop: the rosters are read back on it.
        read_back_then_stop(loop, *store, after, full);
      });
    });
  });
  std::jthread([&] { loop.run(); }).join();
  ASSERT_NE(written, 0u);
  EXPECT_FALSE(store->undone(written));
  EXPECT_TRUE(store->undone(refused));
  EXPECT_EQ(after["a"], 30) << "the kept roster as its last record holds it";
  EXPECT_EQ(after["b"], 15) << "the other side too";
  store.reset();
}

}  // namespace
}  // namespace ks2::server::accounts

namespace ks2::server::accounts {
namespace {

// Ann's gold changed to each figure and journaled: the journal's records.
std::vector<std::string> journaled_golds(Rig& rig, std::initializer_list<std::int64_t> golds) {
  for (const std::int64_t g : golds) {
    rig->accounts()[identity('a')][0]["gold"] = g;
    rig->save(identity('a'));
  }
  const JournalRead read = read_journal(journal_of(rig));
  std::vector<std::string> lines;
  std::uint64_t from = 0;
  for (const auto& r : read.records) {
    lines.push_back(read.bytes.substr(from, r.end - from));
    from = r.end;
  }
  return lines;
}

// A journal older than the store file beside it (its records all held by the file) is
// passed over, not put back over the file's newer figures.
// A request that committed its change is on disk with its lines: when a later request of
// the same pass fails its record, the pass puts back the later one alone, and the committed
// one's ticket never reads as undone (it was answered as done, and it stands).
TEST(StoreJournal, ARequestThatCommittedStandsWhenALaterOneOfItsPassIsPutBack) {
  Rig rig(3.0, false);
  rig.dir.write(
      "data/accounts.json",
      dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}, {identity('b'), roster_of(3, "Bob", 5)}}, 4)));
  ThreadLoop loop;
  std::unique_ptr<CharacterStore> store;
  std::optional<core::WriteFault> full;
  std::uint64_t committed = 0, refused = 0;
  std::map<std::string, Json> after;
  loop.post([&] { store = std::make_unique<CharacterStore>(rig.settings(3.0), loop, rig.services()); });
  loop.post([&] {
    committed = store->keep_before(identity('a'));
    store->accounts()[identity('a')][0]["gold"] = 40;
    store->save(identity('a'));
    store->commit();
    // The next request of the same pass meets a disk that takes no writes.
    full.emplace(rig.path().parent_path(), ENOSPC);
    refused = store->keep_before(identity('b'));
    store->accounts()[identity('b')][0]["gold"] = 1;
    store->save(identity('b'));
    read_back_then_stop(loop, *store, after, full);
  });
  std::jthread([&] { loop.run(); }).join();
  ASSERT_NE(committed, 0u);
  EXPECT_FALSE(store->undone(committed)) << "its change is on disk";
  EXPECT_TRUE(store->undone(refused));
  EXPECT_EQ(after["a"], 40) << "the committed change stands";
  EXPECT_EQ(after["b"], 5) << "the later one is put back";
  store.reset();
  rig.open();
  EXPECT_EQ(rig->accounts()[identity('a')][0]["gold"], 40);
  EXPECT_EQ(rig->accounts()[identity('b')][0]["gold"], 5);
}

// On a full disk a change's line is kept (the audit file holds room ahead of its lines) but its
// record is not: the change is put back and refused, and its line is followed by one saying so,
// whether the refusal comes from the request's commit or from its pass's record. The store, and
// what a restart reads, hold nothing of it.
TEST(StoreJournal, AChangePutBackAfterItsLineWasKeptHasItsLineFollowedByItsPutBackLine) {
  for (const bool commits : {true, false}) {
    SCOPED_TRACE(commits ? "the commit refuses" : "the pass refuses");
    Rig rig(3.0, false);
    start_with_ann(rig);
    rig.store.reset();
    const fs::path audit = rig.path().parent_path() / "audit.log";
    core::log::audit_to_file(audit, 0, 0);
    const struct Stop {
      ~Stop() { core::log::stop_audit_file(); }
    } stop;
    ThreadLoop loop;
    std::unique_ptr<CharacterStore> store;
    std::optional<core::WriteFault> full;
    std::uint64_t ticket = 0;
    bool refused = false;
    std::map<std::string, Json> after;
    loop.post([&] { store = std::make_unique<CharacterStore>(rig.settings(3.0), loop, rig.services()); });
    loop.post([&] {
      full.emplace(rig.path().parent_path(), ENOSPC);
      ticket = store->keep_before(identity('a'));
      Json& ann = store->accounts()[identity('a')][0];
      ann["gold"] = 40;
      store->save(identity('a'));
      core::log::audit("ks2.test.shop")->info("character 2 bought 1 x 7 for 40 gold");
      if (commits) {
        try {
          store->commit();
        } catch (const core::IoError&) {
          refused = true;
          store->accounts()[identity('a')][0]["gold"] = 0;  // the caller puts its change back
        }
      }
      loop.at_batch_end(EventLoop::AtEnd::Answer, [&] {
        loop.post([&] {
          after["a"] = store->accounts()[identity('a')][0]["gold"];
          full.reset();
          loop.stop();
        });
      });
    });
    std::jthread([&] { loop.run(); }).join();
    EXPECT_EQ(refused, commits);
    if (!commits) {
      EXPECT_TRUE(store->undone(ticket));
    }
    EXPECT_EQ(after["a"], 0) << "the store holds nothing of it";
    store.reset();
    std::vector<std::string> lines;
    std::istringstream in(core::read_file(audit));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << core::read_file(audit);
    EXPECT_NE(lines[0].find("character 2 bought 1 x 7"), std::string::npos);
    EXPECT_NE(lines[1].find(PUT_BACK_WORDS), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("1 line(s)"), std::string::npos) << lines[1];
    rig.open();
    EXPECT_EQ(rig->accounts()[identity('a')][0]["gold"], 0) << "nor does a restart";
  }
}

TEST(StoreJournal, AJournalOlderThanTheStoreFileIsNotReplayedOverIt) {
  Rig rig(3.0, false);
  start_with_ann(rig);
  const std::vector<std::string> old = journaled_golds(rig, {5});
  ASSERT_EQ(old.size(), 1u);
  rig->flush();
  rig->accounts()[identity('a')][0]["gold"] = 6;
  rig->save(identity('a'));
  rig->flush();
  rig.store.reset();
  rig.dir.write("data/accounts.json.journal", old[0]);
  rig.open();
  EXPECT_EQ(rig->characters_for(identity('a'))[0]["gold"], 6);
}

// A record that does not follow the one before it (a stale copy after the newest, or a gap)
// stops the start as damage does, naming it; set aside on purpose, the journal is replayed up
// to it.
TEST(StoreJournal, ARecordThatDoesNotFollowStopsTheStart) {
  const struct Case {
    const char* name;
    std::function<std::string(const std::vector<std::string>&)> journal;
    std::int64_t replayed;  // Ann's gold once set aside
  } cases[] = {
      {"a stale record after the newest", [](const auto& l) { return l[0] + l[1] + l[0]; }, 8},
      {"a record missing between two", [](const auto& l) { return l[0] + l[2]; }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(3.0, false);
    start_with_ann(rig);
    const std::vector<std::string> lines = journaled_golds(rig, {7, 8, 9});
    ASSERT_EQ(lines.size(), 3u);
    rig.store.reset();
    // The file as it was before the records (a kill leaves it so; the reset wrote it whole).
    rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of(2, "Ann")}}, 3)));
    const std::string journal = c.journal(lines);
    rig.dir.write("data/accounts.json.journal", journal);
    std::string why;
    try {
      rig.open();
    } catch (const core::DecodeError& e) {
      why = e.what();
    }
    EXPECT_NE(why.find("does not follow"), std::string::npos) << why;
    EXPECT_EQ(core::read_file(journal_of(rig)), journal) << "left as it was";
    Settings s = rig.settings(3.0);
    s.set_aside_damaged = true;
    rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
    EXPECT_EQ(rig->characters_for(identity('a'))[0]["gold"], c.replayed);
    EXPECT_EQ(asides_in(rig.path().parent_path()).size(), 1u);
  }
}

// Records from before the records were numbered: replayed over a file from before them too,
// passed over by a file that notes its records (it holds them).
TEST(StoreJournal, RecordsWithoutANumberAreReplayedOnlyOverAFileWithoutOne) {
  const std::string old_record =
      journal_line(dumps(settled(Json{{identity('a'), roster_of(2, "Ann", 4)}}, 3)));
  for (const bool noted : {false, true}) {
    SCOPED_TRACE(noted);
    Rig rig(3.0, false);
    Json file = settled(Json{{identity('a'), roster_of(2, "Ann", 6)}}, 3);
    if (noted) file["journal_upto"] = 0;
    rig.dir.write("data/accounts.json", dumps(file));
    rig.dir.write("data/accounts.json.journal", old_record);
    rig.open();
    EXPECT_EQ(rig->characters_for(identity('a'))[0]["gold"], noted ? 6 : 4);
  }
}

// A start that replays the journal and then stops cleanly leaves the file holding what the
// journal held, and the journal empty.
TEST(StoreJournal, AStartThatReplaysThenStopsFoldsTheJournalIntoTheFile) {
  Rig rig(3.0, false);
  start_with_ann(rig);
  journaled_golds(rig, {5});
  Rig killed(3.0, false);
  copy_data(rig, killed);
  killed.open();
  EXPECT_EQ(killed->characters_for(identity('a'))[0]["gold"], 5);
  killed.store.reset();
  EXPECT_EQ(killed.file()["accounts"][identity('a')][0]["gold"], 5);
  EXPECT_EQ(size_or_zero(journal_of(killed)), 0u);
}

}  // namespace
}  // namespace ks2::server::accounts
