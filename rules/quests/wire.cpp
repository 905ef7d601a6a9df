/*
 * Converts quest tables, rewards and forging state to binary bodies of 32-bit words, and reads
 * such bodies back. The table encoders walk the entries in numeric id order, reserve a leading
 * count word and patch it once they know how many entries qualified. Replaceable hooks supply the
 * deific pick and the forging body; they sit in one shared immutable set behind a mutex. Most
 * readers keep the whole records that fit and drop the rest, while parse_records throws when even
 * the count is absent. Field order in each encoder must match the offsets in its reader.
 */
#include "rules/quests/wire.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "core/bytes.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/values.h"

namespace ks2::rules::quests {

namespace tv = table_value;
using core::Json;

namespace {

using core::member;

using values::figure;
using values::whole;

// The table's entries in ascending numeric id order.
std::vector<std::pair<std::int64_t, const Json*>> in_order(const Json& entries) {
  // The pointers refer into the caller's table, which must outlive the result and stay unchanged
  // while it is used.
  std::vector<std::pair<std::int64_t, const Json*>> out;
  if (!entries.is_object()) return out;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    const auto id = tv::integer_text(it.key());
    if (!id) throw core::ValueError("a quest id is not a whole number: '" + it.key() + "'");
    out.emplace_back(*id, &it.value());
  }
  // Keys are text, and text order would put "10" before "2". The stable sort keeps table order for
  // keys that read as the same number.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

bool is_active(const Json& entry) {
  return member(entry, "state") == "active";
}

core::Bytes stand_in_forging_state(const Json& character) {
  const std::int64_t balance = figure(character, "forging_exp");
  const Json& type = member(character, "forging_type");
  // The code is the type's place in FORGING_TYPES counted from 1; 0 stands for an absent or
  // unknown type.
  std::uint32_t code = 0;
  for (std::size_t i = 0; i < FORGING_TYPES.size(); ++i)
    if (type.is_string() && type.get_ref<const std::string&>() == FORGING_TYPES[i])
      code = static_cast<std::uint32_t>(i + 1);
  const std::int64_t level = default_forging_level(balance);
  core::ByteWriter w;
  w.u32(core::checked_u32(balance, "Forging EXP")).u32(code).u32(static_cast<std::uint32_t>(level));
  return w.take();
}

}  // namespace

std::int64_t default_forging_level(std::int64_t balance) {
  // Counts the thresholds reached, and meeting one exactly is enough. With thresholds of 100 and
  // 300, a balance of 99 gives level 1, 100 gives 2 and 300 gives 3.
  return 1 + std::count_if(FORGING_LEVELS.begin(), FORGING_LEVELS.end(),
                           [balance](std::int64_t t) { return balance >= t; });
}

namespace {

BodySeams stand_in_seams() {
  BodySeams s;
  // With no owner installed, a deific entry yields no pick.
  s.deific_pick = [](const Json&) -> std::optional<Json> { return std::nullopt; };
  s.forging_state = stand_in_forging_state;
  return s;
}

std::mutex g_seams_mutex;
// Guarded by g_seams_mutex. An installed set is not changed but replaced whole, so a caller
// holding the old pointer can finish with it.
std::shared_ptr<const BodySeams> g_seams;

std::shared_ptr<const BodySeams> seams() {
  std::lock_guard lock(g_seams_mutex);
  // Created at first use. The lock covers the pointer copy alone, so hooks run without it.
  if (!g_seams) g_seams = std::make_shared<const BodySeams>(stand_in_seams());
  return g_seams;
}

}  // namespace

void install_body_seams(BodySeams s) {
  // Each owner installs its own member: the others keep what is installed. Nothing at all
  // puts every stand-in back.
  const bool reset = !s.deific_pick && !s.forging_state;
  BodySeams base = reset ? stand_in_seams() : *seams();
  if (s.deific_pick) base.deific_pick = std::move(s.deific_pick);
  if (s.forging_state) base.forging_state = std::move(s.forging_state);
  auto next = std::make_shared<const BodySeams>(std::move(base));
  // Taken only here because seams() above locks the same mutex, which a thread may not lock twice.
  std::lock_guard lock(g_seams_mutex);
  g_seams = std::move(next);
}

// design name: _STATE_CODES (an entry's state word to its wire code).
std::uint32_t state_code(const Json& entry) {
  const Json& s = member(entry, "state");
  if (s == "active") return STATE_ACTIVE;
  if (s == "done") return STATE_DONE;
  // Any other or missing state maps here, and snapshot_body leaves such entries out.
  return STATE_NONE;
}

core::Bytes snapshot_body(const Json& entries) {
  core::ByteWriter w;
  // Holds the place of the count, which is unknown until the entries have been filtered.
  w.u32(0);
  std::uint32_t count = 0;
  for (const auto& [id, entry] : in_order(entries)) {
    const std::uint32_t code = state_code(*entry);
    if (code == STATE_NONE) continue;
    // The third word depends on the state: the round for a done quest, the stage for an active
    // one.
    const std::int64_t stage = code == STATE_DONE ? figure(*entry, "round") : figure(*entry, "stage");
    w.u32(core::checked_u32(id, "quest id")).u32(code).u32(core::checked_u32(stage, "stage"));
    ++count;
  }
  w.patch_u32(0, count);
  return w.take();
}

core::Bytes picks_body(const Json& entries) {
  // Fetched once, so an install during the loop cannot mix two sets of hooks in one body.
  const auto hooks = seams();
  core::ByteWriter w;
  w.u32(0);
  std::uint32_t count = 0;
  // Loaded at the first entry with a route; a table without one does not need the definitions.
  DefsPtr defs;
  for (const auto& [id, entry] : in_order(entries)) {
    if (!is_active(*entry)) continue;
    std::optional<Json> pick;
    // The sources below run in rising precedence, each replacing what an earlier one set: the
    // stored pick, route, hunt, fetch, then deific.
    if (const Json& p = member(*entry, "pick"); !p.is_null()) pick = p;
    if (const Json& route = member(*entry, "route"); core::truthy(route)) {
      // A route becomes a pick with its stops as suspects. If the definition has something to buy,
      // the entry's parcels follow the stops in the same list, with no mark between them.
      Json made{{"target", errand_target(*entry)}, {"suspects", Json::array()}};
      if (route.is_array())
        for (const Json& stop : route) made["suspects"].push_back(stop);
      if (!defs) defs = quest_defs();
      const Json* def = quest_def(*defs, id);
      const Json& parcels = member(*entry, "parcels");
      if (def && !errand_buy(*def).empty() && core::truthy(parcels) && parcels.is_array())
        for (const Json& parcel : parcels) made["suspects"].push_back(whole(parcel, "parcel"));
      pick = std::move(made);
    }
    if (const Json& hunt = member(*entry, "hunt"); core::truthy(hunt))
      pick = Json{{"target", figure(hunt, "map")}, {"suspects", Json::array()}};
    // The job index counts from 0 and goes out counted from 1, so job 0 is sent as target 1.
    if (const Json& fetch = member(*entry, "fetch"); core::truthy(fetch))
      pick = Json{{"target", figure(fetch, "job") + 1}, {"suspects", Json::array()}};
    // The hook's answer replaces the pick even when it is nothing, so an entry with a deific
    // member can drop out of the body despite a stored pick.
    if (const Json& deific = member(*entry, "deific"); core::truthy(deific))
      pick = hooks->deific_pick(deific);
    if (!pick || !core::truthy(*pick)) continue;
    const Json& suspects = member(*pick, "suspects");
    // Gathered first because the record states the number of suspects ahead of them.
    std::vector<std::uint32_t> list;
    if (suspects.is_array())
      for (const Json& s : suspects) list.push_back(core::checked_u32(whole(s, "suspect"), "suspect"));
    w.u32(core::checked_u32(id, "quest id")).u32(core::checked_u32(figure(*pick, "target"), "target"));
    w.u32(static_cast<std::uint32_t>(list.size()));
    for (std::uint32_t s : list) w.u32(s);
    ++count;
  }
  w.patch_u32(0, count);
  return w.take();
}

core::Bytes treasure_body(const Json& entries) {
  core::ByteWriter w;
  w.u32(0);
  std::uint32_t count = 0;
  for (const auto& [id, entry] : in_order(entries)) {
    if (!is_active(*entry)) continue;
    const Json& spot = member(*entry, "treasure");
    if (!core::truthy(spot)) continue;
    // Each record is four words: quest id, map, column and row. parse_treasure reads them at byte
    // offsets 0, 4, 8 and 12.
    w.u32(core::checked_u32(id, "quest id")).u32(core::checked_u32(figure(spot, "map"), "map"));
    w.u32(core::checked_u32(figure(spot, "col"), "col")).u32(core::checked_u32(figure(spot, "row"), "row"));
    ++count;
  }
  w.patch_u32(0, count);
  return w.take();
}

core::Bytes reward_body(std::int64_t quest_id, const Json& granted) {
  core::ByteWriter w;
  w.u32(core::checked_u32(quest_id, "quest id"));
  // Absent figures go out as 0. These four words and the quest id put the item count at byte 20,
  // where parse_reward looks for it.
  for (const char* key : {"exp", "gold", "levels", "level"})
    w.u32(core::checked_u32(figure(granted, key), key));
  const Json& items = member(granted, "items");
  const std::size_t n = items.is_array() ? items.size() : 0;
  w.u32(core::checked_u32(static_cast<std::int64_t>(n), "item count"));
  for (std::size_t i = 0; i < n; ++i) {
    const Json& pair = items[i];
    // Each item must give exactly two words, or the reader would take the figures after the items
    // from the wrong place.
    if (!pair.is_array() || pair.size() != 2) throw core::ValueError("a granted item is not a pair");
    w.u32(core::checked_u32(whole(pair[0], "item type"), "item type"))
        .u32(core::checked_u32(whole(pair[1], "quantity"), "quantity"));
  }
  // These come after the variable-length items, so the reader finds them from the item count, not
  // at a fixed offset.
  for (const char* key : {"pet_exp", "pet_levels", "pet_level", "forging_exp"})
    w.u32(core::checked_u32(figure(granted, key), key));
  return w.take();
}

core::Bytes forging_body(const Json& character) {
  return seams()->forging_state(character);
}

namespace {

// How many whole records of `size` bytes a count claims and the body holds, from `from`.
std::size_t whole_records(core::ByteView body, std::size_t from, std::uint64_t count, std::size_t size) {
  // Without this test the unsigned subtraction below would wrap round to a huge size.
  if (body.size() < from) return 0;
  // The smaller of claim and content wins: a 30-byte body with from 4, 12-byte records and a count
  // of 5 holds 26 / 12 = 2 whole records.
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, (body.size() - from) / size));
}

}  // namespace

