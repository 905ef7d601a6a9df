// The world screen's conversation with NPCs: the talk module's NpcTalk with the
// world screen and the app's session behind its seams.
#pragma once

#include <memory>

#include "client/world/talk/talk.h"

namespace ks2::client {
class App;
}

namespace ks2::client::screens::world {

class WorldScreen;

struct WorldTalk {
  ~WorldTalk();
  WorldScreen* screen = nullptr;
  std::unique_ptr<client::world::talk::TalkLink> link;
  std::unique_ptr<client::world::talk::TalkRules> rules;
  std::unique_ptr<client::world::talk::TalkHost> host;
  std::unique_ptr<client::world::talk::NpcTalk> conversation;

  // The taker of the talk box's rows: the answers that arrived, in the conversation's
  // order (the hand-over and pet-rebirth answers, then the shop, sale, gem, forge, guild,
  // rename, rumour and Survival Test answers).
  void take();
  // Once a frame, after the layers' update: a box held back for a quiet moment (an
  // answer's page, the Survival Test's offer, the Messenger's, a crystal's roll offered
  // again) opens when it may. Reads no feed.
  void open_waiting();
  // The screen's `dialog` flag follows the conversation's box.
  void sync();
  // The bag's lottery ticket in `slot` opens its ask; false during a fight, while a box is
  // open, or when the slot holds no ticket.
  bool use_ticket(std::int64_t slot);
  // The bag's scroll in `slot` opens its box; false when the slot holds no teleport scroll.
  bool use_scroll(std::int64_t slot);
};

// The conversation of a world screen, plugged into its talk hooks (the box's events and
// drawing, a click on an NPC, the close at a zone load); `link` nothing speaks through
// the app's session.
std::unique_ptr<WorldTalk> make_world_talk(WorldScreen& screen,
                                           std::unique_ptr<client::world::talk::TalkLink> link = nullptr);
// The talk link over the app's session (one that sends nothing when there is none).
std::unique_ptr<client::world::talk::TalkLink> session_talk_link(App& app);

}  // namespace ks2::client::screens::world
