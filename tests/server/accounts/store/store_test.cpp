#include "server/accounts/store/store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "core/error.h"
#include "rules/stats/stats.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/crafting/holy_services.h"
#include "tests/server/accounts/fixture.h"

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

Json roster_of(std::initializer_list<std::pair<std::int64_t, std::string>> chars) {
  Json r = Json::array();
  for (const auto& [id, name] : chars) r.push_back(Json{{"id", id}, {"name", name}, {"gold", 0}});
  return r;
}

TEST(CharacterStoreText, DumpsIsCompactAsciiAndOrdered) {
  struct Case {
    Json value;
    std::string text;
  };
  const std::vector<Case> cases = {
      {Json{{"next_id", 2}, {"accounts", Json::object()}}, R"({"next_id":2,"accounts":{}})"},
      {Json{{"b", 1}, {"a", Json::array({1, 2.5, true, nullptr})}}, R"({"b":1,"a":[1,2.5,true,null]})"},
      {Json("caf\u00e9"), R"("caf\u00e9")"},
      {Json("\U0001F600"), R"("\ud83d\ude00")"},
      {Json("\u7ef4\u65af"), R"("\u7ef4\u65af")"},
      {Json(std::string("q\"b\\n\n\t\x01\x7f")), "\"q\\\"b\\\\n\\n\\t\\u0001\x7f\""},
      {Json(1.0), "1.0"},
      {Json(0.1), "0.1"},
      {Json(1700000000.25), "1700000000.25"},
      {Json(-7), "-7"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {Json{{"plain key", "plain ~ text"}, {"", ""}, {"f", false}},
       R"({"plain key":"plain ~ text","":"","f":false})"},
  };
  for (const Case& c : cases) EXPECT_EQ(dumps(c.value), c.text) << c.text;
}

TEST(CharacterStoreText, WideIntegersAndDamagedDocumentsAreRefused) {
  for (const char* text :
       {"{\"next_id\":99999999999999999999,\"accounts\":{}}", "{\"next_id\":18446744073709551615}",
        "{\"accounts\":{\"ab\":{}}}", "{\"accounts\":{\"ab\":[1]}}", "[1]", "{\"next_id\":\"2\"}", "", "{"}) {
    EXPECT_THROW(parse_store_text(text), core::DecodeError) << text;
  }
  EXPECT_EQ(parse_store_text("{\"gold\":9223372036854775807,\"f\":1e30}")["gold"].get<std::int64_t>(),
            9223372036854775807);
}

TEST(CharacterStoreText, EncodeMovesAccountsLastAndKeepsTheRest) {
  Rig rig;
  rig->replace_document(Json{{"next_id", 2}, {"accounts", Json::object()}});
  EXPECT_EQ(rig->encode(), R"({"next_id":2,"accounts":{}})");
  rig->replace_document(Json{{"accounts", Json::object()}});
  EXPECT_EQ(rig->encode(), R"({"accounts":{}})");
  rig->replace_document(Json{{"accounts", Json{{"aa", roster_of({{2, "Ab"}})}}}, {"next_id", 3}, {"x", "y"}});
  EXPECT_EQ(rig->encode(), R"({"next_id":3,"x":"y","accounts":{"aa":[{"id":2,"name":"Ab","gold":0}]}})");
}

TEST(CharacterStoreLoad, ALoadedFileEncodesBackByteForByte) {
  Rig rig(3.0, false);
  Json doc = settled(Json{{identity('a'), roster_of({{2, "Ab\u00e9"}, {3, "Cd"}})},
                          {identity('b'), roster_of({{4, "\U0001F600x"}})}},
                     5);
  doc["accounts"][identity('a')][0]["since"] = 1700000000.5;
  doc["accounts"][identity('a')][0]["growth"] = 1.0;
  const std::string text = dumps(doc);
  rig.dir.write("data/accounts.json", text);
  rig.open();
  EXPECT_TRUE(rig->exp_rescaled().empty());
  EXPECT_EQ(rig->encode(), text);
  EXPECT_EQ(rig->encode(true), text);
}

TEST(CharacterStoreLoad, MigrationsRunAtLoadAndReachTheFileWithTheFirstSave) {
  Rig rig(3.0, false);
  Json roster = roster_of({{2, "Ab"}});
  roster[0]["inventory"] = Json{{"0", Json{{"type", 24}}}};
  const std::string text = dumps(settled(Json{{identity('a'), roster}}));
  rig.dir.write("data/accounts.json", text);
  test::LogCapture log;
  rig.open();
  EXPECT_TRUE(log.contains("retired items replaced: Ab: 1 retired item(s) replaced", "ks2.accounts"));
  EXPECT_EQ(rig.text(), text);  // the start-up writes nothing
  rig->save();
  rig.advance(3.0);
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["inventory"]["0"]["type"], 20000);
}

