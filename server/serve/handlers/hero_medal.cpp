// A Hero Medal used from the bag, which rides the item use (0x07/0x05, items.cpp's row):
// its gold donated to the user's guild by the character store's operation on both stores
// (server/accounts/bag/hero_medals), answered with the used slot and the bag, the donor's guild
// state and roster as stored, and the other characters in play whose view of their guild
// moved left theirs; the guild's members in play are told the gift by the Guild Announcer.
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text.h"
#include "server/accounts/bag/hero_medals.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/guild_life.h"

namespace ks2::server::serve {

namespace sa = accounts;

bool hero_medal(std::int64_t type) {
  return sa::is_hero_medal(type);
}

void hero_medal_use(Session& s, Context& ctx, std::int64_t slot) {
  if (!ctx.stores.guilds) {
    serve_log()->error("the Hero Medal of character {} refused: this server keeps no guild rolls",
                       *s.character);
    return ctx.out.send(bag_refusal_line(NO_GUILD_ROLLS));
  }
  struct Done {
    sa::Bestowed given;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    const std::int64_t me = *s.character;
    const auto before = guild_views_in_play(ctx, me);
    d.given = sa::bestow_hero_medal(ctx.characters, *ctx.stores.guilds, s.identity, me, slot);
    if (d.given.refusal) return d;
    d.out = used_bag(ctx.characters, s, {slot});
    for (Answer& a : guild_view_answers(guild_view_of(ctx, me))) d.out.push_back(std::move(a));
    tell_guild_views_moved(ctx, me, before);
    tell_guild(ctx, d.given.guild->id, "announcer_bestow",
               {{"name", d.given.donor}, {"gold", core::text::grouped(d.given.gold)}});
    return d;
  });
  if (d.given.refusal) {
    serve_log()->info("the Hero Medal in bag slot {} of character {} refused: {}", slot, *s.character,
                      *d.given.refusal);
    return ctx.out.send(bag_refusal_line(*d.given.refusal));
  }
  core::log::audit(serve_log())
      ->info("character {} bestows {} gold on guild {} with the Hero Medal of bag slot {}", *s.character,
             d.given.gold, d.given.guild->id, slot);
  ctx.out.send(std::move(d.out));
}

}  // namespace ks2::server::serve
