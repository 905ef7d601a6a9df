/*
 * Gives a development character its one-time growth on the store and writes the skill rows that
 * describe a DevSkill to the client. seed_growth claims the GROWTH_FIELD mark first and then
 * grants points, skills and ingots through the store's operations. dev_character_skills feeds both
 * the levels it sets and the practice fight's table, so a change there reaches both.
 */
#include "tools/devserver/shop.h"

#include "core/log.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/store/record.h"
#include "tools/devserver/core.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

namespace {

namespace sa = server::accounts;

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.devserver");
  return l;
}

}  // namespace

void skill_row(core::ByteWriter& w, const DevSkill& s, std::uint32_t talent, std::uint32_t gold,
               std::uint32_t threshold) {
  // The order and widths are the row's layout: ten u32 (40 bytes), the name padded to 32 and three
  // u32 (12) make 84.
  w.u32(s.id).u32(s.id).u32(s.rank).u32(s.level).u32(talent).u32(gold).u32(s.id).u32(s.id).u32(s.side).u32(
      s.targets);
  w.fixed_str(s.name, 32);
  w.u32(dev_mp_cost(s)).u32(s.invested).u32(threshold);
}

std::uint32_t dev_mp_cost(const DevSkill& s) {
  // Rank 1 costs 10 and rank 2 costs 20; the practice fight's CASTS table repeats these as plain
  // numbers, so the two change together.
  return 10 * s.rank;
}

std::vector<DevSkill> dev_character_skills() {
  return {{1, 1, rules::skills::SIDE_CODE_ENEMY, "Spark", 2, 300},
          {2, 1, rules::skills::SIDE_CODE_ALLY, "Mend", 1, 0},
          {3, 2, rules::skills::SIDE_CODE_SELF, "Ward", 7,
           static_cast<std::uint32_t>(rules::skills::talent_threshold(7))},
          {4, 2, rules::skills::SIDE_CODE_ENEMY, "Arc", 1, 0, 3}};
}

bool seed_growth(sa::CharacterStore& store, const StoredCharacter& who, bool practice_skills) {
  // The mark comes before the grants, so a second call stops here and hands out nothing twice.
  if (!sa::mark_handed(store, who.identity, who.id, GROWTH_FIELD)) return false;
  sa::grant_points(store, who.identity, who.id, DEV_FREE_POINTS);
  // The development account's characters know the development class's skills at their
  // practice levels, with the trainer's tier that opens the second rank (Ward and Arc): the
  // loadout the practice fight casts from. A player's new character starts as the rules
  // start it.
  const core::Json* c = store.record(who.identity, who.id);
  if (practice_skills && c) {
    // The tier is only ever raised: a character already at the trainer's tier or above keeps its
    // own.
    if (sa::int_field(*c, rules::skills::TIER_FIELD, rules::skills::TIER_BASE) < rules::skills::TIER_TRAINER)
      sa::set_skill_tier(store, who.identity, who.id, rules::skills::TIER_TRAINER);
    for (const DevSkill& s : dev_character_skills())
      sa::set_skill_level(store, who.identity, who.id, s.id, s.level);
  }
  sa::grant_ingots(store, who.identity, who.id, 0, DEV_GOLD_INGOTS);
  logger()->info("character {} is handed {} Gold Ingots and {} attribute points", who.id, DEV_GOLD_INGOTS,
                 DEV_FREE_POINTS);
  return true;
}

}  // namespace ks2::devserver
