// The week's close, the owed prizes and the prize table.
#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/pvpboard/board.h"
#include "rules/pvpboard/internal.h"
#include "rules/pvpboard/week.h"

namespace ks2::rules::pvpboard {

using core::Json;

const std::map<std::int64_t, std::string_view> PLACE_NAMES = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}};

// Place 3 has no loot, so its prize needs no bag slot; places 1 and 2 each hold one roll with the
// chance 1.0.
const std::map<std::int64_t, Prize> PRIZES = {
    {1, Prize{10000000, 5000000, 5000000, {LootRoll{1.0, {LootPool{.aod = {1}}}}}}},
    {2, Prize{5000000, 2500000, 2500000, {LootRoll{1.0, {LootPool{.holy = {1}}}}}}},
    {3, Prize{2500000, 1000000, 1000000, {}}},
};

// settle_owed compares this output with the stored entries, so adding, dropping or renaming a
// field here would stop prizes already owed in a file from matching.
Json King::to_json() const {
  return Json{{"place", place}, {"identity", identity}, {"char_id", char_id},
              {"name", name},   {"points", points},     {"week", week}};
}

Json Prize::to_json() const {
  Json out{{"gold", gold}, {"exp", exp}, {"pet_exp", pet_exp}};
  // Empty parts are left out, not written as empty lists: the third prize has no "loot" key at
  // all.
  if (loot.empty()) return out;
  Json rolls = Json::array();
  for (const LootRoll& roll : loot) {
    Json pools = Json::array();
    for (const LootPool& pool : roll.pools) {
      Json p = Json::object();
      if (!pool.aod.empty()) p["aod"] = pool.aod;
      if (!pool.holy.empty()) p["holy"] = pool.holy;
      pools.push_back(std::move(p));
    }
    rolls.push_back(Json{{"chance", roll.chance}, {"pools", std::move(pools)}});
  }
  out["loot"] = std::move(rolls);
  return out;
}

Prize prize(std::int64_t place) {
  const auto it = PRIZES.find(place);
  return it == PRIZES.end() ? Prize{} : it->second;
}

std::string prize_line(std::int64_t place) {
  const Prize p = prize(place);
  std::vector<std::string> parts;
  if (p.gold != 0) parts.push_back(core::text::grouped(p.gold) + " gold");
  if (p.exp != 0) parts.push_back(core::text::grouped(p.exp) + " exp");
  if (p.pet_exp != 0) parts.push_back(core::text::grouped(p.pet_exp) + " pet exp");
  for (const LootRoll& roll : p.loot)
    for (const LootPool& pool : roll.pools) {
      // A pool is named by one kind only, with "aod" taking precedence when both lists are filled.
      if (!pool.aod.empty()) {
        parts.emplace_back("a random Armor of Dreams +1");
      } else if (!pool.holy.empty()) {
        parts.emplace_back("a random Holy Set piece");
      }
    }
  if (parts.size() <= 1) return parts.empty() ? std::string() : parts.front();
  // The last part is copied out before it is removed, then joined with "and": place 3 reads
  // "2,500,000 gold, 1,000,000 exp and 1,000,000 pet exp".
  const std::string tail = parts.back();
  parts.pop_back();
  return core::text::join(parts, ", ") + " and " + tail;
}

bool needs_room(std::int64_t place) {
  return !prize(place).loot.empty();
}

std::vector<King> Board::turn(std::optional<double> now) {
  const std::string current = week_key(now);
  // The week only rolls forward: the stored key equal to or later than the moment's (a
  // stale moment, a clock stepped back) closes nothing. ISO dates order as text.
  const auto due = [&](const Json& doc) {
    return doc["week"].is_null() || doc["week"].get<std::string>() < current;
  };
  // A plain read first, so that calls within the current week cost no write.
  if (!store_.read(due)) return {};
  std::vector<King> kings;
  bool closed_week = false;
  store_.change([&](Json& doc) {
    // Tested again inside the change: another thread may have turned the week since the read, and
    // closing it here as well would replace the new kings.
    if (!due(doc)) return;
    // A board without a week has nothing to close; it is stamped, no kings are returned and
    // nothing is logged.
    if (doc["week"].is_null()) {
      doc["week"] = current;
      return;
    }
    // Copied before the key is overwritten, because the kings carry the week they won and not the
    // one that begins.
    const std::string closed = doc["week"].get<std::string>();
    // Ranking and clearing happen in one change, so a win scored by another thread falls either
    // before both or after both and is not lost between them.
    const std::vector<Row> ranked = detail::ranking_of(doc);
    Json last = Json::array();
    // With fewer than three ranked rows there are fewer kings, and with none the week still
    // closes.
    for (std::size_t i = 0; i < ranked.size() && static_cast<std::int64_t>(i) < KINGS; ++i) {
      kings.push_back(King{.place = static_cast<std::int64_t>(i) + 1,
                           .identity = ranked[i].identity,
                           .char_id = ranked[i].char_id,
                           .name = ranked[i].name,
                           .points = ranked[i].points,
                           .week = closed});
      last.push_back(kings.back().to_json());
    }
    // Owed prizes are added to those still unclaimed from earlier weeks, while "last" is replaced
    // outright.
    for (const King& k : kings) doc["owed"].push_back(k.to_json());
    doc["last"] = std::move(last);
    doc["rows"] = Json::object();
    // Jumps straight to the current week, so a gap of several weeks is closed once, under the old
    // key.
    doc["week"] = current;
    closed_week = true;
  });
  // Reached only when the change has been saved, since a failed write throws; the log therefore
  // never reports a turn that was put back.
  if (closed_week) {
    std::vector<std::string> listed;
    for (const King& k : kings)
      listed.push_back("(" + std::to_string(k.place) + ", " + k.name + ", " + std::to_string(k.points) + ")");
    core::log::get("ks2.pvpboard")
        ->info("pvp board: the week turned to {}; kings [{}]", current, core::text::join(listed, ", "));
  }
  return kings;
}

std::vector<King> Board::last() {
  return store_.read([](const Json& doc) {
    std::vector<King> out;
    for (const Json& e : doc["last"]) out.push_back(detail::king_of(e));
    return out;
  });
}

std::vector<King> Board::owed_for(std::int64_t char_id) {
  return store_.read([&](const Json& doc) {
    std::vector<King> out;
    // Entries keep the order in which turn() appended them, which gives oldest first.
    for (const Json& e : doc["owed"])
      if (detail::id_of(core::member(e, "char_id")) == char_id) out.push_back(detail::king_of(e));
    return out;
  });
}

bool Board::settle_owed(const King& entry) {
  const Json want = core::sorted_keys(entry.to_json());
  const auto same = [&](const Json& e) { return core::sorted_keys(e) == want; };
  bool owed = false;
  // A write that fails puts the entry back (the store undoes failures): the claim is
  // refused and the prize stays owed.
  store_.change([&](Json& doc) {
    // Finding and removing the entry is a single change, so of two callers claiming the same prize
    // only one is told true.
    Json kept = Json::array();
    for (const Json& e : doc["owed"]) {
      if (same(e)) {
        owed = true;
      } else {
        kept.push_back(e);
      }
    }
    doc["owed"] = std::move(kept);
  });
  return owed;
}

}  // namespace ks2::rules::pvpboard
