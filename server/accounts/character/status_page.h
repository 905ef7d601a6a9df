// What a stored character's status and skill windows show, read from the record as the
// store holds it: the status table (level, the two bars as stored under the maxima the
// derived stats give with the worn set and the rebirth path, attack, speed, experience and
// the level's need, the unspent pool and the four attribute totals, the rebirth count and
// the standing figures) and the skill table (the talent balance, the rank gate and a row
// for each skill of the loadout with the price of its next Upgrade click). Reads only.
#pragma once

#include <cstdint>

#include "core/bytes.h"
#include "rules/stats/stats.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

struct StatusFigures {
  std::int64_t level = 1;
  std::int64_t hp = 0;
  std::int64_t max_hp = 0;
  std::int64_t mp = 0;
  std::int64_t max_mp = 0;
  std::int64_t atk = 0;
  std::int64_t spd = 0;
  std::int64_t exp = 0;
  std::int64_t level_exp = 0;
  std::int64_t points = 0;  // unspent attribute points
  std::int64_t vit = 0;     // the attribute totals: level, allocated points, worn set and shape
  std::int64_t intellect = 0;
  std::int64_t str = 0;
  std::int64_t dex = 0;
  std::int64_t reborn = 0;
  std::int64_t reputation = 0;
  std::int64_t deaths = 0;
  std::int64_t pk = 0;
  std::int64_t war_exp = 0;
  friend bool operator==(const StatusFigures&, const StatusFigures&) = default;
};

// The derived stats a stored character shows and fights with: the worn set, the rebirth
// path, the guild blessing and the shape counted (`char_stats`), under the maxima of the
// store's stat service, which its stored bars are held under. The status page and every
// fight over the store read this one.
rules::stats::Stats fight_stats(const CharacterStore& store, const Json& character);

// The figures of a record: `fight_stats`'s, with the stored bars (a bar absent from the
// record reads full).
StatusFigures status_figures(const CharacterStore& store, const Json& character);
// The status table's body (0x05/0x01) with the wide experience tail; every figure held
// within 0 and the width of its field.
core::Bytes status_table_body(const StatusFigures& f);

// The bar a stored character's casts are billed on, as its fights bill them: `bill_mp` of
// `fight_stats`'s MP bar and reference bar (the whole bar when those are out of range).
std::int64_t skill_bill_bar(const CharacterStore& store, const Json& character);

// The skill table's body (0x05/0x17): the talent balance given, the rank gate, then a row
// for each skill of the loadout with its next click's talent and gold (0 and 0 at the
// tier's ceiling), the MP a cast takes of the bill bar given (`skill_bill_bar`), the talent poured and the
// next level's threshold. A skill the catalog cannot write a row for is logged and left out.
core::Bytes skill_table_body(const Json& character, std::int64_t bill_bar, std::int64_t talent_balance);

}  // namespace ks2::server::accounts
