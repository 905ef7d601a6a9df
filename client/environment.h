// The environment variables the client reads (its own, and those of the rules library it
// carries), in one table: `--help` prints it, and a test checks that every variable the
// tree reads is in it. Also the table of the keys a player can press anywhere in the world.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ks2::client::environment {

enum class Group {
  Everyday,     // what a player or a tester sets
  Development,  // development runs only (ignored or refused by a player build)
  Tuning,       // the rules library's files and test switches
};

struct Variable {
  std::string_view name;
  std::string_view meaning;  // one line, as --help shows it
  Group group;
};

struct Hotkey {
  std::string_view keys;
  std::string_view does;
};

// Every variable, in the order --help lists them.
std::span<const Variable> variables();
// The entry of `name`, or null.
const Variable* find(std::string_view name);
// The keys of the world and the shell.
std::span<const Hotkey> hotkeys();

// The "Environment:" and "Keys:" sections of --help.
std::string help_text();

}  // namespace ks2::client::environment