TEST(CharacterStoreLoad, AFreshStoreWritesNothingUntilItsFirstSave) {
  Rig rig;
  EXPECT_FALSE(fs::exists(rig.path()));
  EXPECT_EQ(rig->document()["next_id"], 2);
  rig->save();
  rig.advance(3.0);
  EXPECT_EQ(rig.file()["next_id"], 2);
}

TEST(CharacterStoreLoad, AFileThatCannotBeReadStopsTheStartAndStaysUntouched) {
  {
    Rig rig(3.0, false);
    rig.dir.write("data/accounts.json", "{\"next_id\":2,\"accounts\":{\"x\":");
    EXPECT_THROW(rig.open(), core::DecodeError);
    EXPECT_EQ(rig.text(), "{\"next_id\":2,\"accounts\":{\"x\":");
  }
  {
    // A folder where the file should be: it exists and cannot be read.
    Rig rig(3.0, false);
    fs::create_directories(rig.path());
    EXPECT_THROW(rig.open(), core::IoError);
    EXPECT_TRUE(fs::is_directory(rig.path()));
  }
  {
    // No descriptor free for a moment: an error, never a fresh store.
    Rig rig(3.0, false);
    const std::string text = dumps(settled(Json{{identity('a'), roster_of({{2, "Ab"}})}}));
    rig.dir.write("data/accounts.json", text);
    {
      test::NoFreeDescriptors none;
      EXPECT_THROW(rig.open(), core::IoError);
    }
    EXPECT_EQ(rig.text(), text);
    rig.open();
    EXPECT_EQ(rig->characters_for(identity('a')).size(), 1u);
  }
}

// A whole write encodes again only the rosters marked since their text was made; what it
// writes is byte for byte a fresh encode of every roster, whichever of the store's ways of
// handing out a record changed it.
struct Mutator {
  const char* name;
  std::function<void(CharacterStore&)> change;
};

void seed_two_identities(Rig& rig) {
  rig.dir.write("data/accounts.json", dumps(settled(Json{{identity('a'), roster_of({{2, "Ab"}, {4, "Ef"}})},
                                                         {identity('b'), roster_of({{3, "Cd"}})}},
                                                    5)));
  rig.open();
  // Every roster's text made, and the marks of the turns that made it done with.
  for (int i = 0; i < 2; ++i) {
    rig->save();
    rig->flush();
    rig.loop.run_posted();
  }
}

std::int64_t gold(Json& c) {
  const std::int64_t now = int_field(c, "gold", 0) + 7;
  c["gold"] = now;
  return now;
}

