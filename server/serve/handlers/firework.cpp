// A firework used from the bag, which rides the item use (0x07/0x05, items.cpp's row): the
// character store spends it (server/accounts/bag/fireworks) and its effect bank is lit at the
// spot the server holds the character on, pushed (0x03/0x90) to every character in play on
// that map, the user's own with its answer; the used slot and the bag follow. Without a
// held spot on a map nothing is lit and the firework is kept.
#include <string>
#include <vector>

#include "proto/bodies.h"
#include "proto/messages.h"
#include "server/accounts/bag/fireworks.h"
#include "server/accounts/bag/item_uses.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace sa = accounts;

bool firework_item(std::int64_t type) {
  return sa::firework_bank(type).has_value();
}

void firework_use(Session& s, Context& ctx, std::int64_t slot) {
  const combat::ConnView at = ctx.view(s);
  if (!at.position || !at.enc_map || *at.enc_map <= 0) {
    serve_log()->info("the firework of character {} refused: no spot on a map is held for it", *s.character);
    return ctx.out.send(bag_refusal_line(sa::REFUSE_NO_USE));
  }
  const std::int64_t map = *at.enc_map;
  const auto x = static_cast<std::int64_t>(at.position->first);
  const auto y = static_cast<std::int64_t>(at.position->second);
  struct Done {
    sa::Lit lit;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    const std::int64_t me = *s.character;
    d.lit = sa::light_firework(ctx.characters, s.identity, me, slot);
    if (d.lit.refusal) return d;
    d.out = used_bag(ctx.characters, s, {slot});
    const Answer shown{proto::OP_WORLD, proto::SUB_FIREWORKS,
                       proto::firework_body({word(me), word(d.lit.bank), word(x), word(y)})};
    d.out.push_back(shown);
    if (ctx.players)
      for (const std::int64_t id : ctx.players->on_map(map))
        if (id != me) ctx.players->push(id, shown);
    return d;
  });
  if (d.lit.refusal) {
    serve_log()->info("the firework in bag slot {} of character {} refused: {}", slot, *s.character,
                      *d.lit.refusal);
    return ctx.out.send(bag_refusal_line(*d.lit.refusal));
  }
  serve_log()->info("character {} lights firework {} (bank {}) on map {} at ({}, {})", *s.character,
                    d.lit.type, d.lit.bank, map, x, y);
  ctx.out.send(std::move(d.out));
}

}  // namespace ks2::server::serve
