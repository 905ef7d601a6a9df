// The devserver program's standard error, which scripts/run keeps in the state folder's
// stdout.txt and never rotates: a start, a stranger's connection and a stop write no line
// under a warning there (the log file has them); --verbose writes them there too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_process.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(DevServerConsole, ThePlainServerWritesWarningsAndWorseOnlyAndVerboseEveryLine) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "plain");
    TempDir state, out;
    const std::filesystem::path errors = out.path() / "stderr.txt";
    {
      ServerProcess server(devserver_binary(), world(), state.path(),
                           verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{}, {},
                           errors);
      ASSERT_GT(server.port(), 0);
      RawTls stranger(static_cast<std::uint16_t>(server.port()), "127.0.0.1");
      ASSERT_TRUE(stranger.shaken() && greeted(stranger));
    }  // stopped with SIGTERM, and waited for
    const std::string console = read_all(errors);
    const std::string log = read_all(state.path() / std::string(devserver::LOG_FILE));
    EXPECT_NE(log.find("] [info] "), std::string::npos) << "the log file has the info lines";
    EXPECT_EQ(console.find("] [info] ") != std::string::npos, verbose) << console;
  }
}

}  // namespace
}  // namespace ks2::test
