// The world screen's input routing: the table of who is offered an event in each screen
// state, the consumers themselves (the developer editor, the function keys, the chat
// line, the world's own keys, the windows, the HUD and the field) and the hotkeys.
#include <algorithm>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/cover.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

auto logger() {
  return core::log::get("ks2.world");
}

constexpr std::string_view AUTOPOT_NOT_BUILT = "Automatic potions are not built yet.";
constexpr std::string_view ANI_OFF_NOT_BUILT = "The skill animation switch is not built yet.";
// The open talk box takes every key and click, so the bag and the toolbar wait for it.
constexpr std::string_view TALK_HOLDS_BAG = "Close the talk first (Goodbye or Escape), then open the bag.";
constexpr std::string_view TALK_HOLDS_TOOLBAR =
    "Close the talk first (Goodbye or Escape), then use the toolbar.";

// The function-local static is built on first use, so a registration made during static
// initialization finds the slot ready. The setter and the getter below share this one maker.
AdminMaker& maker_slot() {
  static AdminMaker maker;
  return maker;
}

// The first row with the key wins, and a key without a row gives nullopt. The returned view refers
// to the action's own text, so the table must outlive it.
std::optional<std::string_view> look_up(std::int32_t key, const auto& table) {
  for (const auto& h : table) {
    if (h.key == key) return h.action;
  }
  return std::nullopt;
}

// Which kinds of event a stage looks at; the others pass it by.
bool wants(Stage stage, InputKind kind) {
  switch (stage) {
    case Stage::FunctionKeys:
    case Stage::WorldKeys:
      return kind == InputKind::KeyDown;
    case Stage::Pointer:
      return kind == InputKind::Motion;
    case Stage::BattleChat:
    case Stage::Chat:
      return kind == InputKind::KeyDown || kind == InputKind::ButtonDown;
    case Stage::WindowKeys:
      return kind == InputKind::KeyDown || kind == InputKind::KeyUp || kind == InputKind::Text;
    case Stage::Release:
      return kind == InputKind::ButtonUp;
    case Stage::Whisper:
    case Stage::Field:
      return kind == InputKind::ButtonDown;
    // Editor, Windows, BattleFriends, Battle, Talk, ClickMode and Hud are offered every kind and
    // sort it out themselves. A new stage also lands here until it gets a case.
    default:
      return true;
  }
}

// Every state's consumers in order, before the kinds are told apart.
std::vector<Stage> stages_of(InputState state) {
  // These lead in each state, so F12 and the function keys work during a battle or a talk, and the
  // pointer position is stored before a window or the HUD can take the motion.
  std::vector<Stage> out{Stage::Editor, Stage::FunctionKeys, Stage::Pointer};
  switch (state) {
    case InputState::Battle:
      // Battle stands last because _offer returns true for it: it gets whatever the chat, the
      // windows and the friends panel leave, and world keys and field clicks are not in the list.
      out.insert(out.end(),
                 {Stage::BattleChat, Stage::Windows, Stage::WindowKeys, Stage::BattleFriends, Stage::Battle});
      break;
    case InputState::Talk:
      out.push_back(Stage::Talk);
      break;
    case InputState::ClickMode:
      out.push_back(Stage::ClickMode);
      break;
    case InputState::Dissolve:
      // The chat line and Escape still work; the windows, the HUD and the field wait.
      out.insert(out.end(), {Stage::Chat, Stage::WorldKeys});
      break;
    case InputState::World:
      // The order is the priority. Release comes before Windows and returns false, so the held
      // button is let go even when a window then takes the event. Field comes last because a click
      // nobody else wants makes the character walk.
      out.insert(out.end(), {Stage::Chat, Stage::WorldKeys, Stage::Release, Stage::Windows, Stage::Hud,
                             Stage::Whisper, Stage::Field});
      break;
  }
  return out;
}

// route() casts 0 to 4 and 0 to 6 to the two enums and indexes with them unchecked, so both counts
// must cover every enumerator and grow with them.
constexpr std::size_t STATES = 5;
constexpr std::size_t KINDS = 7;

}  // namespace

// ---- Hotkeys ------------------------------------------------------------------------------

