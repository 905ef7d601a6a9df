/*
 * Writes one player's presence as a body of fixed-width fields and reads it back, also from a body
 * that ends early. The writer puts out every field; the reader insists on the fixed part, then
 * takes the tail in order until a field is missing. Fields are known by position alone, so both
 * functions must change together and a new field belongs at the end.
 */
#include "rules/presence_wire.h"

#include <algorithm>
#include <limits>

#include "core/codec.h"
#include "rules/charnames.h"

namespace ks2::rules::presence {

namespace {

constexpr std::size_t NAME_FIELD = 16;

// A plain cast would wrap -5 to 4294967291; here it becomes 0, and 5000000000 becomes 4294967295.
std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Converting comes first because the width counts bytes: an accented letter takes two in UTF-8 but
// one in Latin-1.
void latin1(core::ByteWriter& w, std::string_view text, std::size_t width) {
  w.fixed_str(core::codec::to_latin1(text, core::codec::Errors::Replace), width);
}

std::string latin1_at(core::ByteReader& r, std::size_t width) {
  return core::codec::from_latin1(r.fixed_str(width));
}

}  // namespace

core::Bytes record_body(const Record& p) {
  core::ByteWriter w;
  w.u32(p.id).u32(p.map).u32(word(p.x)).u32(word(p.y)).u32(p.file).u32(p.level).u32(p.reborn);
  w.u32(p.flags).u32(p.party_id).u32(p.cls).u32(p.gender).u32(p.follow_id);
  w.bytes(core::ByteView(charnames::encode(p.name, NAME_FIELD)));
  w.u32(p.skill_total).u32(p.title);
  latin1(w, p.guild, NAME_FIELD);
  w.u32(p.pet_file).u32(p.pet_reborn);
  latin1(w, p.pet_name, NAME_FIELD);
  w.bytes(core::ByteView(charnames::encode(p.spouse, NAME_FIELD)));
  w.u32(p.pet_shiny ? 1 : 0);
  latin1(w, p.shop, proto::VENDOR_NAME_BYTES);
  return w.take();
}

std::optional<Record> read_record(core::ByteView body) {
  // This one check covers the reads down to the name, 64 bytes in all, so they need none of their
  // own.
  if (body.size() < RECORD) return std::nullopt;
  core::ByteReader r(body.first(std::min(body.size(), FULL)));
  Record p;
  p.id = r.u32();
  p.map = r.u32();
  p.x = r.u32();
  p.y = r.u32();
  p.file = r.u32();
  p.level = r.u32();
  p.reborn = r.u32();
  p.flags = r.u32();
  p.party_id = r.u32();
  p.cls = r.u32();
  p.gender = r.u32();
  p.follow_id = r.u32();
  p.name = charnames::decode(r.bytes(NAME_FIELD));
  // Each tail field only when the body holds it whole; the first one missing ends it.
  if (!r.has(4)) return p;
  p.skill_total = r.u32();
  if (!r.has(4)) return p;
  p.title = r.u32();
  if (!r.has(NAME_FIELD)) return p;
  p.guild = latin1_at(r, NAME_FIELD);
  if (!r.has(8)) return p;
  // Sprite and rebirths are taken as a pair: a 92-byte body has room for the sprite alone, and
  // both keep their defaults.
  p.pet_file = r.u32();
  p.pet_reborn = r.u32();
  if (!r.has(NAME_FIELD)) return p;
  p.pet_name = latin1_at(r, NAME_FIELD);
  if (!r.has(NAME_FIELD)) return p;
  p.spouse = charnames::decode(r.bytes(NAME_FIELD));
  if (!r.has(4)) return p;
  p.pet_shiny = r.u32() != 0;
  if (!r.has(proto::VENDOR_NAME_BYTES)) return p;
  p.shop = latin1_at(r, proto::VENDOR_NAME_BYTES);
  return p;
}

}  // namespace ks2::rules::presence
