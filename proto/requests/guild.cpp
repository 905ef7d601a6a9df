#include "proto/requests/guild.h"

namespace ks2::proto::requests {

core::Bytes guild_info_body(const GuildInfo& info) {
  return core::ByteWriter().u32(info.word).take();
}

std::optional<GuildInfo> read_guild_info(core::ByteView body) {
  if (body.size() < GUILD_INFO_BODY) return std::nullopt;
  return GuildInfo{core::load_u32(body.data())};
}

}  // namespace ks2::proto::requests
