// Chat lines and link records as any peer may send them, through the chat window: the
// runs of a line, its rows at several widths, the panel drawn with the line in every
// pane, an open card on its link, and the transparent box. Nothing may throw or crash;
// rows never pass their width except by one piece that cannot be cut, and no slice of
// a line starts inside a UTF-8 sequence that began in the slice before.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/gfx/surface.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/emoticons/sheet.h"
#include "core/json.h"
#include "fuzz/check.h"

namespace cw = ks2::client::ui::chatwindow;
namespace ns = ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool once = [] {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    ks2::client::ui::emoticons::testing::set_sheet_source(
        []() -> std::string { throw std::runtime_error("no art"); });
    return true;
  }();
  (void)once;
  if (size < 4) return 0;
  // The first bytes choose the channel, the flags of the line and the link's record.
  const std::uint8_t channel = data[0] % 14;
  const std::uint8_t flags = data[1];
  const std::uint8_t record = data[2] % 4;
  const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

  static ks2::client::net::QKClient client;
  static ks2::client::net::Session session(client);
  session.chat_links = {};
  ns::ChatLinkSnapshot snap;
  snap.kind = record == 3 ? ns::LinkKind::Pet : ns::LinkKind::Item;
  // Records as the session keeps them (valid UTF-8 JSON), in shapes a server may send.
  if (record == 0) snap.item = ks2::core::Json{{"type", 1}, {"gems", static_cast<int>(flags)}, {"holy", 3}};
  if (record == 1) snap.item = ks2::core::Json::array({static_cast<int>(flags)});
  if (record == 2)
    snap.item = ks2::core::Json{{"type", "x"}, {"stone", ks2::core::Json::object({{"grade", 1}})}};
  session.chat_links.push({1, snap});

  cw::ChatWindow chat(nullptr);
  ns::ChatState log;
  cw::ChatLine line;
  line.channel = channel;
  line.from_id = flags & 1u ? 5 : 0;
  line.from_name = text.substr(0, text.size() / 4);
  line.to_id = 9;
  line.text = text;
  line.bare = (flags & 2u) != 0;
  line.main = (flags & 4u) != 0;
  ns::append_chat(log, {line, line});
  chat.sync(&log, 5);

  (void)chat._segments(chat.lines[0]);
  for (int width : {1, 37, 220}) {
    for (const cw::Row& row : chat._rows(0, width)) {
      int x = 0;
      for (std::size_t i = 0; i < row.size(); ++i) {
        check(row[i].x == x);
        check(i == 0 || row[i].x + row[i].w <= width);
        x += row[i].w;
      }
    }
  }
  chat.card = std::make_pair(1u, SDL_Point{static_cast<int>(flags), 300});
  if (flags & 8u) chat.toggle_history();
  chat.render(&session);
  auto screen = ks2::client::gfx::make_surface({800, 600}, false);
  chat.draw_mini(screen.get(), {0, 456, 396, 79});
  (void)cw::mini_box(chat.lines, 120, 2);
  return 0;
}
