#include "server/accounts/store/migrations.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"
#include "rules/pets/pets.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

namespace stats = rules::stats;

namespace {

using Points = stats::Points;

// `v` rounded, half to even, when the whole number fits the stored figures' 64 bits; a
// figure past them comes only from a damaged store (a marker this system never wrote, or
// an experience figure no play reaches), and the load fails with the store as it was read.
std::int64_t carried_figure(double v, std::string_view marker) {
  constexpr double two63 = 9223372036854775808.0;
  const double r = std::nearbyint(v);
  if (!std::isfinite(r) || r >= two63 || r < -two63)
    throw core::DecodeError(
        std::string(marker) +
        " carries an experience figure past the whole numbers stored: the store is damaged (mend "
        "the figure, or start from a backup); nothing was changed");
  return static_cast<std::int64_t>(r);
}

// The largest factor a marker may hold: twice the top of the raise in force. A marker names the table the
// stored figures were last carried onto, which is the raise (its factors run from 1.0 to its top, 1.5656 at
// level 127), the plain table (1.0), or a table the migration tool carried them onto; the rules' raise lifts
// the chart by about half at most, so twice its top leaves a retuned raise room while a factor past it (1000
// carries 12,345 down to 14) is no raise of this chart but a damaged store.
constexpr double MOST_FACTOR = [] {
  double top = 1.0;
  for (const auto& p : stats::EXP_TABLE_RAISE) top = std::max(top, p.factor);
  return 2.0 * top;
}();

// The smallest: the ceiling's mirror, a table that much cheaper than the plain one. Below it
// (0.001 carries 12,345 up to 14 million, past the level's bar many times) is no table of this
// chart either, but a damaged store.
constexpr double LEAST_FACTOR = 1.0 / MOST_FACTOR;

Points plain_table() {
  return Points{{39, 1.0}};
}

Points read_marker(const Json& state) {
  const Json* m = field(state, EXP_TABLE_RAISE_KEY);
  if (!m || !core::truthy(*m)) return plain_table();
  if (!m->is_array()) throw core::DecodeError("exp_table_raise is not a list of [level, factor] pairs");
  Points out;
  for (const Json& pair : *m) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number() || !pair[1].is_number())
      throw core::DecodeError("exp_table_raise is not a list of [level, factor] pairs");
    const std::optional<std::int64_t> level = integer_of(pair[0]);
    if (!level) throw core::DecodeError("exp_table_raise holds a level that is not a whole number");
    const double factor = pair[1].get<double>();
    if (!std::isfinite(factor) || factor < LEAST_FACTOR || factor > MOST_FACTOR)
      throw core::DecodeError("exp_table_raise holds a factor that is no table's: " + pair[1].dump());
    out.push_back({*level, factor});
  }
  return out;
}

Json marker_of(const Points& points) {
  Json out = Json::array();
  for (const auto& p : points) out.push_back(Json::array({Json(p.level), Json(p.factor)}));
  return out;
}

// Calls f(character) for every character of every roster, in stored order.
template <class F>
void each_character(Json& state, F&& f) {
  Json* accts = field(state, ACCOUNTS);
  if (!accts || !accts->is_object()) return;
  for (auto& [identity, roster] : accts->items()) {
    if (!roster.is_array()) continue;
    for (Json& character : roster)
      if (character.is_object()) f(character);
  }
}

template <class F>
void each_pet(Json& character, F&& f) {
  Json* pets = field(character, "pets");
  if (!pets || !pets->is_array()) return;
  for (Json& pet : *pets)
    if (pet.is_object()) f(pet);
}

std::string exp_line(std::int64_t from, std::int64_t to) {
  return ": exp " + grouped(from) + " -> " + grouped(to);
}

// The stores of items a character keeps: its bag and its vault (either may be missing).
std::vector<Json*> item_stores(Json& character) {
  std::vector<Json*> out;
  if (Json* bag = field(character, "inventory"); bag && bag->is_object()) out.push_back(bag);
  if (Json* bank = field(character, "bank"); bank && bank->is_object())
    if (Json* items = field(*bank, "items"); items && items->is_object()) out.push_back(items);
  return out;
}

}  // namespace

