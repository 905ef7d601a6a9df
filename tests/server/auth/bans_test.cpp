// Account bans on the fake clock, their login text in the server's zone, deleting an
// account and the administrators' look-ups.
#include "server/auth/bans.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "server/auth/addresses.h"
#include "server/auth/devices.h"
#include "tests/server/auth/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

// Follows an account ban from the call that stores it in the account's record, through the check
// whether it is in force, to the login text, the administrators' lists and its lifting. A ban that
// has run out stays in the record until it is lifted or replaced, so the look-ups compare its end
// with a time instead of trusting that the entry exists. The store-backed tests use a Rig of their
// own and often read the saved file next to the returned record, because a ban must reach the disk
// at once. Account names are matched without regard to case or outer blanks, but are reported as
// registered.
TEST(AccountBans, TimedPermanentAndRunOut) {
  Rig r;
  r.add("Ann");
  const std::int64_t t = r.now();
  struct Case {
    const char* what;
    std::optional<std::int64_t> seconds;
    std::int64_t until;
    std::vector<std::pair<std::int64_t, bool>> in_force;  // (offset from t, in force)
  };
  // An until of 0 means permanent, so it must not be read as a time long past. For an hour's ban
  // the end is exclusive: in force at t + 3599, over at t + 3600.
  const Case cases[] = {
      {"no duration: permanent", std::nullopt, 0, {{0, true}, {1'000'000'000, true}}},
      {"zero: permanent", 0, 0, {{0, true}, {1'000'000'000, true}}},
      {"an hour", 3600, t + 3600, {{3599, true}, {3600, false}, {3601, false}}},
      {"a negative duration is stored but never in force", -10, t - 10, {{0, false}}},
  };
  // The same account is banned again on each pass with no lifting between, so a new ban has to
  // replace the whole entry before it.
  for (const Case& c : cases) {
    const std::optional<Json> rec = ban(*r, " ANN ", c.seconds, "  spam  ", "mod");
    ASSERT_TRUE(rec) << c.what;
    const Json& b = (*rec)["ban"];
    EXPECT_EQ(b["until"], c.until) << c.what;
    EXPECT_EQ(b["at"], t) << c.what;
    EXPECT_EQ(b["reason"], "spam") << c.what;
    EXPECT_EQ(b["by"], "mod") << c.what;
    // Without a via argument the field is left out, not stored empty.
    EXPECT_FALSE(b.contains("via")) << c.what;
    // The file is read without a flush: a ban does not wait for the delayed save that noting a
    // log-in uses.
    EXPECT_EQ(r.file()["accounts"]["ann"]["ban"], b) << c.what << ": saved at once";
    for (const auto& [offset, want] : c.in_force)
      EXPECT_EQ(ban_of(*rec, static_cast<double>(t + offset)).has_value(), want)
          << c.what << " at +" << offset;
  }
  EXPECT_FALSE(ban(*r, "nobody", 0, "x", "mod"));
  EXPECT_FALSE(ban_of(Json(nullptr), 0.0));
  EXPECT_FALSE(ban_of(Json{{"ban", "yes"}}, 0.0)) << "a ban that is not an object is no ban";
  EXPECT_TRUE(ban_of(Json{{"ban", {{"until", false}}}}, 5e9)) << "a false until is permanent";
}

TEST(AccountBans, ReasonsAreTrimmedAndCut) {
  Rig r;
  r.add("Ann");
  const std::string long_reason(150, 'x');
  EXPECT_EQ((*ban(*r, "ann", 0, long_reason, "m"))["ban"]["reason"], std::string(120, 'x'));
  EXPECT_EQ((*ban(*r, "ann", 0, "   ", "m"))["ban"]["reason"], "");
  EXPECT_EQ((*ban(*r, "ann", 0, std::nullopt, std::nullopt))["ban"]["by"], "");
  // Characters, not bytes: 150 two-byte letters keep 120 letters.
  std::string accents;
  // Each letter is two bytes, so 120 kept letters make the 240 bytes that size() counts below. A
  // cut by bytes would keep 60 letters, and at an odd length would split one and leave invalid
  // UTF-8.
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
  EXPECT_EQ((*ban(*r, "ann", 0, accents, "m"))["ban"]["reason"].get<std::string>().size(), 240u);
}

TEST(AccountBans, TheLoginTextAcrossDaylightSaving) {
  struct Case {
    Json ban;
    const char* text;
  };
  // A missing until reads as permanent, like 0, and a blank reason drops the "Reason:" part. In
  // spring one second moves the text from 1:59 to 3:00; in autumn one minute moves it back from
  // 1:59 to 1:00, where only EDT or EST tells the two hours apart. The last case falls on March 6
  // in UTC but on the evening of March 5 in the server's zone.
  const Case cases[] = {
      {{{"until", 0}}, "This account is banned permanently."},
      {{{"until", 0}, {"reason", "  cheating  "}}, "This account is banned permanently. Reason: cheating"},
      {{{"reason", "   "}}, "This account is banned permanently."},
      // 2026-03-08: 06:59:59 UTC is 1:59 AM EST, 07:00 UTC is 3:00 AM EDT.
      {{{"until", 1772953199}}, "This account is banned until Mar 08 2026 1:59 AM EST."},
      {{{"until", 1772953200}, {"reason", "x"}},
       "This account is banned until Mar 08 2026 3:00 AM EDT. Reason: x"},
      // 2026-11-01: 05:59 UTC is 1:59 AM EDT, 06:00 UTC is 1:00 AM EST.
      {{{"until", 1793512740}}, "This account is banned until Nov 01 2026 1:59 AM EDT."},
      {{{"until", 1793512800}}, "This account is banned until Nov 01 2026 1:00 AM EST."},
      {{{"until", 1804298400}}, "This account is banned until Mar 05 2027 9:00 PM EST."},
  };
  for (const Case& c : cases) EXPECT_EQ(ban_line(c.ban), c.text) << c.ban.dump();
  // The reason repeats the account text's opening words on purpose: the connection and computer
  // lines differ in their own opening and must leave the same words inside the reason alone.
  const Json b{{"until", 0}, {"reason", "This account is banned twice"}};
  EXPECT_EQ(ip_ban_line(b), "This connection is banned permanently. Reason: This account is banned twice");
  EXPECT_EQ(device_ban_line(b), "This computer is banned permanently. Reason: This account is banned twice");
}

TEST(AccountBans, LiftingSavesAndLogsOnlyWhenThereWasABan) {
  Rig r;
  r.add("Ann");
  test::LogCapture log;
  const std::string before = core::read_file(r.path());
  // An account without a ban still returns its record, so a result here does not mean that
  // something was lifted. Nothing is returned only for an unknown name.
  ASSERT_TRUE(unban(*r, "ann"));
  EXPECT_EQ(core::read_file(r.path()), before);
  EXPECT_FALSE(log.contains("unbanned"));
  // The end lies five seconds back, yet the entry is still in the record, so lifting it below
  // counts as a change that is saved and logged.
  ban(*r, "ann", -5, "old", "m");  // already run out
  EXPECT_TRUE(log.contains("account 'Ann' banned by m", "ks2.auth"));
  const std::optional<Json> lifted = unban(*r, "ANN");
  ASSERT_TRUE(lifted);
  EXPECT_FALSE(lifted->contains("ban"));
  EXPECT_FALSE(r.file()["accounts"]["ann"].contains("ban"));
  EXPECT_TRUE(log.contains("account 'Ann' unbanned", "ks2.auth"));
  EXPECT_FALSE(unban(*r, "nobody"));
}

TEST(AccountBans, AFailedSaveReachesTheCallerAndLogsNothing) {
  bool fail = false;
  // The hook throws a disk-full error once the temporary file exists, but only while fail is set,
  // so that the account itself can be saved first.
  Rig r(3.0, core::AtomicWriteOptions{.sync = false, .on_step = [&](core::WriteStep s) {
                                        if (s == core::WriteStep::TempCreated && fail)
                                          throw core::IoError("no space left", ENOSPC);
                                      }});
  r.add("Ann");
  test::LogCapture log;
  fail = true;
  // The change is made in the store before the save throws, and the log line comes after the save.
  // A caller that catches this error must not conclude that the ban was dropped.
  EXPECT_THROW(ban(*r, "ann", 0, "x", "m"), core::IoError);
  EXPECT_FALSE(log.contains("banned by"));
  fail = false;
  r.accounts->flush();
  EXPECT_TRUE(r.file()["accounts"]["ann"].contains("ban")) << "the change stays pending and is written later";
}

TEST(AccountBans, BansBroughtByAnotherBan) {
  Rig r;
  for (const char* n : {"Cid", "ann", "Bob", "Dee"}) r.add(n);
  ban(*r, "cid", 0, "", "m", "ip:10.0.0.1");
  ban(*r, "ann", 0, "", "m", "pc:aa,ip:10.0.0.1");
  ban(*r, "bob", 0, "", "m", "ip:10.0.0.10");
  EXPECT_EQ(banned_via(*r, "ip:10.0.0.1"), (std::vector<std::string>{"Cid", "ann"}));
  EXPECT_EQ(banned_via(*r, "pc:aa"), (std::vector<std::string>{"ann"}));
  EXPECT_TRUE(banned_via(*r, "").empty());
  EXPECT_TRUE(banned_via(*r, "ip:10.0.0").empty()) << "whole items only";
  ban(*r, "cid", 0, "again", "m");  // a new ban without via drops the mark
  EXPECT_EQ(banned_via(*r, "ip:10.0.0.1"), (std::vector<std::string>{"ann"}));
}

TEST(AccountBans, PermanentBansAreListedTimedOnesAreNot) {
  Rig r;
  for (const char* n : {"zed", "Amy", "Boz", "Cyd"}) r.add(n);
  ban(*r, "zed", 0, "", "m");
  ban(*r, "amy", 0, "", "m");
  ban(*r, "boz", 3600, "", "m");
  // The names come sorted while the keys below keep the store's order, so the two lists do not
  // match by index: here Amy is first among the names and zed first among the keys.
  EXPECT_EQ(permanently_banned_names(*r), (std::vector<std::string>{"Amy", "zed"}));
  const std::vector<std::string> keys = permanently_banned_keys(*r);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], roster_key(*get(*r, "zed"))) << "the store's order";
  EXPECT_EQ(keys[1], roster_key(*get(*r, "amy")));
}

TEST(AccountBans, EveryBanInForceIsListedByNameWithItsEntry) {
  Rig r;
  for (const char* n : {"zed", "Amy", "Boz", "Cyd"}) r.add(n);
  ban(*r, "zed", 0, "spam", "m");
  ban(*r, "amy", 3600, "", "m", "ip:10.0.0.1");
  ban(*r, "boz", -5, "", "m");  // already run out
  // Permanent and timed bans are both listed, each row joining the account's name to the fields of
  // its ban. Boz is left out because his ban has run out, though it is still stored.
  const std::vector<Json> listed = account_bans(*r);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "Amy");
  EXPECT_EQ(listed[0]["until"], r.now() + 3600);
  EXPECT_EQ(listed[0]["via"], "ip:10.0.0.1");
  EXPECT_EQ(listed[1]["name"], "zed");
  EXPECT_EQ(listed[1]["reason"], "spam");
  EXPECT_TRUE(account_bans(*r, static_cast<double>(r.now() + 7200)).size() == 1) << "the timed one ran out";
}

TEST(AccountBans, DeletingAnAccountLeavesTheBanTables) {
  Rig r;
  r.add("Ann");
  ip_ban(*r, "10.0.0.1", 0, "", "m");
  // The device ban carries Ann's name, but deleting her account removes just her record: her
  // address and her computer stay banned.
  device_ban(*r, {{std::string(32, 'a'), ""}}, 0, "", "m", "Ann");
  test::LogCapture log;
  EXPECT_FALSE(delete_account(*r, "nobody"));
  // The removed record is handed back, so the caller can still read its name once the store no
  // longer has it.
  const std::optional<Json> gone = delete_account(*r, " aNN ");
  ASSERT_TRUE(gone);
  EXPECT_EQ((*gone)["name"], "Ann");
  EXPECT_FALSE(get(*r, "ann"));
  EXPECT_FALSE(r.file()["accounts"].contains("ann"));
  EXPECT_EQ(r.file()["ip_bans"].size(), 1u);
  EXPECT_EQ(r.file()["device_bans"].size(), 1u);
  EXPECT_TRUE(log.contains("account 'Ann' deleted", "ks2.auth"));
}

TEST(AccountBans, SearchAndTheRosterKeyBack) {
  Rig r;
  r.add("bob");
  r.add("Alice");
  // The name carl does not contain "ali", so the first search can find this account only through
  // its mail address, and only by ignoring case.
  register_account(*r, "carl", "ALICE.fan@example.org", "secret1", true);
  const auto names = [](const std::vector<Json>& v) {
    std::vector<std::string> out;
    for (const auto& j : v) out.push_back(j["name"]);
    return out;
  };
  EXPECT_EQ(names(find_accounts(*r, "  ALI ")), (std::vector<std::string>{"Alice", "carl"}));
  EXPECT_EQ(names(find_accounts(*r, "example")), (std::vector<std::string>{"Alice", "bob", "carl"}));
  // A blank or absent query finds nobody; taken as an empty substring it would match every
  // account.
  EXPECT_TRUE(find_accounts(*r, "   ").empty());
  EXPECT_TRUE(find_accounts(*r, std::nullopt).empty());

  const std::string k = roster_key(*get(*r, "alice"));
  ASSERT_TRUE(account_for_identity(*r, k));
  EXPECT_EQ((*account_for_identity(*r, k))["name"], "Alice");
  // Unlike names, a roster key is compared exactly, so the same hex digits in capitals find no
  // account.
  std::string upper = k;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(account_for_identity(*r, upper));
}

}  // namespace
}  // namespace ks2::server::auth
