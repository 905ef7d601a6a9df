// What an NPC hands over as its dialogue opens a page or takes a choice that carries a
// gift (0x04/0x33: u32 item type, u32 quantity). Served only in the world, at the NPC the
// character talks to in reach whose dialogue hands anything at all (the gate's
// ("give_item")); which item and how many, and whether the character may have it now, the
// character store's hand_npc_gift judges from the server's own NPC file and the stored
// record (quest_gifts.h), never from the client's word. What it hands goes into the stored
// bag and the whole bag is pushed back; a refused claim changes nothing, is logged and is
// answered with nothing (the client shows no notice of its own for a hand-over).
#include "server/accounts/quests/gifts.h"

#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "proto/messages.h"
#include "proto/requests/quest.h"
#include "rules/npcgate.h"
#include "server/accounts/quests/gifts.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/talkgate.h"

namespace ks2::server::serve {

namespace {

namespace sa = accounts;

namespace rq = proto::requests;

void handed(Session& s, Context& ctx, const rq::GiveItem& asked) {
  const std::int64_t type = asked.item, qty = asked.quantity;
  const combat::ConnView view = ctx.view(s);
  const std::optional<std::int64_t> npc = talkgate::enforced() ? ctx.gate.talking_to(view) : view.talk;
  if (!npc) {
    serve_log()->info("character {} says an NPC handed it {} x item {}, but it talks to none; refused",
                      *s.character, qty, type);
    return;
  }
  const std::vector<Answer> bag = ctx.call([&] {
    const sa::NpcGiftResult got =
        sa::hand_npc_gift(ctx.characters, s.identity, *s.character, *npc, type, qty);
    return got.outcome == sa::NpcGiftOutcome::handed ? stored_bag(ctx.characters, s) : std::vector<Answer>{};
  });
  ctx.out.send(bag);
}

// Any NPC whose dialogue hands anything: which gift, the store judges.
std::optional<NpcAsk> hand_over_ask(const Request&) {
  return NpcAsk{"an NPC's hand-over", rules::npcgate::Offer("give_item"), std::nullopt};
}

}  // namespace

std::span<const Row> gift_rows() {
  // A refused hand-over is answered with nothing.
  static const Row ROWS[] = {
      {proto::OP_QUEST, proto::SUB_GIVE_ITEM, by<rq::read_give_item, handed>, Stage::World, nullptr, CHANGES,
       hand_over_ask},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
