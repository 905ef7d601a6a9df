#include "client/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/assets/loader.h"
#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/net/npcsync.h"
#include "client/net/session/readers.h"
#include "client/net/session/seams.h"
#include "client/platform/paths.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "client/world/lottery.h"
#include "client/world/npc.h"
#include "client/world/statusfx.h"
#include "core/files.h"
#include "rules/chat/chat.h"
#include "rules/common/data_dir.h"
#include "rules/items/card.h"
#include "rules/items/catalog.h"
#include "rules/items/effects.h"
#include "rules/items/quest.h"
#include "rules/items/seam.h"
#include "rules/lang/english.h"
#include "rules/quiz.h"
#include "rules/shapeshift/card.h"
#include "rules/shapeshift/table.h"
#include "rules/skills/skills.h"
#include "rules/titles.h"
#include "tests/support/face_sheet.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::startup {
namespace {

// Undoes what connect_modules installed, the session's readers back to `saved`.
void disconnect(const net::session::Readers& saved) {
  rules::data_dir::reset();
  ui::text::set_translator(nullptr);
  ui::text::set_skill_kind_lookup(nullptr);
  rules::lang::set_item_catalog(nullptr);
  i18n::hooks::set_item_display_target(nullptr);
  net::session::readers() = saved;
  net::session::set_gm_list(nullptr);
}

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
  // The bank, mailbox and trade rules see the same catalog.
  EXPECT_EQ(rules::items_seam::name(108), "Dragon Scale");
  EXPECT_EQ(rules::items_seam::is_stackable(108), rules::items::is_stackable(108));
  EXPECT_TRUE(rules::items_seam::is_marked_quest_item(rules::items::QUEST_ITEMS[0]));
  EXPECT_EQ(rules::items_seam::honor_items(),
            (std::vector<rules::items_seam::ItemType>{990, 991, 992, 993, 994}));
  ASSERT_TRUE(net::session::readers().text);
  EXPECT_EQ(net::session::readers().text("skills", "skill.1.name", "Bolt"), "Bolt");
  ASSERT_TRUE(net::session::readers().named);
  EXPECT_EQ(net::session::readers().named("monsters", "Slime"), "Slime");

  disconnect(saved);
}

// The session knows a developer account by the developer-account list of gms.json.
TEST(Startup, TheSessionReadsTheDeveloperAccountList) {
  const net::session::Readers saved = net::session::readers();
  test::TempDir dir;
  dir.write("gms.json", R"({"names": ["Mod Ash"], "accounts": ["Dev"]})");
  test::ScopedEnv gms("KS2_GMS_PATH", (dir / "gms.json").string());
  rules::chat::testing::reload_settings();
  net::session::set_gm_list(nullptr);
  EXPECT_FALSE(net::session::is_gm_account("dev"));  // nobody until the modules are connected
  connect_modules();
  EXPECT_TRUE(net::session::is_gm_account(" DEV "));
  EXPECT_FALSE(net::session::is_gm_account("mod ash"));
  rules::chat::testing::reload_settings();
  disconnect(saved);
}

// Shape potions and shape gifts are items with their use lines once the modules are
// connected; before, the item rules know none.
TEST(Startup, ShapePotionsShowTheirUseLines) {
  test::IsolatedUser user;
  const std::filesystem::path tables = user.dir() / "world" / "data";
  core::write_atomic(tables / "shapes.json",
                     R"({"potions": {"5001": {"form": "Holy Dragon", "file": 301, "grade": 1}},
                         "gifts": {"900": {"each": [5001], "qty": 2}}})",
                     {.create_dirs = true, .sync = false});
  test::ScopedEnv env(std::string(paths::TABLE_DIR_ENV), tables.string());
  rules::items::set_shape_rules({});
  rules::shapeshift::testing::reset();
  EXPECT_EQ(rules::items::use_effect(5001)->effect, rules::items::EFFECT_NONE);
  EXPECT_EQ(rules::items::use_label(rules::items::REDUCTIVE_POTION), std::nullopt);
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  EXPECT_EQ(rules::items::use_effect(5001)->effect, rules::items::EFFECT_SHAPESHIFT);
  EXPECT_EQ(rules::items::use_label(rules::items::REDUCTIVE_POTION),
            std::string(rules::shapeshift::REDUCTIVE_LABEL));
  EXPECT_EQ(rules::items::use_label(900), "Holds 2 grade-1 Shapeshifting Potions each of Holy Dragon");

  rules::items::set_shape_rules({});
  rules::shapeshift::testing::reset();
  disconnect(saved);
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