std::optional<std::string_view> _hotkey(const Event& event) {
  const std::uint16_t mods = event.mod;
  // AltGr: Ctrl+Alt on Windows keyboards, the right Alt (or the mode key) on Linux ones.
  const bool alt_gr = (mods & KMOD_RALT) != 0 || (mods & KMOD_MODE) != 0;
  if (mods & KMOD_CTRL) {
    // Ctrl with either Alt is how AltGr characters arrive, so it must not fire a shortcut:
    // Ctrl+Alt+E may be typing a symbol, while Ctrl+E alone is looked up.
    if (mods & KMOD_ALT || alt_gr) return std::nullopt;
    return look_up(event.key, HOTKEYS);
  }
  // The right Alt cancels the lookup even when the left one is also down, so ALT_HOTKEYS answers
  // to the left Alt without AltGr.
  if (alt_gr) return std::nullopt;
  if (mods & KMOD_LALT) return look_up(event.key, ALT_HOTKEYS);
  return std::nullopt;
}

// ---- The routing table ----------------------------------------------------------------------

InputKind input_kind(const Event& event) {
  switch (event.type) {
    case EventType::KEYDOWN:
      return InputKind::KeyDown;
    case EventType::KEYUP:
      return InputKind::KeyUp;
    case EventType::TEXTINPUT:
      return InputKind::Text;
    case EventType::MOUSEMOTION:
      return InputKind::Motion;
    case EventType::MOUSEBUTTONDOWN:
      return InputKind::ButtonDown;
    case EventType::MOUSEBUTTONUP:
      return InputKind::ButtonUp;
    default:
      return InputKind::Other;
  }
}

// The table is built on the first call by filtering stages_of through wants, and is constant after
// that, so the returned reference stays valid. World with ButtonUp keeps Editor, Release, Windows
// and Hud; World with ButtonDown keeps Editor, Chat, Windows, Hud, Whisper and Field.
const std::vector<Stage>& route(InputState state, InputKind kind) {
  static const auto table = [] {
    std::array<std::array<std::vector<Stage>, KINDS>, STATES> t;
    for (std::size_t s = 0; s < STATES; ++s) {
      for (std::size_t k = 0; k < KINDS; ++k) {
        for (Stage stage : stages_of(static_cast<InputState>(s))) {
          if (wants(stage, static_cast<InputKind>(k))) t[s][k].push_back(stage);
        }
      }
    }
    return t;
  }();
  return table[static_cast<std::size_t>(state)][static_cast<std::size_t>(kind)];
}

void register_admin_editor(AdminMaker maker) {
  maker_slot() = std::move(maker);
}
const AdminMaker& admin_editor_maker() {
  return maker_slot();
}

// ---- The consumers ------------------------------------------------------------------------

InputState WorldScreen::input_state() const {
  // The order settles overlaps: a battle outranks an open talk, which outranks a click mode. The
  // dissolve is tested after the modes, so the ClickMode stage has to look at the wipe itself.
  if (battle) return InputState::Battle;
  if (dialog) return InputState::Talk;
  if (modes.any()) return InputState::ClickMode;
  if (wipe) return InputState::Dissolve;
  return InputState::World;
}

// The route is picked once per event. A stage that changes the state, say by opening a talk, does
// not change who is offered the rest of this event.
void WorldScreen::handle_event(const Event& event) {
  for (Stage stage : route(input_state(), input_kind(event))) {
    if (_offer(stage, event)) return;
  }
}

