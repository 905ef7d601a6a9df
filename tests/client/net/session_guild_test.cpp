// The two guild requests byte for byte through the scripted TLS server, the arguments
// they refuse, and nothing sent while the link is down.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/error.h"
#include "rules/guilds/wire.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
namespace guilds = rules::guilds;

TEST(GuildRequests, EachSendsItsExactBodyAndRefusedOnesSendNothing) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  EXPECT_FALSE(s.guild_request(guilds::ACTION_DONATE, -1));  // logged, nothing thrown or sent
  EXPECT_FALSE(s.guild_request(guilds::ACTION_DONATE, 1LL << 32));
  EXPECT_TRUE(s.guild_request(guilds::ACTION_FOUND, 9003, "Oak Leaf"));
  EXPECT_TRUE(s.guild_request(guilds::ACTION_DONATE, 0xFFFFFFFFLL));
  EXPECT_TRUE(s.guild_info());
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_GUILD, SUB_GUILD_REQUEST));
  EXPECT_EQ(got[0].body, test::cat({Bytes{1, 0, 0, 0, 0x2B, 0x23, 0, 0}, test::text_bytes("Oak Leaf"), Bytes{0}}));
  EXPECT_EQ(got[1].body, (Bytes{12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
  EXPECT_EQ(got[2].key(), std::make_pair(OP_GUILD, SUB_GUILD_INFO));
  EXPECT_EQ(got[2].body, (Bytes{0, 0, 0, 0}));
}

TEST(GuildRequests, NothingGoesOutWhileDisconnected) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.guild_request(guilds::ACTION_LIST));
  EXPECT_FALSE(o.s.guild_info());
}

}  // namespace
}  // namespace ks2::client::net::session
