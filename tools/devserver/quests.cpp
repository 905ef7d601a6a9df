#include "tools/devserver/quests.h"

#include "core/log.h"
#include "server/accounts/quest_desk.h"

namespace ks2::devserver {

namespace sa = server::accounts;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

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
