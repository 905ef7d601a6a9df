#include "tools/devserver/errands.h"

namespace ks2::devserver {

namespace {

constexpr std::int64_t COPPER_RING = 7004;  // the development world's item table

}  // namespace

Bag starting_vault() {
  return {{0, {COPPER_RING, 1}}};
}

}  // namespace ks2::devserver
