// Password hashes, registration, login, the administration tool's operations and the
// roster key.
#include "server/auth/passwords.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "rules/account/wire.h"
#include "tests/server/auth/fixture.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

// Two different round counts show that the third argument really reaches the derivation; a hash
// that ignored it would give the same text twice. The result is lowercase hex, 64 digits for 32
// bytes.
TEST(Passwords, Pbkdf2HmacSha256KnownAnswer) {
  EXPECT_EQ(hash_password("password", "salt", 1),
            "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
  EXPECT_EQ(hash_password("password", "salt", 2),
            "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
}

TEST(Passwords, CheckingStoredRecords) {
  // hash_password takes the salt as raw bytes, while a stored record holds it in hex, so
  // check_password has to decode it first. Hashing the 32 hex digits instead of these 16 bytes
  // would fail the rows that expect true.
  const std::string salt = "0123456789abcdef";
  const std::string at10 = hash_password("secret1", salt, 10);
  const std::string at600k = hash_password("secret1", salt, ITERATIONS);
  const std::string hex_salt = core::text::hex(salt);
  struct Case {
    const char* name;
    Json record;
    std::optional<std::string> password;
    bool want;
  };
  // The first row is a good record, and the refused rows spoil its record or its password. A
  // member that is missing or of the wrong type must give false and not throw. The count has two
  // outcomes besides a valid number: absent or 0 falls back to ITERATIONS, while -3, the text "10"
  // or a value above the cap refuses even the right password.
  const Case cases[] = {
      {"own count", {{"salt", hex_salt}, {"hash", at10}, {"iterations", 10}}, "secret1", true},
      {"wrong password", {{"salt", hex_salt}, {"hash", at10}, {"iterations", 10}}, "secret2", false},
      {"blanks count", {{"salt", hex_salt}, {"hash", at10}, {"iterations", 10}}, " secret1", false},
      {"absent password", {{"salt", hex_salt}, {"hash", at10}, {"iterations", 10}}, std::nullopt, false},
      {"no count is 600,000", {{"salt", hex_salt}, {"hash", at600k}}, "secret1", true},
      {"a count of 0 is 600,000", {{"salt", hex_salt}, {"hash", at600k}, {"iterations", 0}}, "secret1", true},
      {"no salt", {{"hash", at10}, {"iterations", 10}}, "secret1", false},
      {"salt zz", {{"salt", "zz"}, {"hash", at10}, {"iterations", 10}}, "secret1", false},
      {"hash not text", {{"salt", hex_salt}, {"hash", 5}, {"iterations", 10}}, "secret1", false},
      {"count as text", {{"salt", hex_salt}, {"hash", at10}, {"iterations", "10"}}, "secret1", false},
      {"count below 1", {{"salt", hex_salt}, {"hash", at10}, {"iterations", -3}}, "secret1", false},
      {"count above the cap",
       {{"salt", hex_salt}, {"hash", at10}, {"iterations", ITERATIONS_CAP + 1}},
       "secret1",
       false},
      {"a client text too long to hash",
       {{"salt", hex_salt}, {"hash", at10}, {"iterations", 10}},
       std::string(CLIENT_TEXT_MAX + 1, 'x'),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_password(c.record, c.password), c.want) << c.name;
}

TEST(Passwords, Registration) {
  Rig r;
  // The name and the address are trimmed before they are stored; the password keeps its blanks, as
  // the Authentication test shows.
  const Answer alice = register_account(*r, " Alice ", "alice@example.org ", " pass word ");
  ASSERT_EQ(alice.code, OK);
  const Json& rec = *alice.record;
  std::vector<std::string> keys;
  for (const auto& [k, v] : rec.items()) keys.push_back(k);
  // Comparing vectors pins the order of the members as well as their names. A new record has no
  // "tokens" member, so code that reads it must cope with its absence.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "email", "salt", "hash", "iterations", "verified",
                                            "created", "verified_at"}));
  EXPECT_EQ(rec["name"], "Alice");
  EXPECT_EQ(rec["email"], "alice@example.org");
  EXPECT_EQ(rec["verified"], false);
  EXPECT_TRUE(rec["verified_at"].is_null());
  EXPECT_EQ(rec["created"], r.now());
  // The salt is kept as hex, so 32 characters stand for 16 bytes.
  EXPECT_EQ(rec["salt"].get<std::string>().size(), 32u);
  // The file's key is the lowercased name, while the record keeps "Alice" as it was typed. The
  // record handed back must equal the one written.
  EXPECT_EQ(r.file()["accounts"]["alice"], rec);

  struct Case {
    const char* name;
    const char* email;
    const char* password;
    int want;
  };
  // Rows with two faults fix the order of the checks: "a-b" with a bad address is refused for its
  // name, and "alice" with a bad address as taken, so both name checks come before the address
  // check. "ALICE" shows that names are compared without regard to case.
  const Case cases[] = {
      {"ALICE", "a@b.c", "secret1", REFUSE_TAKEN},  {"a-b", "bad", "secret1", REFUSE_NAME},
      {"alice", "bad", "secret1", REFUSE_TAKEN},    {"Bob", "bad", "secret1", REFUSE_EMAIL},
      {"Bob", "bob@b.c", "12345", REFUSE_PASSWORD},
  };
  for (const Case& c : cases) {
    const Answer a = register_account(*r, c.name, c.email, c.password);
    EXPECT_EQ(a.code, c.want) << c.name;
    EXPECT_FALSE(a.record);
  }
  EXPECT_EQ(r.file()["next_id"], 2) << "refusals consume no id";
  // The last argument registers the account as already verified, which sets verified_at to the
  // moment of creation. Bob gets id 2 because Alice took 1 and the five refusals took none.
  const Answer bob = register_account(*r, "Bob", "bob@b.c", "secret1", true);
  EXPECT_EQ((*bob.record)["id"], 2);
  EXPECT_EQ((*bob.record)["verified_at"], (*bob.record)["created"]);
  // An overlong name is answered as an invalid name, with the same code as "a-b".
  EXPECT_EQ(register_account(*r, std::string(CLIENT_TEXT_MAX + 1, 'n'), "a@b.c", "secret1").code,
            REFUSE_NAME);
}

