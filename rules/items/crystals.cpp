/*
 * Recognises crystals by their catalog name, remembering each grade found in a map guarded by
 * g_grades_mu, and writes the three parcel tables into the authored catalog as quest items.
 */
#include "rules/items/crystals.h"

#include <mutex>
#include <unordered_map>

#include "rules/items/authored.h"
#include "rules/items/detail.h"

namespace ks2::rules::items {

namespace {

constexpr std::string_view CRYSTAL_NAME = "Magical Crystal ";

std::mutex g_grades_mu;
std::unordered_map<ItemType, std::int64_t> g_grades;  // design name: _crystal_grades

// The grade a whole name gives: "Magical Crystal " and one digit 1 to 9 (the design's
// pattern _CRYSTAL_RE, "^Magical Crystal ([1-9])$", tested without a pattern); else 0.
std::int64_t grade_of_name(std::string_view name) {
  // The exact length is checked first, so "Magical Crystal 10" gives 0 and "Magical Crystal 7"
  // goes on to give 7.
  if (name.size() != CRYSTAL_NAME.size() + 1 || !name.starts_with(CRYSTAL_NAME)) return 0;
  const char digit = name.back();
  return digit >= '1' && digit <= '9' ? digit - '0' : 0;
}

template <std::size_t N>
void add_table(Catalog& catalog, const std::array<Parcel, N>& table, std::string_view suffix) {
  for (const Parcel& p : table) {
    std::string desc(p.desc);
    desc += suffix;
    catalog.put(p.type, make_entry(p.name, desc, p.icon, false, 0, core::Json{{"quest", true}}));
  }
}

}  // namespace

void detail::reset_crystals() {
  std::lock_guard lock(g_grades_mu);
  g_grades.clear();
}

std::int64_t crystal_grade(ItemType type) {
  {
    std::lock_guard lock(g_grades_mu);
    if (auto it = g_grades.find(type); it != g_grades.end()) return it->second;
  }
  // The lock is not held during the catalog lookup. Two threads may work out the same grade at
  // once; emplace then keeps the first.
  const std::int64_t grade = grade_of_name(get_raw(type)->name);
  if (grade != 0) {
    std::lock_guard lock(g_grades_mu);
    g_grades.emplace(type, grade);
  }
  return grade;
}

void add_parcels(Catalog& catalog) {
  // The suffix starts with a space because it is joined straight onto the description.
  add_table(catalog, PARCELS, " A guild delivery.");
  add_table(catalog, WEDNESDAY_PARCELS, "");
  add_table(catalog, DIRA_PARCELS, "");
}

}  // namespace ks2::rules::items
