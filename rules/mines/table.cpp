/*
 * Finds a mine by scanning MINES for its map number and decides entry from the row's kind. In
 * refusal the order of the checks matters: unknown maps and the developer leave first, and the
 * Contested Mine's rules come last.
 */
#include "rules/mines/table.h"

#include <algorithm>

namespace ks2::rules::mines {

const Mine* by_map(std::int64_t map_no) {
  for (const Mine& m : MINES)
    if (m.map == map_no) return &m;
  return nullptr;
}

std::optional<std::string> refusal(std::int64_t map_no, bool champion, bool developer, bool war_live,
                                   std::optional<std::int64_t> guild_id,
                                   const std::optional<MineChampion>& mine_champion) {
  const Mine* row = by_map(map_no);
  if (row == nullptr || developer) return std::nullopt;
  if (row->kind == SUPER && !champion) return std::string(REFUSE_SUPER);
  if (row->kind != CONTESTED) return std::nullopt;
  // While the war runs, membership of some guild is enough and the last winner is not looked at.
  if (war_live) {
    if (!guild_id) return std::string(REFUSE_WAR_NO_GUILD);
    return std::nullopt;
  }
  if (!mine_champion) return std::string(REFUSE_CONTESTED);
  if (!guild_id || *guild_id != mine_champion->guild) {
    std::string text(REFUSE_CONTESTED_HELD);
    const std::string name = mine_champion->name.value_or("another guild");
    // 7 is the length of "{guild}"; the text must contain it, as replace throws when find returns
    // npos.
    text.replace(text.find("{guild}"), 7, name);  // one replacement: a brace in the name stays as written
    return text;
  }
  return std::nullopt;
}

std::optional<std::string_view> kind_of(std::int64_t map_no) {
  if (const Mine* row = by_map(map_no)) return row->kind;
  return std::nullopt;
}

bool is_sack_mine(std::optional<std::int64_t> map_no) {
  return map_no && std::find(SACK_MAPS.begin(), SACK_MAPS.end(), *map_no) != SACK_MAPS.end();
}

}  // namespace ks2::rules::mines
