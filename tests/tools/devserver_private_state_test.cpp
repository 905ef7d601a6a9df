// The development server's program on its state folder and its limits, as its README starts
// it: the folder is the user's alone and so is every file in it from its first write, one
// an older server left open to others is narrowed at the start with a line in the log; the
// connections it serves are a thousand at least unless --connections lowers them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "server/host/host.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_process.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

// The files and folders in `state` that others may read or enter, with their modes.
std::vector<std::string> open_to_others(const fs::path& state) {
  std::vector<std::string> out;
  if ((mode_of(state) & 077) != 0) out.push_back(". " + std::to_string(mode_of(state)));
  for (const auto& e : fs::recursive_directory_iterator(state)) {
    if (!e.is_regular_file() && !e.is_directory()) continue;
    if ((mode_of(e.path()) & 077) != 0) out.push_back(e.path().filename().string());
  }
  return out;
}

TEST(DevServerStateFolder, TheFolderAndEveryFileInItAreTheOwnersAloneAndAnOpenOneIsNarrowed) {
  TempDir scratch;
  const fs::path state = scratch / "state";
  {
    ServerProcess server(devserver_binary(), world(), state);
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(mode_of(state), 0700u);
    for (const char* name : {"auth.json", "server.key", "server.crt", "devserver.log", "devserver.lock"})
      EXPECT_TRUE(fs::exists(state / name)) << name;
    EXPECT_EQ(open_to_others(state), std::vector<std::string>{});
  }
  EXPECT_EQ(open_to_others(state), std::vector<std::string>{});  // and what the stop wrote

  // As an older server left it: the folder and its stores open to others.
  fs::permissions(state, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  std::size_t opened = 0;
  for (const auto& e : fs::directory_iterator(state)) {
    if (e.is_regular_file()) {
      fs::permissions(e.path(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                    fs::perms::others_read);
      ++opened;
    }
  }
  {
    ServerProcess server(devserver_binary(), world(), state);
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(open_to_others(state), std::vector<std::string>{});
  }
  const std::string log = core::read_file(state / "devserver.log");
  EXPECT_NE(log.find("the state folder " + state.string() + " was open to others (0755); it is 0700 now"),
            std::string::npos);
  // The line counts the files it narrowed (a store written afresh before the narrowing is
  // the owner's already); which of them it names depends on the order the file system lists
  // them in, so only the count and the form of a named one are asked.
  const std::string told = " file(s) in the state folder " + state.string() + " were open to others (";
  const std::size_t at = log.find(told);
  ASSERT_NE(at, std::string::npos) << log;
  std::size_t from = at;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(log[from - 1])) != 0) --from;
  ASSERT_LT(from, at);
  const std::size_t narrowed = std::stoul(log.substr(from, at - from));
  EXPECT_GE(narrowed, 1u);
  EXPECT_LE(narrowed, opened);
  EXPECT_NE(log.find(" 0644", at), std::string::npos);
}

// What `devserver --help` says.
std::string help_text() {
  std::string out;
  FILE* p = ::popen((devserver_binary().string() + " --help").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(DevServerStateFolder, TheConnectionsServedAreAThousandAtLeastAndTheOptionLowersThem) {
  const std::string help = help_text();
  const std::string mark = "(--connections, at most the file limit's room): ";
  const auto at = help.find(mark);
  ASSERT_NE(at, std::string::npos) << help;
  EXPECT_GE(std::stoul(help.substr(at + mark.size())), host::MIN_CONNECTIONS);

  struct Case {
    std::vector<std::string> options;
    RawTls::End first;  // how the first of two connections that say nothing more ends
  };
  const std::vector<Case> cases = {
      {{}, RawTls::End::None},
      {{"--connections", "1"}, RawTls::End::Orderly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "the default" : c.options[1]);
    TempDir state;
    ServerProcess server(devserver_binary(), world(), state.path(), c.options);
    ASSERT_GT(server.port(), 0);
    const auto port = static_cast<std::uint16_t>(server.port());
    RawTls first(port, "127.0.0.1");
    EXPECT_TRUE(greeted(first));
    RawTls second(port, "127.0.0.1");
    EXPECT_TRUE(greeted(second));
    EXPECT_EQ(first.end_within(c.first == RawTls::End::None ? 1s : 60s), c.first);
  }
}

}  // namespace
}  // namespace ks2::test
