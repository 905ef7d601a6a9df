/*
 * Keeps small per-user text values in one JSON file and reads the machine's id from a text file.
 * Reads and writes both start from the whole parsed document, and a missing or unusable document
 * counts as an empty object. A write changes one member and then replaces the file whole.
 */
#include "client/platform/registry.h"

#include <mutex>

#include "client/platform/private_dir.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::platform {

namespace {

constexpr const char* DEFAULT_MACHINE_ID = "/etc/machine-id";
// The machine id is 32 hexadecimal digits; anything much longer is not one.
constexpr std::int64_t MACHINE_ID_MAX = 4096;

std::mutex g_mu;
// Guarded by g_mu; while empty, the default path applies.
std::optional<fs::path> g_machine_id_path;

// The member of `obj` whose name equals `name` regardless of ASCII case.
template <typename J>
auto find_ci(J& obj, std::string_view name) {
  // The object's own lookup is case-sensitive, hence the walk; the first match wins.
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    if (core::text::iequals_ascii(it.key(), name)) return it;
  }
  return obj.end();
}

core::Json load_values() {
  auto doc = core::try_read_json_file(registry_path());
  if (!doc || !doc->is_object()) return core::Json::object();
  return std::move(*doc);
}

}  // namespace

fs::path machine_id_path() {
  std::lock_guard lock(g_mu);
  return g_machine_id_path.value_or(fs::path(DEFAULT_MACHINE_ID));
}

std::string machine_guid() {
  fs::path path = machine_id_path();
  auto stamp = core::file_stamp(path);
  // The size is tested before the read, so an oversized file is not loaded; exactly 4096 bytes
  // still passes.
  if (!stamp || stamp->size > MACHINE_ID_MAX) return {};
  auto text = core::try_read_file(path);
  if (!text) return {};
  return core::text::strip(*text);
}

fs::path registry_path() {
  return app_config_dir() / "registry.json";
}

std::optional<std::string> read_user_value(std::string_view key, std::string_view name) {
  core::Json doc = load_values();
  auto k = find_ci(doc, key);
  if (k == doc.end() || !k->is_object()) return std::nullopt;
  auto v = find_ci(*k, name);
  if (v == k->end() || !v->is_string()) return std::nullopt;
  return v->template get<std::string>();
}

bool write_user_value(std::string_view key, std::string_view name, std::string_view value) {
  fs::path path = registry_path();
  if (!make_private_dir(path.parent_path())) return false;
  core::Json doc = load_values();
  auto k = find_ci(doc, key);
  if (k == doc.end() || !k->is_object()) {
    // A member that is not an object cannot hold values, so it gives way to an empty one. Erasing
    // and inserting can invalidate `k`, hence the second lookup.
    if (k != doc.end()) doc.erase(k);
    doc[std::string(key)] = core::Json::object();
    k = find_ci(doc, key);
  }
  // The stored spelling survives: writing "volume" over "Volume" changes only the text.
  auto v = find_ci(*k, name);
  if (v != k->end()) {
    *v = std::string(value);
  } else {
    (*k)[std::string(name)] = std::string(value);
  }
  try {
    core::write_atomic(path, core::dump_json(doc) + "\n", {.mode = 0600});
    return true;
  } catch (const core::Error& e) {
    core::log::get("ks2.platform")->debug("cannot write {}: {}", path.string(), e.what());
    return false;
  }
}

namespace testing {

void set_machine_id_path(std::optional<fs::path> path) {
  std::lock_guard lock(g_mu);
  g_machine_id_path = std::move(path);
}

}  // namespace testing

}  // namespace ks2::client::platform