TEST(CharacterStorePasses, EveryWayToChangeARecordHasItEncodedAgain) {
  const std::vector<Mutator> table = {
      {"record", [](CharacterStore& s) { gold(*s.record(identity('a'), 4)); }},
      {"record by a Json id", [](CharacterStore& s) { gold(*s.record(identity('a'), Json(4))); }},
      {"roster, a member", [](CharacterStore& s) { gold((*s.roster(identity('b')))[0]); }},
      {"roster, a character added",
       [](CharacterStore& s) {
         s.roster(identity('b'))->push_back(Json{{"id", 6}, {"name", "Gh"}});
       }},
      {"roster, a character removed", [](CharacterStore& s) { s.roster(identity('a'))->erase(0); }},
      {"record_by_id", [](CharacterStore& s) { gold(*s.record_by_id(Json(3))->second); }},
      {"edit", [](CharacterStore& s) { s.edit(identity('a'), 2, gold); }},
      {"each_record",
       [](CharacterStore& s) {
         s.each_record([&](const std::string&, Json& c) {
           if (int_field(c, "id", 0) == 3) gold(c);
         });
       }},
      {"accounts, a member", [](CharacterStore& s) { gold(s.accounts()[identity('b')][0]); }},
      {"accounts, an identity added",
       [](CharacterStore& s) {
         s.accounts()[identity('c')] = roster_of({{7, "Ij"}});
       }},
      {"accounts, an identity removed", [](CharacterStore& s) { s.accounts().erase(identity('a')); }},
      {"document, a member", [](CharacterStore& s) { gold(s.document()["accounts"][identity('a')][1]); }},
      {"make_roster, a new identity",
       [](CharacterStore& s) {
         s.make_roster(identity('d')).push_back(Json{{"id", 8}, {"name", "Kl"}});
       }},
      {"make_roster, a held one",
       [](CharacterStore& s) {
         s.make_roster(identity('b')).push_back(Json{{"id", 8}, {"name", "Kl"}});
       }},
      {"set_member", [](CharacterStore& s) { s.set_member("next_id", 99); }},
      {"replace_document",
       [](CharacterStore& s) {
         Json doc = s.view();
         doc["accounts"][identity('b')][0]["gold"] = 5;
         s.replace_document(std::move(doc));
       }},
      // The lookups fill in the members an older record lacks.
      {"find_character", [](CharacterStore& s) { s.find_character(identity('a'), 4); }},
      {"find_character_by_id", [](CharacterStore& s) { s.find_character_by_id(Json(3)); }},
      {"find_character_by_name", [](CharacterStore& s) { s.find_character_by_name("Ef"); }},
      // An operation, and a record changed through a reference after a save of its turn.
      {"grant_gold", [](CharacterStore& s) { grant_gold(s, identity('a'), 4, 11); }},
      {"a reference kept past a save of the turn",
       [](CharacterStore& s) {
         Json* c = s.record(identity('a'), 2);
         s.save();
         s.flush();
         gold(*c);
       }},
  };
  for (const Mutator& m : table) {
    SCOPED_TRACE(m.name);
    Rig rig(3.0, false);
    seed_two_identities(rig);
    const std::string before = rig.text();
    m.change(*rig);
    rig.loop.run_posted();  // the turn of the change is over
    rig->save();
    rig->flush();
    EXPECT_NE(rig.text(), before);
    EXPECT_EQ(rig.text(), rig->encode(true));
  }
}

TEST(CharacterStorePasses, AWholeWriteEncodesOnlyWhatChanged) {
  Rig rig(3.0, false);
  seed_two_identities(rig);
  // An unmarked change (through a reference held past its turn, against the store's rules)
  // is not looked at: the text of its roster is the cached one.
  Json* kept = &rig->accounts()[identity('b')][0];
  rig->save();
  rig->flush();
  rig.loop.run_posted();
  rig->save();
  rig->flush();
  (*kept)["gold"] = 123;
  grant_gold(*rig, identity('a'), 2, 5);
  rig->flush();
  const std::string text = rig.text();
  EXPECT_NE(text.find("\"gold\":5"), std::string::npos);
  EXPECT_EQ(text.find("\"gold\":123"), std::string::npos);
  EXPECT_NE(text, rig->encode(true));
  // The turn of a mark over, its next write is its last: the one after takes the cache.
  rig.loop.run_posted();
  rig->save();
  rig->flush();
  (*rig->record(identity('a'), 2))["gold"] = 6;  // marks, and changes
  (*kept)["gold"] = 0;                           // as it was
  rig.loop.run_posted();
  rig->save();
  rig->flush();
  EXPECT_EQ(rig.text(), rig->encode(true));
  EXPECT_NE(rig.text().find("\"gold\":6"), std::string::npos);
}

