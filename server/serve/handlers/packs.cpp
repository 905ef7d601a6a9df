// A pack used from the bag, which rides the item use (0x07/0x05, items.cpp's row): the
// character store spends it and lands the stacks it holds (server/accounts/bag/unpacks),
// answered with every slot that changed and the bag; a refusal (no room for all it holds)
// keeps the pack.
#include <string>
#include <vector>

#include "server/accounts/bag/unpacks.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace sa = accounts;

bool pack_item(std::int64_t type) {
  return sa::is_pack(type);
}

void pack_use(Session& s, Context& ctx, std::int64_t slot) {
  struct Done {
    sa::Unpacked opened;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    d.opened = sa::open_pack(ctx.characters, s.identity, *s.character, slot);
    if (!d.opened.refusal) d.out = used_bag(ctx.characters, s, d.opened.changed);
    return d;
  });
  if (d.opened.refusal) {
    serve_log()->info("the pack in bag slot {} of character {} refused: {}", slot, *s.character,
                      *d.opened.refusal);
    return ctx.out.send(bag_refusal_line(*d.opened.refusal));
  }
  serve_log()->info("character {} opens the pack of bag slot {}: {}", *s.character, slot,
                    sa::stacks_text(d.opened.stacks));
  ctx.out.send(std::move(d.out));
}

}  // namespace ks2::server::serve
