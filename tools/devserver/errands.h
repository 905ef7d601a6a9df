// The development server's bag, Vault and item uses for one conversation: a bag with
// potions, a teleport scroll and a lottery ticket; a Vault behind a PIN ("2468") with
// saved gold, which refuses a deposit larger than the purse and sorts with the store's own
// layout; a scroll's teleport that moves the character (a potion's heal is the request
// layer's, on the stored bars); a ticket and a gamble answered with a grid of faces. Nothing a client sends
// is trusted: every body is read within its length and a slot, an amount or a PIN that
// does not fit is refused.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/purse.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::string_view DEV_PIN = "2468";
inline constexpr std::int64_t DEV_SAVED = 1000;  // the Vault's saved gold at the start

// A lottery ticket's or the gambler's answer (0x07/0x47): the prize's slot, its tier
// (LOTTERY_REFUSED with the reason as its label), the faces and the label.
Reply lottery_answer(std::uint32_t slot, std::uint32_t tier, std::vector<std::uint32_t> faces,
                     std::string_view label);

// The HP a potion of item type `type` gives back; 0 for anything that is no potion.
std::int32_t potion_restores(std::uint32_t type);

class Errands {
 public:
  // The character's maximum HP (for its current HP, which starts at 60 %).
  explicit Errands(std::int32_t max_hp = 100);

  // The answer to a bag, bank, item-use, lottery or teleport frame; nothing for any other.
  std::optional<std::vector<Reply>> handle(const proto::QKFrame& f);
  std::int32_t hp() const { return hp_; }
  void set_max_hp(std::int32_t max_hp);
  // The bag's push (0x07/0x01).
  Reply bag() const;

  // The bag is the satchel's (one bag per character): it is handed in before an errand
  // and taken back after.
  using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;
  // The Vault's stacks at the start.
  static Bag starting_vault();
  void load_bag(const Bag& bag);
  Bag bag_map() const;
  // Whether an item use names a stack of the errands' own kinds (tickets, scrolls).
  bool takes_use(const proto::QKFrame& f) const;
  // The Vault's state push with an answer code; the pet lock answers with it too.
  Reply bank_state(std::uint32_t code) const;
  // The PIN set at the Vault, or nothing.
  const std::optional<std::string>& pin() const { return pin_; }
  // The character's gold in hand; the shops take from it and pay into it.
  std::int64_t& purse() { return purse_; }

 private:
  std::vector<Reply> bank(const proto::QKFrame& f);
  std::vector<Reply> use(const proto::QKFrame& f);
  std::vector<Reply> gamble();
  Reply delta(std::uint32_t slot) const;

  std::int32_t max_hp_;
  std::int32_t hp_;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> bag_;    // slot -> (type, qty)
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> vault_;  // the same
  std::int64_t purse_ = DEV_GOLD;
  std::int64_t saved_ = DEV_SAVED;
  std::optional<std::string> pin_{std::string(DEV_PIN)};
  bool open_ = false;
};

}  // namespace ks2::devserver
