// The chat window's drawing: the panel (System pane, server-time strip, the history
// view's tabs, the main view, the open card), the line panes it and the transparent box
// share, the blink and server clocks, and the self-contained box of the last lines.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "client/gfx/shapes.h"
#include "client/i18n/ui.h"
#include "client/net/session.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/clock.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/emoticons/codes.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"

namespace ks2::client::ui::chatwindow {

namespace {

using text::RAW;

gfx::Rgba rgba(Colour c) {
  return {c.r, c.g, c.b, 255};
}

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.ui.chatwindow");
  return l;
}

// Puts the surface's clip rectangle back when the scope ends, also by an exception.
class ClipGuard {
 public:
  explicit ClipGuard(SDL_Surface* s) : s_(s) { SDL_GetClipRect(s, &saved_); }
  ~ClipGuard() { SDL_SetClipRect(s_, &saved_); }
  ClipGuard(const ClipGuard&) = delete;
  ClipGuard& operator=(const ClipGuard&) = delete;

 private:
  SDL_Surface* s_;
  SDL_Rect saved_{};
};

// Draws a face's current frame with its left-middle point at (x, mid).
int draw_face(SDL_Surface* s, int face, int x, int mid) {
  const auto frame = emoticons::icon(face);
  if (!frame) return 0;
  gfx::blit_blend(frame.get(), s, x, mid - frame->h / 2);
  return frame->w;
}

const char* TAB_LABELS[] = {"All", "Local", "Party", "World", "Market", "Guild", "PM", "GM", "System"};

}  // namespace

bool blink_on() {
  return clock::blink_on();
}

std::string server_clock(const net::Session* session) {
  if (session == nullptr || !session->server_time) return "";
  const net::session::ServerTime& st = *session->server_time;
  // An offset of a day or more is no zone: such a record shows no clock.
  if (st.offset_min > OFFSET_LIMIT_MIN || st.offset_min < -OFFSET_LIMIT_MIN) return "";
  const double elapsed = session->clock ? session->clock() - st.received : 0.0;
  // The panel asks on every pass. The label reads the record's clock from the whole second
  // it has reached, so one made for a record stands for the rest of that second. Readings
  // before the record, far after it or in a second's last thousandth (which the clock may
  // round up into the next second) are made afresh every time.
  struct Made {
    rules::servertime::TimeRecord record;
    double second = 0;
    std::string label;
  };
  thread_local std::optional<Made> made;
  const double second = std::floor(elapsed);
  const bool steady = elapsed >= 0.0 && elapsed < 1e9 && elapsed - second < 0.999;
  const rules::servertime::TimeRecord& record = st;
  if (steady && made && made->second == second && made->record == record) return made->label;
  std::string label = st.label_after(elapsed);
  const auto first = label.find_first_not_of(' ');
  label = first == std::string::npos ? "" : label.substr(first, label.find_last_not_of(' ') - first + 1);
  if (steady) made = Made{record, second, label};
  return label;
}

std::string fitted_strip(const std::string& clock, int room) {
  if (clock.empty()) return std::string(TITLE);
  // A narrow panel (the chat window beside a game window on a small screen) shows what
  // fits whole: the words and the clock, the clock alone, the clock without its zone.
  std::vector<std::string> forms{i18n::ui("Server time " + clock), clock};
  if (const auto cut = clock.rfind(' '); cut != std::string::npos && cut > 0)
    forms.push_back(clock.substr(0, cut));
  for (const std::string& form : forms)
    if (RAW.text_width(form) <= room) return form;
  return forms.back();
}

// ---- Line panes ----