// The whole write keeps its pieces from one write to the next: an encode between two writes,
// a new identity, a changed top-level member and a roster encoded again each reach them.
TEST(CharacterStorePasses, TheKeptPiecesOfAWholeWriteFollowTheCache) {
  Rig rig(3.0, false);
  seed_two_identities(rig);
  const auto written = [&](const char* step) {
    SCOPED_TRACE(step);
    rig.loop.run_posted();
    rig->save();
    rig->flush();
    EXPECT_EQ(rig.text(), rig->encode(true));
  };
  grant_gold(*rig, identity('a'), 4, 11);
  rig.loop.run_posted();
  rig->encode();  // encodes the marked roster again, its mark done with
  written("after an encode");
  EXPECT_EQ(rig.file()["accounts"][identity('a')][1]["gold"], 11);
  rig->make_roster(identity('c')).push_back(Json{{"id", 9}, {"name", "Mn"}});
  written("a new identity");
  rig->set_member("next_id", 42);
  written("a top-level member");
  grant_gold(*rig, identity('c'), 9, 3);
  grant_gold(*rig, identity('b'), 3, 5);
  written("two rosters");
  EXPECT_EQ(rig.file()["accounts"][identity('c')][0]["gold"], 3);
}

TEST(CharacterStorePasses, EveryChangingSaveMarksItsIdentity) {
  Rig rig;
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  rig->save(identity('a'));
  rig.advance(3.0);
  rig.loop.fake_clock().advance(200);  // the mark lapsed
  rig->accounts()[identity('a')][0]["gold"] = 5;
  rig->save(identity('a'));  // the operation's save marks again
  rig.advance(3.0);
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["gold"], 5);
}

TEST(CharacterStoreSaves, ABurstIsOneWriteAfterTheDelay) {
  Rig rig;
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  for (int i = 1; i <= 5; ++i) {
    rig->accounts()[identity('a')][0]["gold"] = i;
    rig->save(identity('a'));
    rig.advance(0.5);
  }
  EXPECT_FALSE(fs::exists(rig.path()));
  EXPECT_EQ(rig->writes_done(), 0u);
  rig.advance(0.5);  // 3 s after the first save
  EXPECT_EQ(rig->writes_done(), 1u);
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["gold"], 5);
  EXPECT_FALSE(rig->pending());
}

// The writer encodes what the loop hands it with the loop's marks and full passes: a marked
// roster at the next save, an unmarked change only with the next full pass.
TEST(CharacterStoreSaves, TheWriterEncodesTheMarkedRostersAndTheFullPasses) {
  Rig rig(3.0, false);
  rig.dir.write(
      "data/accounts.json",
      dumps(settled(Json{{identity('a'), roster_of({{2, "Ab"}})}, {identity('b'), roster_of({{3, "Cd"}})}})));
  rig.open();
  const auto gold = [&](char who) { return rig.file()["accounts"][identity(who)][0]["gold"].get<int>(); };
  Json* b = &rig->accounts()[identity('b')][0];
  rig->save();
  rig.advance(3.0);  // the first save is a full pass
  rig.loop.fake_clock().advance(130);
  (*b)["gold"] = 22;  // no mark: through a reference held past its turn
  (*rig->record(identity('a'), 2))["gold"] = 11;
  rig->save(identity('a'));
  rig.advance(3.0);
  EXPECT_EQ(gold('a'), 11);
  EXPECT_EQ(gold('b'), 0);
  rig.loop.fake_clock().advance(170);  // 300 s after the full pass
  rig->save();
  rig.advance(3.0);
  EXPECT_EQ(gold('b'), 22);
  rig->accounts()[identity('b')][0]["gold"] = 44;
  rig->touch_all();
  rig->save();
  rig.advance(3.0);
  EXPECT_EQ(gold('b'), 44);
  rig->accounts().erase(identity('a'));
  rig->save();
  rig.advance(3.0);
  EXPECT_EQ(rig.text(), rig->encode(true));
}

