#include "client/startup.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "client/assets/decoders.h"
#include "client/assets/loader.h"
#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/i18n/ui.h"
#include "client/net/npcsync.h"
#include "client/net/session/readers.h"
#include "client/net/session/seams.h"
#include "client/net/tokens.h"
#include "client/platform/paths.h"
#include "client/screens/world/world.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/fonts.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/text.h"
#include "client/ui/tooltip/pet.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/skill_effect.h"
#include "client/world/battle/status_art.h"
#include "client/world/lottery.h"
#include "client/world/npc.h"
#include "client/world/pet_portrait.h"
#include "client/world/quests/defs.h"
#include "client/world/statusfx.h"
#include "core/log.h"
#include "rules/chat/mute.h"
#include "rules/common/data_dir.h"
#include "rules/defiler/defiler.h"
#include "rules/deific/rounds.h"
#include "rules/forging/install.h"
#include "rules/gems/install.h"
#include "rules/gm.h"
#include "rules/holy/install.h"
#include "rules/items/card.h"
#include "rules/items/catalog.h"
#include "rules/items/families.h"
#include "rules/lang/english.h"
#include "rules/lang/lang.h"
#include "rules/maps/zones.h"
#include "rules/mines/mining.h"
#include "rules/quests/definitions.h"
#include "rules/quiz.h"
#include "rules/shapeshift/card.h"
#include "rules/skills/skills.h"
#include "rules/titles.h"

namespace ks2::client::startup {

namespace {

// Points the rules library at the table folder when KS2_DATA_DIR moves it, and says so:
// a folder that is not there leaves every table missing, which the log must explain.
void use_table_dir() {
  const std::filesystem::path dir = paths::table_dir();
  if (dir == paths::bin_dir() / "data") return;
  rules::data_dir::set(dir);
  const auto log = core::log::get("ks2.startup");
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) {
    log->info("reading the game's tables from {} ({})", dir.string(), paths::TABLE_DIR_ENV);
  } else {
    log->warn(
        "the table folder {} named by {} is not a folder; every table reads as missing. Point {} at a "
        "folder of the game's tables, or unset it to read data/",
        dir.string(), paths::TABLE_DIR_ENV, paths::TABLE_DIR_ENV);
  }
}

}  // namespace