void ChatWindow::_draw_lines(SDL_Surface* s, const SDL_Rect& area, const std::vector<std::size_t>& visible,
                             int scroll_, bool record) {
  // Rows of lines that scrolled out of every pane a while ago go; they are laid out again
  // when scrolled back to.
  if (_layout.size() > LAYOUT_KEPT) {
    std::erase_if(_layout, [&](const auto& kept) { return kept.second.drawn + PANES_KEPT < _panes_drawn; });
  }
  ++_panes_drawn;
  if (visible.empty()) return;
  const auto count = static_cast<long long>(visible.size());
  const long long end = count - std::min<long long>(std::max(scroll_, 0), count - 1);
  const int top = area.y;
  long long y = static_cast<long long>(area.y) + area.h;
  for (long long k = end; k-- > 0;) {
    const auto& rows = _rows(visible[static_cast<std::size_t>(k)], area.w);
    std::vector<int> heights;
    long long sum = 0;
    for (const Row& row : rows) {
      heights.push_back(row_height(row));
      sum += heights.back();
    }
    y -= sum;
    if (y + sum < top) break;
    long long ry = y;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const int rh = heights[r];
      if (ry >= top) {
        const int iy = static_cast<int>(ry);
        const int ty = iy + (rh - LINE_H) / 2;
        for (const Piece& p : rows[r]) {
          const int X = area.x + p.x;
          if (p.kind == Kind::Emote) {
            if (record) _animated = true;
            draw_face(s, p.face, X, iy + rh / 2);
          } else if (p.kind == Kind::Blink) {
            if (record) _blinking = true;
            if (blink_on()) RAW.blit(s, X, ty, p.text, p.colour);
          } else {
            RAW.blit(s, X, ty, p.text, p.colour);
            if (!record) continue;
            if (const auto* name = std::get_if<NameMeta>(&p.meta)) {
              _name_rects.push_back({SDL_Rect{X, ty, p.w, LINE_H}, name->name, name->char_id});
            } else if (const auto* link = std::get_if<LinkMeta>(&p.meta)) {
              _link_rects.push_back({SDL_Rect{X, ty, p.w, LINE_H}, link->link_id});
            }
          }
        }
      }
      ry += rh;
    }
  }
}

// ---- The panel ----

void ChatWindow::draw_tabs(SDL_Surface* s, int top) {
  const int W = s->w;
  const int cols = 5;
  const int tab_w = std::max(1, (W - 2 * PAD) / cols);
  const int tab_h = TABS_H / 2 - 2;
  for (std::size_t i = 0; i < HISTORY_TABS.size(); ++i) {
    const int col = static_cast<int>(i) % cols;
    const int row = static_cast<int>(i) / cols;
    const SDL_Rect r{PAD + col * tab_w, top + 1 + row * (TABS_H / 2), tab_w - 2, tab_h};
    const int tab = HISTORY_TABS[i];
    const bool on = tab == history_tab;
    gfx::fill_rect(s, r, on ? rgba(RIM) : rgba(FILL));
    gfx::outline_rect(s, r, rgba(RIM));
    const Colour ink = on ? FILL : (tab == ALL ? WHITE : channel_colour(tab));
    RAW.blit_in(s, r, TAB_LABELS[i], ink, text::SIZE_SMALL, "center", 1);
    _tab_rects.push_back({r, tab});
  }
}

SDL_Surface* ChatWindow::render(const net::Session* session) {
  SDL_Surface* s = surface.get();
  const int W = s->w;
  const int H = s->h;
  gfx::fill(s, rgba(FILL));
  gfx::outline_rect(s, {0, 0, W, H}, rgba(RIM));
  gfx::outline_rect(s, {1, 1, W - 2, H - 2}, rgba(RIM));
  _name_rects.clear();
  _link_rects.clear();
  _tab_rects.clear();
  _animated = false;
  _blinking = false;
  int top = 2;
  _draw_lines(s, {PAD, top + 3, W - 2 * PAD, SYSTEM_ROWS * LINE_H}, _system_lines(), 0);
  top += SYSTEM_ROWS * LINE_H + 6;
  gfx::line(s, {2, top}, {W - 3, top}, rgba(RIM));
  const std::string clock = server_clock(session);
  RAW.blit(s, PAD, top + 4, fitted_strip(clock, W - 2 * PAD), HEADER_INK);
  _strip_rect = {2, top + 1, W - 4, HEADER_H - 1};
  gfx::line(s, {2, top + HEADER_H}, {W - 3, top + HEADER_H}, rgba(RIM));
  top += HEADER_H + 2;
  if (history) {
    draw_tabs(s, top);
    top += TABS_H;
    gfx::line(s, {2, top - 1}, {W - 3, top - 1}, rgba(RIM));
  }
  auto visible = _visible();
  visible.resize(_paused_end(visible));
  const SDL_Rect area{PAD, top, W - 2 * PAD, H - top - PAD};
  if (area.h > 0 && area.w > 0) _draw_lines(s, area, visible, scroll);
  _draw_card(s, session);
  return s;
}

