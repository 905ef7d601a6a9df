/*
 * Settles the language of the run and arranges for a program to start when this process ends. One
 * State, reached through state(), holds the flag, the language worked out from it and the pending
 * exit action. set_flag() and ensure_picked() belong before the first language() call, since that
 * answer is kept. A change of language goes through restart_in(), which saves the code and
 * registers this client's own command line with _after_exit(); run_exit_action() later starts it.
 */
#include "client/i18n/language.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "client/platform/folders.h"
#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/lang/lang.h"

namespace ks2::client::i18n {

namespace {

namespace lang = rules::lang;

struct State {
  std::optional<std::string> flag;
  std::optional<std::string> lang;
  std::optional<ExitAction> exit_action;
  // Stays set for the life of the process, as a handler given to atexit cannot be taken back.
  bool exit_hook_registered = false;
  std::optional<std::vector<std::string>> command_line;
  std::optional<std::chrono::milliseconds> pick_wait;
};

State& state() {
  // Built on first use. _after_exit() calls this before it registers exit_hook(), and exit work
  // runs in reverse order, so the hook still finds the state alive.
  static State s;
  return s;
}

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.i18n");
}

fs::path launcher_path() {
  return paths::install_root() / std::string(LAUNCHER);
}

// The words this process was started with, after the program's name.
std::vector<std::string> started_with() {
  if (state().command_line) return *state().command_line;
  std::vector<std::string> words;
  // The kernel gives the words with a zero byte after each: "ks2", "--lang", "de" come as one
  // string with three zeros, and the loop cuts it there. If it cannot be read, the list is empty
  // and a restart carries no arguments.
  const std::optional<std::string> raw = core::try_read_file("/proc/self/cmdline");
  if (!raw) return words;
  std::size_t start = 0;
  while (start < raw->size()) {
    std::size_t end = raw->find('\0', start);
    if (end == std::string::npos) end = raw->size();
    words.emplace_back(*raw, start, end - start);
    start = end + 1;
  }
  if (!words.empty()) words.erase(words.begin());
  return words;
}

// After an explicit run_exit_action() this finds no action left and does nothing.
void exit_hook() {
  run_exit_action();
}

}  // namespace

void set_flag(std::optional<std::string_view> code) {
  state().flag = code ? std::optional<std::string>(*code) : std::nullopt;
  state().lang.reset();
}

std::string language() {
  State& s = state();
  if (s.lang) return *s.lang;
  // An empty flag counts as no flag, here and in ensure_picked().
  if (s.flag && !s.flag->empty()) {
    s.lang = lang::normalise(std::string_view(*s.flag));
    return *s.lang;
  }
  core::Json saved;
  try {
    const core::Json settings = settings::load();
    if (auto it = settings.find(SETTING); it != settings.end()) saved = *it;
  } catch (const std::exception&) {
    // Settings that cannot be loaded are treated like settings without the key.
    saved = nullptr;
  }
  s.lang = lang::normalise_value(saved);
  return *s.lang;
}

void ensure_picked() {
  State& s = state();
  if (!paths::player_build() || (s.flag && !s.flag->empty())) return;
  try {
    const core::Json settings = settings::_read();
    // A saved value that is no string or no known code does not count as a pick, so the box is
    // shown again. The type is tested first because get_ref throws on another type.
    if (auto it = settings.find(SETTING);
        it != settings.end() && it->is_string() && lang::is_language(it->get_ref<const std::string&>())) {
      return;
    }
  } catch (const std::exception&) {
    // Settings that cannot be read end the matter without a question; language() then settles on
    // its own.
    return;
  }
  const fs::path launcher = launcher_path();
  std::error_code ec;
  // With the error code passed in, a failed lookup counts as a missing launcher and does not
  // throw.
  if (!fs::exists(launcher, ec)) return;
  auto box = platform::Process::start({launcher.string(), std::string(PICK_FLAG)}, launcher.parent_path());
  if (!box) {
    logger()->warn("could not start the launcher's language box");
    return;
  }
  const auto wait = s.pick_wait ? *s.pick_wait : std::chrono::milliseconds(PICK_WAIT);
  // This blocks the caller until the box closes or the wait runs out. The box's exit code is not
  // looked at; what counts is what the settings hold afterwards.
  if (!box->wait_for(wait)) {
    logger()->warn("the launcher's language box is still open — going on without it");
    box->kill();
    return;
  }
  s.lang.reset();  // the next language() reads what the launcher saved
}

