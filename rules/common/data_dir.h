// The folder of the rules library's data tables ("data" in the program's own folder).
//
// The rules layer cannot ask where the program lives; the shell tells it once at
// start-up (set). Until then the tables are looked for in "data" under the working
// directory. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/seam.h"

namespace ks2::rules::data_dir {

namespace fs = std::filesystem;

// The data folder.
fs::path get();
// Points the rules library at `dir` (the program's own data folder).
void set(fs::path dir);
// Back to the default ("data" under the working directory).
KS2_TEST_SEAM void reset();
// A table file in the data folder: get() / name.
fs::path file(std::string_view name);
// A count that moves whenever the data folder is set again (set, reset, set_program): a
// path built from get() stands while it has not moved.
std::uint64_t generation();

// The program's own folder, one idea for the whole library (the language tables and
// overlays beside it too): what the shell set with set_program, else the folder of the
// running executable (absolute, links resolved).
fs::path program();
// Tells the library the program's folder once at start-up: program() is `folder` and the
// data folder is `folder` / "data".
void set_program(fs::path folder);

}  // namespace ks2::rules::data_dir
