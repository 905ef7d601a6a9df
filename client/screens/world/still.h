// What a drawn frame of the world showed, kept to tell whether the next one would draw
// the same (still.cpp): a key of everything the next draw depends on, and the figures
// whose pictures step by themselves. StillFrames keeps the look of the last drawn frame
// and answers the shell's questions of stillness and damage for the world screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/shell/screen.h"

namespace ks2::client::world::npc {
class WorldNPC;
}

namespace ks2::client::screens::world {

// One figure whose picture steps by itself (a stand frame, a portal's frame), as a draw
// shows it: the picture and the box it covers on the field. Whatever else the figure
// draws (its shadow, label, plate) stays put while only the picture steps.
struct FieldPiece {
  const void* shown = nullptr;
  SDL_Rect box{};
  std::int64_t step = 0;  // what else the box shows stepping (a pennant's frame)
  // The NPC whose frame `shown` is: a step between two of its frames in one place
  // changes only where the frames differ.
  client::world::npc::WorldNPC* npc = nullptr;
};

struct FrameLook {
  std::string key;  // every other input of the field's drawing
  // The camera: a field whose key and pieces are the same under a camera that moved is the
  // last one scrolled.
  SDL_Point cam{};
  // Every input of the interface's drawing: of all of it but the parts, and of each part.
  std::string ui;
  std::vector<UiPart> ui_parts;
  std::vector<FieldPiece> pieces;  // in drawing order
};

class WorldScreen;

// What the last drawn frame showed: a key of everything the next draw depends on; nothing
// while something animates (the dissolve, a fight, a cover fade, the ticker, an open
// window). The screen's drawing stores it (field_drawn, ui_drawn).
class StillFrames {
 public:
  explicit StillFrames(WorldScreen& world) : world_(world) {}

  // The look as it is now is worked out once a pass (between pass_begins and pass_ends;
  // outside a pass anew on every call).
  void pass_begins();
  void pass_ends();
  // The field was drawn onto `surface` (whole or in areas), the interface was drawn.
  void field_drawn(const SDL_Surface* surface);
  void ui_drawn();

  bool still() const;
  // The world's interface changed beside its field's steps (a blink of the HUD).
  bool interface_changed() const;
  // Where the field differs from the last draw when only pieces stepped: the old and new
  // boxes of each piece that changed; nothing when anything else changed.
  std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface);
  // When only the camera moved besides those steps: the last draw moved the other way, and
  // where pieces differ from their last boxes so moved.
  std::optional<FieldScroll> field_scroll(const SDL_Surface* surface);
  // The interface parts that changed since its last draw: a fight's (the scene's, the chat
  // box, the HUD's friends button, the notice), or the world's (the HUD's pieces of their
  // own, the rest as one part); nothing while a window is open or when a part cannot tell
  // what it shows.
  std::optional<std::vector<SDL_Rect>> ui_damage();
  // The next movement tick while the last drawn frame could be told still (half a tick
  // later while the field is at rest); every pass while something animates by itself.
  std::optional<double> next_change() const;
  // Whether the field is at rest: the last drawn frame could be told still and nothing on
  // it walks or moves with the movement ticks, so that on them figures only turn their
  // frames. Never under the test switch, whose passes step the ticks as they come due.
  bool at_rest() const;

 private:
  using Look = FrameLook;
  std::optional<Look> look() const;
  // The areas of the field where `now` differs from the last drawn look moved by `by`.
  std::vector<SDL_Rect> moved_damage(const Look& now, SDL_Point by, const SDL_Surface* surface) const;
  const std::optional<Look>& pass_look() const;
  // The look the frame being drawn shows: taken by the field's drawing in this pass, else
  // as it is now.
  const std::optional<Look>& current_look() const;
  // Hands the pass's look over and lets it go.
  std::optional<Look> taken_look();
  std::optional<std::vector<UiPart>> ui_parts() const;
  std::optional<std::vector<UiPart>> fight_ui_parts() const;
  // Movement ticks from now until the keyed frame may change (at least 1): 1 while
  // anything walks or moves, else until the first figure on the field steps.
  int ticks_to_step() const;
  // Whether anything on the field walks or moves with the movement ticks.
  bool moves_on_ticks() const;
  // Whether the world's own side steps on every tick: no zone, the talk box, the marker,
  // a path asked for or set, the player walking, following or leading a party.
  bool steps_every_tick() const;

  WorldScreen& world_;
  bool in_pass_ = false;
  bool look_taken_ = false;
  mutable std::optional<std::optional<Look>> pass_look_;
  std::optional<Look> drawn_look_;
  // The surface the last draw went onto (only compared, never used).
  const SDL_Surface* drawn_on_ = nullptr;
  std::optional<std::vector<UiPart>> drawn_ui_parts_;
};

}  // namespace ks2::client::screens::world
