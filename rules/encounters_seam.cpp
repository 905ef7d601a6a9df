/*
 * Keeps the current lookups as one immutable shared set that is replaced whole under a mutex. A
 * lookup copies the pointer under the lock and calls the function after releasing it, so a running
 * lookup holds up neither install nor reset, and its set lives until the call returns.
 */
#include "rules/encounters_seam.h"

#include <memory>
#include <mutex>

namespace ks2::rules::encounters_seam {

namespace {

EncounterTables stand_ins() {
  EncounterTables t;
  t.wild_table = [](std::int64_t) -> std::optional<core::Json> { return std::nullopt; };
  t.monster_def = [](std::int64_t) -> std::optional<core::Json> { return std::nullopt; };
  return t;
}

std::mutex g_mutex;
std::shared_ptr<const EncounterTables> g_tables;

std::shared_ptr<const EncounterTables> current() {
  std::lock_guard lock(g_mutex);
  if (!g_tables) g_tables = std::make_shared<const EncounterTables>(stand_ins());
  return g_tables;
}

}  // namespace

void install(EncounterTables tables) {
  EncounterTables base = stand_ins();
  if (tables.wild_table) base.wild_table = std::move(tables.wild_table);
  if (tables.monster_def) base.monster_def = std::move(tables.monster_def);
  auto next = std::make_shared<const EncounterTables>(std::move(base));
  std::lock_guard lock(g_mutex);
  g_tables = std::move(next);
}

void reset() {
  std::lock_guard lock(g_mutex);
  g_tables.reset();
}

std::optional<core::Json> wild_table(std::int64_t map_no) { return current()->wild_table(map_no); }
std::optional<core::Json> monster_def(std::int64_t monster_id) { return current()->monster_def(monster_id); }

}  // namespace ks2::rules::encounters_seam
