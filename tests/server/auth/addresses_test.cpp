// Address bans and the latest login's address, on the fake clock.
#include "server/auth/addresses.h"

#include <gtest/gtest.h>

#include "tests/server/auth/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

// Checks how an address becomes a ban key, how bans under that key are stored, found, listed and
// lifted, and which accounts and places the noted log-ins lead back to. The store-backed tests
// each build their own Rig, act through its account store and then compare the look-ups with the
// saved JSON file. Time comes from the Rig's fake clock or is passed in as a number, so the ends
// of bans and of known places are tested to the second. Flushes before a pending() check matter,
// since an earlier unsaved change would otherwise answer for the call under test.
TEST(AddressBans, Normalising) {
  const std::pair<std::optional<std::string_view>, const char*> cases[] = {
      {std::nullopt, ""}, {"", ""}, {"   ", ""}, {" 10.0.0.1 ", "10.0.0.1"}, {"FE80::1", "fe80::1"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(normal_ip(in), want);
}

TEST(AddressBans, BanLiftAndList) {
  Rig r;
  r.add("Ann");
  const std::int64_t t = r.now();
  test::LogCapture log;
  // Without a duration the entry gets until 0, which means permanent, and a missing banner is
  // stored as an empty string rather than left out.
  const Json perm = ip_ban(*r, "FE80::1", std::nullopt, "  bots  ", std::nullopt);
  EXPECT_EQ(perm, (Json{{"until", 0}, {"reason", "bots"}, {"by", ""}, {"at", t}}));
  EXPECT_TRUE(log.contains("address fe80::1 banned by", "ks2.auth"));
  ip_ban(*r, "10.0.0.1", 3600, std::string(150, 'r'), "mod");
  ip_ban(*r, "10.0.0.2", -1, "", "mod");  // never in force

  EXPECT_TRUE(ip_ban_of(*r, PeerAddress(" fe80::1 ")));
  // The end is exclusive: until is t + 3600, so the ban holds at t + 3599 and has gone at t + 3600
  // itself.
  EXPECT_TRUE(ip_ban_of(*r, PeerAddress("10.0.0.1"), t + 3599.0));
  EXPECT_FALSE(ip_ban_of(*r, PeerAddress("10.0.0.1"), t + 3600.0));
  EXPECT_FALSE(ip_ban_of(*r, PeerAddress("10.0.0.2")));
  EXPECT_FALSE(ip_ban_of(*r, PeerAddress("10.0.0.3")));
  EXPECT_EQ((*ip_ban_of(*r, PeerAddress("10.0.0.1")))["reason"], std::string(120, 'r'));
  EXPECT_EQ(ip_ban_line(perm), "This connection is banned permanently. Reason: bots");
  EXPECT_EQ(ip_ban_line(Json{{"until", 0}}), "This connection is banned permanently.");

  // Banning the same address again replaces its entry in its place.
  r.loop.fake_clock().advance(10);
  // Trimming and lower-casing give the key fe80::1 again, so the table stays at three entries. The
  // ten seconds make this entry's time t + 10 against t for the others, which puts it first in the
  // newest-first list.
  ip_ban(*r, " FE80::1", 0, "again", "m2");
  const Json table = r.file()["ip_bans"];
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table.begin().key(), "fe80::1");
  EXPECT_EQ(table["fe80::1"]["reason"], "again");

  const std::vector<Json> rows = ip_bans(*r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["ip"], "fe80::1") << "newest first";
  EXPECT_EQ(rows[0].begin().key(), "ip");
  EXPECT_EQ(rows[1]["ip"], "10.0.0.1");

  const std::string before = core::read_file(r.path());
  EXPECT_FALSE(ip_unban(*r, "10.9.9.9"));
  EXPECT_EQ(core::read_file(r.path()), before);
  EXPECT_TRUE(ip_unban(*r, "10.0.0.2")) << "a run-out entry is still lifted";
  EXPECT_TRUE(log.contains("address 10.0.0.2 unbanned"));
  EXPECT_FALSE(r.file()["ip_bans"].contains("10.0.0.2"));
}

TEST(AddressBans, AHandEditedKeyIsNeverFound) {
  Rig r;
  r.add("Ann");
  Json doc = r.file();
  doc["ip_bans"] = {{"10.0.0.9 ", {{"until", 0}}}, {"10.0.0.8", "not an object"}};
  r.dir.write("data/auth.json", doc.dump());
  // The file was changed behind the store, so it has to be read again before the look-ups can see
  // the edit.
  r.accounts->reload();
  EXPECT_FALSE(ip_ban_of(*r, PeerAddress("10.0.0.9")));
  EXPECT_FALSE(ip_ban_of(*r, PeerAddress("10.0.0.8")));
  EXPECT_TRUE(ip_bans(*r).empty());
  EXPECT_FALSE(ip_unban(*r, "10.0.0.9 "));
}

TEST(AddressBans, LoginAddressesAndTheirAccounts) {
  Rig r;
  for (const char* n : {"bob", "Ann", "Cyd"}) r.add(n);
  r.accounts->flush();
  // An empty address is not noted at all, so no save becomes pending after the flush above.
  note_login(*r, *get(*r, "ann"), PeerAddress(""));
  EXPECT_FALSE(r.accounts->pending());
  note_login(*r, *get(*r, "ann"), PeerAddress(" 10.0.0.1 "));
  EXPECT_TRUE(r.accounts->pending()) << "through the delayed save";
  EXPECT_EQ((*get(*r, "ann"))["last_ip"], "10.0.0.1");
  r.accounts->flush();
  note_login(*r, *get(*r, "ann"), PeerAddress("10.0.0.1"));
  EXPECT_FALSE(r.accounts->pending()) << "the same address writes nothing";
  note_login(*r, *get(*r, "bob"), PeerAddress("10.0.0.1"));
  note_login(*r, *get(*r, "cyd"), PeerAddress("10.0.0.1"));
  note_login(*r, *get(*r, "cyd"), PeerAddress("10.0.0.2"));
  EXPECT_EQ(accounts_on_ip(*r, "10.0.0.1"), (std::vector<std::string>{"Ann", "bob"}));
  EXPECT_TRUE(accounts_on_ip(*r, " ").empty());
}

// The places an account knows: its recent log-ins' addresses, each for KNOWN_SECONDS; a
// record stored before places were kept knows its last address as it did.
TEST(AddressBans, ThePlacesAnAccountKnows) {
  Rig r;
  r.add("ann");
  const std::int64_t t = r.now();
  // Fetches the record anew for each question, so log-ins noted since the last call are seen.
  const auto known = [&](std::string_view ip, std::int64_t at) {
    return place_known(*get(*r, "ann"), ip, at);
  };
  EXPECT_FALSE(known("10.0.0.1", t)) << "never logged in";
  note_login(*r, *get(*r, "ann"), PeerAddress("10.0.0.1"));
  note_login(*r, *get(*r, "ann"), PeerAddress("10.0.0.2"));
  r.accounts->flush();
  // The window includes its last second: a place noted at t is known at t + KNOWN_SECONDS and
  // forgotten one second later. The address asked about is trimmed first, and an empty one is not
  // known.
  const struct {
    std::string_view ip;
    std::int64_t at;
    bool want;
  } cases[] = {
      {"10.0.0.1", t, true},
      {" 10.0.0.1 ", t + KNOWN_SECONDS, true},
      {"10.0.0.2", t + KNOWN_SECONDS + 1, false},
      {"10.0.0.3", t, false},
      {"", t, false},
  };
  for (const auto& c : cases) EXPECT_EQ(known(c.ip, c.at), c.want) << c.ip << " at +" << c.at - t;
  // With the two places already noted this makes PLACES_MAX + 2 addresses, so the cap has to drop
  // the earliest. The clock stands still meanwhile, so age in seconds cannot be what removes them.
  for (int i = 0; i < static_cast<int>(PLACES_MAX); ++i)
    note_login(*r, *get(*r, "ann"), PeerAddress("10.0.1." + std::to_string(i)));
  EXPECT_EQ(core::member(*get(*r, "ann"), "places").size(), PLACES_MAX);
  EXPECT_FALSE(known("10.0.0.1", t)) << "the oldest place is forgotten";
  // A place is noted once an hour at most: a log-in again from the newest writes nothing.
  r.accounts->flush();
  note_login(*r, *get(*r, "ann"), PeerAddress("10.0.1." + std::to_string(PLACES_MAX - 1)));
  EXPECT_FALSE(r.accounts->pending());

  Json doc = r.file();
  doc["accounts"]["ann"].erase("places");
  doc["accounts"]["ann"]["last_ip"] = "10.0.0.9";
  r.dir.write("data/auth.json", doc.dump());
  r.accounts->reload();
  EXPECT_TRUE(known("10.0.0.9", t + 10 * KNOWN_SECONDS)) << "a record without places";
  EXPECT_FALSE(known("10.0.1.0", t));
}

}  // namespace
}  // namespace ks2::server::auth
