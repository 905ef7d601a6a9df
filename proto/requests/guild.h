// The guild information request (0x06/0x10): one u32 (little-endian), 0 as the client sends
// it. The server's row takes any body and reads nothing from it (it answers with the
// asker's guild), so the request has a writer alone. (The guild request 0x06/0x13, which
// carries a name, is the guild rules' `wire`.)
//
//   0x06/0x10 GUILD_INFO  u32 0
#pragma once

#include <cstdint>

#include "core/bytes.h"

namespace ks2::proto::requests {

struct GuildInfo {
  std::uint32_t word = 0;
  friend bool operator==(const GuildInfo&, const GuildInfo&) = default;
};
core::Bytes guild_info_body(const GuildInfo& info = {});

}  // namespace ks2::proto::requests
