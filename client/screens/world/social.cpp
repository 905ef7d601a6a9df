// The boxes the world screen's desks open (desks/): every one waits for a quiet moment,
// with no box open, no fight and no click mode.
#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"

namespace ks2::client::screens::world {

net::Session* WorldScreen::_session() const {
  return app->session ? app->session->real() : nullptr;
}

bool WorldScreen::_box_may_open() const {
  return !dialog && !battle && !modes.any() && talk && talk->conversation;
}

void WorldScreen::_open_box(const cw::npc::NPCRef& npc, std::optional<std::string> title,
                            const std::string& text, std::vector<core::Json> choices) {
  talk->conversation->open_box(npc, std::move(title), text, std::move(choices));
  talk->sync();
}

}  // namespace ks2::client::screens::world
