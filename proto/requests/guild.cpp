/*
 * Writes the request's single word as a four-byte little-endian body.
 */
#include "proto/requests/guild.h"

namespace ks2::proto::requests {

core::Bytes guild_info_body(const GuildInfo& info) {
  return core::ByteWriter().u32(info.word).take();
}

}  // namespace ks2::proto::requests
