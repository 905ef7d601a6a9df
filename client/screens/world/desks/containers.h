// The container desk: a container opened from the bag asks which of its potions to take
// (its box waits while another box is up or a fight is on), and a teleport scroll's new
// mark is told in the notice box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "client/net/session/mirror/bag.h"
#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

class ContainerDesk final : public Desk {
 public:
  explicit ContainerDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;

  // The container's choice box: a row for each potion it still holds.
  void open_box(const net::session::Container& box);

 private:
  void take_containers();
  void take_scroll_marks();
  WorldScreen& world_;
  // The container asked for and not yet shown (the design's `_container`).
  std::optional<net::session::Container> waiting_;
  // The scroll marks' version and count when last looked at (nothing before the first look).
  std::optional<std::uint64_t> marks_version_;
  std::size_t marks_seen_ = 0;
};

}  // namespace ks2::client::screens::world
