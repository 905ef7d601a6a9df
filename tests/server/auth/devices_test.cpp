// Login devices and device bans, on the fake clock.
#include "server/auth/devices.h"

#include <gtest/gtest.h>

#include "tests/server/auth/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

const std::string M(32, 'a'), I(32, '1'), M2(32, 'b'), I2(32, '2');

std::string upper(std::string s) {
  // The cast to unsigned char matters: std::toupper is undefined for a negative char.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST(Devices, ParsingTheDeviceText) {
  // Joined by a dot these make 65 characters, as long as a sound pair, so the refusal shows that
  // each part's own length counts and not the total.
  const std::string p31(31, 'a'), p33(33, 'a');
  // An unsound part is emptied and the other kept; only when neither is sound is there no pair.
  // The last case would be sound once trimmed, but its 265 characters are refused, so the bound
  // applies to the text as sent.
  const std::pair<std::optional<std::string>, std::optional<DevicePair>> cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {p31 + "." + p33, std::nullopt},
      {M, DevicePair{M, ""}},
      {"." + I, DevicePair{"", I}},
      {"  " + upper(M) + "." + upper(I) + " ", DevicePair{M, I}},
      {M + "." + I + ".x", DevicePair{M, ""}},
      {M + "." + p31, DevicePair{M, ""}},
      {std::string(32, 'g') + "." + I, DevicePair{"", I}},
      {M + "." + I + std::string(200, ' '), std::nullopt},  // over the length bound
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_device(text), want) << text.value_or("(none)");

  // A pair built by hand may hold an unsound part, which is left out here, whereas the label below
  // shows "abc" as it stands.
  EXPECT_EQ(device_parts(DevicePair{M, "x"}), (std::vector<std::string>{M}));
  EXPECT_EQ(device_parts(Json{{"install", I}}), (std::vector<std::string>{I}));
  EXPECT_EQ(device_label(DevicePair{M, ""}), "PC aaaaaaaa/-");
  EXPECT_EQ(device_label(DevicePair{"abc", I}), "PC abc/11111111");
  EXPECT_EQ(device_label(pair_of_row(Json::object())), "PC -/-");
}

TEST(Devices, NotingLogins) {
  Rig r;
  r.add("Ann");
  // Writes out what the registration may have left pending, so that pending() afterwards tells of
  // note_device alone.
  r.accounts->flush();
  const auto rows = [&] { return devices_of(*get(*r, "ann")); };
  note_device(*r, *get(*r, "ann"), std::nullopt);
  EXPECT_FALSE(r.accounts->pending());

  const std::int64_t t = r.now();
  note_device(*r, *get(*r, "ann"), DevicePair{M, I});
  EXPECT_TRUE(r.accounts->pending());
  r.accounts->flush();
  EXPECT_EQ(rows().at(0), (Json{{"machine", M}, {"install", I}, {"first", t}, {"last", t}}));

  // At 3599 s the row is left alone and no save is asked for; one second later, at 3600, `last`
  // moves while `first` stays.
  r.loop.fake_clock().advance(3599);
  note_device(*r, *get(*r, "ann"), DevicePair{M, I});
  EXPECT_FALSE(r.accounts->pending()) << "the newest device within the hour";
  r.loop.fake_clock().advance(1);
  note_device(*r, *get(*r, "ann"), DevicePair{M, I});
  EXPECT_EQ(rows().at(0)["last"], t + 3600);
  EXPECT_EQ(rows().at(0)["first"], t);

  note_device(*r, *get(*r, "ann"), DevicePair{"", I});  // one part empty: another device
  EXPECT_EQ(rows().size(), 2u);
  // The clock has not moved since the row's last update, so only its place in the list can show
  // that it was noted.
  note_device(*r, *get(*r, "ann"), DevicePair{M, I});  // second: to the front, even within the hour
  EXPECT_EQ(rows().at(0)["machine"], M);
  EXPECT_EQ(rows().at(0)["last"], t + 3600);

  for (int i = 0; i < 5; ++i)
    note_device(*r, *get(*r, "ann"), DevicePair{std::string(31, 'c') + char('0' + i), ""});
  const std::vector<Json> kept = rows();
  ASSERT_EQ(kept.size(), DEVICE_MAX);
  EXPECT_EQ(kept[0]["machine"], std::string(31, 'c') + '4');
  for (const Json& row : kept) EXPECT_NE(row["install"], I) << "the least recently noted go first";
}