// The lottery's reveal draws the emoticon faces, fitted to 34 pixels, once the modules are
// connected; a face the sheet does not hold has no art (the box then writes its number).
TEST(Startup, TheLotteryRevealDrawsTheFaces) {
  ui::emoticons::testing::reset();
  ui::emoticons::testing::set_sheet_source([] { return test::faces::sheet(); });
  world::lottery::face_art() = nullptr;
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  ASSERT_TRUE(world::lottery::face_art());
  SDL_Surface* face = world::lottery::face_art()(7);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(std::max(face->w, face->h), 34);
  EXPECT_EQ(world::lottery::face_art()(test::faces::FACES + 1), nullptr);
  EXPECT_EQ(world::lottery::face_art()(0xFFFFFFFFu), nullptr);

  world::lottery::face_art() = nullptr;
  ui::emoticons::testing::reset();
  disconnect(saved);
}

// A table folder named in the environment serves every table reader, the NPCs' as well.
TEST(Startup, TheTableFolderSettingPointsTheReadersAtIt) {
  test::IsolatedUser user;
  const std::filesystem::path tables = user.dir() / "world" / "data";
  core::write_atomic(tables / "npcs.json", R"({"npcs": [{"id": 7, "name": "Ada", "map": "Map001"}]})",
                     {.create_dirs = true, .sync = false});
  test::ScopedEnv env(std::string(paths::TABLE_DIR_ENV), tables.string());
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  world::npc::testing::reset();
  EXPECT_EQ(rules::data_dir::get(), tables);
  EXPECT_EQ(world::npc::npcs_path(), tables / "npcs.json");
  ASSERT_EQ(world::npc::all_npcs()->size(), 1u);
  EXPECT_EQ(world::npc::all_npcs()->front()->name_en, "Ada");

  world::npc::testing::reset();
  rules::titles::testing::reset();
  disconnect(saved);
}

// The errands' quiz asks the server's questions: the copy held at log-in, and a newer one
// the content sync saves, each put in use at once.
TEST(Startup, TheQuizReadsTheSyncedQuestionFile) {
  test::IsolatedUser user;
  test::ScopedEnv sync("KS2_NPC_SYNC", "1");
  core::write_atomic(user.tree() / "data" / "wednesday_questions.json",
                     R"({"questions": [{"id": "own", "text": "Ours?", "choices": ["Yes"]}]})",
                     {.create_dirs = true, .sync = false});
  rules::quiz::testing::reset();
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  ASSERT_EQ(rules::quiz::count(), 1);  // before any sync, the program's own file

  const std::filesystem::path held = net::npcsync::file_cache_path("wednesday_questions.json");
  core::write_atomic(held, R"({"questions": [{"id": "a", "text": "Held?", "choices": ["Yes", "No"]},
                                            {"id": "b", "text": "Two?", "choices": ["Yes"]}]})",
                     {.create_dirs = true, .sync = false});
  EXPECT_NE(net::npcsync::held_file_digest("wednesday_questions.json"), "");
  EXPECT_EQ(rules::quiz::questions_path(), held);
  EXPECT_EQ(rules::quiz::count(), 2);

  net::npcsync::apply_file("wednesday_questions.json",
                           R"({"questions": [{"id": "c", "text": "Synced?", "choices": ["Yes"]}]})");
  EXPECT_EQ(rules::quiz::questions_path(), held);
  ASSERT_EQ(rules::quiz::count(), 1);
  EXPECT_EQ(rules::quiz::question(rules::quiz::BASE)->at("text"), "Synced?");

  rules::quiz::testing::reset();
  disconnect(saved);
}

// The NPC table the content sync holds: a copy that does not read as a table is never
// held or used (the program's own table stays, and the server is asked again), and one
// bad entry in a copy that reads is left out alone.
TEST(Startup, AnUnreadableSyncedNpcTableIsNeverUsedAndABadEntryFallsAlone) {
  test::IsolatedUser user;
  test::ScopedEnv sync("KS2_NPC_SYNC", "1");
  core::write_atomic(user.tree() / "data" / "npcs.json", R"({"npcs": [{"id": 1}, {"id": 2}]})",
                     {.create_dirs = true, .sync = false});
  world::npc::testing::reset();
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  const auto ids = [] {
    std::vector<std::int64_t> out;
    for (const auto& d : *world::npc::all_npcs()) out.push_back(d->npc_id);
    return out;
  };
  ASSERT_EQ(ids(), (std::vector<std::int64_t>{1, 2}));  // before any sync, the program's own table

  const std::filesystem::path held = net::npcsync::cache_path();
  struct Case {
    const char* what;
    const char* held;
    bool offered;  // its digest goes to the server and the copy is in use
    std::vector<std::int64_t> npcs;
  };
  const Case cases[] = {
      {"not JSON", "{\"npcs\": [", false, {1, 2}},
      {"not a table", R"({"npcs": {"id": 7}})", false, {1, 2}},
      {"one bad id among good entries", R"({"npcs": [{"id": 7}, {"id": "x"}, {"id": 8}]})", true, {7, 8}},
  };
  for (const Case& c : cases) {
    world::npc::set_npcs_path(user.tree() / "data" / "npcs.json");
    core::write_atomic(held, c.held, {.create_dirs = true, .sync = false});
    EXPECT_EQ(net::npcsync::held_digest() != "", c.offered) << c.what;
    EXPECT_EQ(ids(), c.npcs) << c.what;
  }
  // A file the server sends that does not read is not saved over the good copy held.
  net::npcsync::apply("[1, 2]");
  EXPECT_EQ(core::read_file(held), R"({"npcs": [{"id": 7}, {"id": "x"}, {"id": 8}]})");
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{7, 8}));

  world::npc::testing::reset();
  disconnect(saved);
}

