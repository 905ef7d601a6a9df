/*
 * Answers which item types are sacks, how much each holds and what may go in, and turns a sack's
 * state into its wire body and back. Questions about a type go through one lookup in SACKS, while
 * the gem question goes to a rule installed at run time and shared under a mutex. sack_body and
 * read_sack share one layout, four u32 of head and three per row, so a change to one needs the
 * same change in the other.
 */
#include "rules/items/sacks.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/items/authored.h"
#include "rules/items/bag.h"
#include "rules/items/quest.h"

namespace ks2::rules::items {

namespace {

std::mutex g_gem_mu;
std::function<bool(ItemType)> g_is_gem;

const SackRow* sack_row(ItemType type) {
  auto it = std::find_if(SACKS.begin(), SACKS.end(), [&](const SackRow& r) { return r.type == type; });
  return it == SACKS.end() ? nullptr : &*it;
}

bool is_gem(ItemType type) {
  std::function<bool(ItemType)> rule;
  {
    std::lock_guard lock(g_gem_mu);
    // Copied under the lock but called after its release: a swap cannot destroy the rule while it
    // runs, and a rule that calls set_gem_rule does not deadlock.
    rule = g_is_gem;
  }
  return rule && rule(type);
}

std::uint32_t field(const core::Json& v, std::string_view what) {
  return static_cast<std::uint32_t>(table_value::require_whole(v, what, 0, WIRE_MAX));
}

}  // namespace

std::optional<std::string_view> sack_line(std::int64_t code) {
  if (code == SACK_OK) return std::nullopt;
  for (const auto& [c, line] : SACK_LINES) {
    if (c == code) return line;
  }
  return "The sack refuses.";
}

bool is_sack(ItemType type) {
  return sack_row(type) != nullptr;
}

std::int64_t sack_capacity(ItemType type) {
  const SackRow* row = sack_row(type);
  return row ? row->capacity : 0;
}

bool sack_accepts(ItemType sack_type, ItemType item_type) {
  const SackRow* row = sack_row(sack_type);
  if (!row) return false;
  // Any kind but SACK_GEM falls through to the general test, so a new kind in SACKS acts as
  // SACK_ANY until it gets a branch here.
  if (row->kind == SACK_GEM) return is_gem(item_type);
  return !is_sack(item_type) && !is_marked_quest_item(item_type);
}

void set_gem_rule(std::function<bool(ItemType)> rule) {
  std::lock_guard lock(g_gem_mu);
  g_is_gem = std::move(rule);
}

core::Bytes sack_body(std::int64_t slot, std::int64_t capacity, std::int64_t code, const core::Json& rows) {
  std::vector<std::pair<std::uint32_t, const core::Json*>> entries;
  if (rows.is_object()) {
    for (const auto& [key, entry] : rows.items()) {
      const auto inner = table_value::integer_text(key);
      if (!inner || *inner < 0 || *inner > WIRE_MAX)
        throw core::ValueError("sack state: no slot number: " + key);
      entries.emplace_back(static_cast<std::uint32_t>(*inner), &entry);
    }
  }
  // The head takes 16 bytes and each row 12; a body limit of 1000, say, would allow (1000 - 16) /
  // 12 = 82 rows.
  if (entries.size() > (FRAME_BODY_MAX - 16) / 12)
    throw core::ValueError("sack state: the rows do not fit one frame");
  // Keys are text, where "10" comes before "2", so the order must come from the parsed numbers.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  core::ByteWriter w;
  w.u32(field(slot, "slot")).u32(field(capacity, "capacity")).u32(field(code, "code"));
  w.u32(static_cast<std::uint32_t>(entries.size()));
  for (const auto& row : entries) {
    const core::Json& entry = *row.second;
    auto figure = [&entry](const char* key) -> std::uint32_t {
      if (!entry.is_object()) return 0;
      auto it = entry.find(key);
      return it == entry.end() ? 0 : field(*it, key);
    };
    w.u32(row.first).u32(figure("type")).u32(figure("qty"));
  }
  return w.take();
}

std::optional<SackState> read_sack(core::ByteView body) {
  if (body.size() < SACK_HEAD) return std::nullopt;
  core::ByteReader r(body);
  SackState out;
  out.slot = r.u32();
  out.capacity = r.u32();
  out.code = r.u32();
  const std::uint32_t count = r.u32();
  // The count comes from the body itself, so the bytes left bound the loop too: a count of 5 over
  // 30 bytes gives two rows and leaves 6 bytes unread.
  for (std::uint32_t i = 0; i < count && r.has(12); ++i) {
    SackEntry row;
    row.inner = r.u32();
    row.type = r.u32();
    row.qty = r.u32();
    out.rows.push_back(row);
  }
  return out;
}

void add_sack_entries(Catalog& c) {
  c.put(PICKAXE, make_entry("Pickaxe", "A miner's pickaxe. It stays at the mine when you leave.", 681, false,
                            0, core::Json{{"quest", true}}));
}

}  // namespace ks2::rules::items
