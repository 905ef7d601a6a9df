// The development world's HUD art: each of the information cluster's six buttons carries
// a label of its own, so a player tells them apart by their hover and pressed sprites.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/assets/vexa/vexa.h"
#include "rules/install/hud.h"
#include "tools/devkit/devworld_parts.h"

namespace ks2::test {
namespace {

namespace vexa = client::assets::vexa;
using rules::install::hud::INFO_BUTTONS;

TEST(DevWorldHud, EachClusterButtonLooksItsOwn) {
  devkit::world::detail::Members members;
  devkit::world::detail::hud_members(members);
  const vexa::MDAFile overlays(members.at("system/c1meu018b.mda"));
  for (const bool pressed : {false, true}) {
    std::set<std::string> looks;
    for (const auto& b : INFO_BUTTONS) {
      const vexa::Frame f = overlays.decode(pressed ? b.pressed_frame : b.hover_frame);
      looks.insert(std::string(f.rgba.begin(), f.rgba.end()));
    }
    EXPECT_EQ(looks.size(), INFO_BUTTONS.size()) << (pressed ? "pressed" : "hover");
  }
}

}  // namespace
}  // namespace ks2::test
