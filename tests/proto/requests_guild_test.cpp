#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/requests/guild.h"

namespace ks2::proto::requests {
namespace {

// The client's guild information request is the one word 0.
TEST(GuildInfoRequest, Layout) {
  struct Case {
    GuildInfo info;
    core::Bytes bytes;
  };
  const Case cases[] = {
      {{}, {0x00, 0x00, 0x00, 0x00}},  // what the client sends
      {{0x01020304}, {0x04, 0x03, 0x02, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(guild_info_body(c.info), c.bytes);
}

}  // namespace
}  // namespace ks2::proto::requests
