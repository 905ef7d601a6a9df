// Verification and reset codes on the fake clock: cooldown, lifetime, asking again, resets.
#include "server/auth/codes.h"

#include <gtest/gtest.h>

#include "server/auth/addresses.h"
#include "tests/server/auth/fixture.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

// Gives the draws asked for, as little-endian 64-bit values.
class FixedDraw final : public SecureRandom {
 public:
  explicit FixedDraw(std::uint64_t v) : v_(v) {}
  std::string bytes(std::size_t n) override {
    std::string out(n, '\0');
    for (std::size_t k = 0; k < n && k < 8; ++k) out[k] = static_cast<char>(v_ >> (8 * k));
    return out;
  }

 private:
  std::uint64_t v_;
};

TEST(Codes, MakeCodeIsEightDigitsZeroPadded) {
  static_assert(CODE_DIGITS == 8);
  const std::pair<std::uint64_t, std::string> cases[] = {
      {12345, "00012345"}, {0, "00000000"}, {299'999'999, "99999999"}};
  for (const auto& [draw, want] : cases) {
    FixedDraw r(draw);
    EXPECT_EQ(make_code(r), want);
  }
}

TEST(Codes, VerificationCooldownLifetimeAndWrongTries) {
  Rig r;
  r.add("Ann", "secret1", false);
  EXPECT_EQ(start_verify(*r, "nobody").first, REFUSE_LOGIN);
  const auto [ok, first] = start_verify(*r, "ann");
  ASSERT_EQ(ok, OK);
  EXPECT_EQ(r.file()["accounts"]["ann"]["verify"]["expires"], r.now() + CODE_TTL);
  r.loop.fake_clock().advance(59);
  EXPECT_EQ(start_verify(*r, "ann"), std::pair(int(REFUSE_COOLDOWN), std::optional<std::string>()));
  r.loop.fake_clock().advance(1);
  const auto [ok2, second] = start_verify(*r, "ann");
  ASSERT_EQ(ok2, OK);
  ASSERT_NE(first, second);
  EXPECT_EQ(submit_verify(*r, "ann", first), REFUSE_CODE) << "a new code voids the old one";

  unmark_sent(*r, "ann", "verify");
  EXPECT_EQ(r.file()["accounts"]["ann"]["verify"]["sent"], 0);
  EXPECT_EQ(submit_verify(*r, "ann", "  " + *second + " "), OK) << "blanks around the code are fine";
  const Json ann = *get(*r, "ann");
  EXPECT_EQ(ann["verified"], true);
  EXPECT_FALSE(ann.contains("verify"));
  EXPECT_EQ(submit_verify(*r, "ann", "nonsense"), OK) << "already verified";
  EXPECT_EQ(start_verify(*r, "ann").first, REFUSE_ALREADY);
  EXPECT_EQ(submit_verify(*r, "nobody", "1"), REFUSE_LOGIN);

  // The last second of a code, the one after, and wrong codes, which change nothing.
  r.add("Boo", "secret1", false);
  const std::string code = *start_verify(*r, "boo").second;
  r.loop.fake_clock().advance(CODE_TTL + 1);
  EXPECT_EQ(submit_verify(*r, "boo", code), REFUSE_CODE);
  EXPECT_TRUE(get(*r, "boo")->contains("verify")) << "a late code leaves the entry";
  r.loop.fake_clock().advance(-1);
  EXPECT_EQ(submit_verify(*r, "boo", code.substr(1)), REFUSE_CODE) << "leading zeros count";
  const Json entry = r.file()["accounts"]["boo"]["verify"];
  for (int i = 0; i < 2 * MAX_FAILURES; ++i) EXPECT_EQ(submit_verify(*r, "boo", "x"), REFUSE_CODE);
  EXPECT_EQ(r.file()["accounts"]["boo"]["verify"], entry);
  EXPECT_EQ(submit_verify(*r, "boo", code), OK) << "through the second it expires";

  // Past its time a code is drawn anew.
  r.add("Cyd", "secret1", false);
  const std::string cy = *start_verify(*r, "cyd").second;
  r.loop.fake_clock().advance(CODE_TTL + 1);
  const auto [ok3, fresh] = start_verify(*r, "cyd");
  ASSERT_EQ(ok3, OK);
  EXPECT_NE(*fresh, cy);
  EXPECT_EQ(submit_verify(*r, "cyd", cy), REFUSE_CODE);
  EXPECT_EQ(submit_verify(*r, "cyd", *fresh), OK);

  // Nothing pending, or no such account: nothing changes and nothing is written.
  r.add("Dix", "secret1", false);
  const std::string before = core::read_file(r.path());
  unmark_sent(*r, "cyd", "verify");
  unmark_sent(*r, "dix", "verify");
  unmark_sent(*r, "nobody", "verify");
  EXPECT_EQ(core::read_file(r.path()), before);
}

