// What the status windows send, byte for byte, through the scripted TLS server: the
// status table asked for on opening, the staged points (in first-staged order, cut to the
// pool) and the wear requests; and what the shared readers take from the session's
// mirror of the server's pushes: the guild's name, the spouse's name and the blessing.
#include <gtest/gtest.h>

#include "rules/guilds/blessings.h"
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

// The guild's name and blessing come from the guild state push; the spouse's name from
// the spouse push; each step is a push on top of the ones before.
TEST(StatusReaders, FollowTheSessionsPushes) {
  test::OfflineSession o;
  const std::uint64_t cap = rules::guilds::BLESS_CAP;
  constexpr std::uint32_t FIRE = 0, DODGE = 15, MYSTERY = 5, FIRE_GOD = 2, NO_GOD = 9;
  struct Step {
    const char* what;
    std::function<void()> push;
    std::string guild, spouse;
    statmod::BonusMap blessing;
  };
  const Step steps[] = {
      {"nothing pushed", [] {}, "", "", {}},
      {"in a guild, the Major granted, the Minor not",
       [&] { test::push_guild(o, 3, "Oakguard", {MYSTERY}, DODGE, FIRE, cap); },
       "Oakguard",
       "",
       {{"dodge", 15}}},
      {"both granted, half the balance, an index naming no god skipped",
       [&] {
         test::push_guild(o, 3, "Oakguard", {NO_GOD, FIRE_GOD, MYSTERY}, DODGE, FIRE, cap / 2);
       },
       "Oakguard",
       "",
       {{"dodge", 7}, {"res_fire", 5}}},
      {"married",
       [&] { test::push_spouse(o, 7, "Rowan"); },
       "Oakguard",
       "Rowan",
       {{"dodge", 7}, {"res_fire", 5}}},
      {"no blessing chosen",
       [&] { test::push_guild(o, 3, "Oakguard", {MYSTERY}, std::nullopt, std::nullopt, cap); },
       "Oakguard",
       "Rowan",
       {}},
      {"out of the guild, divorced",
       [&] {
         test::push_guild(o, 0, "", {}, DODGE, std::nullopt, cap);
         test::push_spouse(o, 0, "");
       },
       "",
       "",
       {}},
  };
  for (const Step& step : steps) {
    step.push();
    EXPECT_EQ(guild_name_of(&o.s), step.guild) << step.what;
    EXPECT_EQ(spouse_name_of(&o.s), step.spouse) << step.what;
    EXPECT_EQ(guild_blessing_of(&o.s), step.blessing) << step.what;
  }
  EXPECT_EQ(guild_name_of(nullptr), "");
  EXPECT_EQ(spouse_name_of(nullptr), "");
  EXPECT_TRUE(guild_blessing_of(nullptr).empty());
}

}  // namespace
}  // namespace ks2::client::ui::panels
