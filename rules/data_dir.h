// The rules library's data folder: the program's data/ folder, beside the library's own
// files. The program sets it once at start-up; until then it is "data" under the
// working folder.
#pragma once

#include <filesystem>

namespace ks2::rules::data_dir {

std::filesystem::path get();
void set(std::filesystem::path dir);

}  // namespace ks2::rules::data_dir