TEST(Codes, PasswordReset) {
  Rig r;
  r.add("Ann");
  EXPECT_EQ(start_reset(*r, "nobody"), std::pair(std::optional<Json>(), std::optional<std::string>()));
  EXPECT_EQ(start_reset(*r, "no@where.org"), std::pair(std::optional<Json>(), std::optional<std::string>()));
  auto [found, code] = start_reset(*r, " ANN@example.org ");
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["name"], "Ann");
  ASSERT_TRUE(code);
  auto [again, none] = start_reset(*r, "ann");
  EXPECT_TRUE(again);
  EXPECT_FALSE(none) << "within the cooldown: found, nothing to send";

  EXPECT_EQ(submit_reset(*r, "ann@example.org", *code, "newpass1"), REFUSE_CODE) << "by name only";
  EXPECT_EQ(submit_reset(*r, "nobody", *code, "newpass1"), REFUSE_CODE);
  EXPECT_EQ(submit_reset(*r, "ann", *code, "short"), REFUSE_PASSWORD);
  EXPECT_EQ(submit_reset(*r, "ann", *code, "newpass1"), OK);
  const Json ann = *get(*r, "ann");
  EXPECT_FALSE(ann.contains("reset"));
  EXPECT_EQ(ann["tokens"], Json::array());
  EXPECT_EQ(r.log_in("ann", "newpass1").code, OK);
  EXPECT_EQ(submit_reset(*r, "ann", *code, "newpass2"), REFUSE_CODE) << "a code works once";
}

// Wrong codes from addresses the account does not know spend a code for those addresses
// alone: past CODE_STRANGER_TRIES of them from one address its right code is refused there,
// while from any other address (the owner at a new place), and from the owner's last log-in
// address, it still works; many addresses under that each spend it nowhere; a new code
// counts afresh.
TEST(Codes, StrangersWrongCodesSpendTheCodeForTheirAddressesAlone) {
  const std::string owner = "10.0.0.1";
  const struct Case {
    const char* what;
    const char* purpose;
    bool known;  // the account logged in from `owner` before
    int places;  // the strangers' addresses, each sending `each` wrong codes
    int each;
    bool spent;  // the right code from the first of them is refused
  } cases[] = {
      {"one address spends it there", "verify", true, 1, CODE_STRANGER_TRIES, true},
      {"one address spends it there", "reset", false, 1, CODE_STRANGER_TRIES, true},
      {"many addresses a few each", "verify", false, 3 * CODE_STRANGER_TRIES, 1, false},
      {"many addresses a few each", "reset", true, 3 * CODE_STRANGER_TRIES, CODE_STRANGER_TRIES - 1, false},
      {"many addresses spend it for each", "reset", false, 4, CODE_STRANGER_TRIES, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + c.purpose + (c.known ? ", known" : ", never logged in"));
    Rig r;
    const std::string name = "acct" + std::to_string(n++);
    r.add(name, "secret1", std::string_view(c.purpose) == "reset");
    if (c.known) note_login(*r, *get(*r, name), PeerAddress(owner));
    const bool verify = std::string_view(c.purpose) == "verify";
    const auto draw = [&] {
      return *(verify ? start_verify(*r, name).second : start_reset(*r, name).second);
    };
    const auto submit = [&](const std::string& code, std::string_view from) {
      return verify ? submit_verify(*r, name, code, from)
                    : submit_reset(*r, name, code, "newpass1", std::nullopt, from);
    };
    const std::string code = draw();
    const std::string wrong = code == "00000000" ? "00000001" : "00000000";
    if (c.known) {
      EXPECT_EQ(submit(wrong, owner), REFUSE_CODE);
    }
    const auto place = [](int i) { return "10.9.0." + std::to_string(i); };
    for (int p = 0; p < c.places; ++p)
      for (int i = 0; i < c.each; ++i) EXPECT_EQ(submit(wrong, place(p)), REFUSE_CODE);
    const Json entry = r.file()["accounts"][name][c.purpose];
    EXPECT_EQ(entry[WRONG_FIELD], c.places * c.each)
        << "the owner's wrong code is not counted; the strangers' are";
    EXPECT_EQ(entry[WRONG_FROM_FIELD].size(), std::min<std::size_t>(c.places, CODE_PLACES_KEPT))
        << "by address";
    for (int p = 0; p < c.places; ++p) {
      EXPECT_EQ(code_spent_for(*get(*r, name), c.purpose, place(p), r.now()), c.spent) << place(p);
      EXPECT_EQ(code_spent_for(*get(*r, name), c.purpose, " " + place(p) + " ", r.now()), c.spent)
          << "counted as the address reads";
    }
    EXPECT_FALSE(code_spent_for(*get(*r, name), c.purpose, "10.9.1.1", r.now())) << "a new place";
    if (c.spent) {
      EXPECT_EQ(submit(code, place(0)), REFUSE_CODE) << "spent there";
    }
    if (c.known) {
      EXPECT_EQ(submit(code, " " + owner + " "), OK) << "the owner at home enters it";
      continue;
    }
    if (!c.spent) {
      EXPECT_EQ(submit(code, place(0)), OK) << "not spent there";
      continue;
    }
    r.loop.fake_clock().advance(RESEND_COOLDOWN);
    const std::string fresh = draw();
    EXPECT_FALSE(get(*r, name)->at(c.purpose).contains(WRONG_FIELD));
    EXPECT_FALSE(get(*r, name)->at(c.purpose).contains(WRONG_FROM_FIELD));
    EXPECT_EQ(submit(fresh, place(0)), OK) << "a new code counts afresh";
  }
}

