/*
 * Builds the messages that tell a client what the stores hold, each an Answer made of an opcode, a
 * sub-code and a body. Most functions here only return their answers, leaving the sending to the
 * caller, while graduations pushes straight to the players in play through tell_pact. A store or
 * record that is absent gives an empty result or a neutral body rather than an error. The pet
 * functions also write: they bring the stored pets up to date before reading them.
 */
#include "server/serve/entry.h"

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/common/seasonal.h"
#include "rules/deific/board.h"
#include "rules/events/timed.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/titles.h"
#include "rules/pets/record.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/character/mentors.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/pets/selectors.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/guild_life.h"
#include "server/world/friends.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace sa = accounts;
using core::Json;

// The uid a record member names (the battle or follow pet), or nothing.
std::optional<std::int64_t> named_uid(const Json& character, std::string_view key) {
  const Json* v = sa::field(character, key);
  // A member of another type counts as absent, so a null or a string in the record names no pet
  // instead of making get throw.
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

Answer mentor_state(Context& ctx, std::string_view identity, std::int64_t id) {
  std::optional<core::Bytes> body = sa::mentor_state_body(ctx.characters, identity, id);
  // Without a stored body the client still gets a state, built from an empty record, so the answer
  // is never missing from the entry.
  return {ns::OP_QUEST, ns::SUB_MENTOR_STATE,
          body ? std::move(*body) : rules::mentor::state_body(Json::object(), {})};
}

// What a pact's move tells one side in play: its state and titles.
void tell_pact(Context& ctx, std::string_view identity, std::int64_t id) {
  // With no registry of players there is nobody to push to, so the call does nothing.
  if (!ctx.players) return;
  if (auto body = sa::mentor_state_body(ctx.characters, identity, id))
    ctx.players->push(id, {ns::OP_QUEST, ns::SUB_MENTOR_STATE, std::move(*body)});
  // Looked up apart from the state above, so titles can still go out when no state body was built.
  if (const Json* c = ctx.characters.record(identity, id))
    ctx.players->push(id, {ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(*c)});
}

}  // namespace

std::vector<Answer> pact_and_events(Context& ctx, std::string_view identity, std::int64_t id, double now) {
  std::vector<Answer> out;
  out.push_back(mentor_state(ctx, identity, id));
  out.push_back({ns::OP_WORLD, ns::SUB_EVENT_STATE, rules::events::timed_state_body(now)});
  return out;
}

std::vector<Answer> weekly_boards(Context& ctx, std::int64_t id) {
  std::vector<Answer> out;
  // Both boards are needed: with just one store kept, neither is told.
  if (!ctx.stores.kung_fu || !ctx.stores.deific) return out;
  try {
    // Each read afresh from its file, as another of the stores' writers may have left it.
    out.push_back(
        {ns::OP_WORLD, ns::SUB_PVP_BOARD, rules::pvpboard::Board(ctx.stores.kung_fu->path()).body(id)});
    out.push_back(
        {ns::OP_WORLD, ns::SUB_DEIFIC_BOARD, rules::deific::Board(ctx.stores.deific->path()).body(id)});
  } catch (const core::Error& e) {
    serve_log()->error("the weekly boards are not told at the entry of character {}: {}", id, e.what());
    // If the second board throws, the first is already in the list; clearing it keeps the result
    // at two answers or none.
    out.clear();
  }
  return out;
}

Answer season_push(double epoch) {
  return {ns::OP_WORLD, ns::SUB_SEASON, rules::seasonal::body(epoch)};
}

Answer gold_figure(Context& ctx, std::string_view identity, std::int64_t id) {
  const Json* c = ctx.characters.peek(identity, id);
  // A character without a record and one holding 0 gold give the same body, a u32 of 0.
  return {ns::OP_VITALS, ns::SUB_VITALS_GOLD,
          core::ByteWriter().u32(word(c ? sa::int_field(*c, "gold") : 0)).take()};
}

std::optional<Answer> friend_lists(Context& ctx, std::int64_t id) {
  // Both pointers are dereferenced below, so this check must come first.
  if (!ctx.stores.friends || !ctx.players) return std::nullopt;
  return world::friends::lists_push({ctx.characters, *ctx.stores.friends, *ctx.players}, id);
}

std::optional<Answer> friend_mail(Context& ctx, std::int64_t id) {
  if (!ctx.stores.friends || !ctx.players) return std::nullopt;
  return world::friends::mail_push({ctx.characters, *ctx.stores.friends, *ctx.players}, id);
}

Answer pet_table(sa::CharacterStore& store, std::string_view identity, std::int64_t id) {
  // Old pet records brought to the present shape, and what the ladder owes each pet handed
  // over, before every push of the table.
  sa::normalise_pets(store, identity, id);
  // Runs after the normalising, so it meets records already in their present shape, and before
  // pets_for, so the page shows the settled points.
  sa::settle_pet_points(store, identity, id);
  const Json page = sa::pets_for(store, identity, id);
  const std::vector<Json> shown(page.begin(), page.end());
  std::optional<rules::pets::Int> active, follow;
  // Read after the two steps above, so the uids match the record as they left it; without a record
  // both stay empty and the list names neither pet.
  if (const Json* c = store.peek(identity, id)) {
    active = named_uid(*c, "active_pet");
    follow = named_uid(*c, "follow_pet");
  }
  return {ns::OP_STATUS_TABLE, ns::SUB_PET_LIST, rules::pets::list_body(shown, active, follow)};
}

std::vector<Answer> pets_entry(sa::CharacterStore& store, std::string_view identity, std::int64_t id) {
  // pet_table runs first, so the skill table below is read from pets already normalised and
  // settled.
  std::vector<Answer> out{pet_table(store, identity, id)};
  // The battle pet's skill table, as its request answers it (0 names that pet).
  if (auto body = sa::pet_skill_table(store, identity, id, 0))
    out.push_back({ns::OP_STATUS_TABLE, ns::SUB_PET_SKILL_TABLE, std::move(*body)});
  return out;
}

std::vector<Answer> guild_entry(Context& ctx, std::int64_t id) {
  if (!ctx.stores.guilds) return {};
  // One view supplies both answers, so state and roster come from the same reading; each body is
  // then moved out of it.
  sa::GuildView v = guild_view_of(ctx, id);
  std::vector<Answer> out;
  out.push_back({ns::OP_GUILD, ns::SUB_GUILD_STATE, std::move(v.state)});
  out.push_back({ns::OP_GUILD, ns::SUB_GUILD_ROSTER, std::move(v.roster)});
  return out;
}

void graduations(Context& ctx, std::string_view identity, std::int64_t id) {
  // The whole list is worked out before the first push, so both sides are told what the records
  // hold after the graduations.
  for (const sa::Graduation& g : sa::mentor_graduations(ctx.characters, identity, id)) {
    serve_log()->info("character {} graduates from Master {}", id, g.master_id);
    tell_pact(ctx, identity, id);
    // The Master is looked up under its own identity, since a record is found by identity and id
    // together.
    tell_pact(ctx, g.master_identity, g.master_id);
  }
}

}  // namespace ks2::server::serve
