/*
 * Keeps a character's trade word, Forging EXP balance and rank title in step on the stored record,
 * and works out the forging ore a reward block is due to pay. The level is computed from the
 * balance on demand, so a change of trade or balance must be written before _sync_forging_title
 * runs, and the save comes after both. Joining, switching and the administrator's setting share
 * that ending in take_up, while an EXP grant runs the same steps itself. The ore routine stands
 * apart: it reads the level, makes its draws and returns stacks without touching the record.
 */
#include "server/accounts/crafting/forging.h"

#include <algorithm>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/titles.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/prizes/pools.h"

namespace ks2::server::accounts {

namespace forging = rules::forging;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Reads the trade and level as they stand, so it is called after a change to log the new rank.
std::string rank_of(const Json& c) {
  return forging::rank_name(forging_type_of(&c), forging_level_of(&c));
}

// Stores the word, keeps the rank and saves: the common end of the three doors.
void take_up(CharacterStore& store, std::string_view identity_hex, Json& c, std::string_view word) {
  // The word goes in first because the sync reads the trade back from the record to choose the
  // rank; saving last puts both into one save.
  c["forging_type"] = std::string(word);
  _sync_forging_title(c);
  store.save(identity_hex);
}

}  // namespace

std::string forging_type_of(const Json* c) {
  return c ? text_field(*c, "forging_type") : std::string();
}

std::int64_t forging_level_of(const Json* c) {
  return c ? forging::level_for_exp(number_at(*c, "forging_exp")) : 1;
}

bool _sync_forging_title(Json& c) {
  const std::string trade = forging_type_of(&c);
  // Without a trade the titles are left as they stand, even when a balance has been granted.
  if (trade.empty()) return false;
  // 0: the titles table has no rank of this trade at this level. The character then holds
  // no forging rank at all, rather than keep one of another trade or level.
  const std::int64_t wanted = forging::title_id(trade, forging_level_of(&c));
  const std::set<std::int64_t> family = forging::forging_title_ids();
  std::vector<std::int64_t> held;
  if (const Json* t = field(c, "titles"); t && t->is_array())
    for (const Json& v : *t) held.push_back(tv::stored_integer(v));
  const bool has_wanted = wanted != 0 && std::find(held.begin(), held.end(), wanted) != held.end();
  const bool has_other = std::any_of(held.begin(), held.end(),
                                     [&](std::int64_t id) { return id != wanted && family.contains(id); });
  // Already in step: the wanted rank is held, or there is none to hold, and no other forging rank
  // is in the list. Nothing is written.
  if ((has_wanted || wanted == 0) && !has_other) return false;
  const std::int64_t worn = number_at(c, "title");
  // Titles outside the family keep their order and the rank goes last: 5, old rank, 9 becomes 5,
  // 9, new rank.
  Json titles = Json::array();
  for (const std::int64_t id : held)
    if (!family.contains(id)) titles.push_back(id);
  if (wanted != 0) titles.push_back(wanted);
  c["titles"] = std::move(titles);
  // A worn title from outside the forging family stays on. When wanted is 0, a worn forging rank
  // is replaced by 0, which is nothing worn.
  if (worn == 0 || family.contains(worn)) c["title"] = wanted;
  logger()->info("forging title: id={} now {}", text_field(c, "id"),
                 wanted != 0 ? rules::titles::title_name(wanted) : std::string("none"));
  return true;
}

std::optional<std::int64_t> grant_forging_exp(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id, std::int64_t amount) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // The sum saturates before the clamp, so a huge amount cannot wrap round. Taking 250 from a
  // balance of 100 gives -150, which is kept as 0.
  const std::int64_t balance =
      std::clamp<std::int64_t>(saturating_add(number_at(*c, "forging_exp"), amount), 0, BALANCE_CAP);
  (*c)["forging_exp"] = balance;
  // A grant needs no trade: the balance still grows while the sync does nothing, and a later join
  // takes its rank at the level already reached.
  _sync_forging_title(*c);
  store.save(identity_hex);
  logger()->info("grant_forging_exp: id={} {}{} -> {} (forging level {})", char_id, amount >= 0 ? "+" : "",
                 amount, balance, forging_level_of(c));
  return balance;
}