// The owner away from home, on no device his account knows: however many strangers
// guessed at the code in his mailbox, each from an address of its own up to the address's
// tries, the code still works at his new place.
TEST(Codes, TheOwnerAtANewPlaceEntersTheCodeStrangersGuessedAt) {
  Rig r;
  r.add("Ann");
  note_login(*r, *get(*r, "ann"), PeerAddress("10.0.0.1"));
  const std::string code = *start_reset(*r, "ann").second;
  const std::string wrong = code == "00000000" ? "00000001" : "00000000";
  for (int p = 0; p < 2 * static_cast<int>(CODE_PLACES_KEPT); ++p)
    for (int i = 0; i < CODE_STRANGER_TRIES; ++i)
      EXPECT_EQ(submit_reset(*r, "ann", wrong, "newpass1", std::nullopt, "10.8." + std::to_string(p) + ".1"),
                REFUSE_CODE);
  EXPECT_LE(r.file()["accounts"]["ann"]["reset"][WRONG_FROM_FIELD].size(), CODE_PLACES_KEPT)
      << "the entry keeps a bounded count";
  EXPECT_EQ(submit_reset(*r, "ann", code, "newpass1", std::nullopt, "10.7.0.1"), OK);
}

// An entry written before wrong codes were counted reads as one that took none.
TEST(Codes, AnEntryWithoutItsCountReadsNone) {
  Rig r;
  r.add("Ann", "secret1", false);
  const std::string code = *start_verify(*r, "ann").second;
  (*r).edit([&](Json& doc, bool& changed) {
    (*find(doc, "ann"))["verify"] = Json{{"code", code}, {"expires", r.now() + CODE_TTL}, {"sent", r.now()}};
    changed = true;
  });
  EXPECT_EQ(submit_verify(*r, "ann", code, "10.9.0.1"), OK);
}