TEST(CharacterStoreSaves, ASlowEncodeOnTheLoopIsLogged) {
  Rig rig(3.0, false);
  Settings s = rig.settings();
  s.encode_warn = 0.0;  // every encode counts as slow
  rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
  test::LogCapture log;
  rig->save();
  rig.advance(3.0);
  EXPECT_TRUE(log.contains("accounts.json save: encoding 0.0 MB held the loop 0.0", "ks2.accounts"));
  // The size told is the document's, not its head's.
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  rig->accounts()[identity('a')][0]["note"] = std::string(300'000, 'x');
  rig->save(identity('a'));
  rig.advance(3.0);
  log.clear();
  rig->touch_all();
  rig->save();
  rig.advance(3.0);
  EXPECT_TRUE(log.contains("accounts.json save: encoding 0.3 MB held the loop", "ks2.accounts"));
}

TEST(CharacterStoreSaves, NoDelayOrNoLoopWritesAtOnce) {
  Rig rig(0.0);
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  rig->save(identity('a'));
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["name"], "Ab");
  Rig other;
  other->accounts()[identity('b')] = roster_of({{2, "Cd"}});
  std::thread([&] { other->save(identity('b')); }).join();  // no loop on that thread
  EXPECT_EQ(other.file()["accounts"][identity('b')][0]["name"], "Cd");
}

TEST(CharacterStoreSaves, FlushWritesAScheduledSaveAndCancelsIt) {
  Rig rig;
  rig->flush();
  EXPECT_FALSE(fs::exists(rig.path()));  // nothing scheduled: nothing written
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  rig->save(identity('a'));
  rig->flush();
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["name"], "Ab");
  EXPECT_EQ(rig.loop.advance(10), 0u);  // the scheduled call never runs
  // The exit writes what is still scheduled.
  rig->accounts()[identity('a')][0]["gold"] = 8;
  rig->save(identity('a'));
  rig.store.reset();
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["gold"], 8);
}

TEST(CharacterStoreSaves, AFailedWriteStaysPendingAndIsWrittenLater) {
  Rig rig(3.0, false);
  Settings s = rig.settings();
  s.write.create_dirs = false;  // the data folder is missing
  test::LogCapture log;
  rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  bool acknowledged = false;
  std::optional<std::string> error;
  rig->save_then(
      [&](std::optional<std::string> e) {
        acknowledged = true;
        error = e;
      },
      identity('a'));
  rig.advance(3.0);
  EXPECT_TRUE(log.contains("accounts.json save failed", "ks2.accounts"));
  EXPECT_TRUE(acknowledged);
  EXPECT_TRUE(error.has_value());
  EXPECT_TRUE(rig->pending());
  fs::create_directories(rig.path().parent_path());
  rig->flush();  // nothing scheduled, but the failed write is written again
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["name"], "Ab");
  EXPECT_FALSE(rig->pending());
  // Fails again; the next save of anything catches up with every change.
  fs::rename(rig.path().parent_path(), rig.dir / "away");
  rig->accounts()[identity('a')][0]["gold"] = 3;
  rig->save(identity('a'));
  rig.advance(3.0);
  EXPECT_TRUE(rig->pending());
  fs::rename(rig.dir / "away", rig.path().parent_path());
  rig->save();
  rig.advance(3.0);
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["gold"], 3);
  EXPECT_FALSE(rig->pending());
}

TEST(CharacterStoreSaves, SaveThenAnswersOnceTheStateIsOnDisk) {
  Rig rig;
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  std::optional<std::int64_t> seen;
  rig->save_then(
      [&](std::optional<std::string> e) {
        ASSERT_FALSE(e);
        seen = rig.file()["accounts"][identity('a')][0]["gold"].get<std::int64_t>();
      },
      identity('a'));
  rig->accounts()[identity('a')][0]["gold"] = 9;  // within the delay: in the same write
  rig.loop.run_posted();
  EXPECT_FALSE(seen);
  rig.advance(3.0);
  EXPECT_EQ(seen, 9);
}