TEST(Passwords, Authentication) {
  Rig r;
  r.add("Ann", " secret1 ", false);
  r.add("Bob", "secret1");
  // The last column tells whether a record comes back. An unknown name and a wrong password share
  // one code and carry no record; an unverified account is reported as such, with its record, only
  // once the password has matched, as Ann's two rows show.
  const std::tuple<const char*, std::optional<std::string>, int, bool> cases[] = {
      {"nobody", "secret1", REFUSE_LOGIN, false},
      {"Bob", "wrong!!", REFUSE_LOGIN, false},
      {" BOB ", "secret1", OK, true},
      {"Bob", std::nullopt, REFUSE_LOGIN, false},
      {"Ann", "secret1", REFUSE_LOGIN, false},  // the blanks are the password's
      {"Ann", " secret1 ", REFUSE_UNVERIFIED, true},
  };
  for (const auto& [name, pw, code, with_record] : cases) {
    // The pool's door and the synchronous check answer alike.
    for (const Answer& a : {r.log_in(name, pw), authenticate(*r, name, pw)}) {
      EXPECT_EQ(a.code, code) << name;
      EXPECT_EQ(a.record.has_value(), with_record) << name;
    }
  }
  EXPECT_EQ(authenticate(*r, std::string(CLIENT_TEXT_MAX + 1, 'n'), "secret1").code, REFUSE_LOGIN);
}

TEST(Passwords, AdministrationToolOperations) {
  Rig r;
  r.add("Ann", "secret1", false);
  EXPECT_FALSE(verify(*r, "nobody"));
  const Json v = *verify(*r, "ann");
  EXPECT_EQ(v["verified"], true);
  EXPECT_EQ(v["verified_at"], r.now());
  r.loop.fake_clock().advance(50);
  // A second verify succeeds but keeps the first time: the clock has moved on by 50, so the stored
  // value is now - 50.
  EXPECT_EQ((*verify(*r, "ann"))["verified_at"], r.now() - 50) << "already verified: unchanged";

  EXPECT_EQ(set_password(*r, "nobody", "secret2").code, REFUSE_LOGIN);
  EXPECT_EQ(set_password(*r, "ann", "short").code, REFUSE_PASSWORD);
  // Setting the same password twice must draw a new salt each time, and the hash changes with it.
  const Json p1 = *set_password(*r, "ann", "secret2").record;
  const Json p2 = *set_password(*r, "ann", "secret2").record;
  EXPECT_NE(p1["salt"], p2["salt"]);
  EXPECT_NE(p1["hash"], p2["hash"]);
  // A password change leaves an empty token list, so logins saved under the old password end with
  // it.
  EXPECT_EQ(p2["tokens"], Json::array());
  // This login gets OK only because verify ran above; Ann was added unverified and would otherwise
  // get REFUSE_UNVERIFIED.
  EXPECT_EQ(r.log_in("ann", "secret2").code, OK);
  EXPECT_EQ(r.log_in("ann", "secret1").code, REFUSE_LOGIN);

  EXPECT_EQ(set_email(*r, "nobody", "a@b.c").code, REFUSE_LOGIN);
  EXPECT_EQ(set_email(*r, "ann", "nope").code, REFUSE_EMAIL);
  // The address is trimmed, but its capitals are kept.
  EXPECT_EQ((*set_email(*r, "ann", " New@b.c ").record)["email"], "New@b.c");
  EXPECT_EQ(r.file()["accounts"]["ann"]["email"], "New@b.c");
}

