// The mail family: the letter reader's open, take and delete (0x03/0xC7) and the composer's
// Send (0x03/0xC8), on the stored mailbox and the character's stored bag and purse
// (server/accounts/money/letters). A letter names its recipient by id, or by name with an id of 0;
// a name or id that is no character is refused before anything leaves the sender. The
// answers are read from what the stores then hold: the bag and its seated gems and the gold
// where something moved, then the mailbox (0x03/0xC6) or the result line (0x03/0xC9); a
// taken attachment's payout receipt (0x04/0x34) tells the player what it paid. A recipient
// in play is sent his box with the new letter at once.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/messages.h"
#include "rules/gems/wire.h"
#include "rules/items/bag.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "rules/quests/wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/money/letters.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace postbox = rules::postbox;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

constexpr std::string_view NOT_READ = "That request does not read.";
constexpr std::string_view NO_MAILBOX = "Letters are not kept on this server.";
constexpr std::string_view SENT_LINE = "Your letter was sent.";

Answer result(bool ok, std::string_view line) {
  return {ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(ok, line)};
}

// The character's box as the client lists it, newest first, with the attachments paid
// before a stop taken off first; inside the loop.
Answer box_answer(Context& ctx, const Session& s, bool fresh = false) {
  sa::settle_letter_claims(ctx.characters, *ctx.stores.postbox, s.identity, *s.character);
  return {ns::OP_WORLD, postbox::SUB_POST_LIST,
          postbox::box_body(ctx.stores.postbox->box(*s.character), fresh)};
}

// The stored bag (with its seated gems) and the gold in hand, what the owed-item queue has
// room for landed first (a letter sent leaves room); inside the loop.
std::vector<Answer> bag_and_gold(Context& ctx, const Session& s) {
  std::vector<Answer> a;
  for (const auto& [type, qty] : sa::deliver_owed_items(ctx.characters, s.identity, *s.character))
    logger()->info("{} of item {} owed to character {} land in its bag", qty, type, *s.character);
  const Json* c = ctx.characters.record(s.identity, *s.character);
  if (!c) return a;
  const Json inv =
      c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  const Json sockets = sa::sockets_for(ctx.characters, s.identity, *s.character);
  a.push_back(
      {ns::OP_STATUS, ns::SUB_INVENTORY, rules::items::inventory_snapshot_body(sa::counted_bag(inv))});
  a.push_back({rules::gems::OP_STATUS, rules::gems::SUB_SOCKETS, rules::gems::sockets_body(inv, sockets)});
  const std::int64_t gold =
      std::clamp<std::int64_t>(sa::number_at(*c, "gold"), 0, std::numeric_limits<std::uint32_t>::max());
  a.push_back(
      {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(static_cast<std::uint32_t>(gold)).take()});
  return a;
}

// Row `index` of a letter's attachments as the box holds it (an empty record when none).
Json attachment(postbox::Postbox& box, std::int64_t char_id, std::int64_t letter_id, std::int64_t index) {
  const std::optional<Json> held = box.letter(char_id, letter_id);
  const Json* rows =
      held && held->is_object() && held->contains("attachments") ? &(*held)["attachments"] : nullptr;
  if (!rows || !rows->is_array() || index < 0 || static_cast<std::size_t>(index) >= rows->size() ||
      !(*rows)[static_cast<std::size_t>(index)].is_object())
    return Json::object();
  return (*rows)[static_cast<std::size_t>(index)];
}

// What a taken attachment paid, in the payout receipt the client tells the player from
// (its gold line, the item's jingle); the receipt of no quest.
std::vector<Answer> paid(const Json& row) {
  Json receipt = Json::object();
  const std::int64_t qty = sa::number_at(row, "qty");
  if (sa::number_at(row, "kind") == postbox::GOLD) receipt["gold"] = qty;
  if (sa::number_at(row, "kind") == postbox::ITEM)
    receipt["items"] = Json::array({Json::array({sa::number_at(row, "type"), qty})});
  try {
    return {{ns::OP_QUEST, ns::SUB_QUEST_REWARD, rules::quests::reward_body(0, receipt)}};
  } catch (const std::exception& e) {
    logger()->error("a taken attachment's payout is not told: {}", e.what());
    return {};
  }
}

