// The administration gate over the environment and the developer accounts.
#include "server/auth/admin.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/chat/chat.h"
#include "rules/common/table_file.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::auth {
namespace {

std::string identity_of(std::string_view name) {
  const rules::account::Identity id = rules::account::derive_identity(name);
  return core::text::hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
}

TEST(AdminGate, SettingsAndDeveloperIdentities) {
  test::TempDir dir;
  test::ScopedEnv gms("KS2_GMS_PATH", (dir / "gms.json").string());
  rules::chat::testing::reload_settings();
  // The developer list is looked at no more than once a second: the test moves that clock.
  double now = 1000.0;
  rules::table_file::testing::set_clock([&] { return now; });
  dir.write("gms.json", R"({"accounts": ["dev"]})");
  const LoginIdentity dev(identity_of("dev")), other(identity_of("ann")), none("");
  struct Case {
    std::optional<const char*> admin, auth;
    bool dev, other, none;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, false, false}, {" OPEN ", std::nullopt, true, true, true},
      {"opened", std::nullopt, true, false, false},     {"1", std::nullopt, true, false, false},
      {std::nullopt, "off", true, true, true},          {std::nullopt, " NO ", true, true, true},
  };
  for (const Case& c : cases) {
    test::ScopedEnv admin("KS2_ADMIN", c.admin);
    test::ScopedEnv auth("KS2_AUTH", c.auth);
    EXPECT_EQ(admin_allowed(dev), c.dev) << c.admin.value_or("-") << " " << c.auth.value_or("-");
    EXPECT_EQ(admin_allowed(other), c.other) << c.admin.value_or("-") << " " << c.auth.value_or("-");
    EXPECT_EQ(admin_allowed(none), c.none) << c.admin.value_or("-") << " " << c.auth.value_or("-");
  }
  dir.write("gms.json", "{broken");
  std::filesystem::last_write_time(dir / "gms.json",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  now += 1.0;
  test::ScopedEnv admin("KS2_ADMIN", std::nullopt);
  test::ScopedEnv auth("KS2_AUTH", std::nullopt);
  EXPECT_FALSE(admin_allowed(dev)) << "an unreadable list opens the gate to nobody";
  rules::table_file::testing::set_clock(nullptr);
  rules::chat::testing::reload_settings();
}

}  // namespace
}  // namespace ks2::server::auth
