// The development character's starting bag, and the conversation's copy of the stored bag
// and worn set the development server's older keepers still work on (the bag's own
// requests are the request layer's rows on the stored bag). A refusal of a bag request is
// told on 0x07/0x44 with a line the notice box shows.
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

class Satchel {
 public:
  // Starts with the development items: five Red Potions, the Practice Sword, the Copper
  // Ring, the Traveller's Journal, two Great Potions, a Scroll of Towns and two lottery
  // tickets, nothing worn.
  Satchel();

  // The bag dump (0x07/0x01) and the worn set (0x07/0x43).
  std::vector<Reply> dump() const;

  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> bag;  // slot -> (type, qty)
  std::map<std::string, std::int64_t, std::less<>> worn;              // worn-slot name -> type
  // The gems seated in the stored pieces (mirrored from the store), told with every dump.
  const Seated* crafted = nullptr;

 private:
  std::int64_t first_free() const;
};

}  // namespace ks2::devserver
