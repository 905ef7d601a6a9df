/*
 * Keeps one process-wide folder path behind a mutex and hands out copies.
 */
#include "rules/data_dir.h"

#include <mutex>

namespace ks2::rules::data_dir {

namespace {
std::mutex g_mutex;
// Built at the first call, so static initialisers elsewhere may use it.
std::filesystem::path& dir_ref() {
  static std::filesystem::path dir = "data";
  return dir;
}
}  // namespace

std::filesystem::path get() {
  std::lock_guard lock(g_mutex);
  return dir_ref();
}

void set(std::filesystem::path dir) {
  std::lock_guard lock(g_mutex);
  dir_ref() = std::move(dir);
}

}  // namespace ks2::rules::data_dir
