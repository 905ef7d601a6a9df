/*
 * Keeps the pool table of redeem.json in one cached table file and answers look-ups from the
 * snapshot it hands out. parse_pools turns the bytes into an ordered list of names plus a map by
 * name. pool and full_pool_name each take one snapshot and work on that alone, so a reload in
 * between cannot mix two tables.
 */
#include "rules/mentor/pools.h"

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"

namespace ks2::rules::mentor {

namespace {

// The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
// the comparison.
bool ascii(std::string_view s) {
  for (const char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

table_file::TableFile<Pools>& table() {
  static table_file::TableFile<Pools> t(
      {.name = std::string(REDEEM_FILE), .logger = "ks2.mentor", .watched = false},
      [] { return redeem_path(); }, parse_pools);
  return t;
}

}  // namespace

std::filesystem::path redeem_path() {
  return data_dir::file(REDEEM_FILE);
}

Pools parse_pools(std::string_view bytes) {
  if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
  const core::Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  Pools out;
  const auto it = doc.find("pools");
  // A missing or null "pools" is a valid empty table; a value of another type throws and fails the
  // whole file.
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_object()) throw core::DecodeError("pools is not an object");
  for (const auto& [name, spec] : it->items()) {
    if (!spec.is_object()) throw core::DecodeError("the pool '" + name + "' is not an object");
    if (!ascii(name)) {
      core::log::get("ks2.mentor")
          ->warn("redeem.json: the pool name '{}' is not plain ASCII; the pool is left out", name);
      continue;
    }
    // Only a name new to the map goes into the list, so the two stay in step and full_pool_name
    // cannot count one pool twice.
    if (out.by_name.emplace(name, spec).second) out.names.push_back(name);
  }
  return out;
}

std::shared_ptr<const Pools> pools() {
  return table().get();
}

std::shared_ptr<const core::Json> pool(std::string_view name) {
  std::shared_ptr<const Pools> t = pools();
  const auto it = t->by_name.find(name);
  if (it == t->by_name.end()) return nullptr;
  // The pointer aims at the one pool object but shares ownership of the whole table, so it stays
  // valid after a reload swaps the table.
  return std::shared_ptr<const core::Json>(t, &it->second);
}

std::string currency_field(const core::Json* spec) {
  std::string currency = "redeem";
  if (spec && spec->is_object())
    if (const auto it = spec->find("currency");
        it != spec->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      currency = it->get<std::string>();
  for (const auto& [name, field] : CURRENCY_FIELDS)
    if (name == currency) return std::string(field);
  return "redeem_points";
}

std::string full_pool_name(std::string_view name) {
  constexpr std::size_t CUT = POOL_NAME_WIDTH - 1;
  // CUT is 15. A shorter name cannot have been cut, and a name that is itself a pool wins over
  // longer ones beginning with it.
  std::shared_ptr<const Pools> t = pools();
  // Measured as Latin-1 bytes: one per character.
  if (core::text::length(name) < CUT || t->by_name.contains(name)) return std::string(name);
  std::string found;
  int matches = 0;
  for (const std::string& full : t->names)
    if (full.size() >= CUT && std::string_view(full).substr(0, CUT) == name) {
      found = full;
      ++matches;
    }
  // With the pools "Summer Festival A" and "Summer Festival B", the 15 bytes "Summer Festival"
  // match twice and come back unchanged; with the first pool alone they become "Summer Festival
  // A".
  return matches == 1 ? found : std::string(name);
}

namespace testing {
void reset() {
  table().invalidate();
}
}  // namespace testing

}  // namespace ks2::rules::mentor
