#include "core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/audit.h"
#include "core/files.h"
#include "core/paced.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "tests/support/temp_dir.h"

namespace ks2::core::log {
namespace {

// The lines written inside a paced scope count for its key: past PACED_LINES in a minute
// they are held back, whatever logger writes them, while lines of no scope, of another key
// or of another thread go on; an inner scope counts for its own key.
TEST(Log, APacedScopeHoldsBackItsKeysLinesPastTheMinutesShare) {
  test::LogCapture capture;
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (const auto& l : capture.lines()) n += l.text.find(what) != std::string::npos ? 1 : 0;
    return n;
  };
  {
    const Paced paced("paced test key");
    for (int i = 0; i < 100; ++i) get(i % 2 ? "ks2.test" : "ks2.other")->info("flood line {}", i);
    std::thread([] {
      for (int i = 0; i < 100; ++i) get("ks2.test")->info("another thread's line {}", i);
    }).join();
    {
      const Paced inner("inner test key");
      for (int i = 0; i < 10; ++i) get("ks2.test")->info("inner line {}", i);
    }
    EXPECT_EQ(Paced::current().key, "paced test key");
  }
  EXPECT_EQ(Paced::current().key, "");
  for (int i = 0; i < 100; ++i) get("ks2.test")->info("unpaced line {}", i);
  EXPECT_EQ(count("flood line"), PACED_LINES);
  EXPECT_EQ(count("another thread's line"), 100u);
  EXPECT_EQ(count("inner line"), 10u);
  EXPECT_EQ(count("unpaced line"), 100u);
}

// The line of a change the server made is written through the logger's audit twin: never
// held back, whatever the scope's share, nor counted in it; what the share held back is told
// at the stop, once.
TEST(Log, AuditLinesAreNeverHeldBackAndTheCountHeldBackIsToldAtTheStop) {
  test::LogCapture capture;
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (const auto& l : capture.lines()) n += l.text.find(what) != std::string::npos ? 1 : 0;
    return n;
  };
  {
    const Paced paced(Paced::Mark{.key = "address 127.0.0.9", .stranger = true});
    for (int i = 0; i < 100; ++i) audit(get("ks2.test"))->info("bought line {}", i);
    for (int i = 0; i < 100; ++i) get("ks2.test")->info("refused line {}", i);
  }
  EXPECT_EQ(count("bought line"), 100u);
  EXPECT_EQ(count("refused line"), PACED_LINES);
  tell_held();
  tell_held();
  EXPECT_EQ(count("60 line(s) of address 127.0.0.9 held back and not written"), 1u);
  EXPECT_TRUE(capture.contains("bought line 99", "ks2.test"));
}

