// The development character's bag and worn set, kept for one connection: the bag dump
// and the worn set answer the bag request, and each bag request (use, wear, take off,
// drop, split, sort, move) changes them and is answered with both again. A request the
// bag cannot carry out is refused on 0x07/0x44 with a line the notice box shows.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/items.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The refusal of a bag request (0x07/0x44): the line the notice box shows.
Reply bag_refusal(std::string_view why);

class Satchel {
 public:
  // Starts with the development items: five Red Potions, the Practice Sword, the Copper
  // Ring, the Traveller's Journal, two Great Potions, a Scroll of Towns and two lottery
  // tickets, nothing worn.
  Satchel();

  // The bag dump (0x07/0x01) and the worn set (0x07/0x43).
  std::vector<Reply> dump() const;
  // Whether the frame is a bag request this keeper answers.
  static bool serves(const proto::QKFrame& f);
  // Carries the request out and answers the dump and worn set, or a refusal.
  std::vector<Reply> handle(const proto::QKFrame& f);

  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> bag;  // slot -> (type, qty)
  std::map<std::string, std::int64_t, std::less<>> worn;              // worn-slot name -> type
  // The gems seated in the stored pieces (mirrored from the store), told with every dump.
  const Seated* crafted = nullptr;

 private:
  std::vector<Reply> refuse(const std::string& why) const;
  std::int64_t first_free() const;
};

}  // namespace ks2::devserver
