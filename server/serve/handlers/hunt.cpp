// The star-orb hunt (see hunt.h). The tracker's line and the wish's refusals go to the
// notice box as the bag's line; the finds and the wish are told in the chat window, and
// what everyone in play hears goes out as a System line with the owner's wording
// (rules/announcements).
#include "server/serve/handlers/hunt.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/items/card.h"
#include "rules/items/seam.h"
#include "rules/starorbs/starorbs.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/events.h"

namespace ks2::server::serve {

namespace {

namespace orbs = rules::starorbs;
namespace sa = accounts;
using core::Json;

// The last entry of TRACKERS stands for the full tracker, so the order of that table matters: this
// value sends a use to the wish instead of the hint, and decides when a find is announced to
// everyone.
constexpr std::int64_t FULL = orbs::TRACKERS.back();

// An item with an empty name still reads as something in the lines built from it: type 1234
// without a name becomes "item 1234".
std::string item_name(std::int64_t item) {
  const std::string name = rules::items_seam::name(item);
  return name.empty() ? "item " + std::to_string(item) : name;
}

// The tracker's line for where the server holds the character.
void tell_hint(Session& s, Context& ctx, std::int64_t type) {
  // The spot comes from the server's view of the connection, not from the request. An unknown map
  // is passed on as 0 and an unknown position as (0, 0).
  const combat::ConnView at = ctx.view(s);
  const std::int64_t map = at.enc_map.value_or(0);
  const std::pair<double, double> xy = at.position.value_or(std::pair{0.0, 0.0});
  const double x = xy.first, y = xy.second;
  std::optional<std::string> line = ctx.call([&]() -> std::optional<std::string> {
    // Caught inside the call, so a core::Error from the hint becomes an empty line and the player
    // still gets an answer. Other exceptions pass through.
    try {
      return orbs::hint(map, x, y);
    } catch (const core::Error& e) {
      serve_log()->error("the tracker of character {} on map {} has no line: {}", *s.character, map,
                         e.what());
      return std::nullopt;
    }
  });
  if (!line) return ctx.out.send(bag_refusal_line("The tracker is silent."));
  serve_log()->info("character {} uses tracker {} on map {} ({:.0f}, {:.0f}): {}", *s.character, type, map, x,
                    y, *line);
  ctx.out.send(bag_refusal_line(*line));
}

// The full tracker's wish `pick`, asked of the dragon talked to in reach.
void wish(Session& s, Context& ctx, std::int64_t slot, std::int64_t pick) {
  // Checked before the store is touched, so a use away from the dragon spends nothing. The answer
  // is the item's own use label, or the store's refusal line if it has none.
  if (talking_to(s, ctx) != orbs::DRAGON_NPC) {
    serve_log()->info("the full tracker of character {} used away from the dragon (NPC {})", *s.character,
                      orbs::DRAGON_NPC);
    return ctx.out.send(
        bag_refusal_line(rules::items::use_label(FULL).value_or(std::string(sa::REFUSE_NO_FULL_TRACKER))));
  }
  struct Done {
    sa::Wish wish;
    std::vector<Answer> out;
  };
  // The grant, the bag answers and the announcement are made in one call, so the answers show the
  // record as the grant left it.
  Done d = ctx.call([&] {
    Done d;
    sa::CharacterStore& store = ctx.characters;
    d.wish = sa::grant_wish(store, s.identity, *s.character, slot, pick, &ctx.random);
    // Leaves before anything is pushed: a refused wish is told to the asker alone, after the call.
    if (d.wish.refusal) return d;
    d.out = stored_bag(store, s);
    const std::string name = item_name(d.wish.item);
    d.out.push_back(system_line(fmt::format("The dragon grants your wish: {}.", name)));
    // The record pointer may be null, in which case the announcement is built with an empty name.
    const Json* c = store.record(s.identity, *s.character);
    const std::string line = rules::chat::congrats_line(c ? sa::text_field(*c, "name") : "", name, 1);
    if (ctx.players) ctx.players->push_all(system_line(line));
    serve_log()->info("announced to every character in play: {}", line);
    return d;
  });
  if (d.wish.refusal) {
    serve_log()->info("the wish {} of character {} (bag slot {}) refused: {}", pick, *s.character, slot,
                      *d.wish.refusal);
    return ctx.out.send(bag_refusal_line(*d.wish.refusal));
  }
  core::log::audit(serve_log())
      ->info("character {} wished ({}) and was granted item {} ({})", *s.character, pick, d.wish.item,
             d.wish.word);
  ctx.out.send(std::move(d.out));
}

}  // namespace

bool hunt_item(std::int64_t type) {
  return orbs::is_tracker(type);
}

// Only the full tracker reads `slot` and `target`. For one with room the hint depends on the map
// and position alone.
void hunt_use(Session& s, Context& ctx, std::int64_t slot, std::int64_t type, std::int64_t target) {
  if (type == FULL) return wish(s, ctx, slot, target);
  tell_hint(s, ctx, type);
}

// Calls the store directly instead of through ctx.call, so the caller must already be inside the
// loop, with a character set on the session. An empty result means there is nothing to tell.
std::vector<Answer> ball_underfoot(const Session& s, Context& ctx, const world::Spot& at) {
  sa::CharacterStore& store = ctx.characters;
  // Peeked at, not taken with record(), so a tick that finds nothing does not mark the character
  // for a save.
  const Json* c = store.peek(s.identity, *s.character);
  if (!c || !sa::tracker_with_room(*c)) return {};
  std::optional<orbs::Ball> ball;
  try {
    ball = orbs::at_ball(at.map, static_cast<double>(at.x), static_cast<double>(at.y));
  } catch (const core::Error& e) {
    serve_log()->error("the Star Orbs cannot be looked for under character {}: {}", *s.character, e.what());
    return {};
  }
  if (!ball) return {};
  const std::int64_t n = sa::number_at(*ball, "n");
  // The store chooses the tracker and may still find none to mount on. The ball is rolled again
  // only after a mount succeeds, so a declined one stays where it is.
  const sa::Mounted m = sa::mount_star_orb(store, s.identity, *s.character);
  if (!m.slot) {
    serve_log()->info("character {} stands on Star Orb {} but has no tracker it can mount it on",
                      *s.character, n);
    return {};
  }
  // A failed reroll is only logged: the mount is kept, and the finder still gets the bag and the
  // line.
  try {
    orbs::reroll(n);
  } catch (const core::Error& e) {
    serve_log()->error("Star Orb {} found by character {} is not rolled again: {}", n, *s.character,
                       e.what());
  }
  std::vector<Answer> out = stored_bag(store, s);
  out.push_back(system_line(fmt::format("You found a Star Orb! Your tracker holds {} of {}.",
                                        orbs::mounted(m.after), orbs::BALLS)));
  serve_log()->info("character {} found Star Orb {} on map {} ({}, {}): tracker {} -> {}", *s.character, n,
                    at.map, at.x, at.y, m.before, m.after);
  // `m.after` is the tracker's item type after the mount, not a count of orbs, which is why it is
  // compared with FULL here and passed through orbs::mounted for the line above.
  if (m.after == FULL && ctx.players) {
    const Json* after = store.record(s.identity, *s.character);
    const std::string line =
        rules::announcements::line("star_orb", {{"name", after ? sa::text_field(*after, "name") : ""}});
    ctx.players->push_all(system_line(line));
    serve_log()->info("announced to every character in play: {}", line);
  }
  return out;
}

}  // namespace ks2::server::serve