// True means the event is consumed and no later stage sees it. A missing chat hook lets the event
// go on, while Battle, Talk and ClickMode swallow it even with nobody to handle it.
bool WorldScreen::_offer(Stage stage, const Event& event) {
  const bool left = event.button == SDL_BUTTON_LEFT;
  switch (stage) {
    case Stage::Editor:
      return _editor_stage(event);
    case Stage::FunctionKeys:
      return _function_key(event);
    case Stage::Pointer:
      _mouse = event.pos;
      return false;
    case Stage::BattleChat:
    case Stage::Chat:
      // The focus hook runs for the press before chat_click decides whether to take it, so the
      // chat hears of clicks that end up on a window or the field too.
      if (event.type == EventType::MOUSEBUTTONDOWN && hooks.chat_focus_click) hooks.chat_focus_click(event);
      if (event.type == EventType::KEYDOWN) return hooks.chat_key && hooks.chat_key(event);
      return hooks.chat_click && hooks.chat_click(event);
    case Stage::Windows:
      if (!windows || !windows->handle_event(event)) return false;
      // A window took the release that ends a press the HUD may hold.
      if (hud && event.type == EventType::MOUSEBUTTONUP && left) hud->cancel_press();
      return true;
    case Stage::WindowKeys:
      // When a window wants the keys, they stop here and do not also act in the battle behind it.
      return windows && windows->wants_keys();
    case Stage::BattleFriends:
      return hud && hud->battle_friends_event(event);
    case Stage::Battle:
      if (battle) battle->handle_event(event);
      return true;
    case Stage::Talk:
      _talk_refusal(event);
      if (hooks.dialog_event) hooks.dialog_event(event);
      return true;
    case Stage::ClickMode: {
      if (wipe) return true;
      // One index serves this array and hooks.mode_event, so their orders must match. The first
      // mode that is on gets the event alone: with give and pvp both on, i stops at 1 and give's
      // hook runs.
      const std::array<bool, 5> on{modes.flag, modes.give, modes.trade, modes.pvp, modes.friends};
      for (std::size_t i = 0; i < on.size(); ++i) {
        if (!on[i]) continue;
        if (hooks.mode_event[i]) hooks.mode_event[i](event);
        break;
      }
      return true;
    }
    case Stage::WorldKeys:
      return _world_key(event);
    case Stage::Release:
      if (left) {
        _mouse_held = false;
        if (marker) marker->release();
      }
      return false;
    case Stage::Hud:
      return hud && hud->handle_event(event);
    case Stage::Whisper: {
      // False passes the press on to Field, which takes any button but the left without acting on
      // it.
      if (event.button != SDL_BUTTON_RIGHT || !event.pos || _ui_covers(*event.pos) || !players || !map)
        return false;
      const Point fpos = app->field_pos(*event.pos);
      auto* who = players->at(fpos.x, fpos.y, cam_x, cam_y);
      if (!who) return false;
      if (hooks.whisper) hooks.whisper(*who);
      return true;
    }
    case Stage::Field:
      if (!left) return true;
      return _field_click(event);
  }
  return false;
}

bool WorldScreen::_editor_stage(const Event& event) {
  if (event.type == EventType::KEYDOWN && event.key == SDLK_F12 && app->admin_enabled) {
    const AdminMaker& make = admin_editor_maker();
    if (!make) {
      // No editor in this build: the key does nothing (said once in the log).
      if (_dev_line.empty()) {
        _dev_line = "F12: this build has no developer editor";
        logger()->warn("{}", _dev_line);
      }
      return false;
    }
    if (!admin) {
      admin = make(*app, *this);
      // The maker may hand back null, so the flag follows the pointer and not the key press.
      app->admin_active = admin != nullptr;
    } else if (admin->request_exit()) {
      admin.reset();
      app->admin_active = false;
      // The NPC data is invalidated before _build_npcs so that the rebuild does not use what was
      // held before the edit. If request_exit refuses, this branch is skipped and the editor stays
      // open, but the key is still consumed.
      cw::npc::invalidate();
      if (hooks.invalidate_quests) hooks.invalidate_quests();
      _build_npcs();
      if (walk) cover = cw::cover::CoverLayer(cw::cover::load_cover(map_stem, *walk));
    }
    if (hooks.close_dialog) hooks.close_dialog();
    return true;
  }
  // During a dissolve the editor is passed over and the event goes on to the next stages.
  return admin && !wipe && admin->handle_event(event);
}

bool WorldScreen::_function_key(const Event& event) {
  switch (event.key) {
    case SDLK_F2:
      toast_.show(hooks.autopot_key ? hooks.autopot_key() : std::string(AUTOPOT_NOT_BUILT));
      return true;
    case SDLK_F10:
      if (hooks.ani_off_key) {
        toast_.show(hooks.ani_off_key());
      } else {
        toast_.show(std::string(ANI_OFF_NOT_BUILT));
      }
      return true;
    case SDLK_F11:
      toast_.show(cw::players::crowd_text(cycle_crowd_view()));
      return true;
    default:
      return false;
  }
}