void connect_modules() {
  rules::data_dir::set_program(paths::bin_dir());  // one program folder for the rules and the client
  use_table_dir();
  assets::register_decoders();
  (void)rules::chat::mute_wait_scale();  // a value that cannot be used is said at start-up
  rules::holy::install();  // the holy-lines push and the worn lines' bonus read the Holy Set's rules

  // The gem and forging rules answer the item, chat and quest modules' questions.
  rules::gems::install_readers();
  rules::forging::install_readers();
  // The mines tell which finds are announced to everyone (the treasure rules ask them).
  rules::mines::install();
  // Pet rows carry the Defiler's picks, and a pet's figures fold them in.
  rules::defiler::install();
  // The quest picks push carries a Deific round's pick.
  rules::deific::install();

  // Every shown line and the log-in's language follow the run's language.
  i18n::hooks::set_map_display_target(
      [](i18n::MapDisplay hook) { rules::zones::set_display(std::move(hook)); });
  ui::text::set_translator([](std::string_view line) { return i18n::ui(line); });
  ui::fonts::set_language_hook([] { return i18n::language(); });
  net::session::set_language_source([] { return i18n::language(); });
  net::session::set_gm_list([](std::string_view name) { return rules::gm::is_gm_account(name); });
  net::session::readers().ui = [](std::string_view line) { return i18n::ui(line); };
  net::session::readers().text = [](std::string_view source, std::string_view sid, std::string_view english) {
    return i18n::text(source, sid, english);
  };
  net::session::readers().named = [](std::string_view source, std::string_view name) {
    return i18n::named(source, name);
  };

  // Skill names in texts take the colour of their kind in the skill catalog.
  ui::text::set_skill_kind_lookup([](std::int64_t id) -> std::optional<std::string> {
    const rules::skills::SkillEntry skill = rules::skills::get(id);
    if (!skill) return std::nullopt;
    return std::string(rules::skills::kind_of(*skill));
  });

  // F2's automatic potion and the HUD's drinks are the potion module's.
  screens::world::install_potions();
  // The item cards send the player to the people of the NPC table the world shows (the
  // server's synced copy once one is held), in the places the zone table names.
  rules::items::set_npc_lookup([](std::int64_t id) -> std::optional<rules::items::NpcWhere> {
    for (const world::npc::NPCRef& n : *world::npc::all_npcs())
      if (n->npc_id == id) return rules::items::NpcWhere{n->name, rules::zones::place_for_map(n->map_stem)};
    return std::nullopt;
  });

  // The world's NPCs idle and walk at the pace of the animation speed table.
  world::battle::animspeed::install();
  world::battle::skill_fx::install();      // skill casts play their effect art
  world::battle::install_status_art();     // statuses put their art, flash and grey on fighters
  screens::world::install_battle_scene();  // a fight start opens the battle scene
  world::pet_portrait::install();          // the pet window's portrait plays the pet's world stand
  // The lottery's reveal shows the emoticon faces, 34 pixels on the longer side (its cell's
  // 40 less a rim of 3); the faces keep every frame they make for the run.
  world::lottery::face_art() = [](std::uint32_t face) -> SDL_Surface* {
    if (face > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) return nullptr;
    return ui::emoticons::frame_at(static_cast<int>(face), world::lottery::CELL - 6).get();
  };
  // A pet card shows the SE facing's stand frame of the pet's world sheet.
  ui::tooltip::pet_stand_picker() = [](assets::loader::AssetStore& store, const std::string& rel) {
    const auto& mda = world::npc::sheet(store, rel);
    const auto groups = world::npc::idle_groups(mda);
    if (groups.empty()) return 0;
    std::vector<world::npc::Group> four;
    for (std::size_t i = 0; i < 4; ++i) four.push_back(groups[std::min(i, groups.size() - 1)]);
    return world::npc::facing_order(mda, four)[ui::tooltip::CARD_FACING].start;
  };

  // Synced copies are held per server; synced overlays replace the program's own. Each
  // synced file's reader, and its check, which every copy passes before it is kept or used.
  net::npcsync::set_scope_source([] { return net::tokens::scope(); });
  net::npcsync::Readers readers;
  readers.use_overlay = [](std::string_view source, const std::filesystem::path& path) {
    i18n::use_path(source, path);
  };
  readers.overlay_trouble = [](std::string_view bytes) { return rules::lang::trouble(bytes); };
  readers.npcs_path = [] { return world::npc::npcs_path(); };
  readers.set_npcs_path = [](const std::filesystem::path& path) { world::npc::set_npcs_path(path); };
  readers.npcs_trouble = [](std::string_view bytes) { return world::npc::table_trouble(bytes); };
  using File = net::npcsync::Readers::File;
  readers.files.emplace(
      "anim_speed.json",
      File{.use = [](const std::filesystem::path& path) { world::battle::animspeed::set_path(path); },
           .trouble = [](std::string_view bytes) { return world::battle::animspeed::file_trouble(bytes); }});
  readers.files.emplace(
      "skill_fx.json",
      File{.use = [](const std::filesystem::path& path) { world::battle::skill_fx::set_fx_file(path); },
           .trouble = [](std::string_view bytes) { return world::battle::skill_fx::file_trouble(bytes); }});
  readers.files.emplace(
      "status_fx.json",
      File{.use = [](const std::filesystem::path& path) { world::statusfx::set_status_fx_path(path); },
           .trouble = [](std::string_view bytes) { return world::statusfx::tints_trouble(bytes); }});
  // The errands' quiz questions come from the server's copy once one is held.
  readers.files.emplace(
      "wednesday_questions.json",
      File{.use = [](const std::filesystem::path& path) { rules::quiz::set_questions_path(path); },
           .trouble = [](std::string_view bytes) { return rules::quiz::questions_trouble(bytes); }});
  net::npcsync::set_readers(std::move(readers));

  // The NPC, quest and title tables translate their texts as they read; a new overlay
  // reads them again.
  rules::titles::set_namer([](std::int64_t title_id, std::string_view english) {
    return i18n::text("titles", "title." + std::to_string(title_id) + ".name", english);
  });
  i18n::hooks::on_overlay_replaced("npcs", [] { world::npc::invalidate(); });
  i18n::hooks::on_overlay_replaced("quests", [] { world::quests::invalidate(); });
  i18n::hooks::on_overlay_replaced("titles", [] { rules::titles::invalidate(); });
  // Item names and descriptions show in the run's language; the translators' catalogue
  // of item texts is the item rules' catalog.
  i18n::hooks::set_item_display_target(
      [](i18n::ItemDisplay display) { rules::items::set_display(std::move(display)); });
  rules::lang::set_item_catalog(rules::items::language_catalog);
  // Shape potions and gifts are items only once the shapeshifting rules say so.
  rules::shapeshift::install_item_rules();
}

void close_modules() {
  screens::world::uninstall_spell_effects();  // nothing plays through a closed application
  ui::text::reset();
  ui::fonts::reset();
  i18n::run_exit_action();
}

}  // namespace ks2::client::startup
