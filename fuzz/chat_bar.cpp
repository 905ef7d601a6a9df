// The chat bar under any sequence of keys, typed text, links, presses and sends: the line
// never holds more than 200 characters, never goes out past 240 bytes, keeps at most three
// links each standing where it was put, and stays valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/screens/world/chat.h"
#include "core/text.h"

namespace sw = ks2::client::screens::world;
using ks2::client::Event;
using ks2::client::EventType;

namespace {

struct Host : sw::ChatHost {
  bool say(std::uint32_t, std::string_view text, std::string_view) override {
    if (text.size() > sw::ChatBar::CHAT_MAX_BYTES || !ks2::core::text::valid_utf8(text)) __builtin_trap();
    return true;
  }
  // The clock stands still, so a run depends on the input alone.
  std::uint64_t millis() const override { return 0; }
};

constexpr std::int32_t KEYS[] = {SDLK_a,     SDLK_RETURN, SDLK_KP_ENTER, SDLK_BACKSPACE, SDLK_ESCAPE,
                                 SDLK_SPACE, SDLK_t,      SDLK_LEFT,     SDLK_UNKNOWN};
constexpr std::uint16_t MODS[] = {0, KMOD_LCTRL, KMOD_LALT, KMOD_RALT, KMOD_LCTRL | KMOD_RALT, KMOD_GUI};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host host;
  sw::ChatBar bar(host);
  std::size_t i = 0;
  // Past the end this gives 0 and leaves i alone, so a step cut short still runs, with zeros for
  // its missing choices.
  const auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  // Takes at most what is left; i never passes size, so size - i cannot wrap.
  const auto bytes = [&](std::size_t n) {
    std::string out(reinterpret_cast<const char*>(data + i), std::min(n, size - i));
    i += out.size();
    return out;
  };
  // Each pass takes at least the step byte, so the loop ends.
  while (i < size) {
    switch (next() % 5) {
      case 0: {
        Event e;
        e.type = EventType::KEYDOWN;
        e.key = KEYS[next() % std::size(KEYS)];
        e.mod = MODS[next() % std::size(MODS)];
        e.unicode = bytes(next() % 8);
        bar._chat_key(e);
        break;
      }
      case 1: {
        const std::string kind = (next() & 1) ? "I" : "P";
        const std::int64_t ref = next() * 1000003LL;
        bar.link_to_chat(kind, ref, bytes(next() % 64));
        break;
      }
      case 2: {
        Event e;
        e.type = EventType::MOUSEBUTTONDOWN;
        e.button = 1;
        // Braces evaluate left to right, so x is read before y: bytes 10 and 20 give the point 40,
        // 60.
        e.pos = ks2::client::Point{next() * 4, next() * 3};
        bar._chat_focus_click(e);
        bar._chat_click(e);
        break;
      }
      case 3:
        bar._chat_button(next() % 10);
        break;
      default:
        bar._chat_send();
        break;
    }
    const std::string& t = bar.chat_text;
    if (ks2::core::text::length(t) > static_cast<std::size_t>(sw::ChatBar::CHAT_MAX_TEXT)) __builtin_trap();
    if (bar.chat_link_drafts.size() > static_cast<std::size_t>(sw::ChatBar::MAX_LINKS)) __builtin_trap();
    std::size_t wire = t.size();
    for (const auto& d : bar.chat_link_drafts) {
      // compare throws if d.at lies past the end of the text, which ends the run as well.
      if (t.compare(d.at, d.shown.size(), d.shown) != 0) __builtin_trap();
      // A link counts by its wire form: 20 bytes holding a link shown in 6 and sent in 15 give 29.
      // Where the wire form is shorter, the unsigned difference wraps but the sum still comes out
      // right.
      wire += d.wire.size() - d.shown.size();
    }
    if (wire > sw::ChatBar::CHAT_MAX_BYTES) __builtin_trap();
  }
  return 0;
}
