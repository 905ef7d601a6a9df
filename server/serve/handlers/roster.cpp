// The roster family: the character list (0x03/0x07), a character made (0x03/0x0E, the
// 36-byte create body), the character chosen (0x03/0x08, a u32 id) and the deletion of the
// character in play (0x03/0x43, a u32 id) at an NPC that offers it. The list, the name
// rules' and the roster's checks, and which character may go are the character store's
// (server/accounts/character/roster); the choice sets the session's character and puts it in the
// world, where the owning program seats what it keeps of its own, and then lands what waits
// in the character's owed-item queue where its bag has room. The list and the choice
// are served in the world too: the player goes back to the character choice with the
// connection up.
#include "server/accounts/character/roster.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/requests/world.h"
#include "rules/account/wire.h"
#include "rules/charnames.h"
#include "rules/charnames_wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/scroll_marks.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/money/vault.h"
#include "server/accounts/quests/giveup.h"
#include "server/accounts/quests/log.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
using core::Json;

Answer delete_ack(bool gone) {
  return {ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, core::ByteWriter().u32(gone ? 1 : 0).take()};
}

void list(Session& s, Context& ctx) {
  const std::string identity = s.identity;
  ctx.out.send(ns::OP_WORLD, ns::SUB_CHARLIST,
               ctx.call([&] { return accounts::roster_body(ctx.characters, identity); }));
}

void create(Session& s, Context& ctx, const rules::charnames::CreateRequest& asked) {
  const std::string& name = asked.name;
  const std::int64_t cls = asked.cls, gender = asked.gender;
  const std::string identity = s.identity;
  accounts::Created made = ctx.call([&] {
    accounts::Created out = accounts::create_from_roster(ctx.characters, identity, name, cls, gender);
    if (!out.record) return out;
    // Listed only once it is on disk: a write that fails takes it out again.
    try {
      ctx.characters.commit();
    } catch (const std::exception& e) {
      const std::int64_t id = accounts::int_field(*out.record, "id");
      serve_log()->error("a new character '{}' was refused: the character store could not be written ({})",
                         name, e.what());
      if (core::Json* roster = ctx.characters.roster(identity); roster && roster->is_array())
        std::erase_if(roster->get_ref<core::Json::array_t&>(),
                      [&](const core::Json& c) { return accounts::int_field(c, "id") == id; });
      ctx.characters.save(identity);
      return accounts::Created{std::nullopt, std::string(NOT_KEPT_LINE)};
    }
    return out;
  });
  if (!made.record) {
    serve_log()->info("a new character '{}' was refused: {}", name, made.refusal);
    ctx.out.send(ns::OP_WORLD, ns::SUB_CREATE_REFUSED, rules::account::pack_str(made.refusal));
    return;
  }
  // Nothing is answered: the client asks for the list again.
  serve_log()->info("character {} ({}) created", accounts::int_field(*made.record, "id"), name);
}

void select(Session& s, Context& ctx, const rq::CharSelect& q) {
  const std::int64_t id = q.character;
  const std::string identity = s.identity;
  const bool ours = ctx.call([&] { return ctx.characters.record(identity, id) != nullptr; });
  if (!ours) {
    serve_log()->info("character {} chosen is not on the account; refused", id);
    ctx.out.send(ns::OP_WORLD, ns::SUB_SELECT_REFUSED, rules::account::pack_str(NOT_YOURS_LINE));
    return;
  }
  // The lazy back-fills of a record brought into play: a done quest's spent items leave the
  // bag (saved by their operation), and a mark still kept on the character moves onto a scroll.
  // The wrong PINs of an earlier connection lock no more, nor does a Vault visit an earlier
  // connection left open stand.
  ctx.call([&] {
    accounts::clear_pin_failures(ctx.characters, identity, id);
    accounts::close_vault_visit(ctx.characters, identity, id);
    if (const std::int64_t spent = accounts::clear_spent_items(ctx.characters, identity, id); spent > 0)
      serve_log()->info("character {} chosen: {} spent quest item(s) left its bag", id, spent);
    if (accounts::adopt_scroll_mark(ctx.characters, ctx.characters.record(identity, id))) {
      ctx.characters.save(identity);
      serve_log()->info("character {} chosen: its old scroll mark moved onto a scroll", id);
    }
  });
  s.leave_character();
  s.character = id;
  s.stage = Stage::World;
  serve_log()->info("character {} enters the world", id);
  if (ctx.door.entered) ctx.door.entered(s);
  // What a full bag left owed lands now where there is room, after what the owner handed.
  for (const auto& [type, qty] :
       ctx.call([&] { return accounts::deliver_owed_items(ctx.characters, identity, id); }))
    serve_log()->info("{} of item {} owed to character {} land in its bag", qty, type, id);
  // A character's first entry: its first quest is under way.
  if (ctx.call([&] { return accounts::start_first_quest(ctx.characters, identity, id); }))
    serve_log()->info("quest {} is under way for character {}", accounts::FIRST_QUEST, id);
}

void remove(Session& s, Context& ctx, const rq::CharDelete& q) {
  const std::int64_t id = q.character;
  // Only the character in play is asked for; from the roster nothing goes.
  if (s.stage != Stage::World || s.character != id) {
    serve_log()->info("delete character {}: refused, it is not the character in play", id);
    ctx.out.send(delete_ack(false));
    return;
  }
  const std::string identity = s.identity;
  const bool gone = ctx.call(
      [&] { return accounts::delete_by_player(ctx.characters, ctx.stores, identity, id).has_value(); });
  serve_log()->info("delete character {}: {}", id, gone ? "deleted" : "refused (only the spare may go)");
  ctx.out.send(delete_ack(gone));
}

// A create too short to read is refused with the name rules' line; while nothing can be
// written, with the one wording.
std::vector<Answer> create_refusal(Routed why, const Request&) {
  return {{ns::OP_WORLD, ns::SUB_CREATE_REFUSED,
           rules::account::pack_str(why == Routed::UNSAVED ? NOT_KEPT_LINE
                                                           : rules::charnames::NOT_ALLOWED_LINE)}};
}

// Any refusal of a deletion is a plain "no".
std::vector<Answer> delete_refusal(Routed, const Request&) {
  return {delete_ack(false)};
}

// The deletion is served only at an NPC that offers it.
std::optional<NpcAsk> delete_ask(const Request&) {
  return NpcAsk{"a deletion", rules::npcgate::Offer("delete_character"), std::nullopt};
}

}  // namespace

std::span<const Row> roster_rows() {
  static const Row ROWS[] = {
      // The list only reads.
      {ns::OP_WORLD, ns::SUB_CHARLIST, bodiless<list>, Stage::Roster, nullptr, READS_ONLY, nullptr,
       Stage::World},
      {ns::OP_WORLD, ns::SUB_CREATE, by<rules::charnames::read_create, create>, Stage::Roster, create_refusal,
       TELLS_UNSAVED, nullptr, Stage::World},
      // Choosing a character writes only its lazy back-fills: a player still enters while the
      // state folder takes no writes, and every change in play is refused there.
      {ns::OP_WORLD, ns::SUB_CHARSELECT, by<rq::read_char_select, select>, Stage::Roster, nullptr, READS_ONLY,
       nullptr, Stage::World},
      {ns::OP_WORLD, ns::SUB_CHAR_DELETE, by<rq::read_char_delete, remove>, Stage::World, delete_refusal,
       CHANGES, delete_ask, Stage::Roster},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