std::vector<std::string> rescale_exp_table(Json& state, std::optional<Points> to) {
  const Points want = to ? *to : Points(stats::EXP_TABLE_RAISE.begin(), stats::EXP_TABLE_RAISE.end());
  const Points had = read_marker(state);
  if (had == want) return {};
  // Every figure is carried first and written only once all fit: a damaged marker fails
  // the load with the store as it was read.
  std::vector<std::string> lines;
  std::vector<std::pair<Json*, std::int64_t>> writes;
  each_character(state, [&](Json& c) {
    const std::int64_t lv = int_field(c, "level", 1);
    const std::int64_t rb = int_field(c, "reborn", 0);
    const double ratio = stats::table_raise(lv, want) / stats::table_raise(lv, had);
    const std::int64_t exp = int_field(c, "exp", 0);
    if (exp != 0 && ratio != 1.0) {
      const double table = static_cast<double>(
          stats::EXP_TABLE[static_cast<std::size_t>(std::clamp<std::int64_t>(lv, 1, 160))]);
      const std::int64_t need = carried_figure(
          table * stats::table_raise(lv, want) * stats::reborn_exp_factor(lv, rb), EXP_TABLE_RAISE_KEY);
      const std::int64_t carried = carried_figure(static_cast<double>(exp) * ratio, EXP_TABLE_RAISE_KEY);
      const double old_need = static_cast<double>(need) / ratio;
      const std::int64_t now = static_cast<double>(exp) < old_need ? std::min(carried, need - 1) : carried;
      writes.emplace_back(&c, now);
      lines.push_back(text_field(c, "name") + " L" + std::to_string(lv) + " R" + std::to_string(rb) +
                      exp_line(exp, now));
    }
    each_pet(c, [&](Json& pet) {
      const std::int64_t plv = int_field(pet, "level", 1);
      const double pr = stats::table_raise(plv, want) / stats::table_raise(plv, had);
      const std::int64_t pexp = int_field(pet, "exp", 0);
      if (pexp == 0 || pr == 1.0) return;
      const std::int64_t now = carried_figure(static_cast<double>(pexp) * pr, EXP_TABLE_RAISE_KEY);
      writes.emplace_back(&pet, now);
      lines.push_back(text_field(c, "name") + "/" + text_field(pet, "name") + " L" + std::to_string(plv) +
                      exp_line(pexp, now));
    });
  });
  for (const auto& [record, exp] : writes) (*record)["exp"] = exp;
  state[std::string(EXP_TABLE_RAISE_KEY)] = marker_of(want);
  return lines;
}

std::vector<std::string> rescale_pet_reborn_table(Json& state, bool on) {
  const Json* marker = field(state, PET_REBORN_TABLE_KEY);
  if ((marker && core::truthy(*marker)) == on) return {};
  // As the character rescale: every figure is carried first and written only once all fit.
  std::vector<std::string> lines;
  std::vector<std::pair<Json*, std::int64_t>> writes;
  each_character(state, [&](Json& c) {
    each_pet(c, [&](Json& pet) {
      const std::int64_t plv = int_field(pet, "level", 1);
      const std::int64_t prb = rules::pets::reborn_of(pet);
      const double factor = stats::reborn_exp_factor(plv, prb);
      const std::int64_t pexp = int_field(pet, "exp", 0);
      if (pexp == 0 || factor == 1.0) return;
      const std::int64_t now =
          carried_figure(on ? static_cast<double>(pexp) * factor : static_cast<double>(pexp) * (1.0 / factor),
                         PET_REBORN_TABLE_KEY);
      writes.emplace_back(&pet, now);
      lines.push_back(text_field(c, "name") + "/" + text_field(pet, "name") + " L" + std::to_string(plv) +
                      " R" + std::to_string(prb) + exp_line(pexp, now));
    });
  });
  for (const auto& [pet, exp] : writes) (*pet)["exp"] = exp;
  if (on)
    state[std::string(PET_REBORN_TABLE_KEY)] = true;
  else
    state.erase(std::string(PET_REBORN_TABLE_KEY));
  return lines;
}

namespace {

// The members the backfill writes on an older record, in its order: `put(key, make)`, with
// `make()` what a record without the member gets (the bars at the record's full figures,
// read once, when the first of them is missing).
template <class Put>
void each_level_field(const Json& c, const Services& services, Put&& put) {
  const auto value = [](auto v) { return [v] { return Json(v); }; };
  put("level", value(1));
  put("reborn", value(0));
  put("allocated", [] {
    Json a = Json::object();
    for (const std::string_view attr : stats::ATTRS) a[std::string(attr)] = 0;
    return a;
  });
  put("unspent_points", value(0));
  put("inventory", [] { return Json::object(); });
  std::optional<Maxima> full;
  const auto bars = [&]() -> const Maxima& {
    if (!full) full = services.char_stats(c);
    return *full;
  };
  put("hp", [&] { return Json(bars().max_hp); });
  put("mp", [&] { return Json(bars().max_mp); });
  put("exp", value(0));
  put("gold", value(0));
  put("quests", [] { return Json::object(); });
  put("location", value(nullptr));
  put("pets", [] { return Json::array(); });
  put("active_pet", value(nullptr));
  put("follow_pet", value(nullptr));
  put("next_pet_uid", value(1));
  put("reputation", value(0));
  put("online_seconds", value(0));
  put("titles", [] { return Json::array(); });
  put("title", value(0));
  put("master", value(nullptr));
  put("disciples", [] { return Json::array(); });
  put("redeem_points", value(0));
  put("forging_exp", value(0));
  put("hurricane", value(0));
}

}  // namespace

