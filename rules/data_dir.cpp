#include "rules/data_dir.h"

#include <mutex>
#include <optional>
#include <utility>

namespace ks2::rules::data_dir {

namespace {

std::mutex g_mu;
std::optional<fs::path> g_dir;

}  // namespace

fs::path get() {
  std::lock_guard lock(g_mu);
  return g_dir ? *g_dir : fs::path("data");
}

void set(fs::path dir) {
  std::lock_guard lock(g_mu);
  g_dir = std::move(dir);
}

void reset() {
  std::lock_guard lock(g_mu);
  g_dir.reset();
}

fs::path file(std::string_view name) {
  return get() / fs::path(std::string(name));
}

}  // namespace ks2::rules::data_dir
