// What the battle scene takes from its host: the application's parts it reads (BattleHost,
// host_of), the world HUD's strip that stays live under the bar, the world's speech bubbles
// and where its sounds and pointer go. The world screen fills them in; a test or a run
// that plays fights without showing them gives its own.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/world/battle/constants.h"

namespace ks2::client {
class App;
class AutoBattleApi;
}  // namespace ks2::client
namespace ks2::client::assets::loader {
class AssetStore;
}
namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::world::battle {

class BattleScene;

// What the scene reads of the application: its asset store (required), the field size and
// interface scale (nothing: 800 x 600 and 1.0), the field zoom, and the rebirth count of
// the session's vitals (nothing when the session has no vitals).
struct BattleHost {
  App* app = nullptr;
  assets::loader::AssetStore* assets = nullptr;
  std::optional<gfx::Size> field_size;
  std::optional<double> ui_scale;
  double field_zoom = FIELD_ZOOM;
  std::optional<std::int64_t> vitals_reborn;
  // The session the fight's acknowledgements go through; nothing: none are sent.
  net::session::Session* session = nullptr;
  // AUTO's memory; nothing: the application's.
  AutoBattleApi* auto_battle = nullptr;
  // A scene whose interface art (all but the portrait, which is the character's) this one
  // copies instead of reading and mending it again; nothing: read from the asset store.
  const BattleScene* art_from = nullptr;
  // False: the scene opens on the field at once, with no first picture drawn and no
  // dissolve from the world (a run that plays fights without showing them).
  bool entry_dissolve = true;
};
// The host of a running application.
BattleHost host_of(App& app);

// The world HUD's strip that stays live under the bar.
class BattleHud {
 public:
  virtual ~BattleHud() = default;
  virtual bool handle_event(const Event& event) { return false; }
  virtual void draw(SDL_Surface* surface) {}
  // The pointer left the strip: drop the hover highlight.
  virtual void clear_hover() {}
  // A key of everything the strip's next draw depends on; nothing when it cannot tell.
  virtual std::optional<std::string> look() { return std::nullopt; }
};

// The world's speech-bubble layer, as the battle draws it over a fighter or spectator.
class SpeechBubbles {
 public:
  virtual ~SpeechBubbles() = default;
  // Draws the chat line of `who` (a character id) with its tail at (x, top).
  virtual void draw(SDL_Surface* surface, std::int64_t who, int x, int top) {}
  // Whether `who` has a live chat line to show.
  virtual bool active(std::int64_t who) const { return true; }
};

// Where the scene's sounds and pointer go (the application's audio and game cursor, or a
// test's recorder).
class BattleOutlet {
 public:
  virtual ~BattleOutlet() = default;
  virtual void play_wave(const std::string& key, const std::string& wav) {}
  virtual void set_pointer(const std::string& kind) {}
};

}  // namespace ks2::client::world::battle
