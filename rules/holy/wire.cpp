/*
 * Turns service requests and Holy lines docs into byte bodies and reads them back. On the way out,
 * each carried piece, bag first and then worn, becomes a coded row, and two tails after the rows
 * refer back to pieces by their `where`. The reader therefore builds the docs from the rows first
 * and then lets the tails mark what was placed. Writing drops a line that has no code but throws
 * when the finished body is too large, while reading stops early on a short body.
 */
#include "rules/holy/wire.h"

#include <algorithm>
#include <limits>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/gems/wire.h"
#include "rules/holy/lines.h"
#include "rules/items/bag.h"
#include "rules/items/equip.h"

namespace ks2::rules::holy {

namespace {

// Four u32 fields open a row (where and the three run counts), and three u32 fields make a line.
// The reader checks these sizes before it takes a row or line, so they must change together with
// what pack() and lines_body() write.
constexpr std::size_t ROW_HEAD = 16;
constexpr std::size_t LINE_SIZE = 12;

// One piece of the push: its row, and whether the tails name it.
struct Piece {
  std::uint32_t where = 0;
  core::Bytes row;  // what follows `where`
  bool struck = false;
  // 0 keeps the piece out of the need tail; any other value is a place in NEED_CODES plus one.
  std::uint32_t need = 0;
};

void left_out(std::uint32_t where, const Json& line, std::string_view why) {
  core::log::get("ks2.holy")
      ->warn("the lines push leaves out the line {} of the piece at {}: {}", line.dump(), where, why);
}

// The coded line, or nothing (logged) for one the push cannot carry.
std::optional<std::array<std::uint32_t, 3>> coded(std::uint32_t where, const Json& line) {
  const auto f = read_line(line);
  if (!f) {
    left_out(where, line, "not a line");
    return std::nullopt;
  }
  const auto kind = std::find(KIND_CODES.begin(), KIND_CODES.end(), f->kind);
  if (kind == KIND_CODES.end()) {
    left_out(where, line, "no code for its kind");
    return std::nullopt;
  }
  const auto key = key_index(f->key);
  if (!key) {
    left_out(where, line, "no code for its key");
    return std::nullopt;
  }
  // The doc's figure is 64 bits wide, so the range is checked before narrowing. A negative value
  // travels as its two's complement bits: -5 is sent as 0xFFFFFFFB, and parse_lines() casts it
  // back to -5.
  if (f->value < std::numeric_limits<std::int32_t>::min() ||
      f->value > std::numeric_limits<std::int32_t>::max()) {
    left_out(where, line, "its value does not fit an i32");
    return std::nullopt;
  }
  return std::array<std::uint32_t, 3>{static_cast<std::uint32_t>(kind - KIND_CODES.begin()), *key,
                                      static_cast<std::uint32_t>(static_cast<std::int32_t>(f->value))};
}

// design name: _pack_lines (a piece's row after `where`; here with its tails' marks).
Piece pack(std::uint32_t where, const Json& stored) {
  const Json doc = lines_of(stored);
  std::array<std::vector<std::array<std::uint32_t, 3>>, 3> runs;
  // The order here is the order on the wire within run 0: melee, pair, then base. The row does not
  // record which part a white line came from, so parse_lines() puts all three under "base".
  const std::array<std::pair<const char*, std::size_t>, 5> parts{
      {{"melee", 0}, {"pair", 0}, {"base", 0}, {"fixed", 1}, {"rolled", 2}}};
  for (const auto& [part, run] : parts) {
    const auto it = doc.find(part);
    if (it == doc.end()) continue;
    for (const Json& l : *it) {
      if (auto c = coded(where, l)) runs[run].push_back(*c);
    }
  }
  core::ByteWriter w;
  // Counts are taken after coding, so a line that was left out is not counted and the reader stays
  // aligned on the next row.
  for (const auto& run : runs) w.u32(static_cast<std::uint32_t>(run.size()));
  for (const auto& run : runs) {
    for (const auto& [kind, key, value] : run) w.u32(kind).u32(key).u32(value);
  }
  return {where, w.take(), rainbowed(stored), need_code(stored)};
}

std::optional<std::uint32_t> bag_slot(const std::string& key) {
  const auto n = table_value::integer_text(key);
  // A bag slot must stay below WORN_BASE, because from there on the same field means a doll slot.
  if (!n || *n < 0 || *n >= gems::WORN_BASE) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

core::Bytes request_body(std::int64_t npc_id, std::int64_t piece_slot,
                         std::span<const std::int64_t> item_slots, std::int64_t service) {
  std::array<std::uint32_t, ROLL_SLOTS> slots;
  slots.fill(gems::EMPTY_SLOT);
  // Slots past the fourth are ignored and missing ones keep the filler: {5, 9} is sent as 5, 9,
  // EMPTY_SLOT, EMPTY_SLOT.
  for (std::size_t i = 0; i < std::min(ROLL_SLOTS, item_slots.size()); ++i) {
    slots[i] = core::checked_u32(item_slots[i], "holy-set item slot");
  }
  core::ByteWriter w;
  w.u32(core::checked_u32(service, "holy-set service"));
  w.u32(core::checked_u32(npc_id, "npc id"));
  w.u32(core::checked_u32(piece_slot, "piece slot"));
  for (const std::uint32_t s : slots) w.u32(s);
  return w.take();
}

std::optional<Request> parse_request(core::ByteView body) {
  if (body.size() < 24) return std::nullopt;
  Request r;
  r.service = core::load_u32(body.data());
  r.npc_id = core::load_u32(body.data() + 4);
  r.piece_slot = core::load_u32(body.data() + 8);
  // The slots begin at byte 12, so three of them end at byte 24 and the fourth needs 28. A body of
  // 26 bytes reads the slots at 12, 16 and 20.
  const std::size_t slots = body.size() >= 28 ? 4 : 3;
  for (std::size_t i = 0; i < slots; ++i) {
    const std::uint32_t s = core::load_u32(body.data() + 12 + 4 * i);
    // Skipping empties closes the gaps, so an index in item_slots is not the position in the body.
    if (s != gems::EMPTY_SLOT) r.item_slots.push_back(s);
  }
  return r;
}

std::uint32_t need_code(const Json& lines) {
  const Json& need = core::member(lines, "need");
  if (!need.is_string()) return 0;
  // "vit" is second in NEED_CODES and gives 2; a name outside the table gives 0, the same as no
  // stat at all.
  const auto it = std::find(NEED_CODES.begin(), NEED_CODES.end(), need.get<std::string>());
  return it == NEED_CODES.end() ? 0 : static_cast<std::uint32_t>(it - NEED_CODES.begin() + 1);
}

core::Bytes lines_body(const Json& inv, const Json& worn_holy) {
  // Holds pointers into `inv` rather than copies of the docs, which works because `inv` is not
  // changed before they are packed.
  std::vector<std::pair<std::uint32_t, const Json*>> bag;
  if (inv.is_object()) {
    for (const auto& [key, entry] : inv.items()) {
      const auto slot = bag_slot(key);
      if (!slot) {
        core::log::get("ks2.holy")
            ->warn("the lines push leaves out the bag slot \"{}\": not a bag slot", key);
        continue;
      }
      const Json& doc = core::member(entry, "holy");
      if (entry.is_object() && core::truthy(doc)) bag.emplace_back(*slot, &doc);
    }
  }
  // Orders by number, since text keys may iterate with "10" ahead of "2".
  std::stable_sort(bag.begin(), bag.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Piece> pieces;
  for (const auto& [slot, doc] : bag) pieces.push_back(pack(slot, *doc));
  for (std::size_t i = 0; i < items::EQUIP_SLOTS.size(); ++i) {
    const Json& doc = core::member(worn_holy, items::EQUIP_SLOTS[i]);
    if (core::truthy(doc)) pieces.push_back(pack(gems::WORN_BASE + static_cast<std::uint32_t>(i), doc));
  }
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(pieces.size()));
  for (const Piece& p : pieces) w.u32(p.where).bytes(p.row);
  const auto struck = std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.struck; });
  // Both tails are written even when they name no piece, so with nothing to send the body is three
  // zero counts, 12 bytes.
  w.u32(static_cast<std::uint32_t>(struck));
  for (const Piece& p : pieces) {
    if (p.struck) w.u32(p.where);
  }
  const auto needs = std::count_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.need != 0; });
  w.u32(static_cast<std::uint32_t>(needs));
  for (const Piece& p : pieces) {
    if (p.need != 0) w.u32(p.where).u32(p.need);
  }
  if (w.size() > items::FRAME_BODY_MAX) {
    throw core::ValueError("the lines push of " + std::to_string(pieces.size()) +
                           " pieces does not fit one frame (" + std::to_string(w.size()) + " bytes)");
  }
  return w.take();
}

