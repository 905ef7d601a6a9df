/*
 * Turns authored pool specs into the item types a given character can be handed, and rolls loot
 * blocks over them. The work has two stages: decide reads a spec into a Decided variant and throws
 * Fault on a malformed value, then resolve answers that variant from the rule tables and the
 * character. The loot rolls check the whole block through loot_fault first, sort the rolls by
 * "party_once", then give the treasure rules a callback into redeem_pool_items. The one state kept
 * between calls is the gear row list, guarded by g_rows_mutex.
 */
#include "server/accounts/prizes/pools.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <variant>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/forging/rules.h"
#include "rules/gems/table.h"
#include "rules/items/catalog.h"
#include "rules/items/equip.h"
#include "rules/mines/mining.h"
#include "rules/pets/pets.h"
#include "rules/shapeshift/forms.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace tv = rules::table_value;
namespace items = rules::items;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

using Types = std::vector<std::int64_t>;

// ---- the deciding key, read once

struct Shape {
  Json value;
};
struct Mine {
  std::string kind;
};
// The top is the highest forging level whose ore the pool may hand; the character's own level can
// lower it further.
struct Ores {
  std::int64_t top;
};
struct Tier {
  std::string tier;
};
struct Gems {
  std::vector<std::int64_t> grades;
  // When set, the step replaces the listed grades with a single grade worked out from the
  // character's level.
  std::optional<std::int64_t> step;
  std::string family;
};
struct Gear {
  enum Kind { HOLY, AOD, PLUS } kind;
  std::vector<std::int64_t> figures;  // tiers or pluses
  // Nothing means no limit by slot. An empty set is never stored, because it would refuse every
  // row.
  std::optional<std::set<std::string>> slots;
};
struct Listed {
  Types types;
};
using Decided = std::variant<Shape, Mine, Ores, Tier, Gems, Gear, Listed>;

// Thrown for a malformed spec or loot block and caught by loot_fault and redeem_pool_items. It has
// no base class, so a handler for core::Error does not catch it.
struct Fault {
  std::string why;
};

// A missing key reads as a shared static null, so callers treat missing and null alike. The
// reference otherwise points into the spec and is good only while the spec lives.
const Json& at(const Json& spec, const char* key) {
  static const Json none;
  const auto it = spec.find(key);
  return it == spec.end() ? none : *it;
}

std::int64_t whole_or_fault(const Json& v, const std::string& what) {
  if (const auto n = tv::integer_part(v, {.booleans = true})) return *n;
  throw Fault{what + " is not a number: " + v.dump()};
}

const Json& list_or_fault(const Json& v, const std::string& what) {
  if (!v.is_array()) throw Fault{"\"" + what + "\" is not a list: " + v.dump()};
  return v;
}

// Null gives empty text, and a value that is no string gives its JSON text, so a tier written as 3
// reads "3".
std::string text_of(const Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  return v.dump();
}

// Zeros are dropped: [0, 3, 0] gives [3], and [0] gives an empty list. An empty answer lets decide
// go on to the next key instead of settling on this one.
std::vector<std::int64_t> figures(const Json& list, const std::string& what) {
  std::vector<std::int64_t> out;
  for (const Json& v : list) {
    const std::int64_t n = whole_or_fault(v, what);
    if (n != 0) out.push_back(n);
  }
  return out;
}

// An absent and an empty "slots" list both mean that every slot is allowed.
std::optional<std::set<std::string>> slot_set(const Json& spec) {
  const Json& s = at(spec, "slots");
  if (s.is_null()) return std::nullopt;
  std::set<std::string> out;
  for (const Json& v : list_or_fault(s, "slots")) out.insert(text_of(v));
  if (out.empty()) return std::nullopt;
  return out;
}

