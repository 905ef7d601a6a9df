/*
 * Turns guild requests and the guild list into frame bodies and back, and words an offline time.
 * Both writers keep to the frame limit, but differently: a request shortens its text, while a list
 * leaves out whole guilds. The viewer form of list_body maps stored guilds through listed and
 * hands the rows to the other list_body, which writes the bytes. The parsers read fields in the
 * order the writers put them, so a change on one side has to be made on the other.
 */
#include "rules/guilds/wire.h"

#include <algorithm>

#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/guilds/records.h"
#include "rules/guilds/standing.h"

namespace ks2::rules::guilds {

std::string_view action_name(std::uint32_t action) {
  for (const auto& [code, name] : ACTION_NAMES)
    if (code == action) return name;
  return {};
}

std::string fitted_text(std::string_view text, std::size_t max_bytes) {
  std::string s = core::text::to_valid_utf8(text);
  if (s.size() <= max_bytes) return s;
  // s is longer than max_bytes here, so s[end] exists. Stepping back over continuation bytes puts
  // the cut before the character it would split: with a limit of 4, "abc€" (6 bytes) moves end
  // from 4 to 3 and leaves "abc".
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  core::log::get("ks2.guilds")->warn("a guild text of {} bytes is cut to {} to fit a frame", s.size(), end);
  s.resize(end);
  return s;
}

core::Bytes request_body(std::uint32_t action, std::uint32_t arg, std::string_view text) {
  core::ByteWriter w;
  // The 9 bytes held back are the two u32 fields and the closing NUL.
  w.u32(action).u32(arg).bytes(fitted_text(text, FRAME_BODY_MAX - 9)).u8(0);
  return w.take();
}

namespace {

// The bytes of `rest` before its first NUL (all of them without one).
std::size_t text_len(core::ByteView rest) {
  return static_cast<std::size_t>(std::find(rest.begin(), rest.end(), std::uint8_t{0}) - rest.begin());
}

// The first `len` bytes of `rest` as text, bad sequences replaced.
std::string text_of(core::ByteView rest, std::size_t len) {
  return core::text::to_valid_utf8(std::string_view(reinterpret_cast<const char*>(rest.data()), len));
}

}  // namespace

std::optional<Request> parse_request(core::ByteView body) {
  if (body.size() < 8) return std::nullopt;
  core::ByteReader r(body);
  Request out;
  out.action = r.u32();
  out.arg = r.u32();
  const core::ByteView rest = r.rest();
  out.text = text_of(rest, text_len(rest));
  return out;
}

std::optional<std::vector<ListedGuild>> parse_list(core::ByteView body) {
  if (body.size() < LIST_HEAD) return std::nullopt;
  core::ByteReader r(body);
  const std::uint32_t count = r.u32();
  std::vector<ListedGuild> out;
  for (std::uint32_t i = 0; i < count && r.remaining() >= GUILD_HEAD; ++i) {
    ListedGuild g;
    g.id = r.u32();
    g.level = r.u32();
    g.members = r.u32();
    g.applied = r.u32() != 0;
    g.name = charnames::decode(r.bytes(NAME_FIELD));
    g.leader = charnames::decode(r.bytes(NAME_FIELD));
    const std::size_t start = r.pos();
    const core::ByteView rest = r.rest();
    const std::size_t len = text_len(rest);
    g.message = text_of(rest, len);
    // Moves past the message and its NUL. The min covers a last message without one: with 5 bytes
    // left and no NUL, len is 5 and the seek goes 5 bytes on, not 6.
    r.seek(start + std::min(rest.size(), len + 1));
    out.push_back(std::move(g));
  }
  return out;
}

core::Bytes list_body(const std::vector<ListedGuild>& guilds) {
  std::vector<std::string> lines;
  std::size_t size = LIST_HEAD;
  for (const ListedGuild& g : guilds) {
    std::string line = core::text::to_valid_utf8(g.message);
    // Stops at the first guild that does not fit, even if a shorter one follows, so lines matches
    // the front of guilds and the write loop can pair the two by index.
    if (size + GUILD_HEAD + line.size() + 1 > FRAME_BODY_MAX) break;
    size += GUILD_HEAD + line.size() + 1;
    lines.push_back(std::move(line));
  }
  if (lines.size() < guilds.size())
    core::log::get("ks2.guilds")
        ->warn("the guild list sends {} of {} guilds, as many as a frame holds", lines.size(), guilds.size());
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(lines.size()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ListedGuild& g = guilds[i];
    w.u32(g.id).u32(g.level).u32(g.members).u32(g.applied ? 1 : 0);
    w.bytes(charnames::encode(g.name, NAME_FIELD)).bytes(charnames::encode(g.leader, NAME_FIELD));
    w.bytes(lines[i]).u8(0);
  }
  return w.take();
}

ListedGuild listed(const Guild& guild, std::int64_t viewer_id) {
  return ListedGuild{saturate_u32(guild.id),
                     saturate_u32(level_of(guild)),
                     saturate_u32(static_cast<std::int64_t>(guild.members.size())),
                     guild.has_applicant(viewer_id),
                     guild.name,
                     guild.leader.name,
                     guild.message.empty() ? std::string() : guild.message.front()};
}

core::Bytes list_body(const std::vector<Guild>& guilds, std::int64_t viewer_id) {
  std::vector<ListedGuild> rows;
  rows.reserve(guilds.size());
  for (const Guild& g : guilds) rows.push_back(listed(g, viewer_id));
  return list_body(rows);
}

std::string offline_label(std::int64_t seconds) {
  if (seconds <= 0) return "Online";
  // The max keeps 1 to 59 seconds from reading "0 min". The divisions round down: 3599 gives "59
  // min", 3600 "1 h" and 86399 "23 h".
  if (seconds < 3600) return std::to_string(std::max<std::int64_t>(1, seconds / 60)) + " min";
  if (seconds < 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " d";
}

}  // namespace ks2::rules::guilds
