/*
 * Decides whether a rebirth, rename or deletion frame may go on to its service, judged by the NPC
 * the character is talking to. refuse_service is the way in: it turns the frame into a ServiceAsk
 * through service_ask and puts the ask's offer to Places. When Places says no, it logs a reason
 * and hands back the replies the ask carried from the start.
 */
#include "tools/devserver/services.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "tools/devserver/errands.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
using rules::npcgate::Offer;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

ServiceAsk ask(std::string what, Offer offer, std::vector<Reply> refusal = {},
               std::optional<std::int64_t> named = std::nullopt) {
  return {std::move(what), std::move(offer), named, std::move(refusal)};
}

// Why the gate refused: the NPC the conversation holds, and what it lacks.
std::string reason(const Places& places, const ServiceAsk& a) {
  // Checked from the broadest cause to the narrowest, so the last line may blame the offer only
  // because the gate has said no and the earlier causes are ruled out.
  const auto held = places.view().talk;
  if (!held) return "the character talks to no NPC";
  const auto rec = rules::npcgate::npc(*held);
  const std::string npc = rec ? fmt::format("NPC {} ({})", *held, rec->name) : fmt::format("NPC {}", *held);
  if (!places.talking_to()) return npc + " is not in reach of the character";
  if (a.named && *a.named != *held)
    return fmt::format("the request names NPC {}, the character talks to {}", *a.named, npc);
  return fmt::format("{} does not offer {}", npc, a.offer.text());
}

}  // namespace

std::optional<ServiceAsk> service_ask(const proto::QKFrame& f) {
  const auto is = [&](std::uint16_t op, std::uint16_t sub) { return f.opcode == op && f.subop == sub; };
  // The rebirth answer carries no refusal for an NPC not there: none goes.
  if (is(ns::OP_STATUS_TABLE, ns::SUB_CHAR_REBORN)) return ask("a rebirth", Offer("reborn"));
  if (is(ns::OP_WORLD, ns::SUB_RENAME)) {
    core::ByteWriter w;
    // A zero byte, the text's length in one byte (28 for this text), then the text; a text over
    // 255 bytes would have its length cut by the cast.
    w.u8(0).u8(static_cast<std::uint8_t>(NO_NAMES_HERE.size())).bytes(NO_NAMES_HERE);
    return ask("a rename", Offer("rename"), {{ns::OP_WORLD, ns::SUB_RENAME_ANSWER, w.take()}});
  }
  if (is(ns::OP_WORLD, ns::SUB_CHAR_DELETE)) {
    return ask("a deletion", Offer("delete_character"),
               {{ns::OP_WORLD, ns::SUB_CHAR_DELETE_ACK, core::ByteWriter().u32(0).take()}});
  }
  return std::nullopt;
}

std::optional<std::vector<Reply>> refuse_service(const Places& places, const proto::QKFrame& f) {
  const auto a = service_ask(f);
  if (!a) return std::nullopt;
  if (a->named ? places.allowed_from(*a->named, a->offer) : places.allowed(a->offer)) return std::nullopt;
  logger()->info("{} refused: {}", a->what, reason(places, *a));
  // An empty list still means refused, as for the rebirth: nullopt alone tells the caller to serve
  // the frame.
  return a->refusal;
}

}  // namespace ks2::devserver