// The order of the tests is the priority of the keys, and the first that holds returns, so later
// keys are neither read nor checked. A spec with none of them ends as an empty Listed, which hands
// nothing and is no fault.
Decided decide(const Json& spec) {
  if (!spec.is_object()) throw Fault{"a pool is not a record: " + spec.dump()};
  if (spec.contains("shape") && !spec["shape"].is_null()) return Shape{spec["shape"]};
  if (core::truthy(at(spec, "mine_gem"))) return Mine{text_of(spec["mine_gem"])};
  if (core::truthy(at(spec, "forge_ores"))) return Ores{whole_or_fault(spec["forge_ores"], "forge_ores")};
  if (!text_of(at(spec, "tier")).empty()) return Tier{text_of(spec["tier"])};
  {
    // Both gem keys are read before either decides, so a malformed "gem_step" is a fault even
    // beside a good "gems" list.
    Gems g;
    const Json& list = at(spec, "gems");
    if (!list.is_null()) g.grades = figures(list_or_fault(list, "gems"), "a gem grade");
    const Json& step = at(spec, "gem_step");
    if (!step.is_null()) g.step = whole_or_fault(step, "gem_step");
    if (!g.grades.empty() || g.step) {
      g.family = text_of(at(spec, "family"));
      return g;
    }
  }
  // A value that is not a list is a fault, while a list of nothing but zeros falls through to the
  // keys below.
  if (const Json& h = at(spec, "holy"); !h.is_null()) {
    auto tiers = figures(list_or_fault(h, "holy"), "a Holy tier");
    if (!tiers.empty()) return Gear{Gear::HOLY, std::move(tiers), slot_set(spec)};
  }
  for (const auto& [key, kind] : {std::pair{"aod", Gear::AOD}, std::pair{"gear_plus", Gear::PLUS}}) {
    const Json& v = at(spec, key);
    if (v.is_null()) continue;
    // A bare number is wrapped in a list, so 7 and [7] mean the same.
    auto pluses = v.is_array() ? figures(v, "a plus") : figures(Json::array({v}), "a plus");
    if (!pluses.empty()) return Gear{kind, std::move(pluses), slot_set(spec)};
  }
  Listed l;
  if (const Json& list = at(spec, "items"); !list.is_null())
    for (const Json& v : list_or_fault(list, "items")) l.types.push_back(whole_or_fault(v, "an item type"));
  return l;
}

// ---- the gear rows, kept per gear-table version

struct Row {
  std::int64_t type;
  std::string name;
  bool holy;
  std::int64_t tier;
  std::string slot;
};
struct Rows {
  items::CatalogPtr gear;  // the version they were read from (held, so never reused)
  std::vector<Row> rows;   // ascending type
};

std::mutex g_rows_mutex;
std::shared_ptr<const Rows> g_rows;

// Rebuilds the rows when items::gear() hands out another table than the one they were read from.
// The lock is held through the rebuild, so threads arriving together do not build the same version
// twice. Callers get shared ownership of const rows and may go on walking them after the lock is
// released, even if a rebuild or a reset replaces g_rows meanwhile.
std::shared_ptr<const Rows> gear_rows() {
  const items::CatalogPtr now = items::gear();
  std::lock_guard lock(g_rows_mutex);
  if (g_rows && g_rows->gear == now) return g_rows;
  auto fresh = std::make_shared<Rows>();
  fresh->gear = now;
  for (const auto& [type, entry] : items::authored()) {
    const Json& rec = entry->record;
    fresh->rows.push_back({type, entry->name, text_of(at(rec, "set")) == "holy",
                           tv::stored_member(rec, "tier"),
                           entry->equip ? entry->equip->slot : std::string()});
  }
  // gear_pool walks the rows in this order and does not sort again, so its ascending answer rests
  // on this sort.
  std::sort(fresh->rows.begin(), fresh->rows.end(),
            [](const Row& a, const Row& b) { return a.type < b.type; });
  g_rows = fresh;
  return g_rows;
}

// An answer from can_equip that tests true is a refusal, hence the negation. The very high level
// keeps the level requirement from deciding; class and gender come from the character.
bool wears(const Json& c, std::int64_t type) {
  const items::Wearer w{.class_byte = tv::stored_member(c, "class"),
                        .gender_byte = tv::stored_member(c, "gender"),
                        .level = 1000000};
  return !items::can_equip(type, w);
}

// The tail includes the space and the plus sign, so plus 1 matches "Sword +1" but not "Sword +11".
bool named_with_plus(const std::string& name, const std::vector<std::int64_t>& pluses) {
  for (const std::int64_t p : pluses) {
    const std::string tail = " +" + std::to_string(p);
    if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
      return true;
  }
  return false;
}

// A row must pass the kind's own test, then the slot limit, then the wearing test.
Types gear_pool(const Json& c, const Gear& g) {
  Types out;
  const auto rows = gear_rows();
  for (const Row& r : rows->rows) {
    if (g.kind == Gear::HOLY) {
      if (!r.holy || std::find(g.figures.begin(), g.figures.end(), r.tier) == g.figures.end()) continue;
    } else {
      // The ranges are half open: AOD rows are types 9100 to 9199 and plus rows 600 to 8999. The
      // plus is read off the end of the item's name.
      const auto [lo, hi] = g.kind == Gear::AOD ? std::pair{9100, 9200} : std::pair{600, 9000};
      if (r.type < lo || r.type >= hi || !named_with_plus(r.name, g.figures)) continue;
    }
    if (g.slots && !g.slots->contains(r.slot)) continue;
    if (wears(c, r.type)) out.push_back(r.type);
  }
  return out;
}