std::map<std::uint32_t, StateRecord> parse_snapshot(core::ByteView body) {
  std::map<std::uint32_t, StateRecord> out;
  if (body.size() < 4) return out;
  const std::size_t n = whole_records(body, 4, core::load_u32(body.data()), RECORD);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = body.data() + 4 + RECORD * i;
    const std::uint32_t state = core::load_u32(p + 4);
    // Records with another state are skipped without ending the read. If an id occurs twice, the
    // later record replaces the earlier.
    if (state != STATE_ACTIVE && state != STATE_DONE) continue;
    out[core::load_u32(p)] = StateRecord{state, core::load_u32(p + 8)};
  }
  return out;
}

std::map<std::uint32_t, Pick> parse_picks(core::ByteView body) {
  std::map<std::uint32_t, Pick> out;
  if (body.size() < 4) return out;
  const std::uint32_t count = core::load_u32(body.data());
  std::size_t pos = 4;
  for (std::uint32_t i = 0; i < count; ++i) {
    // pos does not pass the end of the body, so the subtraction cannot wrap. Twelve bytes are the
    // id, the target and the suspect count.
    if (body.size() - pos < 12) break;
    const std::uint8_t* p = body.data() + pos;
    const std::uint32_t n = core::load_u32(p + 8);
    // Divides the bytes left instead of multiplying n, which could overflow where sizes are 32
    // bits. It also bounds the reserve below by what the body holds.
    if ((body.size() - pos - 12) / 4 < n) break;  // a record cut by the end is left out
    Pick pick;
    pick.target = core::load_u32(p + 4);
    pick.suspects.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) pick.suspects.push_back(core::load_u32(p + 12 + 4 * k));
    out[core::load_u32(p)] = std::move(pick);
    // Records vary in length: one with 3 suspects takes 12 + 12 = 24 bytes.
    pos += 12 + 4 * static_cast<std::size_t>(n);
  }
  return out;
}