// The operator's change of address refuses one another account holds, and sets any other.
TEST(Passwords, AnAddressAnotherAccountHoldsIsNotGiven) {
  Rig r;
  ASSERT_EQ(register_account(*r, "ann", "ann@b.c", "secret1").code, OK);
  ASSERT_EQ(register_account(*r, "bob", "bob@b.c", "secret1").code, OK);
  const Answer taken = give_email(*r, "bob", " ANN@b.c ");
  EXPECT_EQ(taken.code, REFUSE_TAKEN);
  // Unlike a refused registration, this refusal carries a record: the holder's, not that of the
  // account being changed.
  ASSERT_TRUE(taken.record);
  EXPECT_EQ((*taken.record)["name"], "ann");
  EXPECT_EQ(r.file()["accounts"]["bob"]["email"], "bob@b.c") << "unchanged";
  // The search for a holder has to pass over the account being changed, or setting an address
  // again to its present value would be refused.
  EXPECT_EQ(give_email(*r, "ann", "ann@b.c").code, OK) << "its own address";
  EXPECT_EQ((*give_email(*r, "bob", "new@b.c").record)["email"], "new@b.c");
}

// A registration is refused an address another account holds, as the operator is, before
// any hash and again at the write; one that lapsed unverified holds nothing.
TEST(Passwords, ARegistrationIsRefusedAnAddressAnotherAccountHolds) {
  struct Case {
    const char* what;
    bool verified;
    std::int64_t after;
    bool refused;
  };
  // The limit is exact: one second before UNVERIFIED_LAPSE the address is still held, and at
  // UNVERIFIED_LAPSE it is free. Verified holders never reach that test, even at twice the time.
  const Case cases[] = {
      {"a verified holder", true, UNVERIFIED_LAPSE * 2, true},
      {"an unverified holder inside its day", false, UNVERIFIED_LAPSE - 1, true},
      {"a holder that lapsed", false, UNVERIFIED_LAPSE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    ASSERT_EQ(register_account(*r, "ann", "Ann@b.c", "secret1", c.verified).code, OK);
    r.loop.advance(static_cast<double>(c.after));
    // The early check has to run first and must store nothing. After a successful register_account
    // the name "bob" would be taken, and the early answer would be a refusal even in the lapsed
    // case.
    const std::optional<Answer> early = register_refusal(*r, "bob", " ANN@b.c ", "secret1");
    const Answer made = register_account(*r, "bob", " ANN@b.c ", "secret1");
    if (!c.refused) {
      EXPECT_FALSE(early);
      EXPECT_EQ(made.code, OK);
      continue;
    }
    ASSERT_TRUE(early);
    for (const Answer& got : {*early, made}) {
      EXPECT_EQ(got.code, REFUSE_EMAIL);
      // REFUSE_EMAIL also answers a malformed address, so the line is what tells a held address
      // apart.
      EXPECT_EQ(got.line, EMAIL_HELD_LINE);
    }
    EXPECT_FALSE(get(*r, "bob"));
  }
  Rig r;
  ASSERT_EQ(register_account(*r, "ann", "ann@b.c", "secret1").code, OK);
  EXPECT_EQ(register_account(*r, "bob", "bob@b.c", "secret1").code, OK) << "another address";
}

TEST(Passwords, RosterKeyIsTheLoginIdentityInHex) {
  const std::string a = roster_key(Json{{"name", "Alice"}});
  EXPECT_EQ(a, roster_key(Json{{"name", " alice "}}));
  // The key is 136 hex digits, which is an identity of 68 bytes.
  EXPECT_EQ(a.size(), 136u);
  // The identity is derived from the trimmed, lowercased name, so "Alice" and " alice " share one
  // key. A change to that normalising would change the keys.
  const rules::account::Identity id = rules::account::derive_identity("alice");
  EXPECT_EQ(a, core::text::hex(std::string(id.begin(), id.end())));
}

// A name registered and never verified is free again a day later: registered afresh, the
// old account goes; a verified account, or one inside its day, keeps its name.
TEST(Passwords, AnUnverifiedAccountLapsesAfterADay) {
  struct Case {
    bool verified;
    std::int64_t after;
    int want;
  };
  const Case cases[] = {
      {false, UNVERIFIED_LAPSE - 1, REFUSE_TAKEN},
      {false, UNVERIFIED_LAPSE, OK},
      {true, UNVERIFIED_LAPSE * 30, REFUSE_TAKEN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    Rig r;
    const Answer first = register_account(*r, "Squat", "squat@example.org", "secret1", c.verified);
    ASSERT_EQ(first.code, OK);
    r.loop.advance(static_cast<double>(c.after));
    const Answer again = register_account(*r, "squat", "owner@example.org", "secret2");
    EXPECT_EQ(again.code, c.want);
    // Both spellings lead to the same entry, so the address shows which of the two registrations
    // holds the name now.
    const auto held = get(*r, "Squat");
    ASSERT_TRUE(held);
    EXPECT_EQ(text_member(*held, "email"), c.want == OK ? "owner@example.org" : "squat@example.org");
    if (c.want == OK) {
      // The new owner gets an id of its own, so whatever refers to the old id does not pass to the
      // new account.
      EXPECT_NE(int_member(*held, "id"), int_member(*first.record, "id"));
    }
  }
}

}  // namespace
}  // namespace ks2::server::auth
