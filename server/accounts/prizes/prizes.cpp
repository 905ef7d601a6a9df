/*
 * Works out, checks and pays a won prize for a stored character. The item rows are drawn once into
 * PrizeRows, and the same rows then go to the room check and to the payout, so neither step draws
 * again. Drawing and checking leave the character as it was; only grant_prize writes, through the
 * grant functions, add_item and one direct edit of the Redeem Points.
 */
#include "server/accounts/prizes/prizes.h"

#include <algorithm>
#include <array>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/prizes/pools.h"
#include "server/accounts/prizes/redeem.h"

namespace ks2::server::accounts {

namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// The most rows one prize could ever place: a slot each, and the owed queue behind.
constexpr std::int64_t ROW_CAP = rules::items_seam::TOTAL_SLOTS + OWED_MAX;

// Each name is both the member read from a prize entry and the member written in the payout
// record.
constexpr std::array<std::string_view, 6> BALANCES{"gold",          "talent",      "redeem_points",
                                                   "silver_ingots", "gold_ingots", "contribution"};

// A count member: missing, null or 0 reads 1; at least 1.
std::int64_t count_of(const Json& record, std::string_view key) {
  const std::int64_t n = tv::stored_member(record, key);
  return std::max<std::int64_t>(n == 0 ? 1 : n, 1);
}

bool is_number(const Json& v) {
  return v.is_number();
}

}  // namespace

// Malformed entries and rows are skipped one by one and the rest still count, so one bad row does
// not cost the player the whole prize.
PrizeRows resolve_prize_items(const Json& character, const Json& prizes, rules::rng::Source* rng) {
  PrizeRows rows;
  if (!prizes.is_array()) return rows;
  rules::rng::Source& dice = rules::rng::or_default(rng);
  for (const Json& entry : prizes) {
    if (!entry.is_object()) continue;
    if (const auto it = entry.find("items"); it != entry.end() && it->is_array()) {
      for (const Json& row : *it) {
        if (!row.is_object()) continue;
        const auto t = row.find("type");
        if (t == row.end() || !is_number(*t)) continue;
        // A missing or null "qty" is allowed and later reads as 1; one that is there but no number
        // drops the row.
        if (const auto q = row.find("qty"); q != row.end() && !q->is_null() && !is_number(*q)) continue;
        const std::int64_t type = tv::stored_integer(*t);
        if (!rules::items::exists(type)) {
          logger()->warn("lottery prize names unknown item {}", type);
          continue;
        }
        rows.emplace_back(type, count_of(row, "qty"));
      }
    }
    const auto pool = entry.find("pool");
    if (pool == entry.end() || pool->is_null() || (pool->is_object() && pool->empty())) continue;
    // The pool is resolved once per entry, and all of the entry's draws pick from that one list.
    const auto types = redeem_pool_items(character, *pool, &dice);
    if (types.empty()) {
      logger()->warn("lottery prize pool {} resolves to nothing for id={}", dumps(*pool),
                     text_field(character, "id"));
      continue;
    }
    std::int64_t draws = count_of(entry, "qty");
    if (draws > ROW_CAP) {
      logger()->warn(
          "lottery prize draws {} rows for id={}, more than a bag and its queue hold -- drawing {}", draws,
          text_field(character, "id"), ROW_CAP);
      draws = ROW_CAP;
    }
    // The entry's "qty" is the number of draws and the pool's own "qty" the size of each: 3 and 5
    // give three rows of 5 items, each row with its own type.
    const std::int64_t each = pool->is_object() ? count_of(*pool, "qty") : 1;
    for (std::int64_t i = 0; i < draws; ++i) rows.emplace_back(dice.choice(types), each);
  }
  return rows;
}

// No rows always fit. Otherwise the ticket is taken from a copy of the bag first, because its slot
// may be the very room the prize needs.
bool prize_room(const CharacterStore& store, const Json& character, std::int64_t ticket_slot,
                const PrizeRows& rows) {
  if (rows.empty()) return true;
  const Json* held = field(character, "inventory");
  Json bag = held && held->is_object() ? *held : Json::object();
  const std::string key = std::to_string(ticket_slot);
  if (const auto it = bag.find(key); it != bag.end() && it->is_object()) {
    const std::int64_t qty = tv::stored_member(*it, "qty");
    // A last ticket frees its slot, while a stack of 3 becomes 2 and still fills it.
    if (qty <= 1) {
      bag.erase(key);
    } else {
      (*it)["qty"] = qty - 1;
    }
  }
  return bag_room_for(bag, rows, open_slots(store, &character));
}

// The payout record is built in full before anything is paid: every balance starts at 0, so sum
// can read each one even when no entry names it. Only "slots" is filled in afterwards, as add_item
// reports where the items went.
std::optional<Json> grant_prize(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                const Json& prizes, const PrizeRows& rows) {
  if (!store.record(identity_hex, char_id)) return std::nullopt;
  Json got = Json::object();
  for (const auto k : BALANCES) got[std::string(k)] = 0;
  got["items"] = Json::array();
  for (const auto& [t, n] : rows) got["items"].push_back(Json::array({t, n}));
  got["slots"] = Json::array();
  if (prizes.is_array())
    for (const Json& entry : prizes)
      if (entry.is_object())
        for (const auto k : BALANCES)
          got[std::string(k)] =
              saturating_add(got[std::string(k)].get<std::int64_t>(), tv::stored_member(entry, k));
  // A sum of 0 skips its grant altogether.
  auto sum = [&](std::string_view k) { return got[std::string(k)].get<std::int64_t>(); };

  if (const auto n = sum("gold")) grant_gold(store, identity_hex, char_id, n);
  if (const auto n = sum("talent")) grant_talent(store, identity_hex, char_id, n);
  if (const auto n = sum("redeem_points")) {
    // The record is looked up again instead of keeping a pointer from the start, since the grants
    // above write to the store in between.
    if (Json* c = store.record(identity_hex, char_id)) {
      // The balance never goes below 0.
      (*c)["redeem_points"] =
          std::max<std::int64_t>(0, saturating_add(tv::stored_member(*c, "redeem_points"), n));
      store.save(identity_hex);
    }
  }
  if (sum("silver_ingots") || sum("gold_ingots"))
    grant_ingots(store, identity_hex, char_id, sum("silver_ingots"), sum("gold_ingots"));
  if (const auto n = sum("contribution")) grant_contribution(store, identity_hex, char_id, n);
  // A slot that several rows touch is listed once for each of them.
  for (const auto& [t, n] : rows)
    if (const auto added = add_item(store, identity_hex, char_id, t, n))
      for (const std::int64_t s : added->changed_slots) got["slots"].push_back(s);
  logger()->info("lottery prize: id={} -> {}", char_id, dumps(got));
  return got;
}

}  // namespace ks2::server::accounts
