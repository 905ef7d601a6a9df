/*
 * Writes a development world into a folder: builders fill one shared collection of members, which
 * is then split into packs by top folder, and the tables, covers, zone labels and title movie are
 * written beside them. The marks setting reaches the builders through a file-wide variable that
 * holds for one run only. The stamp is removed before the first pack is written and put back last,
 * so its presence tells a reader that the run reached its end.
 */
#include "tools/devkit/devworld.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "core/files.h"
#include "core/json.h"
#include "rules/install/movie.h"
#include "rules/install/packs.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/media_maker.h"
#include "tools/devkit/pack_writer.h"

namespace ks2::devkit::world {

namespace {

// Files made again at will: no need to sync them.
const core::AtomicWriteOptions SCRATCH{.create_dirs = true, .mode = 0644, .sync = false};

// Pictures that are compressed already are stored as they are.
bool stored(std::string_view name) {
  const std::string low = rules::install::packs::lower(name);
  return low.ends_with(".map") || low.ends_with(".jpg") || low.ends_with(".mp3");
}

// The base pack that carries a member, by the member's top folder.
std::string pack_of(const std::string& member) {
  const std::string top = rules::install::packs::lower(member.substr(0, member.find('/')));
  for (const auto& kind : rules::install::packs::PACKS) {
    for (std::string_view folder : kind.top_folders) {
      // Empty folder entries are skipped, so a name that starts with a slash matches none of them.
      // The first pack that lists the folder wins.
      if (!folder.empty() && folder == top) return std::string(kind.name);
    }
  }
  throw std::logic_error("no pack carries " + member);
}

// Builds the tables afresh at each call; table_names() and write_world() both come through here
// and so share one list of builders.
detail::Tables all_tables() {
  detail::Tables tables;
  detail::zones_table(tables);
  detail::npcs_table(tables);
  detail::titles_table(tables);
  detail::items_table(tables);
  detail::skills_table(tables);
  detail::pets_table(tables);
  detail::quests_table(tables);
  detail::holy_table(tables);
  detail::survival_table(tables);
  detail::shapes_table(tables);
  detail::gems_table(tables);
  detail::forging_table(tables);
  detail::anim_speed_table(tables);
  detail::exp_scale_table(tables);
  detail::battle_audio_table(tables);
  detail::skill_fx_table(tables);
  detail::status_fx_table(tables);
  detail::mall_table(tables);
  detail::shops_table(tables);
  detail::stall_table(tables);
  detail::fight_tables(tables);
  detail::prompt_tables(tables);
  detail::redeem_table(tables);
  detail::mines_table(tables);
  detail::rumors_table(tables);
  detail::gear_table(tables);
  detail::gms_table(tables);
  detail::slurs_table(tables);
  detail::announcements_table(tables);
  return tables;
}

// The marks setting of the run under way (detail::marks()).
bool g_marks = false;

// Sets the marks setting for the length of a run.
class MarksScope {
 public:
  // The old value is saved before the new one is set, and the destructor puts it back after an
  // exception too. The variable is shared by the whole process, so runs must not overlap on
  // threads.
  explicit MarksScope(bool on) : before_(g_marks) { g_marks = on; }
  ~MarksScope() { g_marks = before_; }
  MarksScope(const MarksScope&) = delete;
  MarksScope& operator=(const MarksScope&) = delete;

 private:
  bool before_;
};

}  // namespace

namespace detail {
bool marks() {
  return g_marks;
}
}  // namespace detail

// An explicit option wins over the environment, even when it is false. Otherwise unset, empty and
// "0" mean off, and another value, "false" included, means on.
bool marks_wanted(const WorldOptions& options) {
  if (options.marks) return *options.marks;
  const char* set = std::getenv(std::string(MARKS_VARIABLE).c_str());
  return set != nullptr && *set != '\0' && std::string_view(set) != "0";
}

std::vector<std::string> table_names() {
  std::vector<std::string> names;
  for (const auto& [name, text] : all_tables()) names.push_back(name);
  return names;
}

std::vector<PackInfo> write_world(const fs::path& out, const WorldOptions& options) {
  const bool marks = marks_wanted(options);
  // Set before the first builder runs and still held when all_tables() is called below, so members
  // and tables see the same setting.
  const MarksScope scope(marks);
  detail::Members members;
  std::map<std::string, std::string> covers;
  detail::interface_members(members);
  detail::account_members(members);
  detail::hud_members(members);
  // sound_members() is handed the folder itself, so the folder is made before that call.
  fs::create_directories(out);
  detail::sound_members(members, out);
  detail::character_members(members);
  detail::battle_members(members);
  detail::fight_art_members(members);
  detail::zone_members(members, covers);
  detail::skill_fx_members(members);
  detail::spell_fx_members(members);
  detail::panel_members(members);
  detail::face_members(members);

  std::map<std::string, PackWriter> packs;
  std::map<std::string, std::vector<std::string>> listing;
  for (const auto& [name, bytes] : members) {
    const std::string pack = pack_of(name);
    packs[pack].add(name, bytes, !stored(name));
    listing[pack].push_back(name);
  }
  // A run that stops after this point leaves no stamp, and fixture_world() on the walks' side then
  // turns the folder down.
  fs::remove(out / STAMP_FILE);
  fs::create_directories(out / std::string(rules::install::packs::DATA_DIR_NAME));
  fs::create_directories(out / "map");
  const fs::path tables = out / TABLE_DIR;
  fs::create_directories(tables / COVER_DIR);
  for (const auto& [pack, writer] : packs) {
    core::write_atomic(out / std::string(rules::install::packs::DATA_DIR_NAME) /
                           (pack + std::string(rules::install::packs::PACK_SUFFIX)),
                       writer.bytes(), SCRATCH);
  }
  for (const auto& [name, bytes] : members) {
    // Map members go out twice, inside their pack and as loose files under the same name.
    if (name.starts_with("map/")) core::write_atomic(out / name, bytes, SCRATCH);
  }
  for (const auto& [stem, text] : covers)
    core::write_atomic(tables / COVER_DIR / (stem + ".json"), text, SCRATCH);
  for (const auto& [name, text] : all_tables()) core::write_atomic(tables / name, text, SCRATCH);
  // The zone labels, where the rules look for them beside data/.
  core::Json labels = core::Json::object();
  for (const ZoneInfo& z : zones()) labels[z.stem] = z.label;
  core::write_atomic(out / "tools" / "map" / "zone_labels.json", labels.dump(2) + "\n", SCRATCH);
  // The intro's title movie, a plain file beside the packs as an install keeps it. Without
  // ffmpeg the world has none (said on stderr) and the intro goes straight on to the menu.
  try {
    // Only a std::runtime_error is tolerated here; another exception ends the run before the stamp
    // is written.
    make_title_movie(out / std::string(rules::install::movie::TITLE_MOVIE));
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "devworld: no title movie (%s); scripts/setup installs ffmpeg\n", e.what());
  }
  // The walks compare the stamp with the bare version and a newline, so any suffix added for marks
  // makes them write a world of their own.
  core::write_atomic(out / STAMP_FILE, std::string(VERSION) + (marks ? std::string(MARKS_SUFFIX) : "") + "\n",
                     SCRATCH);

  std::vector<PackInfo> result;
  // Packs come out in name order, since listing is a std::map.
  for (auto& [pack, names] : listing) result.push_back({pack, std::move(names)});
  return result;
}

}  // namespace ks2::devkit::world
