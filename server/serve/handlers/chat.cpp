// The chat's SAY (0x0F/0x01) on server/world/chat: judged on the stored record (its mute,
// its bag and pets for links, its guild) and the players in play (its pace, party and
// spot), answered to its sender and delivered to the others of its channel through the
// players in play; a moderator's command line is served there too, its guild commands
// (/warexp, /service) by the guild desks (accounts/guild_desk), /testwar (the Guild War's
// test battleground) by world/guild_war, and the developer
// character's administration commands (its live word list's edits among them) by the
// administration family (admin.cpp). The
// Unmute NPC's request (0x04/0x42, the NPC's id) lifts the stored mute by accounts/character/mute at
// the fee its terms name, answered with a System line, the gold where the fee moved it
// and the mute state read from the store.
#include "server/world/chat.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/text.h"
#include "proto/messages.h"
#include "proto/requests/quest.h"
#include "rules/chat/chat.h"
#include "rules/chat/moderators.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/mute.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/world/guild_war.h"
#include "server/world/refusal_lines.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;

// Whether the line is "/testwar" alone (any case, blanks around it): a moderator's way onto
// the Guild War's test battleground, but none of the moderator commands' verbs, so that
// from anyone else it is an ordinary line.
bool test_war_line(std::string_view text) {
  return core::text::lower(core::text::strip(text)) == "/testwar";
}

// A moderator's guild command line (/warexp, /service), served by the guild desks on the
// stores, or /testwar, served by the war; nothing for any other line or a speaker who is no
// moderator.
std::optional<std::vector<world::Push>> guild_command(Session& s, Context& ctx,
                                                      const rules::chat::Say& said) {
  if (!ctx.stores.guilds) return std::nullopt;
  const auto cmd = rules::chat::parse_gm_command(said.text);
  const bool test_war = test_war_line(said.text);
  if (!cmd && !test_war) return std::nullopt;
  const core::Json* record = ctx.characters.record(s.identity, *s.character);
  if (!record || !accounts::is_moderator(ctx.characters, s.identity, *record)) return std::nullopt;
  if (test_war && ctx.players) {
    // The GM onto the Guild War's test battleground (world/guild_war).
    world::WarAnswer a = world::war_request(ctx.characters, *ctx.stores.guilds, *ctx.players, s.identity,
                                            *s.character, rules::guilds::ACTION_WAR_GM,
                                            static_cast<std::uint32_t>(rules::guildwar::TEST_INSTANCE),
                                            rules::guildwar::clock(), ctx.clock.now());
    std::vector<world::Push> out{world::chat::system_line(a.text)};
    std::ranges::move(a.out, std::back_inserter(out));
    return out;
  }
  if (!cmd) return std::nullopt;
  auto told = accounts::guild_command(ctx.characters, *ctx.stores.guilds, *s.character, cmd->verb, cmd->rest);
  if (!told) return std::nullopt;
  return std::vector{world::chat::system_line(*told)};
}

// The SAY as its row read it: a moderator's guild command, the developer character's
// administration command, or a line for its channel.
void say(Session& s, Context& ctx, const std::optional<rules::chat::Say>& read) {
  if (!s.character || !ctx.players) return;
  const rules::chat::Say* said = read ? &*read : nullptr;
  if (said == nullptr) {
    world::refusal_line(*serve_log(), spdlog::level::warn, *s.character,
                        "a SAY of character {} does not read; nothing answers it", *s.character);
    return;
  }
  if (auto edited = live_word_command(s, ctx, said->text)) return ctx.out.send(std::move(*edited));
  ctx.out.send(ctx.call([&] {
    if (auto told = guild_command(s, ctx, *said)) return std::move(*told);
    if (auto done = admin_command(s, ctx, said->text)) return std::move(*done);
    const world::chat::Stores stores{
        .characters = ctx.characters, .friends = ctx.stores.friends, .guilds = ctx.stores.guilds};
    return world::chat::say(*ctx.players, stores, s.identity, *s.character, *said, ctx.random);
  }));
}

// The player's own request at the Unmute NPC: the refusal the store gives, or the fee it
// took, on a System line; the gold push when the fee moved it; the mute state as stored.
void unmute(Session& s, Context& ctx, const rq::Unmute&) {
  if (!s.character) return;
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    accounts::CharacterStore& store = ctx.characters;
    const core::Json* before = store.record(s.identity, *s.character);
    if (!before) return a;
    const std::int64_t purse = accounts::int_field(*before, "gold");
    const accounts::Outcome lifted = accounts::unmute_character(store, s.identity, *s.character);
    const core::Json* held = store.record(s.identity, *s.character);
    if (!lifted.record || !held) return a;
    if (lifted.refusal) {
      serve_log()->info("unmute of character {} refused: {}", *s.character, *lifted.refusal);
      a.push_back(world::chat::system_line(*lifted.refusal));
    } else {
      const std::int64_t paid = purse - accounts::int_field(*held, "gold");
      a.push_back(world::chat::system_line(
          core::text::replace_all(rules::chat::UNMUTE_OK, "{fee}", core::text::grouped(paid))));
      for (Answer& g : stored_gold(store, s)) a.push_back(std::move(g));
    }
    if (auto state = world::chat::mute_state(store, s.identity, *s.character)) a.push_back(std::move(*state));
    return a;
  });
  if (out.empty())
    serve_log()->warn("unmute: the store holds no character {} of {}", *s.character, s.identity);
  ctx.out.send(std::move(out));
}

// The Unmute NPC the request names, which must be the one talked to.
std::optional<NpcAsk> unmute_offered(const rq::Unmute& got) {
  return NpcAsk{"an unmute", rules::npcgate::Offer("unmute"), std::int64_t{got.npc}};
}

std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

}  // namespace

void chat_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  auto push = ctx.call([&] { return world::chat::mute_state(ctx.characters, s.identity, *s.character); });
  if (push) ctx.out.send(std::move(*push));
}

std::span<const Row> chat_rows() {
  static const Row ROWS[] = {
      {ns::OP_CHAT, ns::SUB_CHAT_SAY, by<rules::chat::parse_say, say>, Stage::World, nothing},
      {ns::OP_QUEST, ns::SUB_UNMUTE_REQUEST, by<rq::read_unmute, unmute>, Stage::World, nothing, CHANGES,
       asks<unmute_offered>},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
