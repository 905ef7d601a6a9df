/*
 * Forwards each call to one field or method of the App it is given and keeps no state. The service
 * accessors hand out bare pointers from App's smart pointers, so App still owns the objects and a
 * caller tests for null.
 */
#include "client/shell/reach.h"

#include "client/shell/app.h"

namespace ks2::client::reach {

// Tests the pointer before calling through it, so null means either no session or one whose real()
// answers null.
net::Session* real_session(const App& app) {
  return app.session ? app.session->real() : nullptr;
}
AudioApi* audio(const App& app) {
  return app.audio.get();
}
AssetStoreApi* assets(const App& app) {
  return app.assets.get();
}
QuestLogApi* quest_log(const App& app) {
  return app.quest_log.get();
}
ChatWindowApi* chat(const App& app) {
  return app.chat.get();
}
GameCursorApi* cursor(const App& app) {
  return app.cursor.get();
}
AutoBattleApi* auto_battle(const App& app) {
  return app.auto_battle.get();
}
// Hands out the shared pointer itself by reference, so a caller that finds it empty can fill it
// for later callers.
std::shared_ptr<ui::tooltip::Cards>& cards(App& app) {
  return app.cards;
}
core::Json& settings(App& app) {
  return app.settings;
}
const core::Json& settings(const App& app) {
  return app.settings;
}
screens::Screen* active(const App& app) {
  return app.active.get();
}

SDL_Window* window(const App& app) {
  return app.window;
}
gfx::Size field_size(const App& app) {
  return app.field_size;
}
double ui_scale(const App& app) {
  return app.ui_scale;
}
Point ui_pos(const App& app, Point pos) {
  return app.ui_pos(pos);
}
Point field_pos(const App& app, Point pos) {
  return app.field_pos(pos);
}

void reselect_character(App& app) {
  app.reselect_character();
}
void log_off(App& app) {
  app.log_off();
}
void quit(App& app, std::string_view why) {
  app.quit(why);
}

}  // namespace ks2::client::reach
