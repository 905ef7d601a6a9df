// The guild headquarters (guild_life.h): its door, which places a member of a guild at the
// headquarters' spawn, and the sweep of a guild quest's spots there. The places and the
// lines are the guild rules' (`rules/guilds/texts`); the spots and their reach the quest
// rules' (`rules/quests/hunt`, `rules/treasure_dig`).
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/guilds/characters.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/texts.h"
#include "rules/guilds/wire.h"
#include "rules/prison/sentence.h"
#include "rules/quests/definitions.h"
#include "rules/quests/hunt.h"
#include "rules/treasure.h"
#include "rules/treasure_dig.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/quests/advance.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/guild_life.h"
#include "server/serve/handlers/quest_steps.h"
#include "server/world/presence.h"

namespace ks2::server::serve {

namespace {

// Answered when the character has a record and a guild but no player in the world, and also when
// the context holds no player table at all.
constexpr std::string_view NOT_IN_PLAY = "Enter the world first.";
constexpr std::string_view NOT_SWEPT = "That spot could not be swept just now. Please try again.";

namespace guilds = rules::guilds;
namespace sa = accounts;
using core::Json;

auto logger() {
  return core::log::get("ks2.serve");
}

// The body is three u32 in the order map, x, y. The casts keep the bit pattern, so a negative
// coordinate would go out as a very large number.
Answer location_push(const world::Spot& at) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(at.map))
      .u32(static_cast<std::uint32_t>(at.x))
      .u32(static_cast<std::uint32_t>(at.y));
  return {proto::OP_WORLD, proto::SUB_LOCATION_STATE, w.take()};
}

// A refusal carries its text and no pushes, so the client gets the result line alone.
HqAnswer refused(std::string_view why) {
  return {false, std::string(why), {}};
}

// The active quest of the log that stands on a sweep stage, and that stage's spot.
struct Sweep {
  // The id is the log entry's key read as a number. Both fields are held by value, so they outlast
  // a change to the quest log.
  std::int64_t quest = 0;
  Json spot;
};
// The first match in the log's own order wins, so with two quests on sweep stages only one is
// worked at a time. Keys that are not whole numbers and entries not "active" are skipped; a log
// that is not an object yields nothing.
std::optional<Sweep> sweep_held(const Json& character) {
  const Json& log = core::member(character, "quests");
  if (!log.is_object()) return std::nullopt;
  for (const auto& [key, entry] : log.items()) {
    const std::optional<std::int64_t> quest = sa::integer_of(Json(key));
    if (!quest || core::member(entry, "state") != Json("active")) continue;
    if (auto spot = rules::quests::sweep_spot(*quest, entry)) return Sweep{*quest, std::move(*spot)};
  }
  return std::nullopt;
}

// The character of the session in play and in a guild, or why not; on the loop.
struct Member {
  // Both pointers are borrowed and are set only once `member_refusal` returns nothing; use them
  // inside the same loop call.
  const Json* record = nullptr;
  world::Player* player = nullptr;
};
// The order matters: the record must exist before its guild can be looked up. Passing also proves
// `ctx.players` is not null, which `enter_hq` relies on. The session must already have a
// character, as it is dereferenced unchecked.
std::optional<std::string_view> member_refusal(Session& s, Context& ctx, Member& out,
                                               std::string_view not_member) {
  out.record = ctx.characters.record(s.identity, *s.character);
  if (!out.record) return sa::REFUSE_NO_CHARACTER;
  if (!guilds::of_char(*ctx.stores.guilds, guilds::character_of(*out.record))) return not_member;
  out.player = ctx.players ? ctx.players->find(*s.character) : nullptr;
  if (!out.player) return NOT_IN_PLAY;
  if (out.player->fight) return guilds::REFUSE_FIGHT;
  return std::nullopt;
}

// `then(member)` on the loop for the session's character in play, in a guild (else
// `not_member`) and in no fight; else the refusal.
template <class F>
HqAnswer as_member(Session& s, Context& ctx, std::string_view not_member, F&& then) {
  // Checked first because `member_refusal` dereferences the guild store.
  if (!ctx.stores.guilds) return refused(NO_GUILD_ROLLS);
  // This reads the session's own fight mark; the player's mark is read separately on the loop.
  if (s.fight) return refused(guilds::REFUSE_FIGHT);
  return ctx.call([&]() -> HqAnswer {
    Member m;
    if (const auto no = member_refusal(s, ctx, m, not_member)) return refused(*no);
    return then(m);
  });
}

}  // namespace

