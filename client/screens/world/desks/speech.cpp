// The speech desk: new chat lines with the speech-box flag over their speakers' heads.
#include "client/screens/world/desks/speech.h"

#include <array>

#include "client/screens/world/world.h"
#include "core/log.h"
#include "rules/chat/chat.h"

namespace ks2::client::screens::world {

namespace {

constexpr std::array TAKERS{net::session::Taker::Chat};

}  // namespace

SpeechDesk::SpeechDesk(WorldScreen& world)
    : seen(world.link->chat_version()), last(world.link->last_chat_line()), world_(world) {}

std::span<const net::session::Taker> SpeechDesk::takers() const {
  return TAKERS;
}

bool SpeechDesk::take(net::session::Taker, double) {
  auto& link = world_.link;
  const net::session::ChatState* log = link->chat_log();
  const std::uint64_t version = log ? log->chat_version : link->chat_version();
  if (version == seen) return true;
  seen = version;
  if (!log) return true;
  const auto& lines = log->chat_lines;
  // Newest to oldest until the remembered line; a log cut past it makes no boxes.
  std::size_t first_new = lines.size();
  bool met = false;
  while (first_new > 0) {
    if (last && lines[first_new - 1].seq == last->seq) {
      met = true;
      break;
    }
    --first_new;
  }
  const bool cut = last && !met;
  if (lines.empty()) {
    last.reset();
  } else {
    last = lines.back();
  }
  if (cut) {
    core::log::get("ks2.world")
        ->debug("the chat log was cut past the last line seen: no speech boxes this time");
    return true;
  }
  for (std::size_t i = first_new; i < lines.size(); ++i) {
    const auto& line = lines[i];
    if ((line.flags & rules::chat::FLAG_BUBBLE) == 0 || line.from_id == 0) continue;
    world_.speech_boxes.layer.say(line.from_id, rules::chat::plain_links(line.text));
  }
  return true;
}

}  // namespace ks2::client::screens::world
