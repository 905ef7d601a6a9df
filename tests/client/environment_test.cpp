#include "client/environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "client/platform/paths.h"
#include "client/platform/version.h"
#include "client/screens/world/seams.h"
#include "client/shell/app.h"
#include "client/world/players.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

namespace ks2::client {
std::string usage();
}

namespace ks2::client::environment {
namespace {

namespace fs = std::filesystem;

// Every "KS2_..." string in the sources of the client and the libraries it carries, but
// the table of --help itself.
std::set<std::string> variables_in_sources() {
  std::set<std::string> out;
  const fs::path table = fs::path(KS2_SOURCE_ROOT) / "client" / "environment.cpp";
  for (const char* top : {"client", "core", "proto", "rules"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(KS2_SOURCE_ROOT) / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      if (fs::equivalent(entry.path(), table)) continue;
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

// Variables the rules library reads only in code the client never runs: the server's
// stores and their save delay, the file watcher a server process starts, the war and
// mine clocks. The client's --help does not name them.
const std::set<std::string> SERVER_SIDE_ONLY = {
    "KS2_FRIENDS_PATH",      "KS2_FRIENDS_HOT_SECONDS", "KS2_SAVE_DELAY",       "KS2_FILEWATCH",
    "KS2_FILEWATCH_SECONDS", "KS2_GAME_PORT",           "KS2_GEM_MINE_SECONDS", "KS2_GUILD_WAR_CLOCK",
    "KS2_DEIFIC_BOARD_PATH", "KS2_GUILD_WAR_PATH",      "KS2_MINE_WAR_PATH",    "KS2_DAILY_PATH",
    "KS2_STARORBS_PATH",     "KS2_POSTBOX_PATH",
};

TEST(Environment, EveryVariableTheClientReadsIsInTheTableAndTheHelp) {
  const std::set<std::string> read = variables_in_sources();
  ASSERT_GT(read.size(), 20u);  // the scan found the tree
  const std::string help = usage();
  for (const std::string& name : SERVER_SIDE_ONLY) {
    EXPECT_TRUE(read.contains(name)) << name << " is read nowhere any more";
    EXPECT_EQ(find(name), nullptr) << name << " does nothing in the client";
    EXPECT_EQ(help.find(name + " "), std::string::npos) << name;  // no line of its own
  }
  for (const std::string& name : read) {
    if (SERVER_SIDE_ONLY.contains(name)) continue;
    EXPECT_NE(find(name), nullptr) << name << " is read but not in client/environment.cpp";
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
  for (const char* name :
       {PASSWORD_ENV, SCREENSHOT_DIR_ENV, "KS2_FULL_REDRAW", "KS2_WINTER_DIR", "KS2_ZONES_PATH"}) {
    EXPECT_NE(find(name), nullptr) << name;
  }
  std::set<std::string_view> seen;
  for (const Variable& v : variables()) {
    // A line of --help names what this program reads (SDL reads its own).
    if (!v.name.starts_with("SDL_")) {
      EXPECT_TRUE(read.contains(std::string(v.name)))
          << v.name << " is listed but the client reads it nowhere";
    }
    EXPECT_TRUE(seen.insert(v.name).second) << v.name << " twice";
    EXPECT_FALSE(v.meaning.empty()) << v.name;
  }
}

// Whether `text` names `word` whole (not as the start of a longer name).
bool names(const std::string& text, std::string_view word) {
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    if (end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
      return true;
  }
  return false;
}

// Each line of --help is true of the build that prints it: a player build lists the
// three options it reads and no variable of the development runs.
TEST(Environment, APlayerBuildsHelpListsOnlyWhatItReads) {
  const ks2::test::TempDir dir;
  paths::testing::set({.player_build = true, .executable = dir / "Bin" / "ks2"});
  const std::string player = usage();
  paths::testing::reset();
  const std::string development = usage();
  for (const Option& o : options()) {
    EXPECT_EQ(names(player, o.name), o.installed) << o.name;
    EXPECT_NE(development.find(o.name), std::string::npos) << o.name;
  }
  for (const Variable& v : variables()) {
    EXPECT_EQ(names(player, v.name), v.group != Group::Development) << v.name;
    EXPECT_NE(development.find(v.name), std::string::npos) << v.name;
  }
  EXPECT_EQ(find("KS2_SERVERS_PATH")->group, Group::Development);
  EXPECT_EQ(find("KS2_TLS_CERT")->group, Group::Development);
  EXPECT_NE(find("KS2_TOKEN_STORE")->group, Group::Development);  // every build honours it
  EXPECT_EQ(player.find("Development runs only"), std::string::npos);
  std::string notes = player;
  std::replace(notes.begin(), notes.end(), '\n', ' ');
  EXPECT_NE(notes.find("reads no option but --install-dir, --help and --version."), std::string::npos);
}

// The key lines say what the keys do: F11 steps through the crowd views its notices name.
TEST(Environment, TheCrowdKeysLineNamesTheViewsItStepsThrough) {
  const auto f11 = std::ranges::find(hotkeys(), std::string_view("F11"), &Hotkey::keys);
  ASSERT_NE(f11, hotkeys().end());
  for (int step = 0; step < world::players::CROWD_STEPS; ++step) {
    std::string view = world::players::crowd_text(step);
    view = view.substr(view.find(':') + 2);  // "Crowd view: ..." less its head
    view.pop_back();                         // and its full stop
    EXPECT_NE(f11->does.find(view), std::string_view::npos) << view;
  }
}

// The program registers no developer editor: --help does not offer one.
TEST(Environment, TheAdminLinesSayThereIsNoEditorToOpen) {
  ASSERT_FALSE(screens::world::admin_editor_maker());
  EXPECT_NE(find_option("--admin")->meaning.find("carries none"), std::string_view::npos);
  const auto f12 = std::ranges::find(hotkeys(), std::string_view("F12"), &Hotkey::keys);
  ASSERT_NE(f12, hotkeys().end());
  EXPECT_NE(f12->does.find("none in this program"), std::string_view::npos);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every "--name" string of the files that read the command line.
std::set<std::string> options_in_sources() {
  std::set<std::string> out;
  for (const char* file : {"client/app_main.cpp", "client/platform/paths.h", "client/platform/paths.cpp"}) {
    const std::string s = read_file(fs::path(KS2_SOURCE_ROOT) / file);
    for (std::size_t at = s.find("\"--"); at != std::string::npos; at = s.find("\"--", at + 1)) {
      std::size_t end = at + 3;
      while (end < s.size() && (std::islower(static_cast<unsigned char>(s[end])) || s[end] == '-')) ++end;
      if (end > at + 3) out.insert(s.substr(at + 1, end - at - 1));
    }
  }
  return out;
}

TEST(Options, EveryOptionTheProgramReadsIsAcceptedAndInTheHelp) {
  const std::set<std::string> read = options_in_sources();
  ASSERT_GT(read.size(), 8u);  // the scan found the parser
  const std::string help = usage();
  for (const std::string& name : read) {
    EXPECT_NE(find_option(name), nullptr) << name << " is read but not in client/environment.cpp";
  }
  for (const Option& o : options()) {
    EXPECT_NE(help.find(o.name), std::string::npos) << o.name;
    if (!o.alias.empty()) {
      EXPECT_NE(help.find(o.alias), std::string::npos) << o.alias;
    }
    std::vector<std::vector<std::string>> spellings;
    if (o.argument.empty()) {
      spellings = {{std::string(o.name)}};
    } else {
      spellings = {{std::string(o.name), "value"}, {std::string(o.name) + "=value"}};
    }
    if (!o.alias.empty()) spellings.push_back({std::string(o.alias)});
    for (const auto& args : spellings) {
      EXPECT_TRUE(read_command_line(args).unknown.empty()) << args.front() << " is in --help but refused";
    }
  }
}

// The manual page as man shows it: groff's plain text where groff is installed, else the
// page with its font changes and escapes taken out.
std::string rendered(const std::string& page, std::string& warnings) {
  if (std::system("command -v groff >/dev/null 2>&1") == 0) {
    const ks2::test::TempDir dir;
    const fs::path in = dir.path() / "ks2.6";
    const fs::path err = dir.path() / "warnings.txt";
    std::ofstream(in, std::ios::binary) << page;
    const std::string command = "groff -man -Tutf8 -P-cbou -ww -z '" + in.string() + "' 2>'" + err.string() +
                                "' && groff -man -Tascii -P-cbou '" + in.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
      EXPECT_EQ(::pclose(pipe), 0) << "groff failed on the page";
    }
    warnings = read_file(err);
    return out;
  }
  std::string out;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\\' && i + 1 < page.size()) {
      const char c = page[++i];
      if (c == 'f' && i + 1 < page.size()) {
        ++i;
      } else if (c == '-') {
        out += '-';
      } else if (c == 'e') {
        out += '\\';
      }
    } else {
      out += page[i];
    }
  }
  return out;
}

TEST(ManualPage, NamesEveryOptionVariableAndKeyAndRendersCleanly) {
  const std::string page = manual_page();
  ASSERT_TRUE(page.starts_with(".TH KS2 6 ")) << page.substr(0, 40);
  std::string warnings;
  const std::string text = rendered(page, warnings);
  EXPECT_EQ(warnings, "");
  // groff joins the words of a paragraph again and may break a long line anywhere between them.
  std::string flat;
  for (const char c : text) {
    if (c == '\n' || c == ' ') {
      if (!flat.empty() && flat.back() != ' ') flat += ' ';
    } else {
      flat += c;
    }
  }
  std::vector<std::string> names;
  for (const Option& o : options()) {
    names.emplace_back(o.name);
    if (!o.alias.empty()) names.emplace_back(o.alias);
    if (!o.argument.empty()) names.push_back(std::string(o.name) + " " + std::string(o.argument));
  }
  for (const Variable& v : variables()) names.emplace_back(v.name);
  for (const Hotkey& k : hotkeys()) names.emplace_back(k.keys);
  names.emplace_back(version::VERSION);
  for (const std::string& name : names) EXPECT_NE(flat.find(name), std::string::npos) << name;
}

TEST(Environment, TheHelpListsTheKeys) {
  const std::string help = usage();
  for (const char* key : {"F8", "Ctrl+E", "Ctrl+T", "Ctrl+G", "Alt+T", "Tab", "F2", "F10", "F11", "Escape"}) {
    EXPECT_NE(help.find(key), std::string::npos) << key;
  }
}

}  // namespace
}  // namespace ks2::client::environment
