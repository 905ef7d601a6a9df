/*
 * Holds the data folder and the program folder behind one mutex, plus a counter that shows when a
 * path built earlier is out of date. The setters change the folders and move the counter under the
 * lock; the getters return copies, so no caller holds a reference into shared state.
 */
#include "rules/common/data_dir.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace ks2::rules::data_dir {

namespace {

std::mutex g_mu;
std::optional<fs::path> g_dir;
std::optional<fs::path> g_program;
std::atomic<std::uint64_t> g_generation{0};

fs::path executable_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable link to the executable, the working directory stands in.
  if (ec || exe.empty()) return fs::current_path(ec);
  fs::path folder = fs::weakly_canonical(exe, ec).parent_path();
  return ec ? exe.parent_path() : folder;
}

}  // namespace

fs::path get() {
  std::lock_guard lock(g_mu);
  return g_dir ? *g_dir : fs::path("data");
}

void set(fs::path dir) {
  std::lock_guard lock(g_mu);
  g_dir = std::move(dir);
  ++g_generation;
}

void reset() {
  std::lock_guard lock(g_mu);
  g_dir.reset();
  g_program.reset();
  ++g_generation;
}

std::uint64_t generation() {
  return g_generation.load();
}

fs::path program() {
  {
    std::lock_guard lock(g_mu);
    if (g_program) return *g_program;
  }
  // Worked out once per process; reset does not make it run again.
  static const fs::path folder = executable_folder();
  return folder;
}

void set_program(fs::path folder) {
  std::lock_guard lock(g_mu);
  // Built before the move on the next line, which leaves `folder` unusable.
  g_dir = folder / "data";
  g_program = std::move(folder);
  ++g_generation;
}

fs::path file(std::string_view name) {
  return get() / fs::path(std::string(name));
}

}  // namespace ks2::rules::data_dir
