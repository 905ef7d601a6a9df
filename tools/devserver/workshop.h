// The development character's crafting at the world's gem master, holy enchanter and
// forger, worked with the rules library: the gem services (0x07/0x4b: imbue, combine,
// convert) answered on 0x07/0x4c with the new bag and the sockets push (0x07/0x4d); the
// Holy services (0x07/0x4e: a Carnelian roll, a clean, a Stone of Rainbow, a tier raise)
// answered on 0x07/0x4c with the new bag and the lines push (0x07/0x4f); the forge
// (0x04/0x40: a craft or a reforge) answered on 0x04/0x41 with the new bag, the lines push
// and the forging state (0x04/0x3f). The character is a weapon forger; the crafting items
// lie on the bag's second page. Gold is not kept here: a price's gold is not taken.
// Everything lives for one connection; a piece's lines and gems follow its bag slot.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "core/json.h"
#include "proto/qkframe.h"
#include "tools/devserver/items.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The crafting items' first bag slot (the bag's second page).
inline constexpr std::int64_t WORKSHOP_FIRST_SLOT = 24;
inline constexpr std::uint32_t DEV_FORGING_EXP = 2250;  // forging level 4

// The answer of a gem or Holy service (0x07/0x4c) and of the forge (0x04/0x41): a code, the
// service, the item made and the words.
Reply gem_result(std::uint32_t code, std::int64_t service, std::int64_t item, std::string_view text);
Reply forge_result(std::uint32_t code, std::int64_t service, std::int64_t item, std::string_view text);

class Workshop {
 public:
  // Puts the crafting items in `bag` from WORKSHOP_FIRST_SLOT and gives the Holy pieces
  // their fresh lines.
  void stock(Bag& bag);
  static bool serves(const proto::QKFrame& f);
  // The answer; `dump` is the bag dump after the change.
  std::vector<Reply> handle(const proto::QKFrame& f, Bag& bag,
                            const std::function<std::vector<Reply>()>& dump);
  // What the client is told at entry: the forging state, the lines and the sockets.
  std::vector<Reply> entry(const Bag& bag) const;

  std::map<std::int64_t, core::Json> lines;                  // bag slot -> lines doc
  std::map<std::int64_t, std::vector<std::int64_t>> seated;  // bag slot -> gems
  std::uint32_t forging_exp = DEV_FORGING_EXP;
  std::string trade = "weapon";

 private:
  std::vector<Reply> gem(core::ByteView body, Bag& bag);
  std::vector<Reply> holy(core::ByteView body, Bag& bag);
  std::vector<Reply> forge(core::ByteView body, Bag& bag);
  Reply lines_push(const Bag& bag) const;
  Reply sockets_push(const Bag& bag) const;
  Reply state_push() const;
};

}  // namespace ks2::devserver
