/*
 * Asks the rules for their complaints in turn and keeps the first, so with two bad settings the
 * second shows only once the first is mended.
 */
#include "server/settings.h"

#include "core/error.h"
#include "rules/chat/mute.h"
#include "rules/prison/sentence.h"

namespace ks2::server {

std::optional<std::string> settings_problem() {
  if (auto problem = rules::prison::hour_problem()) return problem;
  if (auto problem = rules::chat::mute_wait_scale_problem()) return problem;
  return std::nullopt;
}

void check_settings() {
  if (const auto problem = settings_problem())
    throw core::ValueError(*problem + "; mend it, then start again");
}

}  // namespace ks2::server
