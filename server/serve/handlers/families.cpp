#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

void add_families(Router& router) {
  router.add(crafting_rows());
  router.add(vitals_rows());
}

}  // namespace ks2::server::serve
