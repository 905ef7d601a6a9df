// The season flags word the development server pushes (0x03/0xC1), worked from the
// seasons' windows of the rules (rules/common/seasonal.h) on the server's clock: told at
// every world entry, and again during play whenever the word has changed since it was
// last told (a window opened or closed, or the rules' test setting KS2_SEASON_FORCE
// changed). The client never works a window out itself; it keeps the last word told.
#pragma once

#include <cstdint>
#include <optional>

#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The push of a season flags word.
Reply season_push(std::uint32_t word);

class SeasonWatch {
 public:
  // The word at `epoch` (Unix seconds of the server's clock), pushed and kept as told.
  Reply entry(double epoch);
  // The push of the word at `epoch` when it differs from the one last told; nothing when
  // it does not, or before the first entry.
  std::optional<Reply> changed(double epoch);

 private:
  std::optional<std::uint32_t> told_;
};

}  // namespace ks2::devserver
