/*
 * Builds and reads the party state body from one row layout, so write_row and read_rows must
 * change together and in the same field order. state_body writes the member rows before the
 * applicants' count, so read_state can find that count only from the offset read_rows hands back.
 * The reader keeps the whole rows that arrived and drops a cut one.
 */
#include "rules/party_wire.h"

#include <utility>

#include "rules/charnames.h"

namespace ks2::rules::party {

namespace {

constexpr std::size_t NAME_FIELD = 16;

void write_row(core::ByteWriter& w, const Row& r) {
  w.u32(r.id).u32(r.cls).u32(r.gender).u32(r.level).u32(r.reborn).u32(r.file);
  w.bytes(core::ByteView(charnames::encode(r.name, NAME_FIELD)));
}

// Up to `count` whole rows from `off`; the rows and the offset past the last (design name:
// _parse_party_records).
std::pair<std::vector<Row>, std::size_t> read_rows(core::ByteView body, std::size_t off,
                                                   std::uint64_t count) {
  std::vector<Row> out;
  for (std::uint64_t i = 0; i < count; ++i) {
    // Testing off first keeps the unsigned subtraction from wrapping.
    if (off > body.size() || body.size() - off < ROW) break;
    core::ByteReader r(body.subspan(off, ROW));
    Row row;
    row.id = r.u32();
    row.cls = r.u32();
    row.gender = r.u32();
    row.level = r.u32();
    row.reborn = r.u32();
    row.file = r.u32();
    row.name = charnames::decode(r.bytes(NAME_FIELD));
    out.push_back(std::move(row));
    off += ROW;
  }
  return {std::move(out), off};
}

}  // namespace

core::Bytes state_body(const State& state) {
  if (state.id == 0) return core::Bytes(HEAD, 0);
  core::ByteWriter w;
  w.u32(state.id).u32(state.leader_id).u32(static_cast<std::uint32_t>(state.members.size()));
  for (const Row& r : state.members) write_row(w, r);
  w.u32(static_cast<std::uint32_t>(state.applicants.size()));
  for (const Row& r : state.applicants) write_row(w, r);
  return w.take();
}

std::optional<State> read_state(core::ByteView body) {
  if (body.size() < HEAD) return std::nullopt;
  State p;
  p.id = core::load_u32(body.data());
  if (p.id == 0) return p;
  p.leader_id = core::load_u32(body.data() + 4);
  auto [members, off] = read_rows(body, 12, core::load_u32(body.data() + 8));
  p.members = std::move(members);
  // If the member rows were cut short, fewer than ROW bytes remain here, so whatever count is read
  // from them yields no applicant row.
  if (body.size() - off >= 4)
    p.applicants = read_rows(body, off + 4, core::load_u32(body.data() + off)).first;
  return p;
}

}  // namespace ks2::rules::party