TEST(Devices, BansInForceAndTheirText) {
  Rig r;
  r.add("Ann");
  const std::int64_t t = r.now();
  // No duration is stored as `until` 0, which means permanent.
  const Json perm = device_ban(*r, {{M, ""}}, std::nullopt, "  farm  ", "mod", "Ann");
  EXPECT_EQ(perm["until"], 0);
  EXPECT_EQ(perm["reason"], "farm");
  EXPECT_EQ(perm["account"], "Ann");
  r.loop.fake_clock().advance(1);
  // Made at t + 1 for 100 seconds, this ban has `until` t + 101: in force at t + 100, over at t +
  // 101.
  device_ban(*r, {{"", I}}, 100, "", "mod");
  EXPECT_EQ((*device_ban_of(*r, DevicePair{M, I}))["reason"], "farm") << "the machine part's ban first";
  EXPECT_TRUE(device_ban_of(*r, DevicePair{M2, I}, t + 100.0));
  EXPECT_FALSE(device_ban_of(*r, DevicePair{M2, I}, t + 101.0)) << "until equal to now has run out";
  EXPECT_FALSE(device_ban_of(*r, std::nullopt));
  EXPECT_EQ(device_ban_line(Json{{"until", 0}}), "This computer is banned permanently.");

  // Banning a part again replaces its entry.
  device_ban(*r, {{M, ""}}, 0, "new", "other");
  EXPECT_EQ((*device_ban_of(*r, DevicePair{M, ""}))["by"], "other");
}

TEST(Devices, LiftingOneBanLiftsOnlyItsOwnParts) {
  Rig r;
  r.add("Ann");
  test::LogCapture log;
  // Two bans in one second by one administrator from one account.
  device_ban(*r, {{M, I}}, 0, "", "mod", "Ann");
  device_ban(*r, {{M2, I2}}, 0, "", "mod", "Ann");
  // Time, administrator and account are alike in both bans, so these fields alone could not keep
  // them apart.
  std::vector<Json> rows = device_bans(*r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["parts"], (Json{M, I}));
  EXPECT_EQ(rows[1]["parts"], (Json{M2, I2}));

  // Checked before the real lift, because the captured log would hold "lifted" from then on.
  EXPECT_FALSE(device_unban(*r, std::string(32, 'f')));
  EXPECT_FALSE(log.contains("lifted"));
  EXPECT_TRUE(device_unban(*r, "  " + upper(I) + " "));
  EXPECT_TRUE(log.contains("(2 part(s))", "ks2.auth"));
  // Read from disk with no flush or clock step before it: the lift is saved at once, not after the
  // save delay.
  const Json table = r.file()["device_bans"];
  EXPECT_FALSE(table.contains(M));
  EXPECT_FALSE(table.contains(I));
  EXPECT_TRUE(table.contains(M2)) << "the other ban of that second stands";
  EXPECT_TRUE(table.contains(I2));
}

TEST(Devices, EntriesStoredWithoutAnIdKeepTheirGrouping) {
  Rig r;
  r.add("Ann");
  Json doc = r.file();
  const Json old{{"until", 0}, {"reason", ""}, {"by", "mod"}, {"at", 5}, {"account", "Ann"}};
  Json expired = old;
  expired["until"] = 6;
  // The three sound entries share `at`, `by` and `account`, which makes them one ban though one
  // has run out. The entry that is no object belongs to no ban and must outlast the lift.
  doc["device_bans"] = {{M, old}, {I, expired}, {M2, old}, {I2, "junk"}};
  r.dir.write("data/auth.json", doc.dump());
  // The store holds its own state in memory; without the reload it would not see the edited file.
  r.accounts->reload();
  const std::vector<Json> rows = device_bans(*r);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["parts"], (Json{M, M2})) << "the run-out part is not listed";
  EXPECT_TRUE(device_unban(*r, M2));
  EXPECT_EQ(r.file()["device_bans"].size(), 1u) << "the whole old ban, its run-out part too";
  EXPECT_TRUE(r.file()["device_bans"].contains(I2));
}

TEST(Devices, AccountsOfADevice) {
  Rig r;
  for (const char* n : {"bob", "Ann", "Cyd"}) r.add(n);
  note_device(*r, *get(*r, "bob"), DevicePair{M, ""});
  note_device(*r, *get(*r, "ann"), DevicePair{"", I});
  note_device(*r, *get(*r, "cyd"), DevicePair{M2, I2});
  // One shared part is enough: bob matches by machine, Ann by install, Cyd by neither. The names
  // come back sorted, not in the order they were added.
  EXPECT_EQ(accounts_on_device(*r, DevicePair{M, I}), (std::vector<std::string>{"Ann", "bob"}));
  EXPECT_TRUE(accounts_on_device(*r, DevicePair{"x", "y"}).empty());
}

}  // namespace
}  // namespace ks2::server::auth
