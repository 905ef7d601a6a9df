/*
 * Turns the quest's `deific` block and a character's record into round records, then derives from
 * such a record the pick to push, the NPC to see and the pay. roll_round gathers what each kind
 * needs, keeps the kinds that can be played and draws one; adopt_round refits the result to
 * another character. The records are plain JSON that the caller stores. The one state kept between
 * calls is the counter behind the forced kinds, so a repeatable harness run resets it first.
 */
#include "rules/deific/rounds.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "core/error.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/quests/wire.h"

namespace ks2::rules::deific {

using core::Json;

// Relative weights: with all three kinds open a pet round comes up 2 times in 10, with fragments
// closed 2 in 6. A non-empty `kinds` table in the block replaces them whole.
const std::map<std::string, double> KIND_WEIGHTS = {{"fragment", 4.0}, {"errand", 4.0}, {"pet", 2.0}};
// The errand kind has no code because its pick carries the NPC id instead; pick_of answers it
// before looking here.
const std::map<std::string, Int> PICK_CODES = {{"fragment", 1}, {"pet", 2}};

namespace {

// Shared by every roll in the process, whichever character it is for, hence atomic.
std::atomic<std::uint64_t> g_forced_turn{0};  // design name: _forced_turn

Int integer(const Json& v, std::string_view what) {
  return table_value::require_integer_part(v, what);
}

// A member read as an integer: `absent` when missing or null.
Int integer_or(const Json& record, std::string_view key, Int absent) {
  const Json& v = core::member(record, key);
  return v.is_null() ? absent : integer(v, key);
}

// A member read as an integer, `absent` when missing, null or zero.
Int positive_or(const Json& record, std::string_view key, Int absent) {
  const Int v = integer_or(record, key, 0);
  return v == 0 ? absent : v;
}

// A missing or wrongly shaped list reads as empty, which closes the kind that needs it; a bad
// element inside a real list throws.
std::vector<Int> integers(const Json& list, std::string_view what) {
  std::vector<Int> out;
  if (!list.is_array()) return out;
  for (const Json& v : list) out.push_back(integer(v, what));
  return out;
}

std::string kind_of(const Json& rnd) {
  const Json& k = core::member(rnd, "kind");
  return k.is_string() ? k.get<std::string>() : std::string();
}

}  // namespace

// Returned by value: a caller that holds references from core::member into the block must keep the
// block itself alive.
Json spec(const Json* quest) {
  if (!quest) return Json::object();
  const Json& block = core::member(*quest, "deific");
  return block.is_object() ? block : Json::object();
}

Int band_of(Int level) {
  return std::max<Int>(0, level / 10 * 10);
}

// Level 35 wants band 20 and level 120 wants 110, cut to a cap of 80. Level 5 wants -10, which
// lies under every band from 0 up, so the lowest one serves.
std::vector<Int> band_maps(const Json& bands, Int level, Int cap) {
  const Int want = std::min(band_of(level) - 10, cap);
  std::vector<std::pair<Int, std::vector<Int>>> rows;
  if (bands.is_array())
    for (const Json& row : bands) {
      std::vector<Int> maps = integers(core::member(row, "maps"), "a band's map");
      if (!maps.empty()) rows.emplace_back(integer_or(row, "band", 0), std::move(maps));
    }
  // The lookup below takes front() or a predecessor and needs at least one row.
  if (rows.empty()) return {};
  std::sort(rows.begin(), rows.end());
  // Finds the first band past the wanted one; the row before it is the highest band not above
  // `want`. This relies on the sort.
  const auto above = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first > want; });
  return above == rows.begin() ? rows.front().second : std::prev(above)->second;
}

// The order of the list decides which fragment comes next. The 0 for a full set is what closes the
// fragment kind in roll_round.
Int fragment_for(const Json& character, const Json& fragments, const ItemCounter& count) {
  for (const Int item : integers(fragments, "a fragment"))
    if (count(character, item) <= 0) return item;
  return 0;
}

std::vector<std::string> _forced_kinds() {
  const char* env = std::getenv(KINDS_ENV);
  std::vector<std::string> out;
  for (const std::string& piece : core::text::split(env ? env : "", ","))
    if (std::string t = core::text::strip(piece); !t.empty()) out.push_back(std::move(t));
  return out;
}

