#include "tools/devserver/quests.h"

#include <memory>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/quests/definitions.h"
#include "server/accounts/quest_desk.h"

namespace ks2::devserver {

namespace qw = rules::quests;
namespace sa = server::accounts;
namespace tv = rules::table_value;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

// The route of the development errand: Elder Maren, then Gossip Lin; the first stop wants
// a bought parcel (the errand's first "buy" item), the second asks a question.
constexpr std::int64_t ROUTE[] = {9001, 154};

sa::AcceptArgs rolls(const Json& def) {
  sa::AcceptArgs args;
  if (const Json& pick = core::member(def, "pick"); pick.is_object()) {
    const Json& npcs = core::member(pick, "npcs");
    const std::int64_t show = tv::integer_part(core::member(pick, "show")).value_or(3);
    Json suspects = Json::array();
    if (npcs.is_array()) {
      for (std::size_t i = 0; i < npcs.size() && static_cast<std::int64_t>(i) < show; ++i)
        suspects.push_back(npcs[i]);
    }
    if (suspects.size() > 1) args.pick = Json{{"target", suspects[1]}, {"suspects", suspects}};
  }
  if (const Json& jobs = core::member(core::member(def, "fetch"), "jobs"); jobs.is_array() && !jobs.empty()) {
    args.fetch =
        Json{{"job", 0}, {"item", core::member(jobs[0], "item")}, {"map", core::member(jobs[0], "map")}};
  }
  if (const Json& maps = core::member(core::member(def, "hunt"), "maps"); maps.is_array() && !maps.empty()) {
    args.hunt = Json{{"map", maps[0]}};
  }
  if (core::truthy(core::member(def, "treasure"))) args.treasure = Json{{"map", 1}, {"col", 40}, {"row", 60}};
  if (const Json& errand = core::member(def, "errand"); errand.is_object()) {
    const Json& buy = core::member(errand, "buy");
    Json parcels = Json::array();
    if (buy.is_array() && !buy.empty()) parcels = Json::array({buy[0], ERRAND_QUESTION});
    args.errand = Json{{"route", Json::array({ROUTE[0], ROUTE[1]})}, {"parcels", parcels}};
  }
  return args;
}

}  // namespace

std::function<sa::AcceptArgs(std::int64_t quest)> dev_quest_rolls(const std::filesystem::path& dir) {
  const auto path = dir / "data" / "quests.json";
  auto defs = std::make_shared<qw::Defs>();
  try {
    *defs = qw::parse_defs(core::read_file(path));
  } catch (const core::Error& e) {
    logger()->warn("{} does not read ({}): the store rolls every quest's accept itself", path.string(),
                   e.what());
  }
  return [defs](std::int64_t quest) {
    const Json* def = qw::quest_def(*defs, quest);
    return def ? rolls(*def) : sa::AcceptArgs{};
  };
}

void seed_first_quest(sa::CharacterStore& store, const StoredCharacter& who) {
  Json* c = store.record(who.identity, who.id);
  if (!c || sa::quest_entry(*c, FIRST_QUEST)) return;
  if (sa::accept_quest(store, who.identity, who.id, FIRST_QUEST))
    logger()->info("quest {} is under way for character {}", FIRST_QUEST, who.id);
}

void dialogue_fight_won(ServerCore& core, const StoredCharacter& who, std::int64_t fight) {
  if (fight == 0) return;
  core.call([&] { sa::note_dialogue_win(core.characters(), who.identity, who.id, fight); });
}

}  // namespace ks2::devserver
