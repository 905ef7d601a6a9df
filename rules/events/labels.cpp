/*
 * Answers a map's name from a table loaded on first use and shared by later calls. The mutex
 * guards both the path and the cached pointer, and a map without an entry falls back to the
 * numbered stem.
 */
#include "rules/events/labels.h"

#include <map>
#include <mutex>

#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"
#include "rules/events/detail.h"

namespace ks2::rules::events {

namespace {

using Labels = std::map<std::int64_t, std::string>;

std::mutex g_mu;
std::optional<std::filesystem::path> g_path;
std::shared_ptr<const Labels> g_labels;  // design name: _labels_cache

// The names read before a fault stay.
std::shared_ptr<const Labels> load(const std::filesystem::path& path) {
  auto labels = std::make_shared<Labels>();
  try {
    const core::Json doc = core::read_json_file(path);
    if (!doc.is_object()) throw TableError("the top level is not an object");
    for (const auto& [key, value] : doc.items()) {
      // Digits are gathered from the whole key: "Map009.map" gives "009" and so map 9, while
      // "Map1_2" would give map 12.
      std::string digits;
      for (char c : key) {
        if (c >= '0' && c <= '9') digits += c;
      }
      if (digits.empty()) continue;
      const auto n = table_value::integer_text(digits);
      if (!n) continue;  // more digits than a map number holds: no map of ours
      (*labels)[*n] = text_of(value);
    }
  } catch (const std::exception& e) {
    // The partial or empty table is still returned and cached, so a failed read is not tried again
    // until the labels are reset.
    core::log::get(LOGGER)->error("zone_labels.json unreadable: {}", e.what());
  }
  return labels;
}

}  // namespace

std::string map_label(std::int64_t map_no) {
  std::shared_ptr<const Labels> labels;
  {
    // Held through the load, so simultaneous first callers read the file once.
    std::lock_guard lock(g_mu);
    if (!g_labels) {
      g_labels = load(g_path ? *g_path : data_dir::program() / "tools" / "map" / "zone_labels.json");
    }
    // This copy keeps the table alive for the lookup after the lock is released, even if a reset
    // drops the cached one.
    labels = g_labels;
  }
  if (const auto it = labels->find(map_no); it != labels->end()) return it->second;
  return detail::map_stem(map_no);
}

namespace testing {

void set_labels_path(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(g_mu);
  g_path = std::move(path);
  g_labels.reset();
}

}  // namespace testing

}  // namespace ks2::rules::events
