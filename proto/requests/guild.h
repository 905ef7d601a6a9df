// The guild information request (0x06/0x10): one u32 (little-endian), 0 as the client sends
// it; the server's row takes any body, reads nothing from it and answers with the asker's
// guild. (The guild request 0x06/0x13, which carries a name, is the guild rules' `wire`.)
//
//   0x06/0x10 GUILD_INFO  u32 0
//
// The reader answers nothing for a body under the word and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"

namespace ks2::proto::requests {

struct GuildInfo {
  std::uint32_t word = 0;
  friend bool operator==(const GuildInfo&, const GuildInfo&) = default;
};
inline constexpr std::size_t GUILD_INFO_BODY = 4;
core::Bytes guild_info_body(const GuildInfo& info = {});
std::optional<GuildInfo> read_guild_info(core::ByteView body);

}  // namespace ks2::proto::requests
