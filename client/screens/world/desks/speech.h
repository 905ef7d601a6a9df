// The speech desk: the taker of the chat lines' row. A new line from another player with
// the speech-box flag shows over the speaker's head; the client's own lines in the log
// never make a box, so the next chat frame looks past them to the last line seen.
#pragma once

#include <cstdint>
#include <optional>

#include "client/net/session/state.h"
#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

class SpeechDesk final : public Desk {
 public:
  // Starts at the log as it is: the lines before the world came up make no boxes.
  explicit SpeechDesk(WorldScreen& world);
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;

  // The log's version and its newest line when last looked at.
  std::uint64_t seen = 0;
  std::optional<net::session::ChatLine> last;

 private:
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