bool launcher_changes(const fs::path& exe) {
  std::string needle;
  // Puts a zero byte after each character, which is UTF-16LE for ASCII text only: "--" becomes 2D
  // 00 2D 00. PICK_FLAG is the beginning of CHANGE_FLAG, so the longer flag has to be searched for
  // whole.
  for (char c : CHANGE_FLAG) {
    needle.push_back(c);
    needle.push_back('\0');
  }
  const std::optional<std::string> bytes = core::try_read_file(exe);
  return bytes && bytes->find(needle) != std::string::npos;
}

std::unique_ptr<platform::Process> change_language() {
  if (!paths::player_build()) return nullptr;
  const fs::path launcher = launcher_path();
  if (!launcher_changes(launcher)) return nullptr;
  return platform::Process::start({launcher.string(), std::string(CHANGE_FLAG)}, launcher.parent_path());
}

void _after_exit(std::vector<std::string> argv, std::optional<fs::path> cwd) {
  State& s = state();
  if (s.exit_action) logger()->info("an earlier start after exit is replaced");
  s.exit_action = ExitAction{std::move(argv), std::move(cwd)};
  if (!s.exit_hook_registered) {
    // If atexit refuses, the flag stays false and the next call tries again; an explicit
    // run_exit_action() works either way.
    s.exit_hook_registered = std::atexit(exit_hook) == 0;
  }
}

std::optional<ExitAction> pending_exit_action() {
  return state().exit_action;
}

void run_exit_action() {
  // The action is taken out of the state before it is started, so a second call, such as the one
  // from exit_hook(), cannot start it twice.
  std::optional<ExitAction> action = std::exchange(state().exit_action, std::nullopt);
  if (!action) return;
  (void)platform::start_detached(action->argv, action->cwd);
}

void restart_launcher() {
  const fs::path launcher = launcher_path();
  _after_exit({launcher.string()}, launcher.parent_path());
}

std::vector<std::string> restart_words(const fs::path& executable, const std::vector<std::string>& words) {
  std::vector<std::string> kept{executable.string()};
  bool skip = false;
  for (const std::string& word : words) {
    // Drops the word after a bare --lang or --password whatever it looks like: "--lang de --host
    // h" keeps "--host h".
    if (skip) {
      skip = false;
      continue;
    }
    if (word == "--lang" || word == "--password") {
      skip = true;  // the value that follows goes too
      continue;
    }
    // The equals sign is part of the match, so a longer option that merely begins with the same
    // letters is kept.
    if (core::text::starts_with(word, "--lang=") || core::text::starts_with(word, "--password=")) continue;
    kept.push_back(word);
  }
  return kept;
}

std::vector<std::string> restart_argv() {
  return restart_words(platform::executable_path(), started_with());
}

bool restart_in(std::string_view code) {
  if (!lang::is_language(code) || code == language()) return false;
  const std::string wanted(code);
  core::Json change = core::Json::object();
  change[std::string(SETTING)] = wanted;
  settings::update(change);
  // The settings module logs a failed save rather than raising it: check what the file
  // holds now, so that a pick that was not saved is not taken for a restart.
  const core::Json saved = settings::load();
  if (auto it = saved.find(SETTING); it == saved.end() || *it != wanted) {
    logger()->warn("the language {} could not be saved — not restarting", wanted);
    return false;
  }
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  // The kept answer of language() is not reset, so this process goes on in its old language
  // although the file now holds the new code.
  _after_exit(restart_argv(), ec ? std::nullopt : std::optional<fs::path>(here));
  return true;
}

namespace testing {

void reset() {
  state().flag.reset();
  state().lang.reset();
  state().exit_action.reset();
  state().command_line.reset();
  state().pick_wait.reset();
}

void set_command_line(std::optional<std::vector<std::string>> words) {
  state().command_line = std::move(words);
}

void set_pick_wait(std::optional<std::chrono::milliseconds> wait) {
  state().pick_wait = wait;
}

}  // namespace testing

}  // namespace ks2::client::i18n
