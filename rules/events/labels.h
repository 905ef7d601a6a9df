// The zone name players know a map by, for System lines and other texts that name a map:
// tools/map/zone_labels.json beside the program's data folder (keys matched by their digits:
// Map009, 009 and Map009.map all name map 9). Read once, at the first call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ks2::rules::events {

// The map's zone name, else "Map" and its number in at least three digits ("Map009").
std::string map_label(std::int64_t map_no);

namespace testing {
// Points the labels at another file (nothing: the program's own) and forgets them.
void set_labels_path(std::optional<std::filesystem::path> path);
}  // namespace testing

}  // namespace ks2::rules::events
