// The firework a won practice fight lights near the spawn: the generated show, pushed as
// the character comes back from the field (its first status request after the win).
#include <utility>

#include "core/log.h"
#include "proto/wire.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {

std::vector<Reply> Play::status_after_fight() {
  std::vector<Reply> out = status();
  if (!std::exchange(firework_due_, false) || !hero_) return out;
  namespace ns = proto;
  core::ByteWriter w;
  w.u32(*hero_).u32(FIREWORK_BANK).u32(FIREWORK_X).u32(FIREWORK_Y);
  out.push_back({ns::OP_WORLD, ns::SUB_FIREWORKS, w.take()});
  core::log::get("ks2.devserver")->info("a firework show is lit at ({}, {})", FIREWORK_X, FIREWORK_Y);
  return out;
}

}  // namespace ks2::devserver
