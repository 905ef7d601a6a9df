// The quest log behind the conversation with NPCs: the dialogue conditions, quiz choices,
// accepts and advances and the quest placeholders of the talk module's TalkRules, over the
// app's quest log and session; and the condition state read off the session.
#pragma once

#include <memory>

#include "client/world/talk/rules.h"

namespace ks2::client {
class App;
}
namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::screens::world {

std::unique_ptr<client::world::talk::TalkRules> quest_talk_rules(App& app);
// What the dialogue conditions test besides the quest log: the bag, the worn set, the
// mentor, mute and forging records and the guild view (null outside a guild).
client::world::talk::Json condition_state(const net::session::Session& session);
// The events the event conditions test and the moderator flag.
client::world::talk::Json event_view(const net::session::Session& session);

}  // namespace ks2::client::screens::world
