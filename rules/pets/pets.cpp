/*
 * Answers questions about pets from two JSON sources: the cached species table and the stored pet
 * record. SpeciesTable::parse builds the table, load hands it out, and the egg, rate and name
 * lookups walk its entries in row order. The growth functions read a species' range from its
 * entry, and remap_growth carries older records over to newer ranges, using a tag in the record to
 * know where it stopped. The bond readers accept records from before and after split_bond, and
 * can_reborn combines them with the character's fields.
 */
#include "rules/pets/pets.h"

#include <algorithm>
#include <set>

#include "core/arith.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/common/table_value.h"
#include "rules/items/containers.h"

namespace ks2::rules::pets {

namespace items = rules::items;

namespace {

// A missing key and a stored null look the same through this reader; code that must tell them
// apart asks has() first. The result refers into `object`, or to the one static null.
const Json& member(const Json& object, std::string_view key) {
  static const Json none;
  if (!object.is_object()) return none;
  auto it = object.find(std::string(key));
  return it == object.end() ? none : *it;
}

bool has(const Json& object, std::string_view key) {
  return object.is_object() && object.contains(std::string(key));
}

double real_of(const Json& v, std::string_view what) {
  if (auto d = table_value::real(v, {.booleans = true})) return *d;
  throw core::ValueError(std::string(what) + ": not a number: " + v.dump());
}

// "x or default" of an integer field: absent or falsy reads `fallback`.
Int int_or(const Json& record, std::string_view key, Int fallback) {
  const Json& v = member(record, key);
  if (!core::truthy(v)) return fallback;
  return int_of(v, key);
}

double round3(double x) {
  return core::round_half_even(x, 3);
}

// Non-text values become their compact JSON text, so a name or tier written as the number 7
// compares as "7".
std::string text_of(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// A half-mended table must not turn into pets without species: the last good table stays
// in force until the file reads again, and a file gone for a moment keeps it too.
// design name: _pets_cache (the table and the stamp it was read at).
table_file::TableFile<SpeciesTable>& table() {
  static table_file::TableFile<SpeciesTable> t(
      {.name = "data/pets.json",
       .logger = "ks2.pets",
       .path_version = data_dir::generation,  // asked for at every pet looked at
       .keep_missing = true,
       .keep_last_good = true,
       .unreadable =
           [](const std::string& why, bool kept) {
             core::log::get("ks2.pets")
                 ->error("data/pets.json unreadable: {}; {}", why,
                         kept ? "the species table read before stays in force"
                              : "no species are known until it is mended");
           }},
      [] { return pets_path(); }, [](std::string_view text) { return SpeciesTable::parse(text); });
  return t;
}

}  // namespace

Int int_of(const Json& v, std::string_view what) {
  if (auto i = table_value::integer_part(v, {.booleans = true})) return *i;
  throw core::ValueError(std::string(what) + ": not an integer: " + v.dump());
}

// ---- the species table

std::shared_ptr<const Json> SpeciesTable::find(Int id) const {
  // The entry is handed out as a shared pointer, so it outlives a later reload of the table.
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : entries_[it->second];
}

SpeciesTable SpeciesTable::parse(std::string_view text) {
  const Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  SpeciesTable t;
  const Json& rows = member(doc, "pets");
  // A file without the `pets` key is an empty table, while a `pets` that is present but null is
  // refused below.
  if (rows.is_null() && !doc.contains("pets")) return t;
  if (!rows.is_array()) throw core::DecodeError("pets is not a list");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& row = rows[i];
    if (!row.is_object()) throw core::DecodeError("row " + std::to_string(i + 1) + " is not an object");
    if (!row.contains("id")) throw core::DecodeError("row " + std::to_string(i + 1) + " has no id");
    // The booleans option used by int_of is left off here. One bad row throws and rejects the
    // whole text, so no partly built table is returned.
    const auto id = table_value::integer_part(row["id"]);
    if (!id)
      throw core::DecodeError("row " + std::to_string(i + 1) +
                              ": the id is not a whole number: " + row["id"].dump());
    auto entry = std::make_shared<const Json>(row);
    // Rows with ids 5, 9, 5 leave two entries: the third row's in place 0 and id 9's in place 1.
    // The index stores places, so entries must not be reordered after this.
    if (auto it = t.index_.find(*id); it != t.index_.end()) {
      t.entries_[it->second] = std::move(entry);  // the later row, in the earlier one's place
    } else {
      t.index_.emplace(*id, t.entries_.size());
      t.entries_.push_back(std::move(entry));
    }
  }
  return t;
}

std::filesystem::path pets_path() {
  return data_dir::file("pets.json");
}

std::shared_ptr<const SpeciesTable> load() {
  return table().get();
}

void reset_cache() {
  table().invalidate();
}

std::shared_ptr<const Json> species(Int id) {
  return load()->find(id);
}

std::vector<std::shared_ptr<const Json>> all_species() {
  return load()->entries();
}

std::string species_name_of(Int species_id) {
  const auto spec = species(species_id);
  if (!spec) return {};
  const Json& name = member(*spec, "name");
  return name.is_null() ? std::string() : text_of(name);
}

std::string species_name(const Json& pet) {
  return species_name_of(int_or(pet, "species", 0));
}

AttrInts rate_max() {
  AttrInts top;
  // Starting at 1 keeps growth_pluses from dividing by zero when the table is empty or an
  // attribute has no rate.
  top.values.fill(1);
  for (const auto& entry : load()->entries()) {
    const Json& rates = member(*entry, "rates");
    for (std::string_view attr : stats::ATTRS) top[attr] = std::max(top[attr], int_or(rates, attr, 0));
  }
  return top;
}

AttrInts growth_pluses(const Json* spec) {
  // The temporary is not an object, so member returns its static null and the reference stays
  // valid after this line.
  const Json& rates = spec ? member(*spec, "rates") : member(Json(), "rates");
  const AttrInts top = rate_max();
  AttrInts out;
  for (std::string_view attr : stats::ATTRS) {
    const Json& v = member(rates, attr);
    const double rate = core::truthy(v) ? real_of(v, attr) : 0.0;
    // A rate of 10 against a table maximum of 30 gives 10 / 30 * 21 = 7 marks. A rate of 0 gives
    // 0, which the clamp lifts to 1.
    const double marks = rate / static_cast<double>(top[attr]) * static_cast<double>(PLUS_MAX);
    out[attr] = std::clamp<Int>(core::round_to<Int>(marks), 1, PLUS_MAX);
  }
  return out;
}

Int base_rate(const Json* spec, std::string_view stat) {
  if (!spec) return 0;
  return int_or(member(*spec, "rates"), stat, 0);
}

bool is_max_growth_egg(Int item_type) {
  return items::max_growth_species(item_type).has_value();
}

std::shared_ptr<const Json> species_for_egg(Int item_type) {
  // A highest-growth egg is settled here by species id: if that species is not in the table the
  // answer is null, and the egg column is not searched. For other eggs the first matching row
  // wins.
  if (const auto sid = items::max_growth_species(item_type)) return species(*sid);
  for (const auto& entry : load()->entries()) {
    const Json& egg = member(*entry, "egg");
    if (!egg.is_null() && int_of(egg, "egg") == item_type) return entry;
  }
  return nullptr;
}

std::vector<Int> egg_types() {
  std::vector<Int> out;
  for (const auto& entry : load()->entries()) {
    const Json& egg = member(*entry, "egg");
    if (egg.is_null()) continue;
    const Int type = int_of(egg, "egg");
    // An egg of 0 means the species has none, in agreement with hatches(). Repeated types are not
    // removed from the list.
    if (type != 0) out.push_back(type);
  }
  for (const items::GrowthEgg& egg : items::MAX_GROWTH_EGGS) out.push_back(egg.type);
  return out;
}

namespace {

// Keeps species without an egg, or with a falsy one such as 0, out of the tier and name pools.
bool hatches(const Json& entry) {
  const Json& egg = member(entry, "egg");
  return has(entry, "egg") && !egg.is_null() && core::truthy(egg);
}

}  // namespace

std::vector<std::shared_ptr<const Json>> species_in_tier(std::string_view tier) {
  std::vector<std::shared_ptr<const Json>> out;
  for (const auto& entry : load()->entries()) {
    const Json& t = member(*entry, "tier");
    if (t.is_string() && t.get_ref<const std::string&>() == tier && hatches(*entry)) out.push_back(entry);
  }
  return out;
}

std::vector<std::shared_ptr<const Json>> species_named(const std::vector<std::string>& names) {
  // The set serves only as a membership test: the result follows the table's row order, a name
  // given twice adds nothing, and two species sharing a name are both returned.
  const std::set<std::string> wanted(names.begin(), names.end());
  std::vector<std::shared_ptr<const Json>> out;
  for (const auto& entry : load()->entries()) {
    const Json& name = member(*entry, "name");
    if (has(*entry, "name") && wanted.contains(text_of(name)) && hatches(*entry)) out.push_back(entry);
  }
  return out;
}

std::vector<std::shared_ptr<const Json>> egg_pool(const Json& amount) {
  if (amount.is_object()) {
    if (!amount.contains("tier")) throw core::NotFoundError("a tier egg's pool has no tier");
    std::set<std::string> leave;
    // An absent `except` reads as null, which has no elements to loop over, so the whole tier
    // remains.
    for (const Json& n : member(amount, "except")) leave.insert(text_of(n));
    std::vector<std::shared_ptr<const Json>> out;
    for (auto& entry : species_in_tier(text_of(amount["tier"]))) {
      if (!leave.contains(text_of(member(*entry, "name")))) out.push_back(std::move(entry));
    }
    return out;
  }
  if (amount.is_array()) {
    std::vector<std::string> names;
    for (const Json& n : amount) names.push_back(text_of(n));
    return species_named(names);
  }
  return species_in_tier(text_of(amount));
}

// ---- growth

const ResetStone* reset_stone(std::string_view kind) {
  for (const ResetStone& s : RESET_STONES)
    if (s.kind == kind) return &s;
  return nullptr;
}

// Tags are compared as text, so they must sort in the order of the steps, and the last must be
// GROWTH_REMAP_TAG, which new pets carry. `olds` is the range a growth was rolled in before the
// step. Species 87 shows why `news` exists: its range moved twice, so the first step must land on
// 1.1 to 1.15, the range the second step takes as old, and not on today's.
const std::vector<RemapStep>& growth_remaps() {
  static const std::vector<RemapStep> steps{
      {"2026-10-21",
       {{18, {1.3, 1.4}},
        {19, {1.3, 1.4}},
        {22, {1.15, 1.2}},
        {23, {1.1, 1.15}},
        {27, {1.1, 1.15}},
        {42, {1.4, 1.5}},
        {57, {1.1, 1.15}},
        {67, {1.25, 1.3}},
        {76, {1.15, 1.2}},
        {80, {1.2, 1.25}},
        {87, {1.28, 1.33}},
        {106, {1.1, 1.15}},
        {107, {1.25, 1.25}}},
       {{87, {1.1, 1.15}}}},
      {"2026-10-23",
       {{26, {1.142, 1.173}},
        {38, {1.15, 1.2}},
        {43, {1.15, 1.2}},
        {44, {1.15, 1.2}},
        {48, {1.15, 1.2}},
        {87, {1.1, 1.15}}},
       {}},
      {GROWTH_REMAP_TAG,
       {{61, {1.4, 1.4}}, {83, {1.3, 1.4}}, {84, {1.3, 1.4}}, {85, {1.3, 1.4}}, {86, {1.3, 1.4}}},
       {}},
  };
  return steps;
}

Range growth_range(const Json& spec) {
  if (!has(spec, "growth")) return {DEFAULT_GROWTH, DEFAULT_GROWTH};
  const Json& g = spec["growth"];
  if (g.is_array()) {
    if (g.empty()) return {DEFAULT_GROWTH, DEFAULT_GROWTH};
    // Only the first and last elements count, in either order. A lone number or a list of one
    // gives a range of zero width.
    const double a = real_of(g.front(), "growth");
    const double b = real_of(g.back(), "growth");
    return {std::min(a, b), std::max(a, b)};
  }
  const double x = real_of(g, "growth");
  return {x, x};
}

double roll_growth(const Json& spec, rng::Source* rng) {
  const auto [low, high] = growth_range(spec);
  return round3(rng::or_default(rng).uniform(low, high));
}

bool is_shiny(const Json* spec, std::optional<double> growth, Int reborn) {
  if (!spec || !growth) return false;
  // The ceiling rises by 0.1 with each rebirth: a range topping out at 1.5 with two rebirths needs
  // 1.7. The small allowance absorbs floating-point error and is far below the 0.001 step of a
  // stored growth.
  const double ceiling =
      growth_range(*spec).second + REBORN_GROWTH_BONUS * static_cast<double>(std::max<Int>(reborn, 0));
  return *growth >= round3(ceiling) - 0.000001;
}

double reset_growth(const Json& spec, Int reborn, rng::Source* rng) {
  // The old growth plays no part: the roll is fresh, and only the rebirth bonus is added back, not
  // what growth items gave.
  const double r = roll_growth(spec, rng);
  return round3(r + REBORN_GROWTH_BONUS * static_cast<double>(std::max<Int>(reborn, 0)));
}

bool remap_growth(Json& pet) {
  if (!pet.is_object() || !pet.contains("growth") || pet["growth"].is_null()) return false;
  const Int sid = int_or(pet, "species", 0);
  bool changed = false;
  for (const RemapStep& step : growth_remaps()) {
    const Json& stamp = member(pet, "growth_remap");
    // The stamp is read again on each pass because the step before may have moved it. A record
    // without one compares as empty text, which sorts before the tags, so no step is skipped for
    // it.
    if ((stamp.is_null() ? std::string() : text_of(stamp)) >= step.tag) continue;
    auto old =
        std::find_if(step.olds.begin(), step.olds.end(), [&](const auto& e) { return e.first == sid; });
    if (old == step.olds.end()) continue;
    const auto spec = species(sid);
    // The pet keeps its old stamp, so a later call tries this step again once the species is
    // known.
    if (!spec) return changed;
    const GrowthCounts counts = growth_item_counts(pet);
    // Rebirth and item bonuses sit on top of the rolled growth, so they are taken off before its
    // place in the range is measured and put back afterwards. With one rebirth and one eye, 1.55
    // counts as a roll of 1.35.
    double extra = REBORN_GROWTH_BONUS * static_cast<double>(std::max<Int>(int_or(pet, "reborn", 0), 0));
    double items = 0.0;
    // Relies on the eye being first and the bone second in GROWTH_ITEMS. A further item would need
    // its own line here and its own field in GrowthCounts.
    items += GROWTH_ITEMS[0].add * static_cast<double>(counts.eye);
    items += GROWTH_ITEMS[1].add * static_cast<double>(counts.bone);
    extra = extra + items;
    const auto [lo, hi] = old->second;
    double share = 1.0;
    // The pet keeps its relative place: 1.305 in 1.28 to 1.33 is a share of 0.5, which becomes
    // 1.125 in 1.1 to 1.15. An old range of zero width has no places, so the share stays 1 and the
    // pet gets the new top.
    if (hi > lo) share = std::clamp(((real_of(pet["growth"], "growth") - extra) - lo) / (hi - lo), 0.0, 1.0);
    auto fresh =
        std::find_if(step.news.begin(), step.news.end(), [&](const auto& e) { return e.first == sid; });
    const auto [new_lo, new_hi] = fresh != step.news.end() ? fresh->second : growth_range(*spec);
    pet["growth"] = round3((new_lo + share * (new_hi - new_lo)) + extra);
    pet["growth_remap"] = std::string(step.tag);
    changed = true;
  }
  return changed;
}

GrowthCounts growth_item_counts(const Json& pet) {
  const Json& got = member(pet, "growth_items");
  return {int_or(got, "eye", 0), int_or(got, "bone", 0)};
}

std::optional<std::string> can_take_growth(const Json& pet, std::string_view kind) {
  auto item = std::find_if(GROWTH_ITEMS.begin(), GROWTH_ITEMS.end(),
                           [&](const GrowthItem& g) { return g.kind == kind; });
  if (item == GROWTH_ITEMS.end()) return std::string(DOES_NOTHING);
  // `max` is the number a pet may take in total: with three bones a fourth is allowed, with four
  // the refusal follows.
  if (growth_item_counts(pet).of(kind) < item->max) return std::nullopt;
  const Json& name = member(pet, "name");
  std::string line(REFUSE_GROWTH_MAX);
  const std::string who = has(pet, "name") && !name.is_null() ? text_of(name) : std::string(YOUR_PET);
  line.replace(line.find("{name}"), 6, who);
  line.replace(line.find("{item}"), 6, item->name);
  return line;
}

// ---- intimacy, loyalty and the rebirth gate

namespace {

// An unsplit record's counter: its `loyalty` (INTIMACY_AT_HATCH when missing, 0 when falsy).
Int old_counter(const Json& pet) {
  if (!has(pet, "loyalty")) return INTIMACY_AT_HATCH;
  const Json& v = pet["loyalty"];
  return core::truthy(v) ? int_of(v, "loyalty") : 0;
}

}  // namespace

bool split_bond(Json& pet) {
  if (!pet.is_object() || pet.contains("intimacy")) return false;
  // The old counter must be read before `loyalty` is overwritten. A record holding only a loyalty
  // of 340 becomes intimacy 340 and loyalty 100; the `intimacy` key then marks it as split, so a
  // second call does nothing.
  pet["intimacy"] = std::max<Int>(0, old_counter(pet));
  pet["loyalty"] = MAX_LOYALTY;
  return true;
}

Int intimacy_of(const Json& pet) {
  // Gives an unsplit record the value split_bond would store, without changing the record.
  // Negative counters read as 0, and no upper limit is applied.
  if (!has(pet, "intimacy")) return std::max<Int>(0, old_counter(pet));
  const Json& v = pet["intimacy"];
  return std::max<Int>(0, core::truthy(v) ? int_of(v, "intimacy") : 0);
}

Int loyalty_of(const Json& pet) {
  // In an unsplit record the `loyalty` key holds what is now intimacy, so it must not be read as
  // loyalty here.
  if (!has(pet, "intimacy")) return MAX_LOYALTY;
  if (!has(pet, "loyalty")) return MAX_LOYALTY;
  const Json& v = pet["loyalty"];
  return std::clamp<Int>(core::truthy(v) ? int_of(v, "loyalty") : 0, 0, MAX_LOYALTY);
}

double disobey_chance(double loyalty) {
  const Int l = std::max<Int>(0, core::trunc_to<Int>(loyalty));
  if (l >= LOYALTY_OBEY_FLOOR) return 0.0;
  // The chance runs in a straight line from 0.2 at loyalty 59 to 0.8 at 0, and drops to none from
  // 60. At 30 the shortfall is 29 / 59, giving 0.4949. Fractions are cut first, so 59.9 counts as
  // 59.
  const double shortfall = static_cast<double>(LOYALTY_OBEY_FLOOR - 1 - l) /
                           static_cast<double>(std::max<Int>(1, LOYALTY_OBEY_FLOOR - 1));
  return core::round_half_even(DISOBEY_MIN + (DISOBEY_MAX - DISOBEY_MIN) * shortfall, 4);
}

Int reborn_of(const Json& pet) {
  return std::clamp<Int>(int_or(pet, "reborn", 0), 0, stats::MAX_REBORN);
}

Int level_cap(const Json& pet) {
  return stats::level_cap(reborn_of(pet));
}

Int reborn_level(const Json& pet) {
  // A pet must stand at the level cap of its present tier to be reborn.
  return level_cap(pet);
}

int can_reborn(const Json& character, const Json* pet) {
  if (!pet) return REBORN_NO_PET;
  const Int tier = reborn_of(*pet);
  if (tier >= stats::MAX_REBORN) return REBORN_AT_MAX;
  // Only a missing key takes its default here: a present value must be a number.
  const auto field = [](const Json& record, std::string_view key, Int fallback) {
    return has(record, key) ? int_of(record[std::string(key)], key) : fallback;
  };
  // The order of the tests decides which reason is reported when several fail. The character has
  // to be ahead of the pet: a pet reborn once needs a character reborn at least twice.
  if (field(character, "reborn", 0) <= tier) return REBORN_CHAR_TIER;
  if (field(character, "reputation", 0) < REBORN_REPUTATION) return REBORN_REPUTATION_SHORT;
  if (field(*pet, "level", 1) < reborn_level(*pet)) return REBORN_LEVEL_SHORT;
  if (intimacy_of(*pet) < REBORN_INTIMACY) return REBORN_INTIMACY_SHORT;
  return REBORN_OK;
}

}  // namespace ks2::rules::pets