// A recipient in play is sent his box at once, as new mail ("You have new mail."); one
// out of play lists it at his next entry. Inside the loop. The letter is stored by then: a
// box that cannot be written out costs only the telling, never the sender's answer.
void tell_recipient(Context& ctx, std::int64_t to) {
  if (!ctx.players || !ctx.players->find(to)) return;
  try {
    ctx.players->push(
        to, {ns::OP_WORLD, postbox::SUB_POST_LIST, postbox::box_body(ctx.stores.postbox->box(to), true)});
  } catch (const std::exception& e) {
    logger()->error("character {} is not told of a new letter: his box cannot be written out: {}", to,
                    e.what());
  }
}

void send(Session& s, Context& ctx, const postbox::Sent& sent) {
  if (!ctx.stores.postbox) {
    logger()->warn("a letter of character {}: {}", *s.character, NO_MAILBOX);
    ctx.out.send(result(false, NO_MAILBOX));
    return;
  }
  const std::string to = sent.to_id != 0 ? std::to_string(sent.to_id) : "'" + sent.to_name + "'";
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    const sa::Posted p = sa::post_letter(
        ctx.characters, *ctx.stores.postbox, s.identity, *s.character, sent.mail_slot,
        sent.item_slot ? std::optional<std::int64_t>(*sent.item_slot) : std::nullopt, sent.gold,
        {.to_id = sent.to_id, .subject = sent.subject, .text = sent.text, .to_name = sent.to_name});
    if (p.refusal) {
      logger()->info("a letter of character {} to {} refused: {}", *s.character, to, *p.refusal);
      a.push_back(result(false, *p.refusal));
      return a;
    }
    core::log::audit(logger())->info("character {} sends a letter to {}: {}", *s.character, to, sent.subject);
    a = bag_and_gold(ctx, s);
    a.push_back(result(true, SENT_LINE));
    if (p.to) tell_recipient(ctx, *p.to);
    return a;
  });
  ctx.out.send(std::move(out));
}

void request(Session& s, Context& ctx, const postbox::BoxRequest& q) {
  if (!ctx.stores.postbox) {
    ctx.out.send(result(false, NO_MAILBOX));
    return;
  }
  postbox::Postbox& box = *ctx.stores.postbox;
  const std::int64_t me = *s.character;
  std::vector<Answer> out = ctx.call([&] {
    std::vector<Answer> a;
    if (q.action == postbox::TAKE) {
      const Json row = attachment(box, me, q.letter_id, q.index);
      // The line goes before the take's commit: one the audit file does not keep refuses it.
      const auto line = [&] {
        core::log::audit(logger())->info("character {} takes attachment {} of letter {}", me, q.index,
                                         q.letter_id);
      };
      if (const auto why =
              sa::take_attachment(ctx.characters, box, s.identity, me, q.letter_id, q.index, line)) {
        a.push_back(result(false, *why));
        return a;
      }
      a = bag_and_gold(ctx, s);
      for (Answer& p : paid(row)) a.push_back(std::move(p));
    } else if (q.action == postbox::DELETE) {
      if (box.delete_letter(me, q.letter_id) == false) {
        a.push_back(result(false, postbox::NOT_EMPTY_LINE));
        return a;
      }
    } else if (q.action == postbox::OPEN) {
      box.mark_open(me, q.letter_id);
    }
    a.push_back(box_answer(ctx, s));
    return a;
  });
  ctx.out.send(std::move(out));
}

std::vector<Answer> refused(Routed why, const Request&) {
  return {result(false, why == Routed::UNSAVED ? NOT_KEPT_LINE : NOT_READ)};
}

}  // namespace

void post_entry(Session& s, Context& ctx) {
  if (!s.character || !ctx.stores.postbox) return;
  ctx.out.send(ctx.call([&] { return box_answer(ctx, s, true); }));
}

std::span<const Row> post_rows() {
  static const Row ROWS[] = {
      {ns::OP_WORLD, postbox::SUB_POST_REQUEST, by<postbox::parse_request, request>, Stage::World, refused,
       TELLS_UNSAVED},
      {ns::OP_WORLD, postbox::SUB_POST_SEND, by<postbox::parse_send, send>, Stage::World, refused,
       TELLS_UNSAVED},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
