// The transient notice box: one line over the interface, shown for a while or held until
// hidden or replaced. The front screens' box writes in their face (arial); any other box
// in the window lettering.
//
// The in-world window framework owns the notice box's look; this is the box as the
// front screens and the shell need it: a dark panel framed in the line's ink, centred
// on the layer (or at its left for left-aligned lines).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "client/gfx/surface.h"
#include "client/ui/fonts.h"

namespace ks2::client::ui {

class Toast {
 public:
  explicit Toast(bool front = false);

  // Replaces what the box shows. `seconds` nothing holds the line until hide() or the
  // next show(); `align` "left" or "center".
  void show(std::string line, std::optional<double> seconds, gfx::Rgba ink, std::string align = "left");
  void hide();
  // Counts a timed line down (not below zero); a held line does not count.
  void update(double dt);
  void draw(SDL_Surface* surface);

  // What the box shows: nothing while it shows nothing.
  bool showing() const;
  const std::string& line() const { return line_; }
  std::optional<double> left() const { return left_; }
  bool held() const { return held_; }
  gfx::Rgba ink() const { return ink_; }
  const std::string& align() const { return align_; }

 private:
  bool front_;
  std::string line_;
  std::optional<double> left_;  // seconds left of a timed line
  bool held_ = false;
  gfx::Rgba ink_{255, 255, 255, 255};
  std::string align_ = "left";
};

}  // namespace ks2::client::ui
