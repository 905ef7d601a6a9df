#include "rules/guilds/wire.h"

#include <algorithm>

#include "core/text.h"
#include "rules/charnames.h"

namespace ks2::rules::guilds {

core::Bytes request_body(std::uint32_t action, std::uint32_t arg, std::string_view text) {
  core::ByteWriter w;
  w.u32(action).u32(arg).bytes(core::text::to_valid_utf8(text)).u8(0);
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
    r.seek(start + std::min(rest.size(), len + 1));
    out.push_back(std::move(g));
  }
  return out;
}

core::Bytes list_body(const std::vector<ListedGuild>& guilds) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(guilds.size()));
  for (const ListedGuild& g : guilds) {
    w.u32(g.id).u32(g.level).u32(g.members).u32(g.applied ? 1 : 0);
    w.bytes(charnames::encode(g.name, NAME_FIELD)).bytes(charnames::encode(g.leader, NAME_FIELD));
    w.bytes(core::text::to_valid_utf8(g.message)).u8(0);
  }
  return w.take();
}

std::string offline_label(std::int64_t seconds) {
  if (seconds <= 0) return "Online";
  if (seconds < 3600) return std::to_string(std::max<std::int64_t>(1, seconds / 60)) + " min";
  if (seconds < 86400) return std::to_string(seconds / 3600) + " h";
  return std::to_string(seconds / 86400) + " d";
}

}  // namespace ks2::rules::guilds
