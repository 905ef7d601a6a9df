// What a window or a world module reaches of the application object: each service it
// uses, one call apiece, so that it includes this instead of the whole App (app.h) with
// its loop, its screens and its window. The screens and the shell itself use app.h.
//
// A service the application holds none of is a null pointer, as App keeps it.
#pragma once

#include <SDL.h>

#include <memory>
#include <string_view>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/shell/services.h"
#include "core/json.h"

namespace ks2::client {
namespace ui::tooltip {
class Cards;
}
}  // namespace ks2::client

namespace ks2::client::reach {

// The session itself, when the application's is the real one; null otherwise.
net::Session* real_session(const App& app);
AudioApi* audio(const App& app);
AssetStoreApi* assets(const App& app);
QuestLogApi* quest_log(const App& app);
ChatWindowApi* chat(const App& app);
GameCursorApi* cursor(const App& app);
AutoBattleApi* auto_battle(const App& app);
// The run's one set of hover cards (null until a window first asks for them).
std::shared_ptr<ui::tooltip::Cards>& cards(App& app);
// The client's settings map (saved by the shell).
core::Json& settings(App& app);
const core::Json& settings(const App& app);
// The screen on show (null before the first one).
screens::Screen* active(const App& app);

// The game window, its field's size and the interface's scale.
SDL_Window* window(const App& app);
gfx::Size field_size(const App& app);
double ui_scale(const App& app);
// A window point in interface pixels, and in field pixels.
Point ui_pos(const App& app, Point pos);
Point field_pos(const App& app, Point pos);

// The System window's ways out: back to the roster, to the login, or out of the program.
void reselect_character(App& app);
void log_off(App& app);
void quit(App& app, std::string_view why);

}  // namespace ks2::client::reach