// Every synced file alike, with the program's own readers: a copy that cannot be read whole
// is never held or used (the program's own file stays) and is said in one line; a copy with
// one bad entry among good ones is kept and used, the bad entry left out alone and said.
TEST(Startup, ABadFileOfEachSyncedKindIsNeverKeptAndABadEntryFallsAlone) {
  namespace animspeed = world::battle::animspeed;
  namespace skill_fx = world::battle::skill_fx;
  namespace statusfx = world::statusfx;
  test::IsolatedUser user;
  test::ScopedEnv sync("KS2_NPC_SYNC", "1");
  animspeed::testing::reset();
  skill_fx::testing::reset();
  statusfx::testing::reset_tint_cache();
  rules::quiz::testing::reset();
  world::npc::testing::reset();
  const net::session::Readers saved = net::session::readers();
  connect_modules();
  const struct Kind {
    const char* name;
    std::function<std::filesystem::path()> in_use;  // the file its reader reads
    const char* unreadable;
    const char* one_bad_entry;
    std::function<bool()> good_entries_stand;
    const char* left_out;  // what the reader says of the bad entry
  } kinds[] = {
      {"npcs.json", [] { return world::npc::npcs_path(); }, "{\"npcs\": [",
       R"({"npcs": [{"id": 7}, {"id": "x"}]})", [] { return world::npc::all_npcs()->size() == 1; },
       "npcs.json: entry 2 does not read ("},
      {"anim_speed.json", [] { return animspeed::path(); },
       "{\"sheets\":", R"({"sheets": {"7": {"attack": 2.0}, "x": {"attack": 3.0}}})",
       [] { return animspeed::speed(7, "attack") == 2.0; }, "anim_speed.json: sheet x does not read ("},
      {"skill_fx.json", [] { return skill_fx::fx_file(); }, R"({"banks": [1]})",
       R"({"banks": {"258": {"gain": 2}, "word": {}}})", [] { return skill_fx::tuning(258)["gain"] == 2; },
       "skill_fx.json: banks entry word does not read ("},
      {"status_fx.json", [] { return statusfx::status_fx_path(); }, "not json",
       R"({"tints": {"haste": [1, 2, 3], "chaos": ["x", 1, 2]}})",
       [] {
         return statusfx::tint_of(statusfx::ST_HASTE) == statusfx::Rgb{1, 2, 3};
       },
       "\"chaos\" is refused"},
      {"wednesday_questions.json", [] { return rules::quiz::questions_path(); }, R"({"questions": 3})",
       R"({"questions": [7, {"id": "b", "text": "Two?", "choices": ["Yes"]}]})",
       [] {
         return rules::quiz::count() == 2 && !rules::quiz::question(rules::quiz::BASE) &&
                rules::quiz::question(rules::quiz::BASE + 1)->at("text") == "Two?";
       },
       "wednesday_questions_local.json: question 0 does not read ("},
      {"lang/es/items.json", [] { return std::filesystem::path(); }, "[1, 2]", nullptr, nullptr, nullptr},
  };
  // A Spanish player, whose overlays are kept (another language's never are).
  net::session::set_language_source([] { return std::string("es"); });
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const bool npcs = std::string_view(k.name) == "npcs.json";
    const auto send = [&](std::string_view raw) {
      npcs ? net::npcsync::apply(raw) : net::npcsync::apply_file(k.name, raw);
    };
    const std::filesystem::path held =
        npcs ? net::npcsync::cache_path() : net::npcsync::file_cache_path(k.name);
    const std::filesystem::path own = k.in_use();
    test::LogCapture log;
    send(k.unreadable);
    EXPECT_FALSE(std::filesystem::exists(held)) << "never held";
    EXPECT_EQ(k.in_use(), own) << "the program's own file stays";
    EXPECT_TRUE(log.contains(std::string("the server's ") + k.name + " does not read (", "ks2.npcsync"));
    EXPECT_EQ(log.lines().size(), 1u);
    if (!k.one_bad_entry) continue;
    send(k.one_bad_entry);
    EXPECT_EQ(core::read_file(held), k.one_bad_entry);
    EXPECT_EQ(k.in_use(), held);
    EXPECT_TRUE(k.good_entries_stand());
    EXPECT_TRUE(log.contains(k.left_out)) << k.left_out;
  }
  net::session::set_language_source([] { return i18n::language(); });
  animspeed::testing::reset();
  skill_fx::testing::reset();
  statusfx::testing::reset_tint_cache();
  rules::quiz::testing::reset();
  world::npc::testing::reset();
  disconnect(saved);
}

}  // namespace
}  // namespace ks2::client::startup
