/*
 * Finds the form of a beaten monster, draws a potion off it by tier and grade, and expands reward
 * specs into potion ids. The draw runs from drop_for through no_drop and form_for to pick a form,
 * then through tripod_weights to pick one of its grades. The data comes from the table that load
 * returns as a shared pointer, and references into it are good only while that pointer, or one
 * sharing its ownership, is held.
 */
#include "rules/shapeshift/forms.h"

#include <algorithm>
#include <set>

#include "rules/common/table_value.h"

namespace ks2::rules::shapeshift {

namespace {

using core::Json;

// The result may refer into `t`, so a caller must keep its table pointer for as long as it walks
// the tiers.
const std::vector<TripodTier>& tiers_of(const Table& t) {
  return t.tripod_tiers.empty() ? TIERS() : t.tripod_tiers;
}

// A spec field that is set: present and neither null, false, 0 nor empty.
const Json* set_field(const Json& spec, std::string_view key) {
  const Json& v = core::member(spec, key);
  return core::truthy(v) ? &v : nullptr;
}

std::optional<std::int64_t> int_of(const Json& v) {
  return table_value::integer_part(v);
}

}  // namespace

const std::vector<TripodTier>& TIERS() {
  static const std::vector<TripodTier> tiers{
      {"basic", 50, {{1, 1}}},
      {"intermediate", 30, {{2, 25}, {3, 10}}},
      {"best", 20, {{4, 4}, {5, 1}}},
  };
  return tiers;
}

std::map<std::string, Form> forms() {
  return load()->forms;
}

std::shared_ptr<const Form> form_for(std::string_view name) {
  std::shared_ptr<const Table> t = load();
  auto it = t->forms.find(norm(name));
  // The returned pointer shares ownership of the whole table, so the form stays valid after the
  // local pointer has gone.
  return it == t->forms.end() ? nullptr : std::shared_ptr<const Form>(t, &it->second);
}

std::optional<std::string> tier_of(std::int64_t grade) {
  const std::shared_ptr<const Table> t = load();
  for (const TripodTier& tier : tiers_of(*t)) {
    for (const auto& [g, weight] : tier.grades) {
      if (g == grade) return tier.tier;
    }
  }
  return std::nullopt;
}

// Each tier's chance is split among those of its grades the form has, by weight; tiers with none
// are left out and the rest is scaled to 1. With the built-in tiers and grades 1, 2 and 3, the
// shares are 50, 30 * 25 / 35 = 21.43 and 30 * 10 / 35 = 8.57. Divided by their sum, 80, they
// become 0.625, 0.268 and 0.107.
std::map<std::int64_t, double> tripod_weights(const std::vector<std::int64_t>& have_list) {
  const std::set<std::int64_t> have(have_list.begin(), have_list.end());
  std::vector<std::pair<std::int64_t, double>> out;  // in insertion order
  const std::shared_ptr<const Table> t = load();
  for (const TripodTier& tier : tiers_of(*t)) {
    std::vector<std::pair<std::int64_t, double>> grades;
    double total = 0.0;
    for (const auto& [g, weight] : tier.grades) {
      if (!have.contains(g)) continue;
      grades.emplace_back(g, std::max(0.0, weight));
      total += std::max(0.0, weight);
    }
    if (total == 0.0) continue;
    const double share = std::max(0.0, tier.chance);
    for (const auto& [g, weight] : grades) {
      // A grade listed in more than one tier collects a share from each of them.
      auto it = std::find_if(out.begin(), out.end(), [g = g](const auto& e) { return e.first == g; });
      if (it == out.end()) it = out.insert(out.end(), {g, 0.0});
      it->second = it->second + share * weight / total;
    }
  }
  double whole = 0.0;
  for (const auto& [g, share] : out) whole += share;
  std::map<std::int64_t, double> result;
  // No tier gave a share, so the grades are equally likely. With no grades at all the loop does
  // not run, nothing is divided by zero and the map comes back empty.
  if (whole == 0.0) {
    for (const std::int64_t g : have) result[g] = 1.0 / static_cast<double>(have.size());
    return result;
  }
  for (const auto& [g, share] : out) result[g] = share / whole;
  return result;
}

bool no_drop(std::string_view name) {
  const std::shared_ptr<const Table> t = load();
  const std::string key = norm(name);
  return std::find(t->no_drop.begin(), t->no_drop.end(), key) != t->no_drop.end();
}

std::optional<std::int64_t> drop_for(const std::vector<std::string>& names, rng::Source* rng) {
  // These pointers keep the table alive while `form` is in use below. A species named twice is in
  // the list twice and so is twice as likely to be chosen.
  std::vector<std::shared_ptr<const Form>> candidates;
  for (const std::string& name : names) {
    if (no_drop(name)) continue;
    // An entry is a candidate when present and not empty: {} draws nothing, while an entry
    // holding only other fields is chosen and then gives nothing for want of grades.
    if (auto form = form_for(name); form && !form->empty) candidates.push_back(std::move(form));
  }
  if (candidates.empty()) return std::nullopt;
  rng::Source& source = rng::or_default(rng);
  const Form& form = *source.choice(candidates);
  std::vector<std::int64_t> have;
  for (const auto& [g, id] : form.grades) have.push_back(g);
  const std::map<std::int64_t, double> weights = tripod_weights(have);
  if (weights.empty()) return std::nullopt;
  // The roll is used up grade by grade. With weights 0.625, 0.268 and 0.107, a roll of 0.7 leaves
  // 0.075 after grade 1 and falls below zero at grade 2, which is drawn. The strict test means a
  // grade of weight 0 cannot win here.
  double r = source.random();
  for (const auto& [g, weight] : weights) {  // ascending grades
    r -= weight;
    if (r < 0.0) return form.grades.at(g);
  }
  // Rounding can leave the weights summing to just under 1, so a roll near 1 may outlast the loop;
  // the highest grade takes it.
  return form.grades.at(weights.rbegin()->first);
}

// The first key that is set decides, in the order grade, grades, ids, kind. A grade of 0 counts as
// unset and falls through to the next key, while a set grade that cannot be read as a number gives
// an empty pool.
std::vector<std::int64_t> pool(const Json& spec_in) {
  const Json* spec = &spec_in;
  if (spec->is_object()) {
    if (const Json* grade = set_field(*spec, "grade")) {
      const auto g = int_of(*grade);
      return g ? of_grade(*g) : std::vector<std::int64_t>{};
    }
    if (const Json* grades = set_field(*spec, "grades")) {
      std::vector<std::int64_t> out;
      if (grades->is_array()) {
        for (const Json& g : *grades) {
          if (const auto n = int_of(g)) {
            const std::vector<std::int64_t> ids = of_grade(*n);
            out.insert(out.end(), ids.begin(), ids.end());
          }
        }
      }
      // Ids are sorted but not made unique: a grade listed twice puts its potions in the pool
      // twice.
      std::stable_sort(out.begin(), out.end());
      return out;
    }
    const Json* next = set_field(*spec, "ids");
    if (next == nullptr) next = &core::member(*spec, "kind");
    spec = next;
  }
  // Reached by the bare string and by an object whose ids or kind holds it.
  if (spec->is_string() && spec->get_ref<const std::string&>() == "saint") return saints();
  if (!spec->is_array()) return {};
  std::vector<std::int64_t> out;
  for (const Json& id : *spec) {
    const auto n = table_value::whole(id);
    if (n && is_potion(*n)) out.push_back(*n);
  }
  return out;
}

}  // namespace ks2::rules::shapeshift
