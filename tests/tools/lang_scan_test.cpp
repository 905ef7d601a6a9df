// The translators' tool as a translator runs it, on this tree.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

namespace ks2 {
namespace {

namespace fs = std::filesystem;

struct ScanRun {
  // Stays -1 when the pipe cannot be opened or the shell dies by a signal; a tool that is missing
  // gives the shell's 127 instead.
  int status = -1;
  std::string out;
};

// The arguments go into a shell command as they stand, so a caller quotes its own paths. Standard
// error is dropped, and out holds standard output alone.
ScanRun lang_scan(const std::string& arguments) {
  const fs::path tool = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "tools" / "lang_scan";
  ScanRun r;
  FILE* p = ::popen(
      (tool.string() + " --root '" + KS2_SOURCE_ROOT + "' " + arguments + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  // Reads to the end of the output before pclose, since closing early could end a tool that is
  // still writing.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int raw = ::pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The server lines of every place the server's words are written in, and the announcement
// defaults, reach the catalogue; the host says nothing a player reads.
TEST(LangScanTool, TheServerCatalogueHoldsTheServersLinesAndTheAnnouncementDefaults) {
  const ScanRun r = lang_scan("--places server");
  ASSERT_EQ(r.status, 0);
  const core::Json lines = core::parse_json(r.out);
  ASSERT_TRUE(lines.is_object());
  std::map<std::string, int> places;
  for (const auto& [line, place] : lines.items()) {
    const std::string p = place.get<std::string>();
    for (const char* prefix : {"rules/", "server/serve/handlers/", "server/auth/", "server/world/",
                               "server/host/", "announcements.DEFAULTS:"}) {
      // Counts catalogue lines by the start of their place: one placed under "rules/" adds 1 to
      // places["rules/"].
      if (p.starts_with(prefix)) ++places[prefix];
    }
  }
  for (const char* prefix :
       {"rules/", "server/serve/handlers/", "server/auth/", "server/world/", "announcements.DEFAULTS:"}) {
    EXPECT_GT(places[prefix], 0) << prefix;
  }
  // A prefix that matched nothing has no entry yet; operator[] makes one holding 0.
  EXPECT_EQ(places["server/host/"], 0);
  EXPECT_GT(places["server/serve/handlers/"] + places["server/auth/"] + places["server/world/"], 100);
}

TEST(LangScanTool, CheckReportsTranslationsThatDropAValueOrAColour) {
  test::TempDir data;
  const fs::path overlay = data / "lang" / "es" / "server.json";
  fs::create_directories(overlay.parent_path());
  // Two entries are faulty, one losing {name} and one its colour codes; the third keeps {level}
  // and must not be reported.
  core::write_atomic(overlay,
                     R"({"by_text": {"Welcome {name}!": "¡Bienvenido!", "#YReady#E": "Listo",
                         "Level {level}": "Nivel {level}"}})",
                     {.sync = false});
  const ScanRun bad = lang_scan("--data '" + data.path().string() + "' --check es");
  EXPECT_EQ(bad.status, 1);
  // The whole output is compared, so an extra line about "Level {level}" would fail too.
  EXPECT_EQ(bad.out,
            "server: Welcome {name}!: lacks {name}\n"
            "server: #YReady#E: colours #E #Y, translated none\n");
  // Replaces the whole overlay, leaving just the sound entry: the same command must now exit 0 and
  // print nothing.
  core::write_atomic(overlay, R"({"by_text": {"Level {level}": "Nivel {level}"}})", {.sync = false});
  const ScanRun good = lang_scan("--data '" + data.path().string() + "' --check es");
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "");
}

}  // namespace
}  // namespace ks2
