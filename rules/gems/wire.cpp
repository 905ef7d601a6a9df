/*
 * Writes and reads the gem service's packets. The request and sockets builders narrow 64-bit input
 * through checked_u32, while their parsers test the body's size before loading words from fixed
 * offsets. Results pass straight through to the shared service_result code. The sockets pair is
 * not symmetrical: the builder takes JSON records and pads each row with zeros, and the parser
 * drops those zeros, so which socket was empty does not survive the round trip.
 */
#include "rules/gems/wire.h"

#include <algorithm>

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/items/equip.h"

namespace ks2::rules::gems {

using core::Json;

core::Bytes request_body(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots) {
  core::ByteWriter w;
  w.u32(core::checked_u32(service, "gem service"));
  w.u32(core::checked_u32(npc_id, "npc id"));
  // The list {5} goes out as 5, SLOT_EMPTY, SLOT_EMPTY; slots past the third are neither checked
  // nor sent.
  for (std::size_t i = 0; i < REQUEST_SLOTS; ++i)
    w.u32(i < slots.size() ? core::checked_u32(slots[i], "gem service slot") : SLOT_EMPTY);
  return w.take();
}

std::optional<Request> parse_request(core::ByteView body) {
  // Two leading words and three slot words make 4 + 4 + 3 * 4 = 20 bytes, so this one test covers
  // every load below.
  if (body.size() < 20) return std::nullopt;
  Request out;
  out.service = core::load_u32(body.data());
  out.npc_id = core::load_u32(body.data() + 4);
  for (std::size_t i = 0; i < REQUEST_SLOTS; ++i) {
    const std::uint32_t slot = core::load_u32(body.data() + 8 + 4 * i);
    // Gaps close up: the words 5, SLOT_EMPTY, 9 give {5, 9}, so an index in `slots` is not a wire
    // position.
    if (slot != SLOT_EMPTY) out.slots.push_back(slot);
  }
  return out;
}

core::Bytes result_body(std::int64_t code, std::int64_t service, std::int64_t item_type, std::int64_t detail,
                        std::string_view text) {
  return service_result::body(code, service, item_type, detail, text);
}

std::optional<Result> parse_result(core::ByteView body) {
  return service_result::parse(body);
}

namespace {

using Row = std::pair<std::uint32_t, std::vector<std::uint32_t>>;

// The row of a seated list, or nothing for an absent or empty one.
std::optional<std::vector<std::uint32_t>> row_gems(const Json& list) {
  if (!list.is_array() || list.empty()) return std::nullopt;
  std::vector<std::uint32_t> gems;
  for (const Json& v : list) {
    // Stops before converting a fourth entry, so a bad value there does not refuse the body.
    if (gems.size() == REQUEST_SLOTS) break;
    gems.push_back(core::checked_u32(table_value::require_integer_part(v, "seated gem"), "seated gem"));
  }
  return gems;
}

}  // namespace

core::Bytes sockets_body(const Json& inv, const Json& worn_sockets) {
  std::vector<Row> bag;
  const auto add_bag = [&](std::int64_t slot, const Json& entry) {
    if (auto gems = row_gems(core::member(entry, "gems")))
      bag.emplace_back(core::checked_u32(slot, "bag slot"), std::move(*gems));
  };
  if (inv.is_object()) {
    for (const auto& [key, entry] : inv.items()) {
      const auto slot = table_value::integer_text(key);
      // One bad key refuses the whole body, even when its entry has no gems.
      if (!slot) throw core::ValueError("a bag slot is not a whole number: '" + key + "'");
      add_bag(*slot, entry);
    }
  } else if (inv.is_array()) {
    for (std::size_t i = 0; i < inv.size(); ++i) add_bag(static_cast<std::int64_t>(i), inv[i]);
  }
  // Record keys are text, where "10" sorts before "2", so the order is settled here on the
  // numbers.
  std::stable_sort(bag.begin(), bag.end(), [](const Row& a, const Row& b) { return a.first < b.first; });
  std::vector<Row> rows = std::move(bag);
  // Appended after the sort, so worn rows follow the bag rows. Walking EQUIP_SLOTS instead of the
  // record gives doll order and passes over unknown names; index 2 becomes place 4098.
  for (std::size_t i = 0; i < items::EQUIP_SLOTS.size(); ++i) {
    if (auto gems = row_gems(core::member(worn_sockets, items::EQUIP_SLOTS[i])))
      rows.emplace_back(WORN_BASE + static_cast<std::uint32_t>(i), std::move(*gems));
  }
  service_result::check_fits(4 + 16 * rows.size(), "a sockets body");
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(rows.size()));
  for (const auto& [place, gems] : rows) {
    w.u32(place);
    for (std::size_t i = 0; i < REQUEST_SLOTS; ++i) w.u32(i < gems.size() ? gems[i] : 0);
  }
  return w.take();
}

Sockets parse_sockets(core::ByteView body) {
  Sockets out;
  if (body.size() < 4) return out;
  // The stated count is capped by the rows that really arrived: a count of 10 in a 40-byte body
  // reads (40 - 4) / 16 = 2 rows.
  const std::uint64_t rows = std::min<std::uint64_t>(core::load_u32(body.data()), (body.size() - 4) / 16);
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint8_t* p = body.data() + 4 + 16 * i;
    const std::uint32_t place = core::load_u32(p);
    std::vector<std::uint32_t> gems{core::load_u32(p + 4), core::load_u32(p + 8), core::load_u32(p + 12)};
    // The row 0, 7, 0 becomes {7}; a row of three zeros still leaves an empty list under its
    // place.
    std::erase(gems, 0u);
    if (place < WORN_BASE) {
      out.first[place] = std::move(gems);
    } else if (place - WORN_BASE < items::EQUIP_SLOTS.size()) {
      out.second[std::string(items::EQUIP_SLOTS[place - WORN_BASE])] = std::move(gems);
    }
  }
  return out;
}

}  // namespace ks2::rules::gems
