/*
 * Writes and reads the message bodies of a player's stall: the request to open it, the answer, the
 * owner's own listing and the stall with its goods. Each reader takes the fields in the order its
 * builder writes them. They differ on short input: read_open rejects a row count the body cannot
 * hold, while read_mine and read_stall keep the whole rows that are there. Counts from a body are
 * therefore checked against the bytes left before they drive a loop or an allocation.
 */
#include "rules/vendor_wire.h"

#include <algorithm>
#include <unordered_map>

#include "core/codec.h"
#include "core/text.h"
#include "proto/codes.h"

namespace ks2::rules::vendor {

namespace {

// A character that Latin-1 lacks is replaced, so such a name does not make the whole body fail.
void name_field(core::ByteWriter& w, std::string_view name, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(name, core::codec::Errors::Replace), width);
}

// Latin-1 bytes up to the first NUL (or all of them).
std::string latin1_text(core::ByteView bytes) {
  // Without a NUL the search ends at the end of the view and every byte is used, as for a name
  // that fills its field.
  const auto nul = std::ranges::find(bytes, std::uint8_t{0});
  return core::codec::from_latin1(core::as_chars(bytes.first(static_cast<std::size_t>(nul - bytes.begin()))));
}

// A plain cast would wrap: 4294967297 entries would be announced as 1, here as 4294967295.
std::uint32_t count_of(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX));
}

}  // namespace

core::Bytes open_body(const Open& open) {
  const std::size_t n = std::min(open.items.size(), proto::VENDOR_MAX_ITEMS);
  core::ByteWriter w;
  name_field(w, core::text::to_valid_utf8(open.name), NAME);
  w.u32(static_cast<std::uint32_t>(n));
  // Quantities are all or nothing: one item without a quantity drops the whole block. With no
  // items the flag stays true and a count of 0 is written.
  bool counted = true;
  for (std::size_t i = 0; i < n; ++i) {
    w.u32(open.items[i].slot).u32(open.items[i].price);
    counted = counted && open.items[i].qty.has_value();
  }
  // Written even without pets, because the reader expects this count before the quantities.
  w.u32(count_of(open.pets.size()));
  for (const auto& [uid, price] : open.pets) w.u32(uid).u32(price);
  if (counted) {
    w.u32(static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < n; ++i) w.u32(*open.items[i].qty);
  }
  return w.take();
}

// The second value is 0 on success and otherwise the refusal code, with no listing beside it.
OpenRead read_open(core::ByteView body) {
  if (body.size() < OPEN_HEAD) return {std::nullopt, proto::VENDOR_EMPTY};
  core::ByteReader r(body);
  Open out;
  out.name = latin1_text(r.bytes(NAME));
  const std::uint32_t n = r.u32();
  // Dividing the bytes left avoids an overflow from multiplying the count. With 20 bytes left, two
  // 8-byte rows fit and a count of 3 is refused.
  if (n > proto::VENDOR_MAX_ITEMS || r.remaining() / 8 < n) return {std::nullopt, proto::VENDOR_BAD_LISTING};
  for (std::uint32_t i = 0; i < n; ++i) {
    Open::Item item;
    item.slot = r.u32();
    item.price = r.u32();
    out.items.push_back(item);
  }
  // A body may end after its items; it then has no pets and its items no quantities.
  if (r.remaining() < 4) return {std::move(out), 0};
  const std::uint32_t m = r.u32();
  if (r.remaining() / 8 < m) return {std::nullopt, proto::VENDOR_BAD_LISTING};
  for (std::uint32_t j = 0; j < m; ++j) {
    // Read in its own statement, since C++ does not fix the order in which two reads in one
    // argument list would run.
    const std::uint32_t uid = r.u32();
    out.pets.emplace_back(uid, r.u32());
  }
  // A count other than n is not taken as a quantity block, and the items stay without quantities.
  // A matching count with too few values behind it is refused.
  if (r.remaining() >= 4 && r.u32() == n) {
    if (r.remaining() / 4 < n) return {std::nullopt, proto::VENDOR_BAD_LISTING};
    for (Open::Item& i : out.items) i.qty = r.u32();
  }
  return {std::move(out), 0};
}

core::Bytes answer_body(const Answer& answer) {
  core::ByteWriter w;
  w.u32(answer.code).u32(answer.argument);
  // The text has no length or terminator of its own; it runs to the end of the body, so it has to
  // come last.
  w.bytes(core::codec::to_latin1(answer.text, core::codec::Errors::Replace));
  return w.take();
}

std::optional<Answer> read_answer(core::ByteView body) {
  if (body.size() < ANSWER_HEAD) return std::nullopt;
  return Answer{core::load_u32(body.data()), core::load_u32(body.data() + 4),
                latin1_text(body.subspan(ANSWER_HEAD))};
}

