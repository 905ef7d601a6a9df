/*
 * Converts the guild bodies in both directions. The parsers demand a fixed head and then take only
 * what arrived whole; the writers settle how much fits in a frame before they write, because each
 * count goes out ahead of its items. For sending, state_of and member_record first turn stored
 * figures into the parsed shapes, while info_block writes its fixed block straight from a guild.
 * Each layout is spelled out once in its parser and once in its writer, so a change to one must be
 * made in the other.
 */
#include "rules/guilds/records.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"

namespace ks2::rules::guilds {

namespace {

auto log() {
  return core::log::get("ks2.guilds");
}

std::string utf8_of(core::ByteView raw) {
  return core::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

// Up to `count` whole member records from `off`; the offset past the last one read
// (design name: _parse_records).
std::uint64_t read_members(core::ByteView body, std::uint64_t off, std::uint64_t count,
                           std::vector<Member>& out) {
  // The count comes from the body and is only a limit. With a count of 5 and 100 bytes left, two
  // records are read and the offset returned lies 96 bytes further on.
  for (std::uint64_t i = 0; i < count && off + MEMBER_RECORD <= body.size(); ++i, off += MEMBER_RECORD) {
    const std::uint8_t* p = body.data() + off;
    Member m;
    // The order of this list is the wire order and must match write_member. Eight u32 fields take
    // 32 bytes, which is where the name starts; `reborn` is not part of the record.
    for (std::uint32_t* f :
         {&m.id, &m.rank, &m.level, &m.cls, &m.gender, &m.contribute, &m.service, &m.offline}) {
      *f = core::load_u32(p);
      p += 4;
    }
    m.name = charnames::decode(body.subspan(static_cast<std::size_t>(off) + 32, NAME_FIELD));
    out.push_back(std::move(m));
  }
  return off;
}

void write_member(core::ByteWriter& w, const Member& m) {
  w.u32(m.id)
      .u32(m.rank)
      .u32(m.level)
      .u32(m.cls)
      .u32(m.gender)
      .u32(m.contribute)
      .u32(m.service)
      .u32(m.offline);
  w.bytes(charnames::encode(m.name, NAME_FIELD));
}

}  // namespace

std::optional<GuildState> parse_state(core::ByteView body) {
  // This one check covers every fixed read below: four u32 (16), the gold (8), six u32 (24), three
  // names (48) and the line count (4) make 100.
  if (body.size() < STATE_HEAD) return std::nullopt;
  core::ByteReader r(body);
  GuildState s;
  s.id = r.u32();
  s.my_rank = r.u32();
  s.founder_id = r.u32();
  s.leader_id = r.u32();
  s.gold = r.u64();
  for (std::uint32_t* f : {&s.level, &s.exp, &s.reputation, &s.members, &s.war_exp, &s.exp_next})
    *f = r.u32();
  s.name = charnames::decode(r.bytes(NAME_FIELD));
  s.founder = charnames::decode(r.bytes(NAME_FIELD));
  s.leader = charnames::decode(r.bytes(NAME_FIELD));
  const std::uint64_t lines = r.u32();
  std::size_t off = STATE_HEAD;
  for (std::uint64_t i = 0; i < lines && off < body.size(); ++i) {
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(body.data() + off, 0, body.size() - off));
    // A line without its closing zero is not taken, and reading of the board ends there.
    if (nul == nullptr) break;
    const std::size_t len = static_cast<std::size_t>(nul - (body.data() + off));
    s.message.push_back(utf8_of(body.subspan(off, len)));
    off += len + 1;
  }
  if (body.size() - off >= 4) {
    const std::uint64_t n = core::load_u32(body.data() + off);
    off += 4;
    // The 24 bytes are four u32 and the u64 balance. In 64 bits the largest count gives
    // 17179869204; in 32 bits the sum would wrap and pass the size check. When the tail is short,
    // the gods and the optional fields all stay empty.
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
      // The service figure comes last and is optional by itself: a body that ends after the
      // balance still yields the rest of the tail.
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
  // Each later section may be missing. A body that ends after the members gives no applicants and
  // no rebirth counts, and is still a valid roster.
  if (off + 4 <= body.size()) {
    const std::uint64_t count = core::load_u32(body.data() + off);
    off = read_members(body, off + 4, count, out.applicants);
  }
  // The pairs follow both lists, so they are gathered by id first and joined afterwards. For a
  // repeated id the last pair wins, and a character without a pair gets 0.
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
  // Without a closing zero, `nul` is the end and all the remaining bytes become the text.
  const auto nul = std::find(rest.begin(), rest.end(), std::uint8_t{0});
  return Result{core::load_u32(body.data()), core::load_u32(body.data() + 4), core::load_u32(body.data() + 8),
                utf8_of(rest.first(static_cast<std::size_t>(nul - rest.begin())))};
}

// The comparison is made in 64 bits before narrowing, since a bare cast would turn 4294967296 into
// 0.
std::uint32_t saturate_u32(std::int64_t v) {
  return v < 0 ? 0 : v > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

core::Bytes state_body(const GuildState& s) {
  const bool guild = s.id != 0;
  // The gods tail, and as many gods as leave room for the head and the tail's fixed part.
  const std::size_t god_room = (FRAME_BODY_MAX - STATE_HEAD - 36) / 4;
  // Gods are given room before board lines. The 36 bytes are the god count (4), four u32 (16) and
  // two u64 (16), so at most (65527 - 100 - 36) / 4 = 16347 gods are sent.
  const std::size_t gods = guild ? std::min(s.gods.size(), god_room) : 0;
  // Three gods make a tail of 4 + 12 + 32 = 48 bytes, so the lines are counted from 148. Without a
  // guild there is no tail at all.
  const std::size_t tail = guild ? 4 + 4 * gods + 32 : 0;
  std::size_t lines = 0, size = STATE_HEAD + tail;
  for (const std::string& line : s.message) {
    // The length is measured on the repaired text, the same form written below, because repair can
    // change it; the extra byte is the closing zero. Stopping at the first line that does not fit
    // keeps the lines sent an unbroken run from the top.
    const std::size_t len = core::text::to_valid_utf8(line).size() + 1;
    if (size + len > FRAME_BODY_MAX) break;
    size += len;
    ++lines;
  }
  if (lines < s.message.size() || gods < s.gods.size())
    log()->warn("guild {}: the state sends {} of {} board lines and {} of {} gods, as many as a frame holds",
                s.id, lines, s.message.size(), gods, s.gods.size());
  core::ByteWriter w;
  w.u32(s.id).u32(s.my_rank).u32(s.founder_id).u32(s.leader_id).u64(s.gold);
  w.u32(s.level).u32(s.exp).u32(s.reputation).u32(s.members).u32(s.war_exp).u32(s.exp_next);
  for (const std::string* n : {&s.name, &s.founder, &s.leader}) w.bytes(charnames::encode(*n, NAME_FIELD));
  w.u32(static_cast<std::uint32_t>(lines));
  for (std::size_t i = 0; i < lines; ++i) w.bytes(core::text::to_valid_utf8(s.message[i])).u8(0);
  if (!guild) return w.take();
  w.u32(static_cast<std::uint32_t>(gods));
  for (std::size_t i = 0; i < gods; ++i) w.u32(s.gods[i]);
  // Empty fields go out as 0 or NO_ROW, so a state parsed back holds 0 where the loss, cap,
  // balance or service was empty.
  w.u32(s.god_losses.value_or(0))
      .u32(s.god_cap.value_or(0))
      .u32(s.major.value_or(NO_ROW))
      .u32(s.minor.value_or(NO_ROW));
  w.u64(s.balance.value_or(0)).u64(s.service.value_or(0));
  return w.take();
}

core::Bytes roster_body(const Roster& roster,
                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& reborn) {
  // Members first, then applicants, then the rebirth pairs, each as many as still fit.
  std::size_t room = FRAME_BODY_MAX - 12;
  const std::size_t members = std::min(roster.members.size(), room / MEMBER_RECORD);
  room -= members * MEMBER_RECORD;
  const std::size_t applicants = std::min(roster.applicants.size(), room / MEMBER_RECORD);
  room -= applicants * MEMBER_RECORD;
  // The pairs need 4 bytes for their own count. Without the test for 4, the unsigned subtraction
  // would wrap round and allow far too many.
  const std::size_t pairs = room >= 4 ? std::min(reborn.size(), (room - 4) / 8) : 0;
  if (members < roster.members.size() || applicants < roster.applicants.size() || pairs < reborn.size())
    log()->warn(
        "guild {}: the roster sends {} of {} members, {} of {} applicants and {} of {} rebirth counts, as "
        "many "
        "as a frame holds",
        roster.id, members, roster.members.size(), applicants, roster.applicants.size(), pairs,
        reborn.size());
  core::ByteWriter w;
  w.u32(roster.id).u32(static_cast<std::uint32_t>(members));
  for (std::size_t i = 0; i < members; ++i) write_member(w, roster.members[i]);
  w.u32(static_cast<std::uint32_t>(applicants));
  for (std::size_t i = 0; i < applicants; ++i) write_member(w, roster.applicants[i]);
  // With no pairs even their count is left out, which parse_roster reads as none.
  if (pairs > 0) {
    w.u32(static_cast<std::uint32_t>(pairs));
    for (std::size_t i = 0; i < pairs; ++i) w.u32(reborn[i].first).u32(reborn[i].second);
  }
  return w.take();
}

core::Bytes result_body(const Result& result) {
  core::ByteWriter w;
  // The 13 bytes held back from the text are the three u32 fields and the closing zero.
  w.u32(result.code)
      .u32(result.action)
      .u32(result.arg)
      .bytes(fitted_text(result.text, FRAME_BODY_MAX - 13))
      .u8(0);
  return w.take();
}

core::Bytes info_block(const Guild* guild, std::int64_t viewer_id) {
  core::ByteWriter w;
  if (!guild) {
    for (int i = 0; i < 3; ++i) w.bytes(charnames::encode(NOT_IN_GUILD, NAME_FIELD));
    w.bytes(core::Bytes(NAME_FIELD, 0));
    // The padding is worked out from what is already written, so the block has its full size on
    // both paths: 48 zero bytes here after four names, 24 below after four names and six figures.
    w.bytes(core::Bytes(INFO_BLOCK - w.size(), 0));  // no figures
    return w.take();
  }
  for (const std::string* n : {&guild->name, &guild->founder.name, &guild->leader.name})
    w.bytes(charnames::encode(*n, NAME_FIELD));
  w.bytes(charnames::encode(rank_name(rank_of(guild, viewer_id)), NAME_FIELD));
  w.u32(saturate_u32(guild->gold)).u32(saturate_u32(level_of(*guild))).u32(saturate_u32(guild->exp));
  w.u32(saturate_u32(reputation_hours(*guild)))
      .u32(saturate_u32(static_cast<std::int64_t>(guild->members.size())));
  w.u32(saturate_u32(guild->war_exp));
  w.bytes(core::Bytes(INFO_BLOCK - w.size(), 0));  // the block's reserved tail
  return w.take();
}

GuildState state_of(const Guild* guild, std::int64_t viewer_id, std::int64_t god_losses) {
  GuildState s;
  // The default state stands for no guild: id 0, rank 255 and an empty tail, which state_body then
  // leaves out.
  if (!guild) return s;
  const Guild& g = *guild;
  s.id = saturate_u32(g.id);
  s.my_rank = saturate_u32(rank_of(&g, viewer_id));
  s.founder_id = saturate_u32(g.founder.id);
  s.leader_id = saturate_u32(g.leader.id);
  // The gold field has 64 bits, so only a negative amount has to be held, unlike the u32 figures
  // around it.
  s.gold = g.gold < 0 ? 0 : static_cast<std::uint64_t>(g.gold);
  s.level = saturate_u32(level_of(g));
  s.exp = saturate_u32(g.exp);
  s.reputation = saturate_u32(reputation_hours(g));
  s.members = saturate_u32(static_cast<std::int64_t>(g.members.size()));
  s.war_exp = saturate_u32(g.war_exp);
  s.exp_next = saturate_u32(exp_next(g));
  s.name = g.name;
  s.founder = g.founder.name;
  s.leader = g.leader.name;
  s.message = g.message;
  // A negative index is dropped, since saturate_u32 would turn it into 0, which is a different
  // index.
  for (const std::int64_t god : g.gods)
    if (god >= 0) s.gods.push_back(saturate_u32(god));  // a bad index travels as it is; readers skip it
  s.god_losses = saturate_u32(god_losses);
  s.god_cap = saturate_u32(god_cap(g));
  // A viewer who is not a member has no entry and gets no rows, with balance and service at 0.
  const MemberEntry* me = g.member(viewer_id);
  const auto row = [](const std::optional<std::int64_t>& r) -> std::optional<std::uint32_t> {
    // A stored 65535 counts as not set, so the marker used on the wire never passes for a real
    // row.
    if (!r || *r == NO_ROW) return std::nullopt;
    return saturate_u32(*r);
  };
  s.major = me ? row(me->major) : std::nullopt;
  s.minor = me ? row(me->minor) : std::nullopt;
  s.balance = me && me->contribute > 0 ? static_cast<std::uint64_t>(me->contribute) : 0;
  s.service = static_cast<std::uint64_t>(service_balance(&g, viewer_id));
  return s;
}

GuildState state_of(GuildStore& store, std::optional<std::int64_t> guild_id, std::int64_t viewer_id,
                    std::optional<double> now, rng::Source* rng) {
  // The gods step runs before guild_of so that the copy already holds a god just given. The losses
  // are read in the same edit, so they belong to the same record as the copy.
  return store.edit([&](core::Json& d, bool& changed) {
    core::Json* record = doc::find(d, guild_id);
    if (!record) return GuildState{};
    doc::gods_of(*record, changed, rng);  // a guild without gods gets its first one
    const Guild g = guild_of(*record);
    return state_of(&g, viewer_id, doc::god_losses(*record, now));
  });
}

Member member_record(std::int64_t char_id, const MemberEntry& entry, std::int64_t level, std::int64_t cls,
                     std::int64_t gender, std::int64_t offline_seconds) {
  // The values are matched to Member's fields by position, and eight neighbours share one type, so
  // a swapped pair would still compile. The final 0 is `reborn`, which travels in the roster's
  // pairs instead.
  return Member{saturate_u32(char_id),
                saturate_u32(entry.rank),
                saturate_u32(level),
                saturate_u32(cls),
                saturate_u32(gender),
                saturate_u32(entry.contribute),
                saturate_u32(entry.service),
                saturate_u32(offline_seconds),
                entry.name,
                0};
}

}  // namespace ks2::rules::guilds
