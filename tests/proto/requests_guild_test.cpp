#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/requests/guild.h"

namespace ks2::proto::requests {
namespace {

TEST(GuildInfoRequest, RoundTripAndLayout) {
  struct Case {
    GuildInfo info;
    core::Bytes bytes;
  };
  const Case cases[] = {
      {{}, {0x00, 0x00, 0x00, 0x00}},  // what the client sends
      {{0x01020304}, {0x04, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) {
    const core::Bytes body = guild_info_body(c.info);
    EXPECT_EQ(body, c.bytes);
    EXPECT_EQ(read_guild_info(body), c.info);
  }
}

TEST(GuildInfoRequest, ShortBodiesReadAsNothing) {
  for (const core::Bytes& b : {core::Bytes{}, core::Bytes{7}, core::Bytes{7, 7, 7}})
    EXPECT_FALSE(read_guild_info(b)) << b.size();
}

}  // namespace
}  // namespace ks2::proto::requests
