#include "tools/devserver/chat.h"

#include <re2/re2.h>

#include "client/net/session_consts.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = client::net::session;
namespace chat = rules::chat;

Reply line(std::uint32_t channel, std::uint32_t from, std::string_view name, std::string_view text,
           std::uint32_t to = 0, std::uint32_t flags = 0) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, chat::line_body(channel, from, name, text, to, 0, flags)};
}

}  // namespace

Reply system_line(std::string_view text) { return line(chat::SYSTEM, 0, "System", text); }

std::vector<Reply> answer_say(core::ByteView body, const Speaker& who) {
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
  if (channel == chat::PM) {
    if (core::text::lower(said->target) != core::text::lower(VISITOR_NAME)) {
      return {system_line(core::text::replace_all(chat::NOT_ONLINE, "{name}", said->target))};
    }
    return {line(chat::PM, who.id, who.name, text, VISITOR_ID),
            line(chat::PM, VISITOR_ID, VISITOR_NAME, VISITOR_ANSWER, who.id)};
  }
  const bool spoken = channel == chat::LOCAL || channel == chat::PARTY;
  return {line(channel, who.id, who.name, text, 0, spoken ? chat::FLAG_BUBBLE : 0)};
}

}  // namespace ks2::devserver