core::Bytes mine_body(const Mine& mine) {
  core::ByteWriter w;
  w.u32(mine.open ? 1 : 0);
  name_field(w, mine.name, NAME);
  for (const auto* listing : {&mine.items, &mine.pets}) {
    w.u32(count_of(listing->size()));
    for (const auto& [key, price] : *listing) w.u32(key).u32(price);
  }
  if (!mine.qtys) return w.take();
  w.u32(count_of(mine.items.size()));
  for (const auto& item : mine.items) {
    const auto it = mine.qtys->find(item.first);
    // An item missing from the map is sent as 0, which keeps one value per item in item order.
    w.u32(it == mine.qtys->end() ? 0 : it->second);
  }
  return w.take();
}

std::optional<Mine> read_mine(core::ByteView body) {
  if (body.size() < MINE_HEAD) return std::nullopt;
  core::ByteReader r(body);
  Mine out;
  out.open = r.u32() != 0;
  out.name = latin1_text(r.bytes(NAME));
  // A repeated key keeps its first place and takes the later value; each key's place is
  // looked up in an index, so a full frame of listings reads in linear time.
  std::unordered_map<std::uint32_t, std::size_t> at;
  for (auto* listing : {&out.items, &out.pets}) {
    if (!r.has(4)) break;
    const std::uint32_t count = r.u32();
    // Items and pets have separate keys, so the same number may appear in both lists.
    at.clear();
    // Capped by the rows that can follow, so a huge count in a short body reserves little.
    at.reserve(std::min<std::size_t>(count, r.remaining() / 8));
    for (std::uint32_t i = 0; i < count && r.has(8); ++i) {
      const std::uint32_t key = r.u32();
      const std::uint32_t value = r.u32();
      // Rows (5, 100), (7, 50), (5, 80) become (5, 80), (7, 50).
      const auto [it, fresh] = at.try_emplace(key, listing->size());
      if (fresh) {
        listing->emplace_back(key, value);
      } else {
        (*listing)[it->second].second = value;
      }
    }
  }
  // Set even when no block follows, so a body without quantities reads as an empty map, not as an
  // absent one.
  out.qtys.emplace();
  if (r.has(4)) {
    const std::uint32_t q = r.u32();
    for (std::size_t i = 0; i < out.items.size() && i < q && r.has(4); ++i)
      (*out.qtys)[out.items[i].first] = r.u32();
  }
  return out;
}

core::Bytes stall_body(const Stall& stall, const std::vector<PetListing>& pets) {
  core::ByteWriter w;
  w.u32(stall.seller);
  name_field(w, stall.name, NAME);
  w.u32(count_of(stall.items.size()));
  for (const StallItem& i : stall.items) w.u32(i.slot).u32(i.type).u32(i.qty).u32(i.price);
  w.u32(count_of(pets.size()));
  if (pets.empty()) return w.take();
  std::vector<core::Json> shown;
  shown.reserve(pets.size());
  for (const PetListing& p : pets) {
    // All prices go out first, then one pet list with the records in the same order; the reader
    // pairs them by position.
    w.u32(p.price);
    shown.push_back(p.record);
  }
  w.bytes(core::ByteView(pets::list_body(shown, std::nullopt, std::nullopt)));
  return w.take();
}

std::optional<StallRead> read_stall(core::ByteView body) {
  if (body.size() < STALL_HEAD) return std::nullopt;
  StallRead out;
  Stall& s = out.stall;
  core::ByteReader r(body);
  s.seller = r.u32();
  s.name = latin1_text(r.bytes(NAME));
  const std::uint32_t rows = r.u32();
  for (std::uint32_t i = 0; i < rows && r.has(STALL_ITEM); ++i) {
    StallItem item;
    item.slot = r.u32();
    item.type = r.u32();
    item.qty = r.u32();
    item.price = r.u32();
    s.items.push_back(item);
  }
  // Stands for a body that ends before the pet count.
  out.tail_at = body.size();
  if (!r.has(4)) return out;
  // The prices: no more than the body's bytes can hold, however large their count is.
  const std::uint64_t p = r.u32();
  std::vector<std::uint32_t> prices;
  for (std::uint64_t i = 0; i < p && r.has(4); ++i) prices.push_back(r.u32());
  // Where the pet list starts if every claimed price is present. With 5 claimed and 2 read, it
  // lies 12 bytes past the reader, beyond the body, so no pets are read. 64 bits hold four times
  // any 32-bit count.
  const std::uint64_t off = r.pos() + 4 * (p - prices.size());
  const core::ByteView rest = off < body.size() ? body.subspan(off) : core::ByteView{};
  auto listed = pets::read_list_body(rest).second;
  for (std::size_t i = 0; i < listed.size() && i < prices.size(); ++i)
    s.pets.emplace_back(std::move(listed[i]), prices[i]);
  const std::uint64_t count = rest.size() >= 8 ? core::load_u32(rest.data() + 4) : 0;
  // Worked out from the claimed count and always including the 8-byte list head, so it can exceed
  // body.size(); compare the two before using it as an offset.
  out.tail_at = off + 8 + pets::PET_RECORD * count;
  return out;
}

}  // namespace ks2::rules::vendor
