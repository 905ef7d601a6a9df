/*
 * Builds chat line replies, sends announcements through the friend book, and adds the scripted
 * visitor's answer to a whisper. The answer is decided from the replies already made for the
 * frame, so it must run after the request layer.
 */
#include "tools/devserver/chat.h"

#include "core/log.h"
#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace chat = rules::chat;

Reply line(std::uint32_t channel, std::uint32_t from, std::string_view name, std::string_view text,
           std::uint32_t to = 0) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, chat::line_body(channel, from, name, text, to)};
}

}  // namespace

Reply system_line(std::string_view text) {
  return line(chat::SYSTEM, 0, "System", text);
}

void announce(FriendBook& book, std::string_view text) {
  for (const std::int64_t id : book.in_play()) book.push(id, system_line(text));
  core::log::get("ks2.devserver")->info("announced to every character in play: {}", text);
}

std::vector<Reply> with_visitor_answer(const proto::QKFrame& f, std::vector<Reply> answered) {
  // Frames other than a SAY come back unchanged.
  if (f.key() != std::pair{ns::OP_CHAT, ns::SUB_CHAT_SAY}) return answered;
  std::optional<std::uint32_t> asker;
  for (const Reply& r : answered) {
    if (r.opcode != ns::OP_CHAT || r.subop != ns::SUB_CHAT_LINE) continue;
    const auto l = chat::parse_line(r.body);
    // The delivered line names both ends, so the asker's id is taken from it and not from the
    // request.
    if (l && l->channel == chat::PM && l->to_id == VISITOR_ID) asker = l->from_id;
  }
  // Added after the loop, since growing `answered` inside it could invalidate the iteration.
  if (asker) answered.push_back(line(chat::PM, VISITOR_ID, VISITOR_NAME, VISITOR_ANSWER, *asker));
  return answered;
}

}  // namespace ks2::devserver