TEST(CharacterStoreSaves, SavesDuringASlowWriteLandInOrderAndNothingIsLost) {
  Rig rig(3.0, false);
  Settings s = rig.settings();
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> writes{0};
  s.write.on_step = [&](core::WriteStep step) {
    if (step != core::WriteStep::Written || writes++ != 0) return;
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return release; });
  };
  rig.store = std::make_unique<CharacterStore>(s, rig.loop, rig.services());
  rig->accounts()[identity('a')] = roster_of({{2, "Ab"}});
  rig->save(identity('a'));
  rig.loop.advance(3.0);  // the first write is stuck on the writer
  for (int i = 1; i <= 3; ++i) {
    rig->accounts()[identity('a')][0]["gold"] = i;
    rig->save(identity('a'));
    rig.loop.advance(3.0);
  }
  EXPECT_TRUE(rig->pending());
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  rig->flush();
  EXPECT_EQ(writes.load(), 4);
  EXPECT_EQ(rig.file()["accounts"][identity('a')][0]["gold"], 3);
}

TEST(CharacterStoreSaves, AKillMidWriteLeavesTheOldFileOrTheNewOneWhole) {
  for (const core::WriteStep at :
       {core::WriteStep::TempCreated, core::WriteStep::Written, core::WriteStep::Renamed}) {
    Rig rig(0.0, false);
    const std::string old_text = dumps(settled(Json{{identity('a'), roster_of({{2, "Ab"}})}}, 3));
    rig.dir.write("data/accounts.json", old_text);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Settings s = rig.settings(0.0);
      s.write.on_step = [at](core::WriteStep step) {
        if (step == at) _exit(0);
      };
      try {
        CharacterStore store(s, rig.loop, rig.services());
        store.accounts()[identity('a')][0]["gold"] = 77;
        store.save(identity('a'));
      } catch (...) {
      }
      _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const Json file = rig.file();
    const std::int64_t gold = file["accounts"][identity('a')][0]["gold"].get<std::int64_t>();
    EXPECT_EQ(gold, at == core::WriteStep::Renamed ? 77 : 0);
    rig.open();  // a leftover temporary file is cleared at load
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(rig.path().parent_path()))
      files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
  }
}

TEST(CharacterStoreSettings, StartUpFiguresAreCheckedOnce) {
  {
    test::ScopedEnv hour("KS2_REPUTATION_HOUR", std::nullopt);
    const Settings s = settings_from_env();
    EXPECT_EQ(s.reputation_hour, 3600);
    EXPECT_EQ(reputation_tick(s), 60);
    EXPECT_DOUBLE_EQ(s.encode_warn, 0.1);
  }
  {
    test::ScopedEnv hour("KS2_REPUTATION_HOUR", "30");
    const Settings s = settings_from_env();
    EXPECT_EQ(s.reputation_hour, 30);
    EXPECT_EQ(reputation_tick(s), 30);
  }
  {
    // The Armor of Dreams' switch is the upgrade's own (holy_services.h), no store setting:
    // set or not, the settings are the same, and the upgrade reads it.
    test::ScopedEnv aod("KS2_AOD_FORCE", std::nullopt);
    const Settings without = settings_from_env();
    test::ScopedEnv set("KS2_AOD_FORCE", " Win, ,FAIL ");
    const Settings with = settings_from_env();
    EXPECT_EQ(with.path, without.path);
    EXPECT_DOUBLE_EQ(with.save_delay, without.save_delay);
    EXPECT_DOUBLE_EQ(with.encode_warn, without.encode_warn);
    EXPECT_EQ(with.reputation_hour, without.reputation_hour);
    reload_aod_force();
    EXPECT_EQ(aod_force(), (std::deque<std::string>{"win", "fail"}));
    aod_force().clear();
  }
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"KS2_REPUTATION_HOUR", "0"},
                                                        {"KS2_REPUTATION_HOUR", "-5"},
                                                        {"KS2_REPUTATION_HOUR", "an hour"},
                                                        {"KS2_ENCODE_WARN", ""},
                                                        {"KS2_ENCODE_WARN", "fast"},
                                                        {"KS2_SAVE_DELAY", "x"}}) {
    test::ScopedEnv bad(name, value);
    EXPECT_THROW(settings_from_env(), core::ValueError) << name << "=" << value;
  }
}

}  // namespace
}  // namespace ks2::server::accounts