// This just tells the player why nothing opens; the talk still receives the same event afterwards.
void WorldScreen::_talk_refusal(const Event& event) {
  std::optional<std::string> wanted;
  if (event.type == EventType::KEYDOWN) {
    if (const auto action = _hotkey(event)) wanted = std::string(*action);
  } else if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && event.pos &&
             hud) {
    const auto box = hooks.dialog_rect ? hooks.dialog_rect() : std::nullopt;
    const SDL_Point p{event.pos->x, event.pos->y};
    // A press inside the box belongs to the talk, so the HUD beneath it is not tested. Without a
    // known box, any left press is tested.
    if (!box || !SDL_PointInRect(&p, &*box)) wanted = hud->hit(*event.pos);
  }
  if (!wanted) return;
  const bool bag = *wanted == "inventory" || *wanted == "chest";
  logger()->info("{} asked while a talk box is open: the box keeps the input", wanted->substr(0, 40));
  toast_.show(bag ? TALK_HOLDS_BAG : TALK_HOLDS_TOOLBAR);
}

bool WorldScreen::_world_key(const Event& event) {
  if (event.key == SDLK_TAB) {
    // Tab is consumed even when the map does not open, so the windows and the HUD do not see it.
    if (windows && !wipe) windows->toggle("worldmap");
    return true;
  }
  if (const auto action = _hotkey(event)) {
    // A shortcut pressed while a window wants the keys is dropped but still consumed.
    if (!wipe && !(windows && windows->wants_keys())) _hud_action(std::string(*action));
    return true;
  }
  if (event.key == SDLK_ESCAPE) {
    if (hooks.chat_escape && hooks.chat_escape()) return true;
    if (!windows) return false;
    // Escape undoes one layer per press: the chat line first, then the top window, and the exit
    // menu opens when there was no window to close.
    if (!windows->close_top()) windows->open("exit");
    return true;
  }
  return false;
}

// Returns true on every path, since Field is the last stage. The targets are tried in a fixed
// order and the first hit wins; walking is what remains.
bool WorldScreen::_field_click(const Event& event) {
  if (!event.pos || !map) return true;
  if (_ui_covers(*event.pos)) return true;
  // While the Exit Game menu asks where to go, the field behind it takes no clicks: the
  // character neither walks nor talks.
  if (windows && windows->is_open("exit")) return true;
  const Point fpos = app->field_pos(*event.pos);
  const auto inside = [&](const SDL_Rect& r) {
    // The right and bottom edges are excluded: a rectangle at x 10 with width 20 takes 10 to 29.
    return fpos.x >= r.x && fpos.x < r.x + r.w && fpos.y >= r.y && fpos.y < r.y + r.h;
  };
  if (_own_shop_rect && inside(*_own_shop_rect)) {
    if (windows) windows->open("vendor");
    return true;
  }
  if (players) {
    if (auto* seller = players->shop_at(fpos.x, fpos.y)) {
      if (hooks.open_stall) hooks.open_stall(seller->rec->id);
      return true;
    }
  }
  if (npcs) {
    if (auto* npc = npcs->at(fpos.x, fpos.y, cam_x, cam_y)) {
      if (hooks.open_dialog) hooks.open_dialog(*npc);
      return true;
    }
  }
  if (spawns) {
    if (auto* spawn = spawns->at(fpos.x, fpos.y, cam_x, cam_y)) {
      if (hooks.spawn_click) hooks.spawn_click(*spawn);
      return true;
    }
  }
  if (players) {
    if (auto* other = players->at(fpos.x, fpos.y, cam_x, cam_y)) {
      if (hooks.player_info) hooks.player_info(*other);
      return true;
    }
  }
  // A follower can still use the shops, NPCs, spawns and players above, but does not set a walking
  // target of its own.
  if (follower.on()) return true;
  if (link->vendor_open()) {
    toast_.show(std::string(NOT_WHILE_SHOP));
    return true;
  }
  // Adding the camera turns a point in the field view into a map position: camera x 400 and click
  // x 120 give 520.
  _set_target(cam_x + fpos.x, cam_y + fpos.y);
  _mouse_held = true;
  // The marker goes to the stored target, not to the click, and is left alone when no target is
  // set.
  if (marker && target) marker->press(target->first, target->second);
  return true;
}

}  // namespace ks2::client::screens::world
