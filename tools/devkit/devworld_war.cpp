// The development world's Guild War desks (see devworld_talk.h): the diplomat at which a
// guild's head registers it for the week's war, and the battleground's keeper through
// whom a fighting guild's members enter it. They stand east of the spawn, past the first
// view, beyond the NPCs whose choices the server answers.
#include "core/json.h"
#include "rules/guildwar/arena.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

namespace {

using core::Json;
using detail::choice;
using detail::page;

Json desk(std::int64_t id, std::string name, int file, int x, int y, Json first) {
  return detail::npc(
      static_cast<int>(id), std::move(name), file, x, y,
      Json{{"start", Json::array({Json{{"node", "desk"}}})}, {"nodes", Json{{"desk", std::move(first)}}}});
}

}  // namespace

Json war_npcs() {
  return Json::array({
      desk(
          rules::guildwar::DIPLOMAT_NPC, "Diplomat Severin", 201, 1950, 860,
          page(
              "The Guild War is fought every weekend. Heads of guilds register here from Friday afternoon to "
              "Saturday afternoon.",
              Json::array({choice("Register my guild.", {{"war_register", true}}), choice("Not now.")}))),
      desk(rules::guildwar::BATTLEGROUND_NPC, "Warden Ilsa", 200, 1950, 1060,
           page("The battleground opens at 6:00 PM and 9:00 PM on Saturday and Sunday.",
                Json::array(
                    {choice("Take me to the battleground.", {{"war_enter", true}}), choice("Not now.")}))),
  });
}

}  // namespace ks2::devkit::world
