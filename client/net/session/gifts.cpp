// Gifts to NPCs: the give request (0x04/0x35). Its answer (0x04/0x36) is one of the quest
// family's pushes.
#include <algorithm>

#include "client/net/session.h"
#include "client/net/session/social.h"

namespace ks2::client::net::session {

bool Session::give_gifts(std::int64_t npc_id, const std::vector<Gift>& gifts) {
  if (!client.connected()) return _send(OP_QUEST, SUB_GIVE_TO_NPC);  // logged, nothing sent
  if (gifts.empty()) return false;
  return _request("the give to an NPC", OP_QUEST, SUB_GIVE_TO_NPC, [&] {
    core::ByteWriter w;
    w.u32(exact_u32(npc_id, "NPC id"));
    for (std::size_t i = 0; i < MAX_GIFTS; ++i) {
      if (i < gifts.size()) {
        w.u32(exact_u32(gifts[i].first, "bag slot"));
        w.u32(exact_u32(std::max<std::int64_t>(1, gifts[i].second), "quantity"));
      } else {
        w.u32(GIFT_EMPTY).u32(0);
      }
    }
    return w.take();
  });
}

bool Session::give_to_npc(std::int64_t npc_id, std::int64_t slot) { return give_gifts(npc_id, {{slot, 1}}); }

}  // namespace ks2::client::net::session
