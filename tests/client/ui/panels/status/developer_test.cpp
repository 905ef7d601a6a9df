// What the status windows send, byte for byte, through the scripted TLS server: the
// status table asked for on opening, the staged points (in first-staged order, cut to the
// pool) and the wear requests.
#include <gtest/gtest.h>

#include "tests/support/request_recorder.h"
#include "tests/support/status_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::press;
using test::release;
namespace ns = net::session;

core::Bytes points_body(std::size_t offset, std::uint16_t amount) {
  core::Bytes b(14, 0);
  b[4] = 0xFF;
  b[5] = 0xFF;
  b[offset] = static_cast<std::uint8_t>(amount & 0xFF);
  b[offset + 1] = static_cast<std::uint8_t>(amount >> 8);
  return b;
}

TEST(StatusRequests, TableSpendsAndWears) {
  test::StatusRig rig;
  test::RequestRecorder rec(7);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  rig.rig.probe->session->real_session = &s;
  ns::Vitals v;
  v.level = 10;
  v.vit = v.int_ = v.str = v.dex = 10;
  v.points = 5;
  s.vitals = v;
  auto& page = rig.open<PlayerStatusWindow>("status");
  for (const auto* name : {"+str", "+vit"}) EXPECT_TRUE(page._step(name));
  page._commit();
  EXPECT_TRUE(page.pending.empty());
  // Staged while the pool was 5; a new table says 4: the last-staged attribute gives way.
  page.pending = {{"str", 3}, {"vit", 2}};
  s.vitals->points = 4;
  page._commit();
  auto& titles = rig.open<TitleWindow>("title");
  titles.selected = 9;
  titles._activate("confirm");
  titles._activate("hide");
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 7u);
  const std::pair<std::uint16_t, core::Bytes> want[] = {
      {ns::SUB_STATUS_TABLE, {}},
      {ns::SUB_STAT_POINT, points_body(10, 1)},
      {ns::SUB_STAT_POINT, points_body(6, 1)},
      {ns::SUB_STAT_POINT, points_body(10, 3)},
      {ns::SUB_STAT_POINT, points_body(6, 1)},
      {ns::SUB_WEAR_TITLE, {9, 0, 0, 0}},
      {ns::SUB_WEAR_TITLE, {0, 0, 0, 0}},
  };
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), std::make_pair(ns::OP_STATUS_TABLE, want[i].first)) << i;
    EXPECT_EQ(got[i].body, want[i].second) << i;
  }
}

}  // namespace
}  // namespace ks2::client::ui::panels
