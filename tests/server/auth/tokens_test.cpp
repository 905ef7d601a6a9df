// Saved-login tokens on the fake clock: lifetime, the cap, revoking.
#include "server/auth/tokens.h"

#include <gtest/gtest.h>

#include "tests/server/auth/fixture.h"

namespace ks2::server::auth {
namespace {

using namespace test_fixture;

TEST(Tokens, IssueAndLogIn) {
  Rig r;
  r.add("Ann");
  EXPECT_EQ(authenticate_token(*r, "ann", "anything").code, REFUSE_TOKEN) << "no tokens field";
  // The whole file is compared before and after, so even rewriting an account with an empty token
  // list would show.
  const std::string before = core::read_file(r.path());
  revoke_tokens(*r, "ann");
  revoke_tokens(*r, "nobody");
  EXPECT_EQ(core::read_file(r.path()), before) << "nothing to revoke writes nothing";

  // The token is 43 characters of the URL-safe base64 alphabet, the unpadded length of 32 bytes.
  // The caller gets the only plain copy; the file holds its hash.
  const std::string t = *issue_token(*r, "ann");
  EXPECT_EQ(t.size(), 43u);
  EXPECT_EQ(t.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  const Json stored = r.file()["accounts"]["ann"]["tokens"];
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["hash"], token_hash(t));
  EXPECT_EQ(core::read_file(r.path()).find(t), std::string::npos);
  EXPECT_EQ(token_hash(std::nullopt), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // The lifetime ends exactly at TOKEN_TTL: one second earlier the token still works. The rows
  // must stay in order of age, since the last successful one leaves the "used" time checked below.
  const std::tuple<const char*, std::string, std::int64_t, int> cases[] = {
      {" ANN ", t, 0, OK},           {"nobody", t, 0, REFUSE_TOKEN},      {"ann", t + "x", 0, REFUSE_TOKEN},
      {"ann", t, TOKEN_TTL - 1, OK}, {"ann", t, TOKEN_TTL, REFUSE_TOKEN},
  };
  const std::int64_t issued = r.now();
  for (const auto& [name, token, age, want] : cases) {
    // The clock is set from the time of issue, so the ages do not add up from row to row.
    r.loop.fake_clock().set(static_cast<double>(issued + age));
    const Answer a = authenticate_token(*r, name, token);
    EXPECT_EQ(a.code, want) << name << " at " << age;
    EXPECT_EQ(a.record.has_value(), want == OK);
  }
  // The refused try at TOKEN_TTL left "used" alone. Using a token does not prolong it either: it
  // was accepted one second before and still expired by its creation time.
  EXPECT_EQ((*get(*r, "ann"))["tokens"][0]["used"], issued + TOKEN_TTL - 1);
  EXPECT_EQ((*get(*r, "ann"))["tokens"][0]["created"], issued);
}

TEST(Tokens, TheNewestFiveLiveOnesAreKept) {
  Rig r;
  r.add("Ann");
  std::vector<std::string> issued;
  // Six issues against a cap of five push out the oldest, so issued[0] is refused while issued[1]
  // still works. Moving the clock between them gives each its own creation time.
  for (int i = 0; i < 6; ++i) {
    issued.push_back(*issue_token(*r, "ann"));
    r.loop.fake_clock().advance(1);
  }
  EXPECT_EQ((*get(*r, "ann"))["tokens"].size(), MAX_TOKENS);
  EXPECT_EQ(authenticate_token(*r, "ann", issued[0]).code, REFUSE_TOKEN);
  EXPECT_EQ(authenticate_token(*r, "ann", issued[1]).code, OK);
  EXPECT_EQ(authenticate_token(*r, "ann", issued[5]).code, OK);
  // The last of the six was issued one second before this point, so after the jump even that one
  // is past its lifetime.
  r.loop.fake_clock().advance(TOKEN_TTL);
  const std::string fresh = *issue_token(*r, "ann");
  EXPECT_EQ((*get(*r, "ann"))["tokens"].size(), 1u) << "the expired ones are dropped at an issue";
  EXPECT_EQ(authenticate_token(*r, "ann", fresh).code, OK);
  const std::string other = *issue_token(*r, "ann");
  // Revoking takes all of the account's tokens at once, and the name is matched trimmed and
  // without regard to case.
  revoke_tokens(*r, " ANN ");
  EXPECT_EQ(r.file()["accounts"]["ann"]["tokens"], Json::array()) << "written at once";
  EXPECT_EQ(authenticate_token(*r, "ann", fresh).code, REFUSE_TOKEN);
  EXPECT_EQ(authenticate_token(*r, "ann", other).code, REFUSE_TOKEN);
  EXPECT_FALSE(issue_token(*r, "nobody"));
}

}  // namespace
}  // namespace ks2::server::auth
