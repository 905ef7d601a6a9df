/*
 * Turns a shell's distance into climb seconds: 200 pixels take 0.5.
 */
#include "client/world/fireshow.h"

namespace ks2::client::world::fireshow {

double rise_seconds(double distance) {
  return 0.3 + distance / 1000.0;
}

}  // namespace ks2::client::world::fireshow
