#include "core/peer_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "tests/support/build_paths.h"
#include "tests/support/raw_control.h"
#include "tests/support/temp_dir.h"

namespace ks2::core::log {
namespace {

using namespace std::chrono_literals;

// A text no log line may carry as it is: a line break that starts a forged line, a
// terminal's colour and the bidirectional override.
constexpr std::string_view FORGED = "\n[2026-12-27 00:00:00.000] [ks2] [critical] forged line\x1b[31m\u202e";

using test::raw_control;

class PeerLogTest : public ::testing::Test {
 protected:
  PeerLogTest() {
    set_peer_clock([this] { return t; });
    log.clear();
  }
  ~PeerLogTest() override { set_peer_clock(nullptr); }
  Paced::Clock::time_point t{};
  test::LogCapture log;
};

// Every kind of text argument is written escaped, numbers as they are, and the format
// string's own words as they are.
TEST_F(PeerLogTest, EveryTextItFormatsIsEscaped) {
  const PeerLog peer("ks2.test", "test lines");
  const std::string owned(FORGED);
  const std::filesystem::path path = std::string("a\nb.json");
  const struct {
    const char* name;
    std::function<void()> write;
    std::string expected;
  } cases[] = {
      {"a std::string", [&] { peer.info("said: {}", owned); }, "said: " + escaped(FORGED)},
      {"a string_view", [&] { peer.info("said: {}", FORGED); }, "said: " + escaped(FORGED)},
      {"a C string", [&] { peer.warn("said: {}", owned.c_str()); }, "said: " + escaped(FORGED)},
      {"a path's text", [&] { peer.info("file {}", path.string()); }, "file a\\nb.json"},
      {"a number beside a text", [&] { peer.info("{} said {}", 42, owned); }, "42 said " + escaped(FORGED)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    c.write();
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.expected);
    EXPECT_FALSE(raw_control(lines[0].text));
    EXPECT_EQ(lines[0].logger, "ks2.test");
  }
}

// A flood of one kind writes its share a minute; the next minute's first line tells how
// many were held back; another kind is not held back by it.
TEST_F(PeerLogTest, AFloodOfOneKindIsPacedAndToldWithoutHoldingBackAnother) {
  const PeerLog flood("ks2.test", "flooded lines");
  const PeerLog other("ks2.test", "other lines");
  for (int i = 0; i < 1000; ++i) flood.info("line {}", i);
  other.info("the other kind");
  auto lines = log.lines();
  EXPECT_EQ(lines.size(), PACED_LINES + 1);
  EXPECT_EQ(lines.back().text, "the other kind");
  t += 61s;
  flood.info("a later line");
  lines = log.lines();
  ASSERT_EQ(lines.size(), PACED_LINES + 2);
  EXPECT_EQ(lines.back().text, "a later line (" + std::to_string(1000 - PACED_LINES) +
                                   " more line(s) of flooded lines held back since the last)");
}

// A line below the logger's level is neither written nor counted.
TEST_F(PeerLogTest, ALineBelowTheLevelCountsForNothing) {
  const PeerLog peer("ks2.test", "debug lines");
  for (int i = 0; i < 1000; ++i) peer.debug("line {}", i);
  peer.info("shown");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "shown");
}

// With every line escaped (the client's setting), a text that reached a plain logger forges
// no line either, and what a PeerLog wrote is written as it is.
TEST_F(PeerLogTest, EveryLineEscapedLeavesNoControlToAPlainLine) {
  const auto plain = get("ks2.test");
  const PeerLog peer("ks2.test", "test lines");
  escape_every_line(true);
  plain->info("said: {}", FORGED);
  peer.info("said: {}", FORGED);
  plain->info("a path C:\\games and a bad byte \xff");
  escape_every_line(false);
  plain->info("said: {}", FORGED);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "said: " + escaped(FORGED));
  EXPECT_EQ(lines[1].text, "said: " + escaped(FORGED));
  EXPECT_EQ(lines[2].text, "a path C:\\games and a bad byte \uFFFD");
  EXPECT_TRUE(raw_control(lines[3].text)) << "off: the line as it was written";
}

// With every line paced (the client's setting), a plain logger's line that a server's frame
// brings about, of the program's own words or with a text it reached the line with through a
// local, floods no more than a PeerLog's: 100,000 of one call site write its share of a
// minute, the next minute's first line tells how many were held back, and another site's
// line is not held back by them.
TEST_F(PeerLogTest, EveryLinePacedKeepsAFloodOfOneSiteToItsShare) {
  const auto plain = get("ks2.test");
  const struct {
    const char* name;
    std::function<void(int)> write;
    std::size_t most;  // the lines the flood may write in its minute
    bool others_held;  // whether the flood spent every site's share together
  } cases[] = {
      {"the program's own words",
       [&](int) { plain->warn("a redeem answer with no page held: nothing opens"); }, PACED_LINES, false},
      {"a number of the server's", [&](int i) { plain->warn("the server moved the character to map {}", i); },
       PACED_LINES, false},
      {"a text of the server's after the words",
       [&](int i) {
         const std::string local = std::string(FORGED) + std::to_string(i);
         plain->info("the sack refused: {}", local);
       },
       PACED_LINES, false},
      {"a text of the server's first, new each time",
       [&](int i) {
         const std::string local = "name" + std::string(1, static_cast<char>('a' + i % 26)) +
                                   std::string(1, static_cast<char>('a' + i / 26 % 26)) + std::to_string(i);
         plain->info("{} cannot be shown", local);
       },
       STRANGERS_LINES, true},
  };
  struct Setting {
    Setting() {
      escape_every_line(true);
      pace_every_line(true);
    }
    ~Setting() {
      pace_every_line(false);
      escape_every_line(false);
    }
  };
  std::optional<Setting> client_setting(std::in_place);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    t += 61s;
    for (int i = 0; i < 100000; ++i) c.write(i);
    plain->info("another site's line");
    auto lines = log.lines();
    EXPECT_LE(lines.size(), c.most + 1);
    ASSERT_GE(lines.size(), 2u);
    if (!c.others_held) {
      EXPECT_EQ(lines.back().text, "another site's line");
    }
    for (const auto& l : lines) EXPECT_FALSE(raw_control(l.text)) << escaped(l.text);
    t += 61s;
    c.write(0);
    lines = log.lines();
    EXPECT_NE(lines.back().text.find("more line(s) of"), std::string::npos) << lines.back().text;
  }
  client_setting.reset();
  log.clear();
  for (int i = 0; i < 100; ++i) plain->info("off: line {}", i);
  EXPECT_EQ(log.lines().size(), 100u) << "off: every line as it was written";
}

