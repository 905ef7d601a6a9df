/*
 * Keeps one program-wide maker, which callers read or replace by reference.
 */
#include "client/world/battle/cast_art.h"

namespace ks2::client::world::battle {

CastArtMaker& cast_art_maker() {
  // Starts empty on first call, whatever the static initialisation order; test before calling.
  static CastArtMaker maker;
  return maker;
}

}  // namespace ks2::client::world::battle
