#include "tools/devserver/social.h"

namespace ks2::devserver {

std::vector<Reply> SocialDesk::tick(Clock::time_point now) {
  if (!friend_at_ || now < *friend_at_) return {};
  friend_at_.reset();
  return befriend ? befriend() : std::vector<Reply>{};
}

}  // namespace ks2::devserver