// ---- The client's lines: no peer's text reaches the log another way ----------------------

// The texts of the server's records (names, notices, refusals, chat) by the member names the
// wire's readers give them.
constexpr std::array PEER_TEXTS{"name",     "text",        "reason",      "from_name", "partner_name",
                                "pet_name", "master_name", "spouse_name", "to_name",   "subject",
                                "guild",    "leader",      "message",     "refusal",   "zadud_hint"};

struct Finding {
  std::string where;
  std::string call;
};

// The call's argument text from `open` (just past its opening parenthesis) to its closing one,
// string literals blanked.
std::string arguments_at(const std::string& src, std::size_t open) {
  std::string out;
  int depth = 1;
  bool in_string = false;
  for (std::size_t j = open; j < src.size(); ++j) {
    const char c = src[j];
    if (in_string) {
      if (c == '\\') ++j;
      if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      out += "\"\"";
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) break;
    out += c;
  }
  return out;
}

// Every log call in the client's and the protocol's sources made through a plain logger (not
// a PeerLog) that formats a text of the server's: one escaped by hand (escaped() alone is not
// paced), or a member of a record named as the wire's texts are.
std::vector<Finding> peer_texts_logged_another_way(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  struct Source {
    std::string file, text;
    std::set<std::string> peer_logs;  // the names a PeerLog goes by in it: objects, accessors
  };
  std::vector<Source> sources;
  std::set<std::string> shared;  // those a header declares (an accessor, a member)
  const std::regex declared(R"(PeerLog&?\s+(\w+)\s*[({;])");
  for (const char* top : {"client", "proto"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / top)) {
      const auto ext = e.path().extension();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      Source s{fs::relative(e.path(), root).string(), core::read_file(e.path()), {}};
      for (std::sregex_iterator m(s.text.begin(), s.text.end(), declared), end; m != end; ++m)
        (ext == ".h" ? shared : s.peer_logs).insert((*m)[1].str());
      sources.push_back(std::move(s));
    }
  }
  const std::regex call(R"((\w+)\s*(\(\s*\))?\s*(->|\.)(trace|debug|info|warn|error|critical|log)\()");
  std::string fields;
  for (const char* f : PEER_TEXTS) fields += std::string(fields.empty() ? "" : "|") + f;
  const std::regex peer_member("(\\.|->)(" + fields + ")\\b(?!\\s*\\()");
  std::vector<Finding> out;
  for (const auto& [file, src, peer_logs] : sources) {
    for (std::sregex_iterator m(src.begin(), src.end(), call), end; m != end; ++m) {
      if (peer_logs.contains((*m)[1].str()) || shared.contains((*m)[1].str())) continue;
      const std::string args = arguments_at(src, static_cast<std::size_t>(m->position() + m->length()));
      if (args.find("escaped(") == std::string::npos && !std::regex_search(args, peer_member)) continue;
      const auto line = std::count(src.begin(), src.begin() + m->position(), '\n') + 1;
      out.push_back({file + ":" + std::to_string(line), (*m)[0].str() + args + ")"});
    }
  }
  return out;
}

// What a server sends reaches the client's log by the one path: a PeerLog's line. A line
// through a plain logger that formats a server's text, escaped by hand or not at all, is a
// finding (mend: log it through a PeerLog of its kind).
TEST(PeerLog, NoClientLineLogsTheServersTextAnotherWay) {
  std::string said;
  for (const Finding& f : peer_texts_logged_another_way(test::source_root()))
    said += f.where + ": " + f.call + "\n";
  EXPECT_EQ(said, "");
}

// The check itself: it finds the raw and the hand-escaped text, and lets a PeerLog's lines,
// numbers and the program's own words through.
TEST(PeerLog, TheCheckFindsAPlainLineOfAServersText) {
  test::TempDir tree;
  core::write_atomic(tree / "client" / "site.cpp", R"(
    static const core::log::PeerLog notices("ks2.x", "notices");
    void f() {
      logger()->info("talk notice: {}", n.text);
      log->warn("refused: {}", core::log::escaped(reason));
      notices.info("talk notice: {}", n.text);
      logger()->info("entered map {} at {}", map, spot.x);
      logger()->info("the {} window", key);
    }
  )",
                     {.create_dirs = true, .sync = false});
  std::filesystem::create_directories(tree / "proto");
  const auto found = peer_texts_logged_another_way(tree.path());
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].where, "client/site.cpp:4");
  EXPECT_EQ(found[1].where, "client/site.cpp:5");
}

}  // namespace
}  // namespace ks2::core::log
