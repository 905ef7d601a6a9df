// The quest definitions: data/quests.json in the rules library's data folder, read into a
// map from quest id to definition, and the lookups every quest rule works from. The file
// is read again on the first call after its version (modification time to the nanosecond,
// and size, asked of rules/common/filewatch, which a server running the file watcher
// answers from its table without a query of the disk) moves; a missing file reads as no
// quests, a file that does not read is logged once per version ("quests.json unreadable")
// and reads as no quests until it is mended.
//
// The definitions are shared and read-only: every caller receives the same map until the
// next read. Safe from any thread (the cache is guarded).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace ks2::rules::quests {

inline constexpr std::string_view FILE_NAME = "quests.json";

using Defs = std::map<std::int64_t, core::Json>;
using DefsPtr = std::shared_ptr<const Defs>;

// The definitions file: quests.json in the data folder.
std::filesystem::path quests_path();
// Every definition by id; an empty map when the file is missing or does not read.
DefsPtr quest_defs();
// The definitions of a table file's text; a later definition with the same id replaces an
// earlier one. Throws core::DecodeError or core::ValueError when the text is not a table:
// not JSON, the top level not an object, "quests" not a list of objects (absent reads as
// empty), a definition without an "id" that is a whole number or decimal text. A definition
// whose loop-driving counts are out of range (check_errand) is logged and left out.
Defs parse_defs(std::string_view text);

// The definition of a quest, or nothing. The returned pointer stays valid while `defs` (or,
// for the overloads without it, the current map) is held; use the `defs` overloads to look
// several things up in one version of the table.
const core::Json* quest_def(const Defs& defs, std::int64_t quest_id);
std::optional<core::Json> quest_def(std::int64_t quest_id);
// Stage `stage` (0-based) of a quest, or nothing; a negative number never counts from the end.
std::optional<core::Json> stage_def(std::int64_t quest_id, std::int64_t stage);
// The number of stages (0 for a quest without "stages"), or nothing for an unknown quest.
std::optional<std::int64_t> stage_count(std::int64_t quest_id);

namespace testing {
// Forgets the cached table.
void reset();
}  // namespace testing

}  // namespace ks2::rules::quests
