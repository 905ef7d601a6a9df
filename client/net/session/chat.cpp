// The chat family (0x0f): lines with the capped history and the hold after a fight,
// link snapshots, notices, ticker lines and the server clock.
#include "rules/chat/chat.h"

#include <atomic>

#include "client/net/session/families.h"
#include "client/net/session/pushes.h"
#include "client/net/session/readers.h"
#include "core/text.h"
#include "rules/common/servertime.h"

namespace ks2::client::net::session {

namespace chat_frames {

std::string bytes_text(const core::Bytes& body) {
  return core::text::drop_invalid_utf8(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

bool on_line(Session& s, const QKFrame& f) {
  auto parsed = parse_chat_line(f.body);
  if (!parsed) return true;
  ChatLine line = std::move(*parsed);
  if (line.channel == CHAT_SYSTEM && line.from_id == 0) {
    if (const auto& ui = readers().ui) line.text = ui(line.text);
  }
  if (s.held_spoils && line.channel == CHAT_SYSTEM) {
    push_capped(*s.held_spoils, std::move(line));
    return true;
  }
  std::vector<ChatLine> one;
  one.push_back(std::move(line));
  append_chat(s, std::move(one));
  return true;
}

// A snapshot is stored only once it reads: an item's JSON strict and shallow, a pet whole.
// A known id keeps its place and takes the new snapshot.
bool on_link(Session& s, const QKFrame& f) {
  auto link = parse_chat_link(f.body);
  if (!link) return true;
  for (std::size_t i = 0; i < s.chat_links.size(); ++i) {
    if (s.chat_links[i].first == link->first) {
      s.chat_links.set(i, std::move(*link));
      return true;
    }
  }
  push_capped(s.chat_links, std::move(*link));
  return true;
}

bool on_notice(Session& s, const QKFrame& f) {
  std::string text = core::text::strip(bytes_text(f.body));
  if (!text.empty()) push_capped(s.gm_notices, std::move(text));
  return true;
}

bool on_ticker(Session& s, const QKFrame& f) {
  push_capped(s.ticker_queue, bytes_text(f.body));
  return true;
}

bool on_time(Session& s, const QKFrame& f) {
  auto record = parse_server_time(f.body, s.clock());
  if (!record) return true;  // a short record is dropped whole
  s.server_time = std::move(*record);
  ++s.time_version;
  return true;
}

}  // namespace chat_frames

void append_chat(ChatState& s, std::vector<ChatLine> lines) {
  // One count for the whole run: a line of a later session never takes a number a window
  // may still hold.
  static std::atomic<std::uint64_t> next_seq{0};
  std::size_t cut = 0;
  for (auto& line : lines) {
    line.seq = ++next_seq;
    cut += s.chat_lines.push(std::move(line));
  }
  s.chat_from = s.chat_from > cut ? s.chat_from - cut : 0;
  s.chat_from = std::min(s.chat_from, s.chat_lines.size());
  ++s.chat_version;
}

void Session::release_spoils() {
  auto held = std::exchange(held_spoils, std::nullopt);
  hold_spoils = false;
  if (held && !held->empty()) append_chat(*this, held->take_all());
}

bool Session::say(std::uint32_t channel, std::string_view text, std::string_view target) {
  if (!client.connected()) return false;
  const std::string cleaned = rules::chat::clean(text);
  if (cleaned.empty()) return false;
  return _send(OP_CHAT, SUB_CHAT_SAY, rules::chat::say_body(channel, cleaned, target));
}

const ChatLinkSnapshot* EventState::chat_link(std::uint32_t link_id) const {
  for (const auto& [id, snap] : chat_links) {
    if (id == link_id) return &snap;
  }
  return nullptr;
}

}  // namespace ks2::client::net::session
