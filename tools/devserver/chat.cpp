#include "tools/devserver/chat.h"

#include <re2/re2.h>

#include "core/log.h"
#include "core/text.h"
#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "tools/devserver/core.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace chat = rules::chat;

Reply line(std::uint32_t channel, std::uint32_t from, std::string_view name, std::string_view text,
           std::uint32_t to = 0, std::uint32_t flags = 0) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, chat::line_body(channel, from, name, text, to, 0, flags)};
}

// On the core's loop thread: the whisper delivered, or refused with the line of a receiver
// who is not online.
std::vector<Reply> whisper(ServerCore& server, const Speaker& who, const std::string& target,
                           const std::string& text) {
  if (target.empty()) return {system_line(chat::NO_TARGET)};
  FriendBook& book = server.friends();
  const auto to = find_person(server, 0, target);
  if (!to || to->id == who.id || !book.online(to->id) || !takes_messages(book.store(), to->id, who.id)) {
    core::log::get("ks2.devserver")
        ->info("a whisper of character {} to {} is not delivered", who.id, to ? to->name : target);
    return {system_line(core::text::replace_all(chat::NOT_ONLINE, "{name}", target))};
  }
  const auto receiver = static_cast<std::uint32_t>(to->id);
  Reply said = line(chat::PM, who.id, who.name, text, receiver);
  if (receiver == VISITOR_ID) return {said, line(chat::PM, VISITOR_ID, VISITOR_NAME, VISITOR_ANSWER, who.id)};
  book.push(receiver, said);
  return {said};
}

}  // namespace

Reply system_line(std::string_view text) {
  return line(chat::SYSTEM, 0, "System", text);
}

void announce(FriendBook& book, std::string_view text) {
  for (const std::int64_t id : book.in_play()) book.push(id, system_line(text));
  core::log::get("ks2.devserver")->info("announced to every character in play: {}", text);
}

std::vector<Reply> answer_say(core::ByteView body, const Speaker& who, ServerCore& server) {
  const auto said = chat::parse_say(body);
  if (!said) {
    core::log::get("ks2.devserver")->warn("a SAY of {} bytes does not parse; nothing echoes it", body.size());
    return {};
  }
  std::string text = chat::clean(said->text);
  if (text.empty()) return {};
  // The sender's links as readers get them: the slot or uid stands in for the link id.
  RE2::GlobalReplace(&text, chat::say_link_re(), R"(#L\2[\3]#e)");
  const std::uint32_t channel = said->channel;
  if (channel == chat::SYSTEM) return {system_line(chat::NOT_GM)};
  if (channel == chat::PM) return server.call([&] { return whisper(server, who, said->target, text); });
  const bool spoken = channel == chat::LOCAL || channel == chat::PARTY;
  return {line(channel, who.id, who.name, text, 0, spoken ? chat::FLAG_BUBBLE : 0)};
}

}  // namespace ks2::devserver
