/*
 * Passes a character's quest steps on to the account library's quest desk.
 */
#include "tools/devserver/quests.h"

#include "server/accounts/quest_desk.h"

namespace ks2::devserver {

namespace sa = server::accounts;

void seed_first_quest(sa::CharacterStore& store, const StoredCharacter& who) {
  sa::start_first_quest(store, who.identity, who.id);
}

void dialogue_fight_won(ServerCore& core, const StoredCharacter& who, std::int64_t fight) {
  // Fight 0 returns early, so the core is not called for it.
  if (fight == 0) return;
  core.call([&] { sa::note_dialogue_win(core.characters(), who.identity, who.id, fight); });
}

}  // namespace ks2::devserver