// ---- The transparent box ----

void ChatWindow::draw_mini(SDL_Surface* s, const SDL_Rect& rect, bool fill) {
  if (s == nullptr) return;
  const SDL_Rect box = box_rect(rect);
  if (box.w <= 0 || box.h <= 0) return;
  if (fill) {
    auto tint = gfx::make_surface({box.w, box.h}, true);
    gfx::fill(tint.get(), MINI_FILL);
    gfx::blit_blend(tint.get(), s, box.x, box.y);
  }
  std::vector<std::size_t> view(lines.size());
  for (std::size_t i = 0; i < view.size(); ++i) view[i] = i;
  view.resize(_paused_end(view));
  const SDL_Rect area{box.x + 4, box.y + 2, box.w - 8, box.h - 4};
  if (area.w <= 0 || area.h <= 0) return;
  ClipGuard guard(s);
  SDL_SetClipRect(s, &area);
  try {
    _draw_lines(s, area, view, scroll, false);
  } catch (const std::exception& e) {
    logger()->warn("the chat box was not drawn: {}", e.what());
  }
}

gfx::Surface mini_box(const std::vector<ChatLine>& lines, int width, int rows) {
  if (width < 1 || rows < 1) return nullptr;
  const std::size_t keep = std::min(lines.size(), static_cast<std::size_t>(rows));
  const std::vector<ChatLine> kept(lines.end() - static_cast<std::ptrdiff_t>(keep), lines.end());
  std::vector<int> heights;
  long long sum = 0;
  for (const ChatLine& line : kept) {
    std::vector<int> faces;
    for (const auto& p : emoticons::split(line.text)) {
      if (p.kind == emoticons::Piece::Kind::Emote) faces.push_back(p.face);
    }
    heights.push_back(face_row_h(faces));
    sum += heights.back();
  }
  const long long box_h = std::max<long long>(static_cast<long long>(rows) * LINE_H, sum) + 8;
  if (box_h > 1 << 15) return nullptr;
  auto out = gfx::make_surface({width, static_cast<int>(box_h)}, true);
  SDL_Surface* s = out.get();
  gfx::fill(s, MINI_FILL);
  long long by = box_h - 4 - sum;
  const int limit = width - 4;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const ChatLine& line = kept[i];
    const int rh = heights[i];
    const int ty = static_cast<int>(by) + (rh - LINE_H) / 2;
    const int ch = static_cast<int>(line.channel);
    std::vector<std::pair<std::string, Colour>> heads;
    if (!line.bare) {
      heads.emplace_back("[" + std::string(channel_name(ch)) + "] ", channel_colour(ch));
      if (ch != SYSTEM && ch != MESSAGE) {
        heads.emplace_back(line.from_name, NAME_INK);
        heads.emplace_back(": ", WHITE);
      }
    }
    int x = 4;
    auto cut_text = [&](const std::string& t) { return RAW.ellipsize(t, limit - x); };
    for (const auto& [head, ink] : heads) {
      if (x >= limit) break;
      x += RAW.blit(s, x, ty, cut_text(head), ink);
    }
    for (const auto& run : world::dialog::parse_styled(rules::chat::plain_links(line.text))) {
      const Colour ink = run.colour == world::dialog::DEFAULT_COLOR ? WHITE : run.colour;
      for (const auto& p : emoticons::split(run.text)) {
        if (x >= limit) break;
        if (p.kind == emoticons::Piece::Kind::Emote) {
          const auto frame = emoticons::icon(p.face);
          if (!frame || x + frame->w > limit) continue;
          draw_face(s, p.face, x, static_cast<int>(by) + rh / 2);
          x += face_w(p.face);
        } else if (run.blink && !blink_on()) {
          x += RAW.text_width(cut_text(p.text));
        } else {
          x += RAW.blit(s, x, ty, cut_text(p.text), ink);
        }
      }
    }
    by += rh;
  }
  return out;
}

}  // namespace ks2::client::ui::chatwindow