std::optional<Json> roll_round(const Json* quest, const Json& character, const ItemCounter& count,
                               const Json* prev, rng::Source* rng) {
  const Json block = spec(quest);
  // A missing or zero level counts as 1.
  const Int level = positive_or(character, "level", 1);
  const Int frag = fragment_for(character, core::member(block, "fragments"), count);
  const Int cap = integer_or(block, "cap", BAND_CAP);
  const std::vector<Int> maps = band_maps(core::member(block, "betrayers"), level, cap);
  const std::vector<Int> hunts = band_maps(core::member(block, "hunts"), level, cap);
  const std::vector<Int> pool = integers(core::member(block, "errands"), "an errand NPC");
  // A kind left out of the block's own table weighs 0 and is closed: {"pet": 1} leaves only pet
  // rounds.
  std::map<std::string, double> weights = KIND_WEIGHTS;
  if (const Json& kinds = core::member(block, "kinds"); kinds.is_object() && !kinds.empty()) {
    weights.clear();
    for (const auto& [name, w] : kinds.items())
      weights[name] = table_value::require_real(w, "a kind's weight");
  }
  const auto weight = [&](std::string_view kind) {
    const auto it = weights.find(std::string(kind));
    return it == weights.end() ? 0.0 : it->second;
  };
  // The weights drawn from below are built in this same order, so the drawn index names the right
  // kind.
  std::vector<std::string_view> open;
  for (const auto& [kind, is_open] :
       {std::pair{KIND_FRAGMENT, frag != 0 && !maps.empty()}, std::pair{KIND_PET, !hunts.empty()},
        std::pair{KIND_ERRAND, !pool.empty()}})
    if (is_open && weight(kind) > 0) open.push_back(kind);
  // Leaves before the random source or the forced turn is touched.
  if (open.empty()) return std::nullopt;

  rng::Source& source = rng::or_default(rng);
  std::optional<std::string_view> kind;
  if (const std::vector<std::string> forced = _forced_kinds(); !forced.empty()) {
    // With "pet, errand" the rolls want pet, errand, pet and so on. The turn is spent even when
    // the wanted kind is closed, and that roll falls back to the weighted draw.
    const std::string& wanted = forced[g_forced_turn.fetch_add(1) % forced.size()];
    // The view is taken from `open`, which points at the constants; one into `forced` would dangle
    // once this block ends.
    if (const auto it = std::find(open.begin(), open.end(), wanted); it != open.end()) kind = *it;
  }
  if (!kind) {
    std::vector<double> ws;
    for (const std::string_view k : open) ws.push_back(weight(k));
    kind = open[source.weighted_index(ws)];
  }
  if (*kind == KIND_FRAGMENT)
    return Json{{"kind", KIND_FRAGMENT}, {"map", source.choice(maps)}, {"item", frag}};
  if (*kind == KIND_PET)
    return Json{{"kind", KIND_PET},
                {"map", source.choice(hunts)},
                {"floor", positive_or(character, "next_pet_uid", 1)}};
  // A previous round of another kind has no `npc` and gives 0. When the pool is just the last NPC,
  // `others` is empty and the whole pool is used, so that NPC repeats.
  const Int last = prev ? integer_or(*prev, "npc", 0) : 0;
  std::vector<Int> others;
  std::copy_if(pool.begin(), pool.end(), std::back_inserter(others), [&](Int npc) { return npc != last; });
  return Json{{"kind", KIND_ERRAND}, {"npc", source.choice(others.empty() ? pool : others)}};
}

// Kind, map and errand NPC stay the mover's. A member who already holds every fragment gets item
// 0. An empty record counts as no round.
std::optional<Json> adopt_round(const Json* quest, const Json* rnd, const Json& character,
                                const ItemCounter& count) {
  if (!rnd || !core::truthy(*rnd)) return std::nullopt;
  Json copy = *rnd;
  const std::string kind = kind_of(copy);
  if (kind == KIND_FRAGMENT)
    copy["item"] = fragment_for(character, core::member(spec(quest), "fragments"), count);
  if (kind == KIND_PET) copy["floor"] = positive_or(character, "next_pet_uid", 1);
  return copy;
}

// A fragment round on map 12 for item 900 gives target 1 and suspects [12, 900]; a pet round has
// no item, so its second suspect is 0.
std::optional<Json> pick_of(const Json* rnd) {
  if (!rnd || !core::truthy(*rnd)) return std::nullopt;
  const std::string kind = kind_of(*rnd);
  if (kind == KIND_ERRAND) return Json{{"target", integer_or(*rnd, "npc", 0)}, {"suspects", Json::array()}};
  const auto code = PICK_CODES.find(kind);
  if (code == PICK_CODES.end()) return std::nullopt;
  return Json{{"target", code->second},
              {"suspects", Json::array({integer_or(*rnd, "map", 0), integer_or(*rnd, "item", 0)})}};
}

Int talk_npc(const Json* quest, const Json* rnd) {
  if (rnd && kind_of(*rnd) == KIND_ERRAND) return integer_or(*rnd, "npc", 0);
  return integer_or(spec(quest), "npc", 0);
}

// Only the figures named here double; other members of the pay pass through unchanged, and a
// figure that is absent is not added.
Json round_rewards(const Json* quest, bool doubled) {
  const Json block = spec(quest);
  const Json& pay = core::member(block, "round");
  Json out = pay.is_object() ? pay : Json::object();
  if (!doubled) return out;
  for (const char* key : {"contribution", "talent", "gold", "exp", "pet_exp"})
    if (out.contains(key)) out[key] = integer(out[key], key) * 2;
  // Read as a real number because a share may be a fraction: 0.05 becomes 0.1.
  if (out.contains("exp_share"))
    out["exp_share"] = table_value::require_real(out["exp_share"], "exp_share") * 2;
  return out;
}

// Only a missing `doubled` means 2; an explicit null reads as 0, so no round pays double.
Int doubled_rounds(const Json* quest) {
  const Json block = spec(quest);
  if (!block.contains("doubled")) return 2;
  return integer_or(block, "doubled", 0);
}

void install() {
  quests::install_body_seams({.deific_pick = [](const Json& rnd) { return pick_of(&rnd); }});
}

namespace testing {
// The next forced roll starts again at the first name of the list.
void reset_forced_turn() {
  g_forced_turn = 0;
}
}  // namespace testing

}  // namespace ks2::rules::deific
