/*
 * Writes and reads the bodies of a fight's start, join, round and end. Each builder lays its
 * fields down in the order its reader takes them, with no tags or padding, so a field added or
 * moved on one side alone shifts all that follow it. The fighter and round readers cut a count
 * down to the whole records present, while read_end throws when its base block is short.
 */
#include "rules/fight_wire.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "rules/charnames.h"

namespace ks2::rules::fight {

core::Bytes fighter_record(const Fighter& f) {
  core::ByteWriter w;
  // The encoded name has to fill exactly 32 bytes: with the twelve 4-byte numbers that makes the
  // 80 by which the reader steps from record to record.
  w.u32(f.slot).u32(f.id).bytes(charnames::encode(f.name, NAME_FIELD));
  w.i32(f.hp).i32(f.max_hp).u32(f.file).u32(f.type).u32(f.level).i32(f.mp).i32(f.max_mp);
  w.u32(f.speed).u32(f.reborn).u32(f.marks);
  return w.take();
}

core::Bytes fighters_body(std::uint32_t head, const std::vector<core::Bytes>& records) {
  core::ByteWriter w;
  // The count is the number of records, not of bytes, and their lengths are not checked here.
  w.u32(head).u32(static_cast<std::uint32_t>(records.size()));
  for (const core::Bytes& r : records) w.bytes(r);
  return w.take();
}

std::vector<Fighter> read_fighter_records(core::ByteView body, std::uint64_t count, std::size_t start) {
  std::vector<Fighter> out;
  // Has to come before the subtraction below, which is unsigned and would wrap to a huge size for
  // a start beyond the body.
  if (start >= body.size()) return out;
  // With a count of 5 and 200 bytes behind the head, 200 / 80 gives 2 records and the last 40
  // bytes are dropped. This also bounds the reserve by the body and not by the sender's count.
  const std::uint64_t n = std::min<std::uint64_t>(count, (body.size() - start) / proto::FIGHT_MEMBER_RECORD);
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Each record gets a reader over its own 80 bytes, so reading one cannot run into the next.
    core::ByteReader r(body.subspan(start + i * proto::FIGHT_MEMBER_RECORD, proto::FIGHT_MEMBER_RECORD));
    Fighter f;
    f.slot = r.u32();
    f.id = r.u32();
    f.name = charnames::decode(r.bytes(NAME_FIELD));
    f.hp = r.i32();
    f.max_hp = r.i32();
    f.file = r.u32();
    f.type = r.u32();
    f.level = r.u32();
    f.mp = r.i32();
    f.max_mp = r.i32();
    f.speed = r.u32();
    f.reborn = r.u32();
    f.marks = r.u32();
    out.push_back(std::move(f));
  }
  return out;
}

Fighters read_fighters(core::ByteView body) {
  Fighters out;
  if (body.size() < FIGHTERS_HEAD) return out;
  out.head = core::load_u32(body.data());
  out.fighters = read_fighter_records(body, core::load_u32(body.data() + 4));
  return out;
}

EventRecord event_record(const Event& e) {
  core::ByteWriter w;
  w.u32(e.src).u32(e.tgt).u32(e.cmd).i32(e.damage).u32(e.flags).i32(e.tgt_hp).u32(e.skill);
  w.u16(e.status).u16(e.status_rounds);
  const core::Bytes bytes = w.take();
  EventRecord out{};
  // Seven 4-byte fields and two 2-byte ones make 32 bytes, the array's size; a field added above
  // needs FIGHT_EVENT_RECORD to grow with it, or the copy runs past the end.
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

core::Bytes round_body(std::uint32_t round, const std::vector<EventRecord>& events, std::uint32_t phase,
                       std::uint32_t unit, std::uint32_t seq) {
  core::ByteWriter w;
  w.u32(round).u32(static_cast<std::uint32_t>(events.size()));
  for (const EventRecord& e : events) w.bytes(e);
  w.u32(phase).u32(unit).u32(seq);
  return w.take();
}

Round read_round(core::ByteView body) {
  Round out;
  if (body.size() < ROUND_HEAD) return out;
  out.round = core::load_u32(body.data());
  const std::uint32_t count = core::load_u32(body.data() + 4);
  const std::uint64_t n =
      std::min<std::uint64_t>(count, (body.size() - ROUND_HEAD) / proto::FIGHT_EVENT_RECORD);
  out.events.reserve(n);
  core::ByteReader r(body);
  r.seek(ROUND_HEAD);
  for (std::uint64_t i = 0; i < n; ++i) {
    Event e;
    e.src = r.u32();
    e.tgt = r.u32();
    e.cmd = r.u32();
    e.damage = r.i32();
    e.flags = r.u32();
    e.tgt_hp = r.i32();
    e.skill = r.u32();
    e.status = r.u16();
    e.status_rounds = r.u16();
    out.events.push_back(e);
  }
  // A count of 3 with two whole events and 20 bytes of a third leaves enough bytes for a trailer;
  // without the comparison those event bytes would be read as phase, unit and seq.
  if (n == count && r.has(proto::FIGHT_ROUND_TRAILER)) {
    out.phase = r.u32();
    out.unit = r.u32();
    out.seq = r.u32();
  }
  return out;
}

core::Bytes end_body(const End& end) {
  core::ByteWriter w;
  w.u32(end.mode).u32(end.exp).u32(end.levels).u32(end.level).i32(end.hp).i32(end.mp).u32(end.unspent);
  // The zeros hold the pet's place, so gold stays at byte 56 and talent at byte 60 whether or not
  // a pet fought.
  const PetOutcome pet = end.pet.value_or(PetOutcome{});
  w.u32(pet.uid).u32(pet.exp).u32(pet.levels).u32(pet.level).i32(pet.hp).i32(pet.mp).u32(pet.lifespan);
  w.u32(end.gold).u32(end.talent);
  return w.take();
}

End read_end(core::ByteView body) {
  if (body.size() < proto::FIGHT_END_BASE)
    throw core::DecodeError("a fight end needs " + std::to_string(proto::FIGHT_END_BASE) + " bytes");
  core::ByteReader r(body);
  End out;
  out.mode = r.u32();
  out.exp = r.u32();
  out.levels = r.u32();
  out.level = r.u32();
  out.hp = r.i32();
  out.mp = r.i32();
  out.unspent = r.u32();
  // A block of zeros still sets `pet`, with uid 0, so callers have to look at the uid and not just
  // at whether `pet` is set.
  if (r.has(proto::FIGHT_END_PET)) {
    PetOutcome pet;
    pet.uid = r.u32();
    pet.exp = r.u32();
    pet.levels = r.u32();
    pet.level = r.u32();
    pet.hp = r.i32();
    pet.mp = r.i32();
    pet.lifespan = r.u32();
    out.pet = pet;
  }
  // Without a whole pet block, what remains is part of a cut one: 20 bytes left would pass the
  // length test, but they are not gold.
  if (out.pet && r.has(4)) out.gold = r.u32();
  if (out.pet && r.has(4)) out.talent = r.u32();
  return out;
}

}  // namespace ks2::rules::fight
