// The party desk: the party notices told in the notice box, and when the party's record
// moved, whom the character walks behind (following starts, the walk target and hold
// dropped, or stops with it).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

// The fixed lines of the party notice codes (NOTICE_* of consts.h) and of the refused
// leader hand-overs (TRANSFER_*).
const std::map<int, std::string_view>& NOTICE_LINES();
const std::map<int, std::string_view>& TRANSFER_LINES();

class PartyDesk final : public Desk {
 public:
  explicit PartyDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;
  // A party notice's line; nothing (or empty): show nothing.
  std::optional<std::string> notice_line(int code, std::int64_t arg) const;
  // A party record came: the leader is shown each member new to the roster since the last.
  void tell_joined();

  std::int64_t version = -1;  // the session's party version last acted on
  // The roster the last party record gave (nothing before the first): a leader is told
  // who joined since.
  std::optional<std::vector<std::int64_t>> roster;

 private:
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
