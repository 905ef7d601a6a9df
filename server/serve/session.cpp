/*
 * Gives each conversation stage its fixed lower-case word; a value outside the enum's five comes
 * back as "unknown".
 */
#include "server/serve/session.h"

namespace ks2::server::serve {

std::string_view stage_name(Stage s) noexcept {
  switch (s) {
    case Stage::Hello:
      return "hello";
    case Stage::Account:
      return "account";
    case Stage::Identity:
      return "identity";
    case Stage::Roster:
      return "roster";
    case Stage::World:
      return "world";
  }
  return "unknown";
}

}  // namespace ks2::server::serve
