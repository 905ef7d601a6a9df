#include "client/environment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "client/shell/app.h"
#include "tests/support/build_paths.h"

namespace ks2::client {
std::string usage();
}

namespace ks2::client::environment {
namespace {

namespace fs = std::filesystem;

// Every "KS2_..." string in the sources of the client and the libraries it carries.
std::set<std::string> variables_in_sources() {
  std::set<std::string> out;
  for (const char* top : {"client", "core", "rules"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KS2_SOURCE_ROOT) / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string s = text.str();
      for (std::size_t at = s.find("\"KS2_"); at != std::string::npos; at = s.find("\"KS2_", at + 1)) {
        std::size_t end = at + 1;
        while (end < s.size() && (std::isupper(static_cast<unsigned char>(s[end])) ||
                                  std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '_'))
          ++end;
        if (end < s.size() && s[end] == '"') out.insert(s.substr(at + 1, end - at - 1));
      }
    }
  }
  return out;
}

TEST(Environment, EveryVariableTheClientReadsIsInTheTableAndTheHelp) {
  const std::set<std::string> read = variables_in_sources();
  ASSERT_GT(read.size(), 20u);  // the scan found the tree
  const std::string help = usage();
  for (const std::string& name : read) {
    EXPECT_NE(find(name), nullptr) << name << " is read but not in client/environment.cpp";
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  for (const char* name :
       {PASSWORD_ENV, SCREENSHOT_DIR_ENV, "KS2_FULL_REDRAW", "KS2_WINTER_DIR", "KS2_ZONES_PATH"}) {
    EXPECT_NE(find(name), nullptr) << name;
  }
  std::set<std::string_view> seen;
  for (const Variable& v : variables()) {
    EXPECT_TRUE(seen.insert(v.name).second) << v.name << " twice";
    EXPECT_FALSE(v.meaning.empty()) << v.name;
  }
}

TEST(Environment, TheHelpListsTheKeys) {
  const std::string help = usage();
  for (const char* key : {"F8", "Ctrl+E", "Ctrl+T", "Ctrl+G", "Alt+T", "Tab", "F2", "F10", "F11", "Escape"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace ks2::client::environment
