#include "client/startup.h"

#include <gtest/gtest.h>

#include "client/assets/loader.h"
#include "client/net/npcsync.h"
#include "client/net/session_readers.h"
#include "client/net/session_seams.h"
#include "client/paths.h"
#include "client/ui/text.h"
#include "rules/data_dir.h"
#include "rules/skills.h"
#include "core/files.h"
#include "tests/support/user_env.h"

namespace ks2::client::startup {
namespace {

TEST(Startup, ConnectsTheModulesHooks) {
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  EXPECT_EQ(rules::data_dir::get(), paths::bin_dir() / "data");
  EXPECT_TRUE(assets::loader::decoders().open_sheet);
  EXPECT_TRUE(assets::loader::decoders().load_ani);
  EXPECT_EQ(net::session::language(), "en");
  ASSERT_TRUE(net::session::readers().ui);
  EXPECT_EQ(net::session::readers().ui("Hello"), "Hello");  // English passes lines through
  EXPECT_EQ(net::npcsync::scope(), "local");
  ASSERT_TRUE(net::session::readers().text);
  EXPECT_EQ(net::session::readers().text("skills", "skill.1.name", "Bolt"), "Bolt");
  ASSERT_TRUE(net::session::readers().named);
  EXPECT_EQ(net::session::readers().named("monsters", "Slime"), "Slime");

  rules::data_dir::reset();
  ui::text::set_translator(nullptr);
  ui::text::set_skill_kind_lookup(nullptr);
  net::session::readers() = saved;
}

// Skill names in texts take the colour of their kind in the skill catalog.
TEST(Startup, SkillTextIsColouredByTheCatalogKind) {
  test::IsolatedUser user;
  core::write_atomic(user.tree() / "data" / "skills.json",
                     R"({"skills": [{"id": 1, "kind": "heal"}, {"id": 2, "kind": "drain"}, {"id": 3}]})",
                     {.sync = false});
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  rules::skills::testing::reset();
  EXPECT_EQ(ui::text::skill_colour(std::int64_t{1}), ui::text::SKILL_BUFF);
  EXPECT_EQ(ui::text::skill_colour(std::int64_t{2}), ui::text::SKILL_DAMAGE);
  EXPECT_EQ(ui::text::skill_colour(std::int64_t{3}, ui::text::GOLD), ui::text::GOLD);
  EXPECT_EQ(ui::text::skill_colour(std::int64_t{4}, ui::text::GOLD), ui::text::GOLD);

  rules::skills::testing::reset();
  rules::data_dir::reset();
  ui::text::set_translator(nullptr);
  ui::text::set_skill_kind_lookup(nullptr);
  net::session::readers() = saved;
}

}  // namespace
}  // namespace ks2::client::startup