Json& ensure_level_fields(Json& c, const Services& services) {
  each_level_field(c, services, [&](std::string_view key, auto make) {
    if (!c.contains(key)) c[std::string(key)] = make();
  });
  return c;
}

bool has_level_fields(const Json& c, const Services& services) {
  if (!c.is_object()) return false;
  bool all = true;
  each_level_field(c, services, [&](std::string_view key, auto) { all = all && c.contains(key); });
  return all;
}

std::vector<std::string> retire_held_items(Json& state) {
  std::vector<std::string> lines;
  each_character(state, [&](Json& c) {
    std::int64_t n = 0;
    for (Json* store : item_stores(c))
      for (auto& [slot, entry] : store->items()) n += rules::items_seam::retire_entry(entry);
    if (n != 0)
      lines.push_back(text_field(c, "name") + ": " + std::to_string(n) + " retired item(s) replaced");
  });
  return lines;
}

std::vector<std::string> adopt_tripod_counts(Json& state, std::int64_t charges) {
  const std::int64_t cap = std::max<std::int64_t>(1, charges) - 1;
  const std::int64_t tripod = rules::shapeshift::DRAGON_TRIPOD;
  std::vector<std::string> lines;
  each_character(state, [&](Json& c) {
    const std::vector<Json*> stores = item_stores(c);
    std::int64_t found = 0;
    const auto take = [&](Json& row) {
      if (!row.is_object()) return;
      const auto it = row.find("absorbed");
      if (it == row.end()) return;
      // A damaged file's count below 0 adds nothing, and the sum stops at the largest
      // whole number rather than overflow.
      const std::int64_t n = std::max<std::int64_t>(0, core::truthy(*it) ? integer_of(*it).value_or(0) : 0);
      found = n > std::numeric_limits<std::int64_t>::max() - found ? std::numeric_limits<std::int64_t>::max()
                                                                   : found + n;
      row.erase(it);
    };
    for (Json* store : stores) {
      for (auto& [slot, entry] : store->items()) {
        take(entry);
        if (Json* sack = field(entry, "sack"); sack && (sack->is_object() || sack->is_array()))
          for (Json& row : *sack) take(row);
      }
    }
    if (found == 0) return;
    const std::int64_t limit = rules::items_seam::max_stack(tripod);
    for (Json* store : stores) {
      std::vector<std::pair<std::int64_t, std::string>> slots;
      for (const auto& [slot, entry] : store->items())
        if (const auto n = rules::table_value::integer_text(slot)) slots.emplace_back(*n, slot);
      std::sort(slots.begin(), slots.end());
      Json* keep = nullptr;
      std::vector<std::string> emptied;
      for (const auto& [n, slot] : slots) {
        Json& entry = (*store)[slot];
        const Json* type = field(entry, "type");
        const std::int64_t t = type && core::truthy(*type) ? integer_of(*type).value_or(0) : 0;
        if (t != tripod || rules::items_seam::has_state(entry)) continue;
        if (!keep || int_field(*keep, "qty", 1) >= limit) {
          keep = &entry;
          continue;
        }
        const std::int64_t qty = int_field(entry, "qty", 1);
        const std::int64_t move = std::min(qty, limit - int_field(*keep, "qty", 1));
        (*keep)["qty"] = int_field(*keep, "qty", 1) + move;
        entry["qty"] = qty - move;
        if (qty - move <= 0)
          emptied.push_back(slot);
        else
          keep = &entry;
      }
      for (const std::string& slot : emptied) store->erase(slot);
    }
    // Held to the counts' range, 0 to `cap`, whatever the file held.
    const std::int64_t held = std::clamp<std::int64_t>(int_field(c, "tripod_absorbed", 0), 0, cap);
    c["tripod_absorbed"] = held + std::min(cap - held, found);
    lines.push_back(text_field(c, "name") + ": Tripod count " + std::to_string(found) +
                    " moved onto the character");
  });
  return lines;
}

std::vector<std::string> carry_back_to_plain_tables(Settings settings, EventLoop& loop) {
  // The file's own markers name the tables its figures follow; the store's load would carry
  // them onto the rules' tables first.
  std::error_code ec;
  if (!fs::exists(settings.path, ec)) return {};
  const Json held = parse_store_text(core::read_file(settings.path));
  const Json* pets = field(held, PET_REBORN_TABLE_KEY);
  if (read_marker(held) == plain_table() && !(pets && core::truthy(*pets))) return {};
  settings.save_delay = 0;
  CharacterStore store(std::move(settings), loop);
  Json& doc = store.document();
  std::vector<std::string> lines = rescale_exp_table(doc, plain_table());
  for (std::string& line : rescale_pet_reborn_table(doc, false)) lines.push_back(std::move(line));
  store.save();
  store.flush();
  return lines;
}

}  // namespace ks2::server::accounts
