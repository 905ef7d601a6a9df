#include "client/startup.h"

#include <gtest/gtest.h>

#include "client/assets/loader.h"
#include "client/net/npcsync.h"
#include "client/net/session_readers.h"
#include "client/net/session_seams.h"
#include "client/paths.h"
#include "client/ui/text.h"
#include "client/world/npc.h"
#include "rules/titles.h"
#include "client/i18n/lookups.h"
#include "rules/data_dir.h"
#include "rules/lang_english.h"

namespace ks2::client::startup {
namespace {

TEST(Startup, ConnectsTheModulesHooks) {
  connect_modules();
  EXPECT_EQ(rules::data_dir::get(), paths::bin_dir() / "data");
  EXPECT_TRUE(assets::loader::decoders().open_sheet);
  EXPECT_TRUE(assets::loader::decoders().load_ani);
  EXPECT_EQ(net::session::language(), "en");
  ASSERT_TRUE(net::session::readers().ui);
  EXPECT_EQ(net::session::readers().ui("Hello"), "Hello");  // English passes lines through
  EXPECT_EQ(net::npcsync::scope(), "local");
  // The content sync points the NPC reader at the server's copy.
  net::npcsync::use("/nowhere/npcs_local.json");
  EXPECT_EQ(world::npc::npcs_path(), "/nowhere/npcs_local.json");
  world::npc::testing::reset();
  rules::titles::testing::reset();
  // The translators' catalogue of item names is the item rules' catalog.
  const rules::lang::Catalogue names = rules::lang::kept("items");
  const std::string* scale = names.find("item.108.name");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(*scale, "Dragon Scale");

  rules::data_dir::reset();
  ui::text::set_translator(nullptr);
  net::session::readers().ui = nullptr;
  rules::lang::set_item_catalog(nullptr);
  i18n::hooks::set_item_display_target(nullptr);
}

}  // namespace
}  // namespace ks2::client::startup
