// The language of the run, and the restart in another language.
//
// The language is fixed once per run: the --lang flag, else the code saved under "lang"
// in the client settings, else English. It is never switched while the client runs: a
// change saves the new code and starts the client again once this process has ended and
// its window is gone.
//
// On a Windows installation a separate launcher program may ask for the language (its
// first-run box) or change it (its change box); on a system without one, nothing is asked
// and the game's own language box serves.
//
// Start order in the shell's main, after the server is picked and before the App is
// built: set_flag(value of --lang), ensure_picked(), install(). At the very end of main,
// after the window is shut, the shell calls run_exit_action().
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/platform/process.h"
#include "core/seam.h"

namespace ks2::client::i18n {

namespace fs = std::filesystem;

// The key of the client settings file that holds the picked code.
inline constexpr std::string_view SETTING = "lang";
// The launcher's file name in the installation's top folder.
inline constexpr std::string_view LAUNCHER = "Kestrun II Thessil.exe";
// The launcher's argument for its box that changes the language.
inline constexpr std::string_view CHANGE_FLAG = "--ks2-language-change";
// The launcher's argument for its first-run language box, and the longest wait for it.
inline constexpr std::string_view PICK_FLAG = "--ks2-language";
inline constexpr std::chrono::seconds PICK_WAIT{600};

// Hands over the value of the --lang flag (nothing when it was not given); the next
// language() works its answer out again.
void set_flag(std::optional<std::string_view> code);

// The code of the run: a non-empty flag (normalised, so an unknown code gives English and
// the setting is not read), else the saved setting (normalised), else English. Worked out
// once and then kept.
std::string language();

// In a player build started without a flag and without a known code saved, runs the
// launcher's first-run box (when the launcher is there) and waits for it, at most
// PICK_WAIT, killing it when the wait runs out. Asks nothing otherwise.
void ensure_picked();

// Whether the launcher file at `exe` knows CHANGE_FLAG: its UTF-16LE bytes occur in the
// file at any offset. No for any read failure.
bool launcher_changes(const fs::path& exe);

// In a player build whose launcher knows CHANGE_FLAG, starts the launcher's change box
// and returns it without waiting; exit code 0 means it saved a new language. Nothing
// means the game's own language box must ask.
std::unique_ptr<platform::Process> change_language();

// A program to start once this process has ended.
struct ExitAction {
  std::vector<std::string> argv;
  std::optional<fs::path> cwd;  // nothing: this process's working folder at that time
};

// Registers the program to start once this process ends normally. At most one action is
// kept: a later call replaces an earlier one.
void _after_exit(std::vector<std::string> argv, std::optional<fs::path> cwd = std::nullopt);
// The action registered, if any.
KS2_TEST_SEAM std::optional<ExitAction> pending_exit_action();
// Starts the registered action (once, not waited for; a refusal is ignored) and forgets
// it. The shell calls it after its window is shut; it also runs when the process exits.
void run_exit_action();

// Starts the launcher (with no argument) once this process has ended.
void restart_launcher();

// This client's own command line again: the executable's full path, then the words the
// process was started with, less --lang and its code (or --lang=...) and less --password
// and its value (or --password=...), so the new process neither keeps the old language
// nor shows the password on its command line.
std::vector<std::string> restart_argv();
// The same from a given executable and the words after the program's name.
std::vector<std::string> restart_words(const fs::path& executable, const std::vector<std::string>& words);

// Saves `code` as the picked language and registers the restart. No, and nothing done,
// when `code` is not exactly a known code or is the language of the run; no, and no
// restart registered, when the settings file does not hold the new code afterwards (the
// save failed). The running client keeps its language.
bool restart_in(std::string_view code);

namespace testing {

// Forgets the flag, the worked-out language and any registered exit action, and restores
// the defaults below.
void reset();
// Stands in for the words the process was started with (after the program's name).
void set_command_line(std::optional<std::vector<std::string>> words);
// Stands in for the launcher's first-run wait.
void set_pick_wait(std::optional<std::chrono::milliseconds> wait);

}  // namespace testing

}  // namespace ks2::client::i18n
