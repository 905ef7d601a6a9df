#include "server/world/chat.h"

#include <string>

#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "server/world/friends.h"

namespace ks2::server::world::chat {

namespace {

namespace ns = proto;
namespace rc = rules::chat;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

Push line(std::uint32_t channel, std::int64_t from, std::string_view name, std::string_view text,
          std::int64_t to = 0, std::uint32_t flags = 0) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rc::line_body(channel, from, name, text, to, 0, flags)};
}

std::vector<Push> whisper(Players& players, rules::friends::FriendStore* friends, std::int64_t me,
                          std::string_view my_name, const std::string& target, const std::string& text) {
  if (target.empty()) return {system_line(rc::NO_TARGET)};
  const Player* to = players.named(target);
  if (!to || to->character == me || (friends && !friends::takes_messages(*friends, to->character, me))) {
    logger()->info("a whisper of character {} to {} is not delivered", me, target);
    return {system_line(core::text::replace_all(rc::NOT_ONLINE, "{name}", target))};
  }
  const std::int64_t receiver = to->character;
  // The echo keeps the sender's id and names the one whispered to.
  Push echo = line(rc::PM, me, to->name, text, receiver);
  players.push(receiver, line(rc::PM, me, my_name, text, receiver));
  return {echo};
}

}  // namespace

Push system_line(std::string_view text) {
  return line(rc::SYSTEM, 0, "System", text);
}

std::vector<Push> say(Players& players, rules::friends::FriendStore* friends, std::int64_t me,
                      std::string_view my_name, core::ByteView body) {
  const auto said = rc::parse_say(body);
  if (!said) {
    logger()->warn("a SAY of {} bytes does not read; nothing echoes it", body.size());
    return {};
  }
  const std::string text = rc::resolve_said_links(rc::clean(said->text));
  if (text.empty()) return {};
  const std::uint32_t channel = said->channel;
  if (channel == rc::SYSTEM) return {system_line(rc::NOT_GM)};
  if (channel == rc::PM) return whisper(players, friends, me, my_name, said->target, text);
  const bool spoken = channel == rc::LOCAL || channel == rc::PARTY;
  return {line(channel, me, my_name, text, 0, spoken ? rc::FLAG_BUBBLE : 0)};
}

}  // namespace ks2::server::world::chat