items::HolyPieces parse_lines(core::ByteView body) {
  items::HolyPieces out;
  auto& bag = out.first;
  auto& worn = out.second;
  std::size_t pos = 0;
  // `left` cannot wrap as long as `pos` stays within the body. The u32 reader below does no check
  // of its own, so every call needs enough bytes confirmed beforehand.
  const auto left = [&] { return body.size() - pos; };
  const auto u32 = [&] {
    const std::uint32_t v = core::load_u32(body.data() + pos);
    pos += 4;
    return v;
  };
  // The doc placed for `where`, or null.
  const auto placed = [&](std::uint32_t where) -> Json* {
    if (where < gems::WORN_BASE) {
      const auto it = bag.find(where);
      return it == bag.end() ? nullptr : &it->second;
    }
    // The bag branch has already returned, so this unsigned subtraction cannot go below zero.
    if (where - gems::WORN_BASE >= items::EQUIP_SLOTS.size()) return nullptr;
    const auto it = worn.find(std::string(items::EQUIP_SLOTS[where - gems::WORN_BASE]));
    return it == worn.end() ? nullptr : &it->second;
  };
  if (left() < 4) return out;
  const std::uint32_t rows = u32();
  // The row count is only an upper limit; the loop also ends when the bytes left cannot hold a row
  // head.
  for (std::uint32_t r = 0; r < rows && left() >= ROW_HEAD; ++r) {
    const std::uint32_t where = u32();
    // A braced list is evaluated left to right, which keeps the three reads in base, fixed, rolled
    // order. The 64-bit type keeps the sum from wrapping when the counts are huge.
    const std::uint64_t counts[3] = {u32(), u32(), u32()};
    const std::uint64_t wanted = counts[0] + counts[1] + counts[2];
    Json doc{{"base", Json::array()}, {"fixed", Json::array()}, {"rolled", Json::array()}};
    std::uint64_t got = 0;
    std::size_t run = 0;
    std::uint64_t run_end = counts[0];
    for (; got < wanted && left() >= LINE_SIZE; ++got) {
      const std::uint32_t kind = u32();
      const std::uint32_t key = u32();
      const auto value = static_cast<std::int32_t>(u32());
      while (run < 2 && got >= run_end) run_end += counts[++run];
      const std::string_view kind_text = kind < KIND_CODES.size() ? KIND_CODES[kind] : KIND_BONUS;
      const std::string_view key_text = key < LINE_KEYS.size() ? LINE_KEYS[key] : std::string_view();
      doc[run == 0   ? "base"
          : run == 1 ? "fixed"
                     : "rolled"]
          .push_back(Json::array({kind_text, key_text, value}));
    }
    // The row's lines have been consumed by now, so dropping an unknown place does not shift the
    // next row. A repeated `where` replaces the earlier doc.
    if (where < gems::WORN_BASE) {
      bag[where] = std::move(doc);
    } else if (where - gems::WORN_BASE < items::EQUIP_SLOTS.size()) {
      worn[std::string(items::EQUIP_SLOTS[where - gems::WORN_BASE])] = std::move(doc);
    }
  }
  if (left() >= 4) {
    const std::uint32_t struck = u32();
    for (std::uint32_t i = 0; i < struck && left() >= 4; ++i) {
      // The place is read even when it names no doc, so the following entries stay aligned.
      if (Json* doc = placed(u32())) (*doc)["rainbow"] = true;
    }
  }
  if (left() >= 4) {
    const std::uint32_t needs = u32();
    for (std::uint32_t i = 0; i < needs && left() >= 8; ++i) {
      const std::uint32_t where = u32();
      const std::uint32_t code = u32();
      // Both words are taken before this test, so a code outside 1 to 4 skips just its own pair.
      if (code < 1 || code > NEED_CODES.size()) continue;
      if (Json* doc = placed(where)) (*doc)["need"] = NEED_CODES[code - 1];
    }
  }
  return out;
}

}  // namespace ks2::rules::holy