// What anyone who knows a name can mail its owner: each purpose's resend wait, and at most
// CODE_MAILS_AN_HOUR codes of both purposes within an hour; a mail that did not go counts
// toward neither.
TEST(Codes, TheResendWaitAndTheHoursMails) {
  enum What {
    VERIFY,
    RESET,
    UNSENT,
    STRANGER
  };  // STRANGER: a reset asked from a place the account does not know
  struct Step {
    std::int64_t after;  // seconds since the step before
    What what;
    int times = 1;
    int issued = 1;  // how many of the times issued a code
  };
  const std::int64_t wait = RESEND_COOLDOWN;
  const struct Case {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"the verification's wait", {{0, VERIFY}, {0, VERIFY, 1, 0}, {wait - 1, VERIFY, 1, 0}, {1, VERIFY}}},
      {"the reset's wait", {{0, RESET}, {1, RESET, 1, 0}, {wait, RESET}}},
      {"the hour's mails, then one more when the first leaves the hour",
       {{0, VERIFY},
        {wait, VERIFY},
        {wait, VERIFY},
        {wait, VERIFY},
        {wait, VERIFY},
        {wait, VERIFY},
        {wait, VERIFY, 1, 0},
        {CODE_MAILS_WINDOW - 6 * wait - 1, VERIFY, 1, 0},
        {1, VERIFY}}},
      {"both purposes share the hour",
       {{0, VERIFY},
        {0, RESET},
        {wait, VERIFY},
        {0, RESET},
        {wait, VERIFY},
        {0, RESET},
        {wait, VERIFY, 1, 0},
        {0, RESET, 1, 0}}},
      {"a mail that did not go counts for nothing",
       {{0, UNSENT, 2 * CODE_MAILS_AN_HOUR, 2 * CODE_MAILS_AN_HOUR}, {0, VERIFY}, {0, VERIFY, 1, 0}}},
      {"strangers' asks take their share of the hour and leave the owner his",
       {{0, STRANGER},
        {wait, STRANGER},
        {wait, STRANGER},
        {wait, STRANGER},
        {wait, STRANGER, 1, 0},
        {0, RESET},
        {wait, RESET},
        {wait, RESET, 1, 0},
        {CODE_MAILS_WINDOW - 6 * wait, STRANGER}}},
      {"the owner's asks spend no stranger's share, and the hour holds both",
       {{0, VERIFY},
        {0, STRANGER},
        {wait, VERIFY},
        {0, STRANGER},
        {wait, VERIFY},
        {0, STRANGER},
        {wait, VERIFY, 1, 0},
        {0, STRANGER, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.add("Ann", "secret1", false);
    int step = 0;
    for (const Step& s : c.steps) {
      r.loop.fake_clock().advance(static_cast<double>(s.after));
      int issued = 0;
      for (int i = 0; i < s.times; ++i) {
        switch (s.what) {
          case VERIFY:
            issued += start_verify(*r, "ann").first == OK ? 1 : 0;
            break;
          case RESET:
            issued += start_reset(*r, "ann").second ? 1 : 0;
            break;
          case UNSENT:  // a verification code whose mail did not go
            issued += start_verify(*r, "ann").first == OK ? 1 : 0;
            unmark_sent(*r, "ann", "verify");
            break;
          case STRANGER:
            issued += start_reset(*r, "ann", false).second ? 1 : 0;
            break;
        }
      }
      EXPECT_EQ(issued, s.issued) << "step " << step;
      ++step;
    }
  }
  Rig r;
  r.add("Ann", "secret1", false);
  for (int i = 0; i < CODE_MAILS_AN_HOUR; ++i) {
    ASSERT_EQ(start_verify(*r, "ann").first, OK);
    r.loop.fake_clock().advance(static_cast<double>(RESEND_COOLDOWN));
  }
  EXPECT_EQ(cooldown_line(*get(*r, "ann"), r.now()), CODE_MAILS_LINE);
  r.loop.fake_clock().advance(static_cast<double>(CODE_MAILS_WINDOW));
  EXPECT_EQ(cooldown_line(*get(*r, "ann"), r.now()), *reason(REFUSE_COOLDOWN));
  // The strangers' share spent: a stranger is told so, the owner only to wait the minute.
  for (int i = 0; i < CODE_MAILS_STRANGERS; ++i) {
    ASSERT_EQ(start_verify(*r, "ann", false).first, OK);
    r.loop.fake_clock().advance(static_cast<double>(RESEND_COOLDOWN));
  }
  EXPECT_EQ(cooldown_line(*get(*r, "ann"), r.now(), false), CODE_MAILS_LINE);
  EXPECT_EQ(cooldown_line(*get(*r, "ann"), r.now()), *reason(REFUSE_COOLDOWN));
}

// Whoever spends the hour's mails, each replacing the code before, leaves the owner the
// last one mailed, good until a mail may go again; so do strangers who spend their share.
TEST(Codes, TheHoursLastMailKeepsItsCodeUntilTheNextMayGo) {
  for (const bool known : {true, false})
    for (const std::string_view purpose : {"verify", "reset"}) {
      SCOPED_TRACE(std::string(purpose) + (known ? ", the owner's asks" : ", strangers' asks"));
      Rig r;
      r.add("Ann", "secret1", purpose == "reset");
      const auto ask = [&]() -> std::optional<std::string> {
        return purpose == "verify" ? start_verify(*r, "ann", known).second
                                   : start_reset(*r, "ann", known).second;
      };
      const auto advance = [&](std::int64_t s) { r.loop.fake_clock().advance(static_cast<double>(s)); };
      const std::int64_t first_mail = r.now();
      std::optional<std::string> code = ask();
      for (int i = 1; i < (known ? CODE_MAILS_AN_HOUR : CODE_MAILS_STRANGERS); ++i) {
        advance(RESEND_COOLDOWN);
        code = ask();
      }
      ASSERT_TRUE(code);
      advance(RESEND_COOLDOWN);
      EXPECT_FALSE(ask()) << "the hour's mails are spent";
      advance(first_mail + CODE_MAILS_WINDOW - r.now());
      EXPECT_TRUE(check(*get(*r, "ann"), purpose, code, r.now())) << "good until a mail may go again";
      EXPECT_TRUE(ask());
    }
}

}  // namespace
}  // namespace ks2::server::auth