Outcome join_forging(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::string_view forge_type) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  if (!forging_type_of(c).empty()) return {*c, std::string(forging::REFUSE_ALREADY)};
  if (!forging::is_type(forge_type)) return {*c, std::string(forging::REFUSE_BAD_TYPE)};
  take_up(store, identity_hex, *c, forge_type);
  logger()->info("join_forging: id={} is a {}", char_id, rank_of(*c));
  return {*c, std::nullopt};
}

Outcome switch_forging(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::string_view forge_type) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  const std::string old = forging_type_of(c);
  if (old.empty()) return {*c, std::string(forging::REFUSE_NOT_FORGER)};
  if (!forging::is_type(forge_type)) return {*c, std::string(forging::REFUSE_BAD_TYPE)};
  // Without this check, switching to the trade already held would wipe the balance.
  if (old == forge_type) return {*c, std::string(forging::REFUSE_SAME_TRADE)};
  // Read before the reset, for the log. The balance must be 0 before take_up, which picks the rank
  // from the level.
  const std::int64_t struck = number_at(*c, "forging_exp");
  (*c)["forging_exp"] = 0;
  take_up(store, identity_hex, *c, forge_type);
  logger()->info("switch_forging: id={} {} -> {} ({} Forging EXP struck, now {})", char_id, old, forge_type,
                 struck, rank_of(*c));
  return {*c, std::nullopt};
}

std::optional<Json> admin_set_forging_type(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::string_view forge_type) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !forging::is_type(forge_type)) return std::nullopt;
  take_up(store, identity_hex, *c, forge_type);
  core::log::audit(logger())->warn("ADMIN set_forging_type: id={} is a {}", char_id, rank_of(*c));
  return *c;
}

std::vector<std::pair<std::int64_t, std::int64_t>> _forging_ore_due(const Json& c, const Json& spec,
                                                                    rules::rng::Source* rng) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  if (!core::truthy(spec)) return out;
  // A bare number stands for a fixed quantity: 4 is read as a qty of [4, 4].
  const Json block =
      spec.is_object() ? spec : Json{{"qty", {tv::stored_integer(spec), tv::stored_integer(spec)}}};
  rules::rng::Source& r = rules::rng::or_default(rng);
  auto real_at = [&](const char* key, double fallback) {
    const auto it = block.find(key);
    if (it == block.end() || it->is_null()) return fallback;
    return tv::real(*it, {.booleans = true}).value_or(fallback);
  };
  std::vector<std::int64_t> qty{1, 1};
  if (const auto it = block.find("qty"); it != block.end() && it->is_array()) {
    qty.clear();
    for (const Json& v : *it) qty.push_back(tv::stored_integer(v));
  }
  // Zeros pad a short list so both ends can be read: [3] becomes [3, 0], and the max below lifts
  // the upper end back to 3. An empty list gives a count of 0.
  qty.push_back(0);
  if (qty.size() < 2) qty.push_back(0);
  const std::int64_t low = qty[0];
  // Drawn even when the top-pool branch leaves it unused, so moving it would change the sequence
  // of draws for a seeded source.
  const std::int64_t count = r.randint(low, std::max(low, qty[1]));
  const std::int64_t level = forging_level_of(&c);
  const std::int64_t ore = forging::ore_for(level);
  const auto top_pool = block.find("top_pool");
  // The ordinary case pays one stack of `count`; a count of 0 or less returns before the chance is
  // drawn.
  if (level < forging::MAX_LEVEL || top_pool == block.end()) {
    if (count <= 0) return out;
    if (r.random() < real_at("chance", 1.0)) out.emplace_back(ore, count);
    return out;
  }
  const std::vector<std::int64_t> pool = redeem_pool_items(c, *top_pool, rng);
  // The pool piece and the ore are drawn independently, so the result holds none, one or both, one
  // piece apiece. An empty pool skips its draw.
  if (!pool.empty() && r.random() < real_at("top_pool_chance", 1.0))
    out.emplace_back(pool[r.index(pool.size())], 1);
  if (r.random() < real_at("top_chance", 0.0)) out.emplace_back(ore, 1);
  return out;
}

}  // namespace ks2::server::accounts
