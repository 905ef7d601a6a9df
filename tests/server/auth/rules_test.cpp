// Names, e-mail addresses, passwords and the refusal texts, as tables.
#include "server/auth/rules.h"

#include <gtest/gtest.h>

namespace ks2::server::auth {
namespace {

TEST(AccountRules, Names) {
  // The length is counted after trimming, so " abc " passes as three characters, while a blank
  // inside the name fails. Letters means ASCII letters: the accented one in UTF-8 is refused. No
  // letter is required at all, as "___" shows.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"ab", false},
      {"abc", true},
      {" abc ", true},
      {std::string(16, 'n'), true},
      {std::string(17, 'n'), false},
      {"a-b", false},
      {"a b", false},
      {"\xc3\xa9mile", false},
      {"___", true},
      {"Bob_99", true},
      {std::nullopt, false},
      {"", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(valid_name(name), want) << name.value_or("<none>");
}

TEST(AccountRules, EmailAddresses) {
  // With "@b.c" the 250 characters make 254, the longest address accepted; one more makes 255 and
  // is refused.
  const std::string local(250, 'a');
  // The domain needs a dot with something on both sides, which "b..c" still satisfies but "b." and
  // ".bc" do not. Outer blanks and tabs are trimmed before the check, and bytes beyond ASCII are
  // allowed before the @.
  const std::pair<std::string, bool> cases[] = {
      {"a@b.c", true},        {"a@bc", false},     {"a@b.", false},        {"a@.bc", false},
      {"a@@b.c", false},      {"a@b@c.d", false},  {"a b@c.d", false},     {"a@b..c", true},
      {"@b.c", false},        {"  a@b.c\t", true}, {local + "@b.c", true}, {local + "a@b.c", false},
      {"\xc3\xa9@b.c", true}, {"", false},
  };
  for (const auto& [email, want] : cases) EXPECT_EQ(valid_email(email), want) << email;
}

TEST(AccountRules, PasswordsCountCharactersUntrimmed) {
  // Nothing is trimmed, so six blanks are a valid password, and the limits of 6 and 32 count UTF-8
  // characters.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"12345", false},
      {"      ", true},
      {std::string(32, 'p'), true},
      {std::string(33, 'p'), false},
      {std::nullopt, false},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", false},         // five characters, ten bytes
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", true},  // six characters, twelve bytes
  };
  for (const auto& [pw, want] : cases) EXPECT_EQ(valid_password(pw), want) << pw.value_or("<none>");
  // A check that counted bytes would refuse this text from its eleventh sign on, where 33 bytes
  // pass the limit of 32.
  std::string many;
  for (int i = 0; i < 32; ++i) many += "\xe2\x82\xac";  // 32 euro signs, 96 bytes
  EXPECT_TRUE(valid_password(many));
}

TEST(AccountRules, EveryCodeHasItsText) {
  const std::pair<int, std::string> cases[] = {
      {OK, ""},
      {REFUSE_NAME, "The account name must be 3 to 16 letters, digits or underscores."},
      {REFUSE_PASSWORD, "The password must be 6 to 32 characters."},
      {REFUSE_LOGIN, "Wrong account name or password."},
      {REFUSE_UNVERIFIED, "Please verify your email address before logging in."},
      {REFUSE_COOLDOWN, "A code was just sent. Please wait a minute before asking again."},
      {REFUSE_TOKEN, "Your saved login has expired. Please log in again."},
      {REFUSE_BANNED, "This account is banned."},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(reason(code), text) << code;
  // The codes run without a gap from 0, so a new code needs its text at the same position.
  for (int code = 0; code < CODE_COUNT; ++code) EXPECT_EQ(reason(code).has_value(), true);
  // Only the first entry, the text for OK, may be empty. Comparing addresses works only while
  // reasons() returns a reference to the same list on every call.
  for (const std::string& t : reasons()) EXPECT_TRUE(t.empty() == (&t == &reasons()[0]));
  EXPECT_FALSE(reason(-1));
  // A code outside the table gives no text instead of reading past its end. With the loop above,
  // this also keeps CODE_COUNT at 17 or below.
  EXPECT_FALSE(reason(17));
  EXPECT_TRUE(reason(REFUSE_VERSION)->starts_with("A new version of Kestrun II Thessil is out."));
  EXPECT_TRUE(reason(REFUSE_VERSION)->ends_with(std::string(DOWNLOAD_SITE) + "."));
}

}  // namespace
}  // namespace ks2::server::auth
