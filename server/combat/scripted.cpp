// Authored fights: the literal, count and rows forms of a fight's party, its cells, and
// the scaling of its flat-form members to the player's level.
#include <algorithm>
#include <cmath>

#include "core/error.h"
#include "core/log.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using namespace values;
namespace enc = rules::encounters;

namespace {

using Keyed = std::pair<std::int64_t, Entry>;

// The known monsters a list names, with their ids, in order.
std::vector<Keyed> known(const Json& ids, const enc::MonsterIndex& monsters) {
  std::vector<Keyed> out;
  if (!ids.is_array()) return out;
  for (const Json& id : ids) {
    // Unknown ids are left out, while an id listed twice stays twice and so has two places in a
    // later pick.
    if (Entry def = detail::listed_monster(id, monsters))
      out.emplace_back(*enc::monster_key(id), std::move(def));
  }
  return out;
}

// `from` must not be empty. The result refers into `from`, so the callers copy it.
const Keyed& pick(const std::vector<Keyed>& from, rules::rng::Source& rng) {
  return from[rng.index(from.size())];
}

std::vector<Keyed> other_than(const std::vector<Keyed>& pool, std::initializer_list<std::int64_t> ids) {
  std::vector<Keyed> out;
  for (const Keyed& k : pool) {
    // The comparison is by id, so every copy of an excluded monster goes, not just the one that
    // was picked.
    if (std::find(ids.begin(), ids.end(), k.first) == ids.end()) out.push_back(k);
  }
  return out;
}

// The row of a step table whose value is a map: the highest from level at or under the
// player level, the first listed between equals; null when none applies.
const Json* map_row(const Json& table, std::int64_t player_level, const char* what) {
  if (table.is_null()) return nullptr;
  if (!table.is_array()) throw core::ValueError(std::string(what) + " is not a list");
  const Json* best = nullptr;
  std::int64_t best_from = 0;
  for (const Json& row : table) {
    if (!row.is_array() || row.size() < 2)
      throw core::ValueError(std::string(what) + ": a row is not a pair");
    const std::int64_t from = int_of(row[0], what);
    if (from > player_level) continue;
    // Rows may stand in any order. At player level 25, rows from 10, 30 and 20 give the row from
    // 20; the strict comparison keeps the first of two equal levels.
    if (!best || from > best_from) {
      best = &row[1];
      best_from = from;
    }
  }
  return best;
}

// Only members without a `base` key are scaled; `party_scale` passes over the others.
bool flat(const Json& member) {
  return !member.contains("base");
}

std::string id_text(const Json& member) {
  const Json& id = core::member(member, "id");
  // The text serves as a key into a JSON object, whose keys are strings: id 1205 is looked up as
  // "1205".
  if (id.is_number_integer()) return std::to_string(id.get<std::int64_t>());
  return shown(id);
}

// figure x factor to the nearest whole number, at least 1, held to 64 bits.
std::int64_t scaled(const Json& figure, double factor, const char* what) {
  // A figure of 150 at factor 1.2 gives 180, and 3 at factor 0.1 gives 1, because a scaled figure
  // never drops to 0.
  double x = real_of(figure, what) * factor;
  if (std::isnan(x)) x = 0.0;  // a figure of 0 grown past the range of a real
  return std::max<std::int64_t>(1, nearest(x));
}

}  // namespace