std::map<std::uint32_t, Spot> parse_treasure(core::ByteView body) {
  std::map<std::uint32_t, Spot> out;
  if (body.size() < 4) return out;
  const std::size_t n = whole_records(body, 4, core::load_u32(body.data()), SPOT_RECORD);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = body.data() + 4 + SPOT_RECORD * i;
    // A repeated quest id keeps its last spot.
    out[core::load_u32(p)] = Spot{core::load_u32(p + 4), core::load_u32(p + 8), core::load_u32(p + 12)};
  }
  return out;
}

std::optional<Reward> parse_reward(core::ByteView body) {
  if (body.size() < REWARD_HEAD) return std::nullopt;
  const std::uint8_t* p = body.data();
  Reward r;
  r.quest = core::load_u32(p);
  r.exp = core::load_u32(p + 4);
  r.gold = core::load_u32(p + 8);
  r.levels = core::load_u32(p + 12);
  r.level = core::load_u32(p + 16);
  // Each item takes 8 bytes, type then quantity. The count is cut to the pairs that fit.
  const std::size_t n = whole_records(body, REWARD_HEAD, core::load_u32(p + 20), 8);
  for (std::size_t i = 0; i < n; ++i)
    r.items.emplace_back(core::load_u32(p + REWARD_HEAD + 8 * i),
                         core::load_u32(p + REWARD_HEAD + 8 * i + 4));
  const std::size_t tail = REWARD_HEAD + 8 * n;
  // If the count claimed more items than fit, fewer than 8 bytes remain, so a broken item is not
  // taken for pet figures.
  const std::size_t left = body.size() - tail;
  // The trailing figures are optional: 12 bytes bring the three pet figures and 16 the forging exp
  // too. Without them the fields keep the defaults of Reward.
  if (left >= 12) {
    r.pet_exp = core::load_u32(p + tail);
    r.pet_levels = core::load_u32(p + tail + 4);
    r.pet_level = core::load_u32(p + tail + 8);
  }
  if (left >= 16) r.forging_exp = core::load_u32(p + tail + 12);
  return r;
}

std::map<std::uint32_t, Record> parse_records(core::ByteView body) {
  if (body.size() < 4) throw core::DecodeError("a quest records body is too short");
  std::map<std::uint32_t, Record> out;
  const std::uint64_t count = core::load_u32(body.data());
  // Kept in 64 bits so that adding a record's length cannot wrap.
  std::uint64_t off = 4;
  for (std::uint64_t i = 0; i < count && off + 13 <= body.size(); ++i) {
    const std::uint8_t* p = body.data() + off;
    const std::uint64_t n = p[12];
    // A text cut by the end of the body is kept as far as it goes: with a stated length of 20 and
    // 5 bytes left, 5 are read.
    const std::uint64_t have = std::min<std::uint64_t>(n, body.size() - (off + 13));
    Record rec{core::load_u32(p + 4),
               core::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(p + 13), have)),
               core::load_u32(p + 8)};
    out[core::load_u32(p)] = std::move(rec);
    // Advances by the stated length, not by the bytes read, so after a cut text the offset lies
    // past the end and the loop stops.
    off += 13 + n;
  }
  return out;
}

}  // namespace ks2::rules::quests
