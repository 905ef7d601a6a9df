// Verification and reset codes on the fake clock: cooldown, lifetime, wrong tries, resets.
#include "server/auth/codes.h"

#include <gtest/gtest.h>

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

TEST(Codes, MakeCodeIsSixDigitsZeroPadded) {
  const std::pair<std::uint64_t, std::string> cases[] = {
      {12345, "012345"}, {0, "000000"}, {2'999'999, "999999"}};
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

  // The last second of a code, the one after, and five wrong tries.
  r.add("Boo", "secret1", false);
  const std::string code = *start_verify(*r, "boo").second;
  r.loop.fake_clock().advance(CODE_TTL + 1);
  EXPECT_EQ(submit_verify(*r, "boo", code), REFUSE_CODE);
  EXPECT_TRUE(get(*r, "boo")->contains("verify")) << "a late code leaves the entry";
  r.loop.fake_clock().advance(-1);
  EXPECT_EQ(submit_verify(*r, "boo", code.substr(1)), REFUSE_CODE) << "leading zeros count";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(submit_verify(*r, "boo", "x"), REFUSE_CODE);
  EXPECT_EQ(r.file()["accounts"]["boo"]["verify"]["tries"], 4);
  EXPECT_EQ(submit_verify(*r, "boo", code), OK) << "through the second it expires";

  r.add("Cyd", "secret1", false);
  const std::string cy = *start_verify(*r, "cyd").second;
  for (int i = 0; i < CODE_MAX_TRIES; ++i) EXPECT_EQ(submit_verify(*r, "cyd", "x"), REFUSE_CODE);
  EXPECT_FALSE(get(*r, "cyd")->contains("verify")) << "the fifth wrong try voids the code";
  EXPECT_EQ(submit_verify(*r, "cyd", cy), REFUSE_CODE);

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

}  // namespace
}  // namespace ks2::server::auth