HqAnswer enter_hq(Session& s, Context& ctx) {
  return as_member(s, ctx, guilds::REFUSE_HQ_MEMBERS, [&](const Member& m) -> HqAnswer {
    // A jailed character is turned away before anything has moved.
    if (sa::jail_of(m.record) != nullptr) return refused(rules::prison::NO_TELEPORT);
    const world::Spot to{guilds::HQ_MAP, guilds::HQ_SPAWN.x, guilds::HQ_SPAWN.y};
    ctx.players->move(*s.character, to, ctx.clock.now());
    // A failed save is only logged: the player has already been moved in the world, so the entry
    // still succeeds and the client is still sent its new place.
    if (!sa::set_location(ctx.characters, s.identity, *s.character, to.map, to.x, to.y))
      logger()->warn("character {} entered the guild headquarters but its spot was not saved", *s.character);
    // This call is given the character but no destination, so it has to follow the move.
    world::presence::enter_map({ctx.characters, *ctx.players, ctx.stores.guilds, ctx.stores.friends},
                               *s.character);
    logger()->info("character {} enters the guild headquarters", *s.character);
    return {true, "Done.", {location_push(to)}};
  });
}

HqAnswer hq_sweep(Session& s, Context& ctx) {
  return as_member(s, ctx, guilds::NOT_IN_GUILD, [&](const Member& m) -> HqAnswer {
    // Declared outside the `try` because the quest id is needed after it.
    std::optional<Sweep> held;
    try {
      // Everything in this block only reads, so an error caught below leaves the quest as it was.
      held = sweep_held(*m.record);
      if (!held) return refused(guilds::REFUSE_QUEST_NOT_HELD);
      const std::optional<Json> def = rules::quests::quest_def(held->quest);
      // A quest without a definition passes a null value, leaving the reach to `sweep_radius`.
      const std::int64_t reach = rules::quests::sweep_radius(def ? *def : Json());
      const world::Spot& at = m.player->spot;
      // The distance is measured from the player's live spot in the world, not from the location
      // saved on the record.
      if (!rules::treasure::at_spot(held->spot, at.map, static_cast<double>(at.x), static_cast<double>(at.y),
                                    reach)) {
        const auto [x, y] = rules::treasure::spot_pixels(held->spot);
        // A spot at pixels 120 and 340 puts "(120, 340)" in place of "{spot}".
        return refused(
            core::text::replace_all(guilds::SWEEP_ELSEWHERE, "{spot}", fmt::format("({}, {})", x, y)));
      }
    } catch (const core::Error& e) {
      logger()->error("character {}: the sweep spots of its log do not read: {}", *s.character, e.what());
      return refused(NOT_SWEPT);
    }
    sa::Seen seen;
    seen.swept = true;
    if (!sa::advance_quest(ctx.characters, s.identity, *s.character, held->quest, seen)) {
      logger()->warn("the sweep of character {} on quest {} did not move it", *s.character, held->quest);
      return refused(NOT_SWEPT);
    }
    // The record is fetched again because the advance has just changed the log.
    const Json* after = ctx.characters.record(s.identity, *s.character);
    const std::optional<Sweep> next = after ? sweep_held(*after) : std::nullopt;
    // Only the same quest counts as more to sweep. If quest 7 was swept and the next sweep stage
    // found belongs to quest 9, the answer is `SWEEP_DONE`.
    const bool more = next && next->quest == held->quest;
    logger()->info("character {} swept a spot of quest {}; {}", *s.character, held->quest,
                   more ? "more remain" : "the last one");
    return {true, std::string(more ? guilds::SWEEP_NEXT : guilds::SWEEP_DONE),
            quest_table(ctx.characters, s.identity, *s.character)};
  });
}

std::vector<Answer> hq_answers(Session& s, Context& ctx, std::uint32_t action, std::uint32_t arg) {
  // Every action other than `ACTION_ENTER_HQ` is taken as a sweep, so the caller must send only
  // those two here.
  HqAnswer a = action == guilds::ACTION_ENTER_HQ ? enter_hq(s, ctx) : hq_sweep(s, ctx);
  logger()->info("guild request {} of character {}: {}", guilds::action_name(action), *s.character, a.text);
  // The result goes first and echoes `action` and `arg`; the location or quest pushes follow it in
  // their own order.
  std::vector<Answer> out{
      {guilds::OP_GUILD, guilds::SUB_GUILD_RESULT,
       guilds::result_body({a.done ? guilds::OK : guilds::REFUSED, action, arg, a.text})}};
  std::ranges::move(a.out, std::back_inserter(out));
  return out;
}

}  // namespace ks2::server::serve
