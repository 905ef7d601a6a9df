// What the program reads from outside, in tables: its command-line options (the parser
// accepts these and no others), the environment variables it reads (its own, and those of
// the rules library it carries; a test checks that every variable the tree reads is in
// it) and the keys a player can press. `--help` and the manual page (ks2.6, written at
// build time by packaging/manual_page.cpp) are both made from them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/seam.h"

namespace ks2::client::environment {

enum class Group {
  Everyday,     // what a player or a tester sets
  Development,  // development runs only (ignored by a player build, whose --help leaves them out)
  Tuning,       // the rules library's files and test switches
};

struct Variable {
  std::string_view name;
  std::string_view meaning;  // one line, as --help shows it
  Group group;
};

// A command-line option; `argument` is empty for one that stands alone.
struct Option {
  std::string_view name;      // "--server"
  std::string_view alias;     // another spelling ("-h"), or empty
  std::string_view argument;  // what follows it ("KEY"), or empty
  std::string_view meaning;   // as --help shows it, wrapped to the width of the terminal
  bool installed = false;     // an installed program reads it too
};

struct Hotkey {
  std::string_view keys;
  std::string_view does;
  bool development = false;  // does something in a development run only (a player build leaves it out)
};

// Every option, in the order --help lists them.
KS2_TEST_SEAM std::span<const Option> options();
// The option spelled `name` (its name or its alias), or null.
const Option* find_option(std::string_view name);

// Every variable, in the order --help lists them.
KS2_TEST_SEAM std::span<const Variable> variables();
// The entry of `name`, or null.
KS2_TEST_SEAM const Variable* find(std::string_view name);
// The keys of the world and the shell.
KS2_TEST_SEAM std::span<const Hotkey> hotkeys();

// The "Options:" section of --help. Each section lists what the build that prints it
// reads: a player build only the options an installed program reads and no variable of
// the development runs.
std::string options_text();
// The "Environment:" and "Keys:" sections of --help.
std::string help_text();
// The closing lines of --help: where the log goes and what an installed program reads.
std::string notes_text();

// The whole of --help as a manual page in man(7) markup, section 6.
std::string manual_page();

}  // namespace ks2::client::environment
