// The mines on the stored record: a use of the Pickaxe from the bag (riding the item use
// 0x07/0x05, items.cpp's row) is a swing where the server holds the character, worked by
// the character store's mine operation (server/accounts/crafting/mining's `swing_pickaxe`); and the
// character's map, looked at when it changes, hands the Pickaxe on a mine map and takes it
// back off the mines (`sync_pickaxe`). Each answer is its notices (the notice box, 0x07/0x44)
// and, when the bag changed, the bag as the store then holds it.
#include <string>
#include <utility>
#include <vector>

#include "rules/items/sacks.h"
#include "server/accounts/crafting/mining.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

namespace sa = accounts;

void answer(Context& ctx, const sa::MineAnswer& a, std::vector<Answer> bag) {
  for (const std::string& n : a.notices) ctx.out.send(bag_refusal_line(n));
  if (a.bag_changed) ctx.out.send(std::move(bag));
  for (const std::string& t : a.told) ctx.out.send(world::chat::system_line(t));
}

}  // namespace

bool mine_tool(std::int64_t type) {
  return type == rules::items::PICKAXE;
}

void mine_swing(Session& s, Context& ctx) {
  const combat::ConnView at = ctx.view(s);
  const std::int64_t map_no = at.enc_map.value_or(0);
  const std::pair<double, double> xy = at.position.value_or(std::pair{0.0, 0.0});
  const double x = xy.first, y = xy.second;
  struct Done {
    sa::MineAnswer a;
    std::vector<Answer> bag;
  };
  Done d = ctx.call([&] {
    Done d;
    d.a = sa::swing_pickaxe(ctx.characters, s.identity, *s.character, map_no, x, y);
    if (d.a.bag_changed) d.bag = stored_bag(ctx.characters, s);
    return d;
  });
  serve_log()->info("character {} swings the Pickaxe on map {} ({}, {}): {}", *s.character, map_no, x, y,
                    d.a.notices.empty() ? std::string("a haul") : d.a.notices.front());
  answer(ctx, d.a, std::move(d.bag));
}

void mines_moved(Session& s, Context& ctx) {
  if (!s.character) return;
  const combat::ConnView at = ctx.view(s);
  if (!at.enc_map) return;
  const std::int64_t map_no = *at.enc_map;
  struct Done {
    sa::MineAnswer a;
    std::vector<Answer> bag;
  };
  Done d = ctx.call([&] {
    Done d;
    // Asked at every tick: the same map as the record keeps is looked at without marking
    // the character for a save, and nothing more is done.
    if (const core::Json* c = ctx.characters.peek(s.identity, *s.character)) {
      const core::Json* last = sa::field(*c, sa::PICKAXE_MAP_FIELD);
      if (last && last->is_number_integer() && last->get<std::int64_t>() == map_no) return d;
    }
    d.a = sa::sync_pickaxe(ctx.characters, s.identity, *s.character, map_no);
    if (d.a.bag_changed) d.bag = stored_bag(ctx.characters, s);
    return d;
  });
  if (d.a.bag_changed)
    serve_log()->info("character {} on map {}: its Pickaxe matched to the map", *s.character, map_no);
  answer(ctx, d.a, std::move(d.bag));
}

}  // namespace ks2::server::serve