namespace detail {

std::vector<std::int64_t> fight_cells(const Json& fight, const MonsterIndex& monsters) {
  std::vector<std::int64_t> out;
  const Json& ids = core::member(fight, "monsters");
  if (!ids.is_array()) return out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // The cell is the place in the authored list, so an unknown id leaves a gap: known, unknown,
    // known gives cells 0 and 2. The numbers always rise, which the caller relies on when it cuts
    // the tail.
    if (listed_monster(ids[i], monsters)) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

// Fills the enemy side by rows: one monster for the front, another for the back, and perhaps a
// third for the centre. The draws are made in the order back, front, third, so moving one changes
// what a seeded source gives.
std::vector<Entry> roll_rows(const Json& fight, std::int64_t fight_id, rules::rng::Source& rng,
                             const MonsterIndex& monsters) {
  const Json& spec = core::member(fight, "rows");
  const std::vector<Keyed> pool = known(core::member(spec, "pool"), monsters);
  if (pool.empty()) {
    logger()->warn("scripted fight {}: `rows` names no known monsters", fight_id);
    return {};
  }
  const Keyed back = pick(pool, rng);
  const std::vector<Keyed> fronts = other_than(pool, {back.first});
  // With a single distinct monster in the pool nothing is left to draw from, and that monster
  // fills the front as well.
  const Keyed front = fronts.empty() ? back : pick(fronts, rng);
  std::vector<Entry> cells(enc::ENEMY_CELLS);
  for (std::int64_t c : ENEMY_FRONT_SLOTS) cells[c] = front.second;
  const Json& centre = core::member(spec, "centre");
  // Without `centre` the whole back row is one monster and no third draw is made.
  if (centre.is_null()) {
    for (std::int64_t c : ENEMY_BACK_SLOTS) cells[c] = back.second;
  } else {
    const std::vector<Keyed> thirds = other_than(pool, {back.first, front.first});
    const Keyed third = thirds.empty() ? back : pick(thirds, rng);
    Entry lead = third.second;
    // `centre` maps the drawn third monster's id to the one that takes its place. With no entry,
    // or with an unknown replacement, the drawn monster itself stands in the centre.
    const Json& named = core::member(centre, std::to_string(third.first));
    if (!named.is_null()) {
      const std::optional<std::int64_t> key = enc::monster_key(named);
      if (Entry def = key ? monsters.monsters.find(*key) : nullptr) {
        lead = std::move(def);
      } else {
        logger()->warn("scripted fight {}: `rows.centre` names unknown monster {} for {}", fight_id,
                       shown(named), third.first);
      }
    }
    for (std::int64_t c : ENEMY_SIDE_BACK_SLOTS) cells[c] = back.second;
    cells[ENEMY_CENTRE_SLOT] = std::move(lead);
  }
  // Cells that no row filled are still null and are removed here, since the caller reads through
  // every entry.
  std::erase(cells, nullptr);
  return cells;
}

}  // namespace detail

// Chooses the monsters, makes an instance of each at its level, scales them, then stamps cells and
// zone. An unknown fight or one without known monsters gives an empty party.
Party roll_scripted_fight(std::int64_t fight_id, std::optional<std::int64_t> player_level,
                          rules::rng::Source* source) {
  const Entry entry = enc::scripted_fight(fight_id);
  if (!entry) return {};
  const auto monsters = enc::load_monsters();
  // `fight` refers into what `entry` points to, so `entry` has to stay in scope until the end.
  const Json& fight = *entry;
  rules::rng::Source& rng = rules::rng::or_default(source);
  const bool rows_form = core::truthy(core::member(fight, "rows"));
  const Json& count = core::member(fight, "count");
  std::vector<Entry> picks;
  std::vector<std::int64_t> cells;
  // The rows form comes first: when `rows` is set, `count` and the literal list are not used. It
  // leaves `cells` empty, so its members get no `cell` below.
  if (rows_form) {
    picks = detail::roll_rows(fight, fight_id, rng, *monsters);
    if (picks.empty()) return {};
  } else {
    Roster roster = detail::roster_for(fight, fight_id, *monsters);
    if (roster.defs.empty()) {
      detail::logger()->warn("scripted fight {} names no known monsters", fight_id);
      return {};
    }
    if (count.is_null()) {
      // The literal form: each member in the cell of its place in the list. A list longer
      // than the enemy side cannot seat members past cell 9.
      cells = detail::fight_cells(fight, *monsters);
      std::size_t dropped = 0;
      for (std::size_t i = 0; i < roster.defs.size() && i < cells.size(); ++i) {
        if (cells[i] >= static_cast<std::int64_t>(enc::ENEMY_CELLS) || picks.size() == MAX_PARTY) {
          ++dropped;
          continue;
        }
        picks.push_back(roster.defs[i]);
      }
      // Cells rise along the list and a full party stays full, so once one member is dropped all
      // later ones are too. Cutting the tail therefore keeps `cells[i]` matched with `picks[i]`.
      cells.resize(picks.size());
      if (dropped) {
        detail::logger()->warn("scripted fight {}: {} members past cell 9 dropped", fight_id, dropped);
      }
    } else {
      // A count of 0 or less still gives one monster. Each draw is made from the full roster by
      // weight, so the same monster can come up more than once.
      const std::int64_t n = std::clamp<std::int64_t>(int_of(count, "count"), 1, MAX_PARTY);
      for (std::int64_t i = 0; i < n; ++i) picks.push_back(roster.defs[rng.weighted_index(roster.weights)]);
    }
  }
  if (picks.size() > MAX_PARTY) picks.resize(MAX_PARTY);
  const bool rolled = fight.contains("level_range");
  Party party;
  party.reserve(picks.size());
  for (const Entry& def : picks) {
    // With `level_range` each member rolls its own level, so one party can hold several levels.
    const std::int64_t level = rolled ? roll_level(fight, player_level, &rng) : int_or(*def, "level", 1);
    party.push_back(monster_instance(*def, level));
  }
  const Json& scale = core::member(fight, "party_scale");
  // Without a player level there is nothing to scale to, and the party keeps its authored figures.
  if (core::truthy(scale) && player_level) party_scale(party, scale, *player_level);
  // Scaling keeps the number and order of the members, so the cells can still be matched by place.
  for (std::size_t i = 0; i < cells.size() && i < party.size(); ++i) party[i]["cell"] = cells[i];
  stamp_zone(party, fight);
  return party;
}

// A step table of whole numbers at a player level (design name: _step).
std::optional<std::int64_t> step(const Json& table, std::int64_t player_level) {
  if (table.is_null()) return std::nullopt;
  if (!table.is_array()) throw core::ValueError("a step table is not a list");
  std::optional<std::pair<std::int64_t, std::int64_t>> best;
  for (const Json& row : table) {
    if (!row.is_array() || row.size() < 2) throw core::ValueError("a step table's row is not a pair");
    const std::pair<std::int64_t, std::int64_t> r{int_of(row[0], "step level"), int_of(row[1], "step value")};
    if (r.first > player_level) continue;
    // Pairs compare by level first and then by value, so among rows of equal level the highest
    // value wins. Rows [10, 2], [20, 5] and [20, 3] give 5 at level 25.
    if (!best || r > *best) best = r;
  }
  if (!best) return std::nullopt;
  return best->second;
}

// The passes run in a fixed order and each sees what the earlier ones wrote: added skills count
// for the skill level pass, and the last two passes start from the level set by `level_steps`.
void party_scale(Party& party, const Json& spec, std::int64_t player_level) {
  // Every pass works on a copy, put in place only when all six went through.
  Party work = party;
  const auto members = [&](auto&& f) {
    for (Json& m : work) {
      if (flat(m)) f(m);
    }
  };

  if (const Json* adds = map_row(core::member(spec, "skill_adds"), player_level, "skill_adds")) {
    members([&](Json& m) {
      const Json& listed = core::member(*adds, id_text(m));
      if (!listed.is_array()) return;
      const Json& old = core::member(m, "skills");
      std::vector<std::int64_t> have;
      if (old.is_array()) {
        for (const Json& s : old) have.push_back(int_of(s, "skills"));
      }
      Json skills = old.is_array() ? old : Json::array();
      bool added = false;
      for (const Json& s : listed) {
        const std::int64_t id = int_of(s, "skill_adds");
        if (std::find(have.begin(), have.end(), id) != have.end()) continue;
        // A new id is remembered at once, so one listed twice is added once: skills [1, 2] with
        // adds [2, 3, 3] become [1, 2, 3].
        have.push_back(id);
        skills.push_back(id);
        added = true;
      }
      // Written only when something was added, so a member without skills does not gain an empty
      // list.
      if (added) m["skills"] = std::move(skills);
    });
  }
  if (const auto n = step(core::member(spec, "skill_steps"), player_level)) {
    members([&](Json& m) {
      if (!core::truthy(core::member(m, "skills"))) return;
      // The step is added to the member's own skill level: 3 with a step of 2 becomes 5. Members
      // without skills were passed over above.
      m["skill_level"] = std::max<std::int64_t>(1, add_sat(int_or(m, "skill_level", 1), *n));
    });
  }
  if (const auto level = step(core::member(spec, "level_steps"), player_level)) {
    // This step replaces the level instead of adding to it.
    members([&](Json& m) { m["level"] = std::max<std::int64_t>(1, *level); });
  }
  if (const Json* f = map_row(core::member(spec, "stat_steps"), player_level, "stat_steps")) {
    // A missing factor reads as 0, which means "leave the figure alone" and not "multiply by 0". A
    // factor of 1.5 turns 200 hp into 300.
    const double hp = real_or(*f, "hp", 0.0);
    const double atk = real_or(*f, "atk", 0.0);
    const std::int64_t resist = int_or(*f, "resist", 0);
    members([&](Json& m) {
      if (hp != 0.0 && m.contains("hp")) m["hp"] = scaled(m["hp"], hp, "hp");
      if (atk != 0.0 && m.contains("atk")) m["atk"] = scaled(m["atk"], atk, "atk");
      const Json& old = core::member(m, "resist");
      if (resist == 0 || !old.is_object() || old.empty()) return;
      Json raised = Json::object();
      for (const auto& [element, pct] : old.items()) {
        // The chaos figure is copied unchanged. The others are raised by the step but held to 100,
        // so 85 with a step of 25 becomes 100.
        raised[element] = element == "chaos"
                              ? pct
                              : Json(std::min<std::int64_t>(100, add_sat(int_of(pct, "resist"), resist)));
      }
      m["resist"] = std::move(raised);
    });
  }
  if (const std::int64_t track = int_or(spec, "track_level", 0); track != 0) {
    // The level follows the player up to `track_level` and is never lowered. With a track of 40
    // and a player at 35, a member at 30 rises to 35 and one at 38 stays.
    const std::int64_t top = std::min(track, player_level);
    members([&](Json& m) { m["level"] = std::max(int_or(m, "level", 1), top); });
  }
  if (spec.contains("anchor")) {
    const std::int64_t anchor = int_of(spec["anchor"], "anchor");
    std::int64_t low = anchor;
    std::int64_t high = anchor;
    const Json& range = core::member(spec, "range");
    if (core::truthy(range)) {
      if (!range.is_array() || range.size() < 2) throw core::ValueError("range is not a [low, high] pair");
      low = int_of(range[0], "range");
      high = int_of(range[1], "range");
    }
    // Steps are the player level held to the range, less the anchor. Anchor 20 with range [15, 30]
    // gives 10 steps at player level 37 and -5 at level 12. Without a range both bounds equal the
    // anchor, so there are no steps. The inner limit keeps the negation from overflowing on the
    // lowest 64-bit value.
    const std::int64_t steps =
        add_sat(std::max(low, std::min(high, player_level)), -std::max(anchor, -INT64_MAX));
    if (steps != 0) {
      const auto growth = [&](const char* key) {
        const double g = real_or(spec, key, 0.0);
        // 0 or less raised to a negative power has no meaning; the reader refuses such a
        // fight, and a hand-made spec is refused here.
        if (g != 0.0 && g <= -1.0)
          throw core::ValueError(std::string("party_scale ") + key + " growth of -1 or below");
        return g;
      };
      const double hp = growth("hp");
      const double atk = growth("atk");
      members([&](Json& m) {
        // The level moves by one per step while hp and atk compound: 100 hp at growth 0.1 becomes
        // 121 after 2 steps and 91 after -1.
        m["level"] = std::max<std::int64_t>(1, add_sat(int_or(m, "level", 1), steps));
        if (hp != 0.0 && m.contains("hp"))
          m["hp"] = scaled(m["hp"], std::pow(1.0 + hp, static_cast<double>(steps)), "hp");
        if (atk != 0.0 && m.contains("atk")) {
          m["atk"] = scaled(m["atk"], std::pow(1.0 + atk, static_cast<double>(steps)), "atk");
        }
      });
    }
  }
  party = std::move(work);
}

}  // namespace ks2::server::combat