// Repeats survive here, unlike in known_once, whose set has already folded them.
Types known_sorted(Types t) {
  std::erase_if(t, [](std::int64_t type) { return !items::exists(type); });
  std::sort(t.begin(), t.end());
  return t;
}

Types known_once(const std::set<std::int64_t>& t) {
  Types out;
  for (const std::int64_t type : t)
    if (items::exists(type)) out.push_back(type);
  return out;
}

// Each alternative has its own overload, so a new one in Decided does not compile until it is
// handled here. Apart from the mine gem, which is itself a roll, nothing here draws from rng.
Types resolve(const Json& c, const Decided& d, rules::rng::Source* rng) {
  struct Visit {
    const Json& c;
    rules::rng::Source* rng;
    Types operator()(const Shape& s) const { return known_sorted(rules::shapeshift::pool(s.value)); }
    Types operator()(const Mine& m) const { return {rules::mines::roll_miner_gem(m.kind, rng)}; }
    Types operator()(const Ores& o) const {
      // The lower of the character's forging level and the pool's top sets the reach: level 5 with
      // top 3 collects the ores of levels 1 to 3. Levels that share an ore add it once, and a
      // reach below 1 gives nothing.
      const std::int64_t reach =
          std::min(rules::forging::level_for_exp(tv::stored_member(c, "forging_exp")), o.top);
      std::set<std::int64_t> ores;
      for (std::int64_t level = 1; level <= reach; ++level) ores.insert(rules::forging::ore_for(level));
      return known_once(ores);
    }
    Types operator()(const Tier& t) const {
      std::set<std::int64_t> eggs;
      for (const auto& sp : rules::pets::species_in_tier(t.tier))
        if (sp) eggs.insert(tv::stored_member(*sp, "egg"));
      return known_once(eggs);
    }
    Types operator()(const Gems& g) const {
      std::vector<std::int64_t> grades = g.grades;
      if (g.step) {
        std::int64_t level = tv::stored_member(c, "level");
        if (level == 0) level = 1;
        // At level 57 a step of 1 gives 57 / 10 + 1 = 6, then held within 1 and GRADES. A negative
        // step at a low level therefore still gives grade 1.
        grades = {std::clamp<std::int64_t>(level / 10 + *g.step, 1, rules::gems::GRADES)};
      }
      Types out;
      for (const std::int64_t grade : grades) {
        // The two tests exclude rather than select: "diamond" skips the gems, "gem" skips the
        // diamonds, and a missing or other family gets both.
        if (g.family != "diamond")
          for (std::int64_t k = 0; k < rules::gems::GEM_KINDS_PER_GRADE; ++k)
            out.push_back(rules::gems::item_for("gem", k, grade));
        if (g.family != "gem")
          for (std::int64_t k = 0;
               k < rules::gems::DIAMOND_KINDS_PER_GRADE + rules::gems::DIAMOND2_KINDS_PER_GRADE; ++k)
            out.push_back(rules::gems::item_for("diamond", k, grade));
      }
      return known_sorted(std::move(out));
    }
    Types operator()(const Gear& g) const { return gear_pool(c, g); }
    Types operator()(const Listed& l) const {
      // Listed order and repeats are kept, so for [5, 5, 9] an even draw from the answer lands on
      // 5 twice as often as on 9.
      Types out = l.types;
      std::erase_if(out, [](std::int64_t type) { return !items::exists(type); });
      return out;
    }
  };
  return std::visit(Visit{c, rng}, d);
}

// Missing, null and empty text pass as not given; anything else must read as a number.
void check_real(const Json& record, const char* key, const std::string& what) {
  const Json& v = at(record, key);
  if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return;
  if (!tv::real(v)) throw Fault{what + " \"" + key + "\" is not a number: " + v.dump()};
}

// Walks the block and throws at the first fault. A null block, and a roll without pools, are valid
// and simply hand nothing.
void check_loot(const Json& loot) {
  if (loot.is_null()) return;
  if (!loot.is_array()) throw Fault{"the loot is not a list: " + loot.dump()};
  for (const Json& roll : loot) {
    if (!roll.is_object()) throw Fault{"a roll is not a record: " + roll.dump()};
    check_real(roll, "chance", "a roll's");
    const Json& pools = at(roll, "pools");
    if (pools.is_null()) continue;
    for (const Json& pool : list_or_fault(pools, "pools")) {
      // Called only for the Fault it may throw; the decision is dropped and made again when the
      // pool is rolled.
      decide(pool);
      check_real(pool, "weight", "a pool's");
      if (const Json& q = at(pool, "qty"); !q.is_null() && !tv::whole(q))
        throw Fault{"a pool's \"qty\" is not a whole number: " + q.dump()};
    }
  }
}

}  // namespace

