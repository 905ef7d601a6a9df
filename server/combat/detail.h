// The encounter rules' own helpers: the versions of the public rules that work on one
// snapshot of the monster table, so that a roll reads a single table from start to end.
#pragma once

#include <memory>

#include "core/seam.h"
#include "server/combat/encounters.h"

namespace spdlog {
class logger;
}

namespace ks2::server::combat::detail {

using rules::encounters::MonsterIndex;

std::shared_ptr<spdlog::logger> logger();

// The definition an entry of a monster list (a roster, a literal fight, a rows pool)
// names: a known monster under a number other than EMPTY_CELL; null for any other entry.
// The one rule of roster_for and fight_cells, so that the k-th roster entry stands in the
// k-th cell.
Entry listed_monster(const Json& id, const MonsterIndex& monsters);
Roster roster_for(const Json& table, std::optional<std::int64_t> ref, const MonsterIndex& monsters);
// (The members are moved into the answer.)
Party wild_extras(Party party, std::int64_t map_no, const Json& table,
                  std::optional<std::int64_t> player_level, rules::rng::Source& rng,
                  const MonsterIndex& monsters);
std::vector<std::int64_t> fight_cells(const Json& fight, const MonsterIndex& monsters);
std::vector<Entry> roll_rows(const Json& fight, std::int64_t fight_id, rules::rng::Source& rng,
                             const MonsterIndex& monsters);

KS2_TEST_SEAM void reset_gaps();
void set_gaps(const GapSettings& settings);
KS2_TEST_SEAM void reset_hook();

}  // namespace ks2::server::combat::detail
