// The world screen's small social desks: the shop answers and the stall window, the duel
// notices, the friends' notices with new mail, announcements and the call chime, the
// wedding's answers, and the crystal's roll with the pet stone answers. Every box they pose
// waits for a quiet moment: no box open, no fight, no click mode (the latest of each wins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "client/net/session/mirror.h"
#include "client/screens/world/desks/desk.h"

namespace ks2::client::screens::world {

class WorldScreen;

// The notice box's line of a shop answer (empty: none): a purchase through is silent,
// our shop's opening names it, its closing says why.
std::string vendor_line(std::uint32_t code, std::uint32_t arg, const std::string& text);

class ShopDesk final : public Desk {
 public:
  explicit ShopDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;
  // A left click on another player's shop plate: the stall window on the seller's shop.
  void open_stall(std::int64_t seller_id);

 private:
  WorldScreen& world_;
};

class DuelDesk final : public Desk {
 public:
  explicit DuelDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;

 private:
  WorldScreen& world_;
};

class MailDesk final : public Desk {
 public:
  static constexpr double CALL_SECONDS = 3.0;
  explicit MailDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // False while unread mail rings the chime or an announcement waits for the notice box.
  bool take(net::session::Taker taker, double dt) override;

  std::size_t mail_count = 0;  // the unread friend messages the last pass saw
  double call_t = 0.0;         // seconds to the next ring of the call chime

 private:
  WorldScreen& world_;
};

class WeddingDesk final : public Desk {
 public:
  explicit WeddingDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // False while the vows' box waits.
  bool take(net::session::Taker taker, double dt) override;

  std::optional<std::string> words;

 private:
  WorldScreen& world_;
};

class PetStoneDesk final : public Desk {
 public:
  explicit PetStoneDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  // False while the crystal's box waits.
  bool take(net::session::Taker taker, double dt) override;
  void open_crystal_box(const net::session::StoneRoll& rolled);

  std::optional<net::session::StoneRoll> roll;

 private:
  WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