std::optional<std::string> loot_fault(const Json& loot) {
  try {
    check_loot(loot);
    return std::nullopt;
  } catch (const Fault& f) {
    return f.why;
  }
}

std::vector<std::int64_t> redeem_pool_items(const Json& character, const Json& spec,
                                            rules::rng::Source* rng) {
  // Reading the spec and resolving it have separate handlers because they fail with different
  // types, Fault here and core::Error below. Both end in a warning and an empty answer.
  Decided d;
  try {
    d = decide(spec);
  } catch (const Fault& f) {
    logger()->warn("redeem_pool_items: id={} pool refused: {}", text_field(character, "id"), log_safe(f.why));
    return {};
  }
  try {
    return resolve(character, d, rng);
  } catch (const core::Error& e) {
    // A rule the pool names refused its value (a shape pool it cannot read ...).
    logger()->warn("redeem_pool_items: id={} pool refused: {}", text_field(character, "id"),
                   log_safe(e.what()));
    return {};
  }
}

LootRoll roll_loot(const Json& character, const Json& loot, rules::rng::Source* rng) {
  LootRoll out;
  if (auto why = loot_fault(loot)) {
    logger()->warn("roll_loot: id={} loot refused: {}", text_field(character, "id"), log_safe(*why));
    out.refused = std::move(why);
    return out;
  }
  // Rolls marked "party_once" are left out here and picked up by roll_party_loot, so calling both
  // on one block rolls each entry in just one of them.
  Json kept = Json::array();
  if (loot.is_array())
    for (const Json& roll : loot)
      if (!core::truthy(at(roll, "party_once"))) kept.push_back(roll);
  try {
    out.prizes = rules::treasure::roll_loot(
        kept, [&](const Json& pool) { return redeem_pool_items(character, pool, rng); }, rng);
  } catch (const core::Error& e) {
    // Nothing has been paid: the dice only read.
    logger()->warn("roll_loot: id={} loot refused: {}", text_field(character, "id"), log_safe(e.what()));
    out.prizes.clear();
    out.refused = e.what();
  }
  return out;
}

std::optional<PartyLoot> roll_party_loot(const std::vector<const Json*>& members, const Json& loot,
                                         rules::rng::Source* rng) {
  // A null member refuses the whole call, because any member may be drawn as the receiver and
  // dereferenced.
  if (members.empty() || std::find(members.begin(), members.end(), nullptr) != members.end())
    return std::nullopt;
  if (auto why = loot_fault(loot)) {
    logger()->warn("roll_party_loot: id={} loot refused: {}", text_field(*members.front(), "id"),
                   log_safe(*why));
    return std::nullopt;
  }
  Json kept = Json::array();
  if (loot.is_array())
    for (const Json& roll : loot)
      if (core::truthy(at(roll, "party_once"))) kept.push_back(roll);
  // Tested before the receiver is drawn, so a block without marked rolls uses up no random number.
  if (kept.empty()) return std::nullopt;
  // One source serves the draw of the receiver, the pools and the dice.
  rules::rng::Source& r = rules::rng::or_default(rng);
  PartyLoot out;
  // The roll is the whole party's and names no member: the one paid is drawn evenly among
  // those who finished together, before the dice, so the pools answer for that member.
  out.receiver = members.size() == 1 ? 0 : static_cast<std::size_t>(r.below(members.size()));
  const Json& character = *members[out.receiver];
  try {
    out.roll.prizes = rules::treasure::roll_loot(
        kept, [&](const Json& pool) { return redeem_pool_items(character, pool, &r); }, &r);
  } catch (const core::Error& e) {
    logger()->warn("roll_party_loot: id={} loot refused: {}", text_field(character, "id"),
                   log_safe(e.what()));
    out.roll.prizes.clear();
    out.roll.refused = e.what();
  }
  return out;
}

namespace pool_cache {
// Takes the same lock as gear_rows. A caller already walking the old rows keeps them alive through
// its own pointer; the next call builds them afresh.
void reset() {
  std::lock_guard lock(g_rows_mutex);
  g_rows.reset();
}
}  // namespace pool_cache

}  // namespace ks2::server::accounts