// Lines of many peers in one minute: each writes its own share at most, every player
// together as many as every stranger together (STRANGERS_LINES), and neither crowd holds back
// the other's lines; what is held back is told at the stop.
TEST(Log, EveryPlayerTogetherWritesThePlayersShareAsTheStrangersDo) {
  const struct Case {
    const char* name;
    int players, strangers, lines;  // keys of each kind, the lines of each key
    std::uint64_t written;
    std::size_t size = 0;  // each line's bytes, when they are to be many
  } cases[] = {
      {"one player past its share", 1, 0, 100, PACED_LINES},
      {"many players, each within its share", 50, 0, 30, STRANGERS_LINES},
      {"many players, each past its share", 100, 0, 100, STRANGERS_LINES},
      {"many players and many strangers", 50, 50, 30, 2 * STRANGERS_LINES},
      {"many players, each line of the longest", 200, 0, 4, STRANGERS_BYTES / LINE_BYTES, LINE_BYTES},
      {"many strangers, each line of the longest", 0, 200, 4, STRANGERS_BYTES / LINE_BYTES, LINE_BYTES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_pacing();
    test::LogCapture capture;
    const auto t0 = Paced::at_seconds(1000);
    for (int k = 0; k < c.players + c.strangers; ++k) {
      const bool stranger = k >= c.players;
      const Paced paced(Paced::Mark{.key = (stranger ? "address " : "account ") + std::to_string(k),
                                    .at = t0 + std::chrono::milliseconds(k),
                                    .stranger = stranger});
      for (int i = 0; i < c.lines; ++i) {
        std::string line = fmt::format("peer line {} {} ", k, i);
        if (c.size > line.size()) line.resize(c.size, 'x');
        get("ks2.test")->info("{}", line);
      }
    }
    std::uint64_t written = 0;
    for (const auto& l : capture.lines()) written += l.text.starts_with("peer line") ? 1 : 0;
    EXPECT_EQ(written, c.written);
    tell_held();
    const auto total = static_cast<std::uint64_t>((c.players + c.strangers) * c.lines);
    EXPECT_EQ(capture.contains("held back and not written"), written < total)
        << "the count held back is told";
    if (c.players > 1 && written < total) {
      EXPECT_TRUE(capture.contains("line(s) of players held back and not written"));
    }
  }
}

// The console keeps the operator's own warnings and the server's own faults; a line made in a
// peer's scope (a stranger's or a player's) counts as info at most there, and the log keeps it
// at its level.
TEST(Log, NoPeersLineReachesAConsoleOfWarnings) {
  const struct Case {
    const char* name;
    std::optional<Paced::Mark> scope;
    bool on_console;
  } cases[] = {
      {"the server's own", std::nullopt, true},
      {"a stranger's", Paced::Mark{.key = "address 127.0.0.9", .stranger = true}, false},
      {"a player's", Paced::Mark{.key = "account 7"}, false},
  };
  console_level(spdlog::level::warn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_pacing();
    test::LogCapture capture;
    ::testing::internal::CaptureStderr();
    {
      std::optional<Paced> paced;
      if (c.scope) paced.emplace(*c.scope);
      get("ks2.test")->warn("a warning of {}", c.name);
      get("ks2.test")->flush();
    }
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(console.find("a warning of") != std::string::npos, c.on_console) << console;
    EXPECT_TRUE(capture.contains(std::string("a warning of ") + c.name)) << "the log keeps it";
  }
  console_level(spdlog::level::trace);
}

// The audit file holds the changes' lines alone, each in the file as it is written, and turns
// over on its own size (never the log file's); `sync_audit` puts what was written on disk.
TEST(Log, TheAuditFileKeepsTheChangesLinesAloneAndSyncsThem) {
  test::TempDir tmp;
  const auto log_file = tmp / "server.log";
  const auto audit_file = tmp / "state" / "audit.log";
  to_file(log_file, 4096, 1);
  audit_to_file(audit_file, 1 << 20, 2);
  EXPECT_EQ(audit_counts().written, 0u);
  const std::string filler(200, 'x');
  for (int i = 0; i < 100; ++i) get("ks2.test")->warn("diagnostic line {} {}", i, filler);
  for (int i = 0; i < 10; ++i) audit(get("ks2.test"))->info("bought line {}", i);
  const std::string kept = core::read_file(audit_file);
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(kept.find("bought line " + std::to_string(i)), std::string::npos) << i;
  EXPECT_EQ(kept.find("diagnostic line"), std::string::npos) << "the audit file has the changes alone";
  EXPECT_TRUE(std::filesystem::exists(tmp / "server.1.log")) << "the log turned over";
  EXPECT_EQ(audit_counts().written, 10u);
  EXPECT_EQ(audit_counts().synced, 0u);
  sync_audit();
  EXPECT_EQ(audit_counts().synced, 10u);
  EXPECT_EQ(std::filesystem::status(audit_file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // At its own size it turns over, its older files named as the log's are.
  audit_to_file(audit_file, 2048, 2);
  for (int i = 0; i < 40; ++i) audit(get("ks2.test"))->info("later line {} {}", i, filler);
  EXPECT_TRUE(std::filesystem::exists(tmp / "state" / "audit.1.log"));
  EXPECT_TRUE(std::filesystem::exists(tmp / "state" / "audit.2.log"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "state" / "audit.3.log"));
  EXPECT_NE(core::read_file(audit_file).find("later line 39"), std::string::npos);
  stop_audit_file();
  stop_file();
}

// While an audit file is kept, a change's line is in it and nowhere else: the log (and its
// turnover) carries none of them, only, at the audit file's end, how many it took. Without one
// (a client, a tool) the lines go to the log.
TEST(Log, AChangesLineIsInTheAuditFileAloneNeverInTheLog) {
  test::TempDir tmp;
  const auto log_file = tmp / "server.log";
  const auto audit_file = tmp / "state" / "audit.log";
  to_file(log_file, 1 << 20, 1);
  test::LogCapture capture;
  audit(get("ks2.test"))->info("a change with no audit file");
  EXPECT_TRUE(capture.contains("a change with no audit file"));
  audit_to_file(audit_file, 1 << 20, 2);
  for (int i = 0; i < 10; ++i) audit(get("ks2.test"))->info("bought line {}", i);
  audit(get("ks2.test"))->warn("ADMIN grant line");
  get("ks2.test")->info("a diagnostic line");
  ASSERT_TRUE(sync_audit());
  const std::string kept = core::read_file(audit_file);
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(kept.find("bought line " + std::to_string(i)), std::string::npos) << i;
  EXPECT_NE(kept.find("ADMIN grant line"), std::string::npos);
  for (const auto& l : capture.lines()) {
    EXPECT_EQ(l.text.find("bought line"), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find("ADMIN grant line"), std::string::npos) << l.text;
  }
  EXPECT_TRUE(capture.contains("a diagnostic line"));
  stop_audit_file();
  stop_file();
  const std::string logged = core::read_file(log_file);
  EXPECT_EQ(logged.find("bought line"), std::string::npos) << logged;
  EXPECT_NE(logged.find("took 11 change line(s)"), std::string::npos) << logged;
  EXPECT_NE(logged.find("a change with no audit file"), std::string::npos);
}

// An audit file that cannot keep a change's line says so once (an error on the log), answers
// false to the sync that would have put the line on disk and names what is wrong, keeps no
// line until it is mended, and then tells in its first line how many it did not keep.
TEST(Log, AnAuditFileThatCannotKeepALineSaysSoUntilItIsMended) {
  const struct Case {
    const char* name;
    bool opens;         // the file opens at first
    bool first_synced;  // the line written before the fault is on disk
  } cases[] = {
      {"a disk that fills", true, true},
      {"a file that does not open", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    const auto folder = tmp / "audit";
    const auto file = folder / "audit.log";
    std::filesystem::create_directories(c.opens ? folder : file);  // a folder where the file would be
    test::LogCapture capture;
    audit_to_file(file, 0, 0);  // never turned over
    EXPECT_EQ(audit_fault().has_value(), !c.opens);
    audit(get("ks2.test"))->info("change one");
    EXPECT_EQ(sync_audit(), c.first_synced);
    std::optional<core::WriteFault> full;
    if (c.opens) {
      full.emplace(folder, ENOSPC);
      // The room held ahead still takes what the lines so far needed; the next hold finds the
      // disk full, and no change is let in past it.
      audit(get("ks2.test"))->info("change two");
      EXPECT_TRUE(sync_audit()) << "a line written into the room held is kept";
      ASSERT_TRUE(audit_fault().has_value());
      EXPECT_NE(audit_fault()->find("No space left on device"), std::string::npos) << *audit_fault();
      // Past the room held, a line meets the full disk.
      const std::string big(std::size_t{5} << 20, 'x');
      audit(get("ks2.test"))->info("change three {}", big);
      EXPECT_FALSE(sync_audit());
    } else {
      EXPECT_NE(audit_fault()->find(file.string()), std::string::npos) << *audit_fault();
    }
    audit(get("ks2.test"))->info("change four");
    EXPECT_FALSE(sync_audit()) << "nothing is kept until the file is mended";
    EXPECT_FALSE(audit_retry());
    std::size_t errors = 0;
    for (const auto& l : capture.lines())
      errors += l.level == "error" && l.text.find("audit file") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 1u) << "told once";
    full.reset();
    if (!c.opens) std::filesystem::remove(file);
    EXPECT_TRUE(audit_retry());
    EXPECT_FALSE(audit_fault().has_value());
    audit(get("ks2.test"))->info("change five");
    EXPECT_TRUE(sync_audit());
    const std::string kept = core::read_file(file);
    EXPECT_EQ(kept.find("change four"), std::string::npos);
    EXPECT_NE(kept.find("were not kept"), std::string::npos) << kept;
    EXPECT_NE(kept.find("change five"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("change one") != std::string::npos, c.opens);
    stop_audit_file();
  }
}

// An audit file taken from under the server (removed, or a folder put in its place) or made
// unwritable while it is open keeps no line from then on: the sync that would have put the
// next change's line on disk answers false, the log says why once, and a retry opens its
// path afresh only once that path takes a file again.
TEST(Log, AnAuditFileRemovedReplacedOrMadeUnwritableKeepsNoLinesUntilItsPathIsGood) {
  namespace fs = std::filesystem;
  const struct Case {
    const char* name;
    std::function<void(const fs::path&)> fault;  // on the file while it is open
    std::function<void(const fs::path&)> mend;
    bool mended_at_once;  // its path takes a new file as it stands
    const char* why;      // in the fault
  } cases[] = {
      {"removed", [](const fs::path& f) { fs::remove(f); }, [](const fs::path&) {}, true,
       "removed or replaced"},
      {"replaced by a folder",
       [](const fs::path& f) {
         fs::remove(f);
         fs::create_directories(f);
       },
       [](const fs::path& f) { fs::remove(f); }, false, "removed or replaced"},
      {"made unwritable", {}, {}, false, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir tmp;
    const auto folder = tmp / "audit";
    const auto file = folder / "audit.log";
    fs::create_directories(folder);
    test::LogCapture capture;
    audit_to_file(file, 0, 0);
    audit(get("ks2.test"))->info("change one");
    ASSERT_TRUE(sync_audit());
    std::optional<core::WriteFault> unwritable;  // a stand-in for `chattr +i`
    if (c.fault)
      c.fault(file);
    else
      unwritable.emplace(folder, EPERM);
    audit(get("ks2.test"))->info("change two");
    EXPECT_FALSE(sync_audit()) << "its line is nowhere a reader finds it";
    ASSERT_TRUE(audit_fault().has_value());
    EXPECT_NE(audit_fault()->find(c.why), std::string::npos) << *audit_fault();
    audit(get("ks2.test"))->info("change three");
    EXPECT_FALSE(sync_audit());
    if (!c.mended_at_once) {
      EXPECT_FALSE(audit_retry()) << "its path takes no file yet";
    }
    std::size_t errors = 0;
    for (const auto& l : capture.lines())
      errors += l.level == "error" && l.text.find("audit file") != std::string::npos ? 1 : 0;
    EXPECT_EQ(errors, 1u) << "told once";
    unwritable.reset();
    if (c.mend) c.mend(file);
    EXPECT_TRUE(audit_retry());
    EXPECT_FALSE(audit_fault().has_value());
    audit(get("ks2.test"))->info("change four");
    EXPECT_TRUE(sync_audit());
    ASSERT_TRUE(fs::is_regular_file(file));
    const std::string kept = core::read_file(file);
    EXPECT_EQ(kept.find("change two"), std::string::npos) << kept;
    EXPECT_NE(kept.find("were not kept"), std::string::npos) << kept;
    EXPECT_NE(kept.find("change four"), std::string::npos) << kept;
    stop_audit_file();
  }
}

TEST(Log, NamedLoggersShareTheCaptureSink) {
  test::LogCapture capture;
  get("ks2.test")->warn("settings unreadable ({}) — starting from defaults", "boom");
  get("client.settings")->warn("other");
  EXPECT_EQ(get("ks2.test"), get("ks2.test"));
  EXPECT_TRUE(capture.contains("settings unreadable (boom)", "ks2.test"));
  EXPECT_TRUE(capture.contains("other", "client.settings"));
  EXPECT_FALSE(capture.contains("other", "ks2.test"));
}

// Outside text cannot end a log line, start a forged one, or turn the rest of it around.
TEST(Log, EscapedOutsideText) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain words", "plain words"},
      {"Wrong password.\n[error] forged", "Wrong password.\\n[error] forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {"back\\slash", "back\\\\slash"},
      {"bell\x07 esc\x1b[31m del\x7f nul" + std::string(1, '\0'), "bell\\x07 esc\\x1b[31m del\\x7f nul\\x00"},
      {"next\xc2\x85line", "next\\u{0085}line"},
      {"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep\\u{2028}par\\u{2029}"},
      {"rtl\xe2\x80\xaeoff\xe2\x81\xa6", "rtl\\u{202E}off\\u{2066}"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"\xe6\xb5\x8b\xe8\xaf\x95 Zo\xc3\xab", "\xe6\xb5\x8b\xe8\xaf\x95 Zo\xc3\xab"},
      {"", ""},
  };
  for (const auto& [raw, want] : cases) EXPECT_EQ(escaped(raw), want) << raw;
}

// An unknown level name must never read as "off" (which silences every logger).
// A line longer than LINE_BYTES is cut to it in all, on a character's edge, and says how much
// was not written; escaped first when every line is, so that what is cut is what would have
// been written; a line of the bound is written whole, and so is a change's audit line.
TEST(Log, ALongLineIsCutToItsBound) {
  const struct Case {
    const char* name;
    std::string text;
    bool escape, audit;
    std::size_t more;  // the bytes not written; 0: written whole
  } cases[] = {
      {"a line of the bound", std::string(LINE_BYTES, 'a'), false, false, 0},
      {"one byte past it", std::string(LINE_BYTES + 1, 'a'), false, false, 49},
      {"a long line of plain words", std::string(100000, 'a'), false, false, 100000 - LINE_BYTES + 48},
      {"a long line of two-byte characters",
       [] {
         std::string t;
         for (int i = 0; i < 30000; ++i) t += "é";
         return t;
       }(),
       false, false, 60000 - LINE_BYTES + 48},
      {"a long line of control bytes, escaped", std::string(65400, '\x01'), true, false,
       4 * 65400 - LINE_BYTES + 48},
      {"a long audit line", std::string(100000, 'a'), false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::LogCapture capture;
    escape_every_line(c.escape);
    (c.audit ? audit("ks2.test") : get("ks2.test"))->info("{}", c.text);
    escape_every_line(false);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& text = lines[0].text;
    EXPECT_TRUE(text::valid_utf8(text));
    if (c.more == 0) {
      EXPECT_EQ(text, c.text);
      continue;
    }
    EXPECT_LE(text.size(), LINE_BYTES);
    EXPECT_GE(text.size(), LINE_BYTES - 60) << "cut no shorter than it must be";
    const std::string tail = fmt::format("... ({} more byte(s) not written)", c.more);
    EXPECT_TRUE(text.ends_with(tail)) << text.substr(text.size() - 60);
    for (const char ch : text) EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << "no raw control";
  }
}

TEST(Log, LevelNamesAndUnknownNames) {
  using L = spdlog::level::level_enum;
  const std::vector<std::pair<std::string, std::optional<L>>> cases = {
      {"trace", L::trace},       {"DEBUG", L::debug}, {" info ", L::info},       {"warn", L::warn},
      {"warning", L::warn},      {"error", L::err},   {"critical", L::critical}, {"off", L::off},
      {"verbose", std::nullopt}, {"", std::nullopt},  {"0", std::nullopt},       {"offf", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(parse_level(name), want) << name;
}

TEST(Log, FileSinkGetsEveryLineAndStaysWithinItsBudget) {
  test::TempDir tmp;
  const auto file = tmp / "logs" / "ks2.log";
  to_file(file, 4096, 2);
  const std::string secret_free(200, 'x');
  for (int i = 0; i < 200; ++i) get("ks2.test")->warn("line {} {}", i, secret_free);
  get("ks2.test")->flush();
  to_file(tmp / "other.log", 4096, 2);  // replaces the first file
  get("ks2.test")->warn("after the switch");
  get("ks2.test")->flush();
  std::uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "logs")) total += e.file_size();
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(tmp / "logs" / "ks2.1.log"));
  EXPECT_LE(total, 3u * 4096u);
  const std::string last = core::read_file(file);
  EXPECT_NE(last.find("line 199"), std::string::npos);
  EXPECT_EQ(last.find("after the switch"), std::string::npos);
  EXPECT_NE(core::read_file(tmp / "other.log").find("after the switch"), std::string::npos);
  stop_file();
}

// A client that is killed keeps what it logged: an info line reaches the file within a
// second or so without any flush of ours, a warning at once.
TEST(Log, TheFileFillsWhileTheClientRuns) {
  test::TempDir tmp;
  const auto file = tmp / "ks2.log";
  to_file(file, 1 << 20, 1);
  get("ks2.test")->warn("a warning");
  EXPECT_NE(core::read_file(file).find("a warning"), std::string::npos);
  get("ks2.test")->info("an info line");
  bool seen = false;
  for (int i = 0; i < 600 && !seen; ++i) {  // a minute at most, on a machine however busy
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = core::read_file(file).find("an info line") != std::string::npos;
  }
  EXPECT_TRUE(seen);
  stop_file();
}

// The line that tells what was held back is still no longer than a line may be.
TEST(Log, TheLineThatTellsTheHeldBackIsWithinTheBound) {
  test::LogCapture log;
  escape_every_line(true);
  pace_every_line(true);
  Paced::Clock::time_point now{};
  set_peer_clock([&] { return now; });
  const std::string text(4000, '\x01');
  for (int i = 0; i < 200; ++i) get("ks2.a.logger.of.a.long.name")->warn("{}", text);
  now += std::chrono::minutes(1);
  get("ks2.a.logger.of.a.long.name")->warn("{}", text);
  set_peer_clock(nullptr);
  pace_every_line(false);
  escape_every_line(false);
  std::size_t longest = 0;
  for (const auto& l : log.lines()) longest = std::max(longest, l.text.size());
  EXPECT_LE(longest, LINE_BYTES);
}

}  // namespace
}  // namespace ks2::core::log
