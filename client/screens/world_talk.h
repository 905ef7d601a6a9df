// The world screen's conversation with NPCs: the talk module's Conversation with the
// world screen and the app's session behind its seams.
#pragma once

#include <memory>

#include "client/world/talk.h"

namespace ks2::client {
class App;
}

namespace ks2::client::screens::world {

class WorldScreen;

struct WorldTalk {
  std::unique_ptr<client::world::talk::TalkLink> link;
  std::unique_ptr<client::world::talk::TalkRules> rules;
  std::unique_ptr<client::world::talk::TalkHost> host;
  std::unique_ptr<client::world::talk::Conversation> conversation;
};

// The conversation of a world screen; `link` nothing speaks through the app's session.
std::unique_ptr<WorldTalk> make_world_talk(WorldScreen& screen,
                                           std::unique_ptr<client::world::talk::TalkLink> link = nullptr);
// The talk link over the app's session (one that sends nothing when there is none).
std::unique_ptr<client::world::talk::TalkLink> session_talk_link(App& app);

}  // namespace ks2::client::screens::world
