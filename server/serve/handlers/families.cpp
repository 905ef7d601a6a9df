#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

void add_families(Router& router) {
  router.add(post_rows());
  router.add(name_rows());
  router.add(crafting_rows());
  router.add(vitals_rows());
  router.add(quest_rows());
  router.add(item_rows());
  router.add(growth_rows());
}

}  // namespace ks2::server::serve
