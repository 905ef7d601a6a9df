#include "rules/guilds/records.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "rules/charnames.h"
#include "rules/guilds/wire.h"

namespace ks2::rules::guilds {

namespace {

std::string utf8_of(core::ByteView raw) {
  return core::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

// Up to `count` whole member records from `off`; the offset past the last one read.
std::uint64_t read_members(core::ByteView body, std::uint64_t off, std::uint64_t count, std::vector<Member>& out) {
  for (std::uint64_t i = 0; i < count && off + MEMBER_RECORD <= body.size(); ++i, off += MEMBER_RECORD) {
    const std::uint8_t* p = body.data() + off;
    Member m;
    for (std::uint32_t* f : {&m.id, &m.rank, &m.level, &m.cls, &m.gender, &m.contribute, &m.service, &m.offline}) {
      *f = core::load_u32(p);
      p += 4;
    }
    m.name = charnames::decode(body.subspan(static_cast<std::size_t>(off) + 32, NAME_FIELD));
    out.push_back(std::move(m));
  }
  return off;
}

void write_member(core::ByteWriter& w, const Member& m) {
  w.u32(m.id).u32(m.rank).u32(m.level).u32(m.cls).u32(m.gender).u32(m.contribute).u32(m.service).u32(m.offline);
  w.bytes(charnames::encode(m.name, NAME_FIELD));
}

}  // namespace

std::optional<GuildState> parse_state(core::ByteView body) {
  if (body.size() < STATE_HEAD) return std::nullopt;
  core::ByteReader r(body);
  GuildState s;
  s.id = r.u32();
  s.my_rank = r.u32();
  s.founder_id = r.u32();
  s.leader_id = r.u32();
  s.gold = r.u64();
  for (std::uint32_t* f : {&s.level, &s.exp, &s.reputation, &s.members, &s.war_exp, &s.exp_next}) *f = r.u32();
  s.name = charnames::decode(r.bytes(NAME_FIELD));
  s.founder = charnames::decode(r.bytes(NAME_FIELD));
  s.leader = charnames::decode(r.bytes(NAME_FIELD));
  const std::uint64_t lines = r.u32();
  std::size_t off = STATE_HEAD;
  for (std::uint64_t i = 0; i < lines && off < body.size(); ++i) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(body.data() + off, 0, body.size() - off));
    if (nul == nullptr) break;
    const std::size_t len = static_cast<std::size_t>(nul - (body.data() + off));
    s.message.push_back(utf8_of(body.subspan(off, len)));
    off += len + 1;
  }
  if (body.size() - off >= 4) {
    const std::uint64_t n = core::load_u32(body.data() + off);
    off += 4;
    const std::uint64_t need = 4 * n + 24;
    if (body.size() - off >= need) {
      for (std::uint64_t i = 0; i < n; ++i, off += 4) s.gods.push_back(core::load_u32(body.data() + off));
      const std::uint8_t* p = body.data() + off;
      s.god_losses = core::load_u32(p);
      s.god_cap = core::load_u32(p + 4);
      const std::uint32_t major = core::load_u32(p + 8), minor = core::load_u32(p + 12);
      if (major != NO_ROW) s.major = major;
      if (minor != NO_ROW) s.minor = minor;
      s.balance = core::load_u64(p + 16);
      off += 24;
      if (body.size() - off >= 8) s.service = core::load_u64(body.data() + off);
    }
  }
  return s;
}

std::optional<Roster> parse_roster(core::ByteView body) {
  if (body.size() < 8) return std::nullopt;
  Roster out;
  out.id = core::load_u32(body.data());
  std::uint64_t off = read_members(body, 8, core::load_u32(body.data() + 4), out.members);
  if (off + 4 <= body.size()) {
    const std::uint64_t count = core::load_u32(body.data() + off);
    off = read_members(body, off + 4, count, out.applicants);
  }
  std::map<std::uint32_t, std::uint32_t> reborn;
  if (off + 4 <= body.size()) {
    const std::uint64_t pairs = core::load_u32(body.data() + off);
    off += 4;
    for (std::uint64_t i = 0; i < pairs && off + 8 <= body.size(); ++i, off += 8)
      reborn[core::load_u32(body.data() + off)] = core::load_u32(body.data() + off + 4);
  }
  for (auto* list : {&out.members, &out.applicants}) {
    for (Member& m : *list) {
      const auto it = reborn.find(m.id);
      m.reborn = it == reborn.end() ? 0 : it->second;
    }
  }
  return out;
}

std::optional<Result> parse_result(core::ByteView body) {
  if (body.size() < 12) return std::nullopt;
  const core::ByteView rest = body.subspan(12);
  const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  return Result{core::load_u32(body.data()), core::load_u32(body.data() + 4), core::load_u32(body.data() + 8),
                utf8_of(rest.first(static_cast<std::size_t>(nul - rest.begin())))};
}

core::Bytes state_body(const GuildState& s) {
  core::ByteWriter w;
  w.u32(s.id).u32(s.my_rank).u32(s.founder_id).u32(s.leader_id).u64(s.gold);
  w.u32(s.level).u32(s.exp).u32(s.reputation).u32(s.members).u32(s.war_exp).u32(s.exp_next);
  for (const std::string* n : {&s.name, &s.founder, &s.leader}) w.bytes(charnames::encode(*n, NAME_FIELD));
  w.u32(static_cast<std::uint32_t>(s.message.size()));
  for (const std::string& line : s.message) w.bytes(core::text::to_valid_utf8(line)).u8(0);
  if (s.id == 0) return w.take();
  w.u32(static_cast<std::uint32_t>(s.gods.size()));
  for (const std::uint32_t g : s.gods) w.u32(g);
  w.u32(s.god_losses.value_or(0)).u32(s.god_cap.value_or(0)).u32(s.major.value_or(NO_ROW)).u32(s.minor.value_or(NO_ROW));
  w.u64(s.balance.value_or(0)).u64(s.service.value_or(0));
  return w.take();
}

core::Bytes roster_body(const Roster& roster) {
  core::ByteWriter w;
  w.u32(roster.id).u32(static_cast<std::uint32_t>(roster.members.size()));
  for (const Member& m : roster.members) write_member(w, m);
  w.u32(static_cast<std::uint32_t>(roster.applicants.size()));
  for (const Member& m : roster.applicants) write_member(w, m);
  return w.take();
}

core::Bytes result_body(const Result& result) {
  core::ByteWriter w;
  w.u32(result.code).u32(result.action).u32(result.arg).bytes(core::text::to_valid_utf8(result.text)).u8(0);
  return w.take();
}

}  // namespace ks2::rules::guilds
