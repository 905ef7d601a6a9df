#include "client/ui/dialog/box.h"

#include <algorithm>

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/shell/reach.h"
#include "client/ui/fonts.h"
#include "client/ui/text.h"
#include "core/arith.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/pets/crystals.h"

namespace ks2::client::world::dialog {

namespace {

auto logger() {
  static auto l = core::log::get("ks2.dialog");
  return l;
}

std::function<bool()>& escape_probe() {
  static std::function<bool()> probe = [] {
    int n = 0;
    const Uint8* keys = SDL_GetKeyboardState(&n);
    return keys && SDL_SCANCODE_ESCAPE < n && keys[SDL_SCANCODE_ESCAPE] != 0;
  };
  return probe;
}

// A JSON value that counts as true.
bool truthy(const core::Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return !v.empty();
}

// A copy of the rectangle `r` of `frame`, at its own size (cut to the frame).
gfx::Surface cut(SDL_Surface* frame, int x, int y, int w, int h) {
  auto out = gfx::make_surface({std::max(w, 1), std::max(h, 1)}, true);
  if (w <= 0 || h <= 0) return out;
  SDL_Rect src{x, y, w, h};
  SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(frame, &src, out.get(), nullptr);
  SDL_SetSurfaceBlendMode(frame, SDL_BLENDMODE_BLEND);
  return out;
}

}  // namespace

EscapeGuard escape_guard(const core::Json& choice) {
  if (!choice.is_object()) return EscapeGuard::Pick;
  for (const char* present : {"divorce", "dispose_go", "reborn"})
    if (choice.contains(present)) return EscapeGuard::Wrong;
  for (const char* set : {"delete_character", "dispose", "pet_reborn"})
    if (choice.contains(set) && truthy(choice.at(set))) return EscapeGuard::Wrong;
  // A crystal's roll is thrown away only by its own choice, which its box always puts
  // last: Escape closes the box and keeps the roll.
  const auto stone = choice.find("pet_stone");
  if (stone != choice.end() && stone->is_number() && *stone == rules::petres::CHOICE_DISCARD)
    return EscapeGuard::Close;
  return EscapeGuard::Pick;
}

DialogWindow::DialogWindow(App& app, std::optional<Speaker> npc, std::string_view text,
                           const std::vector<std::string>& choices, std::optional<std::string> title,
                           int extra_h)
    : app(app), npc(std::move(npc)), title(std::move(title)), extra_h_(extra_h) {
  font = std::make_shared<MixedFaceFont>(ui::fonts::sysfont(FONT_NAME, FONT_SIZE),
                                         ui::fonts::sysfont(ALT_FONT_NAME, FONT_SIZE));
  bands = _slices(reach::assets(app) ? reach::assets(app)->store() : nullptr);
  relayout(text, choices);
}

DialogWindow::Bands DialogWindow::_slices(assets::loader::AssetStore* assets) {
  if (!assets) throw core::NotFoundError("no asset store for the talk box");
  SDL_Surface* frame = assets->frame(SHEET, FRAME, assets::vexa::UI_HUE_ROTATION);
  const int h = frame->h;
  return {cut(frame, 0, 0, BOX_W, TOP_KEEP), cut(frame, 0, TOP_KEEP, BOX_W, h - TOP_KEEP - BOT_KEEP),
          cut(frame, 0, h - BOT_KEEP, BOX_W, BOT_KEEP)};
}

void DialogWindow::relayout(std::string_view text, const std::vector<std::string>& choices) {
  const std::string body = ui::text::tr(text);
  const int text_w = BOX_W - PAD_L - PAD_R;
  _text_x = PAD_L;
  _body = _wrap(parse_markup(body), text_w, *font);
  _choices.clear();
  for (const auto& label : choices) _choices.push_back(parse_markup(ui::text::tr(label)));
  hover.reset();
  result.reset();
  _armed.reset();
  want_close = false;
  guards_.clear();
  esc_held_ = escape_probe() && escape_probe()();

  const int body_h = static_cast<int>(_body.size()) * LINE_PITCH + extra_h_;
  const int choices_h = static_cast<int>(_choices.size()) * CHOICE_PITCH;
  const int content_h = body_h + CHOICE_GAP + choices_h;
  const int full_h = std::max(TOP_KEEP + BOT_KEEP + 8, PAD_T + content_h + PAD_B);
  // Server-fed pages can be of any length: the box stops at the interface's bottom edge
  // and the rest scrolls.
  rect = {core::floor_div(SCREEN_W - BOX_W, 2), BOX_TOP, BOX_W, std::min(full_h, MAX_H)};
  _max_scroll = std::max(0, full_h - rect.h);
  scroll_ = 0;
  _choice_rects = _layout_choices(body_h);
}

void DialogWindow::move_top(int top) {
  const int y = std::clamp(top, 0, std::max(0, ui::SCREEN_H - rect.h));
  const int dy = y - rect.y;
  rect.y = y;
  for (Rect& r : _choice_rects) r.y += dy;
}

std::vector<Line> DialogWindow::_wrap(const std::vector<ColouredRun>& runs, int width, ui::Font& font) {
  struct Entry {
    bool brk = false;
    std::string piece;
    Colour colour;
    bool glued = false;
  };
  std::vector<Entry> words;
  char32_t last = U' ';
  for (const auto& run : runs) {
    const auto parts = core::text::split(run.text, "\n");
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const std::string& part = parts[k];
      if (k > 0) {
        words.push_back({true, {}, {}, false});
        last = U' ';
      }
      const auto toks = ui::fonts::tokens(part);
      for (std::size_t i = 0; i < toks.size(); ++i) {
        bool glued = toks[i].glued;
        const std::string& piece = toks[i].piece;
        if (i == 0 && !piece.empty() && last != U' ') {
          // A run that follows the one before with no space between them (a coloured
          // name and the comma after it) joins it as written; between Chinese runs
          // there is never a space.
          const char32_t first = core::text::to_u32(piece).front();
          if (!part.starts_with(' ') || ui::fonts::is_cjk(last) || ui::fonts::is_cjk(first)) glued = true;
        }
        if (!piece.empty()) words.push_back({false, piece, run.colour, glued});
      }
      if (!part.empty()) last = core::text::to_u32(part).back();
    }
  }

  const int space = font.size(" ").width;
  std::vector<Line> lines(1);
  int used = 0;
  for (const auto& e : words) {
    if (e.brk) {
      if (!lines.back().empty()) lines.emplace_back();
      used = 0;
      continue;
    }
    const int gap = e.glued ? 0 : space;
    const int w = font.size(e.piece).width;
    const bool had_word = !lines.back().empty();
    const int extra = had_word ? gap + w : w;
    bool placed_gap = had_word;
    if (had_word && used + extra > width) {
      lines.emplace_back();
      used = w;
      placed_gap = false;
    } else {
      used += extra;
    }
    lines.back().push_back({e.piece, e.colour, w, placed_gap ? gap : 0});
  }
  std::erase_if(lines, [](const Line& l) { return l.empty(); });
  return lines;
}

std::vector<Rect> DialogWindow::_layout_choices(int body_h) const {
  const int top = rect.y + PAD_T + body_h + CHOICE_GAP;
  const int x = rect.x + _text_x + CHOICE_INDENT;
  std::vector<Rect> bars;
  for (std::size_t i = 0; i < _choices.size(); ++i) {
    int w = 0;
    for (const auto& run : _choices[i]) w += font->size(run.text).width;
    bars.push_back({x - 10, top + static_cast<int>(i) * CHOICE_PITCH - 2, w + 20, CHOICE_BAR_H});
  }
  return bars;
}

Rect DialogWindow::viewport() const {
  if (_max_scroll == 0) return rect;
  // The choice bars reach 2 rows above their line; the rows under the content belong to
  // the bottom band and its plate.
  return {rect.x, rect.y + PAD_T - 2, rect.w, rect.h - PAD_T - PAD_B + 4};
}

std::optional<int> DialogWindow::_hit(Point pos) const {
  if (!viewport().contains(pos)) return std::nullopt;
  for (std::size_t i = 0; i < _choice_rects.size(); ++i) {
    Rect r = _choice_rects[i];
    r.y -= scroll_;
    if (r.contains(pos)) return static_cast<int>(i);
  }
  return std::nullopt;
}

void DialogWindow::escape() {
  const int last = static_cast<int>(_choices.size()) - 1;
  const EscapeGuard guard = last >= 0 && static_cast<std::size_t>(last) < guards_.size()
                                ? guards_[static_cast<std::size_t>(last)]
                                : EscapeGuard::Pick;
  if (guard == EscapeGuard::Pick) {
    result = last;
    return;
  }
  // The last line of a page is its way out; one that deletes, disposes, divorces or
  // rebirths is authored wrongly. Either way Escape only closes the box.
  if (guard == EscapeGuard::Wrong)
    logger()->warn(
        "talk page authored wrongly: its last choice is not a safe way out; Escape closes the box");
  want_close = true;
}

bool DialogWindow::handle_event(const Event& event) {
  const Point pos = event.pos.value_or(Point{});
  switch (event.type) {
    case EventType::MOUSEMOTION:
      hover = _hit(pos);
      return covers(pos);
    case EventType::MOUSEBUTTONDOWN:
      if (event.button != 1) return false;
      hover = _hit(pos);
      _armed = hover;
      return covers(pos);
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      const auto under = _hit(pos);
      const auto armed = std::exchange(_armed, std::nullopt);
      if (under && under == armed) result = under;
      return covers(pos);
    }
    case EventType::MOUSEWHEEL:
      // Only a page taller than the box scrolls; elsewhere the wheel is not the box's.
      if (_max_scroll == 0) return false;
      scroll_ = std::clamp(scroll_ - event.wheel.y * SCROLL_STEP, 0, _max_scroll);
      hover.reset();
      return true;
    case EventType::KEYDOWN:
      if (event.key != SDLK_ESCAPE) return false;
      // An Escape still held from the page before (the key repeating) is not a new pick,
      // so one press never walks through a chain of pages.
      if (!esc_held_) escape();
      return true;
    case EventType::KEYUP:
      if (event.key == SDLK_ESCAPE) esc_held_ = false;
      return false;
    default:
      return false;
  }
}

void DialogWindow::_draw_frame(SDL_Surface* surface) {
  const Rect& r = rect;
  gfx::blit_blend(bands.top.get(), surface, r.x, r.y);
  const int mid_h = r.h - TOP_KEEP - BOT_KEEP;
  if (mid_h > 0) {
    auto mid = gfx::make_surface({BOX_W, mid_h}, true);
    SDL_SetSurfaceBlendMode(bands.mid.get(), SDL_BLENDMODE_NONE);
    SDL_BlitScaled(bands.mid.get(), nullptr, mid.get(), nullptr);  // nearest pixel, no smoothing
    SDL_SetSurfaceBlendMode(bands.mid.get(), SDL_BLENDMODE_BLEND);
    gfx::blit_blend(mid.get(), surface, r.x, r.y + TOP_KEEP);
  }
  gfx::blit_blend(bands.bot.get(), surface, r.x, r.y + r.h - BOT_KEEP);
}

int DialogWindow::_blit_text(SDL_Surface* surface, int x, int y, std::string_view text, Colour colour,
                             ui::Font* with) {
  ui::Font& f = with ? *with : *font;
  auto white = ui::to_argb(f.render(text, false, Colour{255, 255, 255}));
  for (const auto& [dx, c] : {std::pair{1, SHADOW_COLOR}, std::pair{0, colour}}) {
    auto copy = gfx::copy_surface(white.get());
    gfx::multiply(copy.get(), {c.r, c.g, c.b, 255});
    gfx::blit_blend(copy.get(), surface, x + dx, y + dx);
  }
  return white->w;
}

void DialogWindow::draw(SDL_Surface* surface) {
  const Rect& r = rect;
  _draw_frame(surface);

  const std::string speaker = npc ? npc->name : ui::text::tr(title.value_or(""));
  const auto fitted = ui::fonts::fit(PLATE_FONT_NAME, PLATE_FONT_SIZE, speaker, PLATE_ROOM);
  const int plate_y =
      r.y + r.h - PLATE_BOTTOM - PLATE_H + core::floor_div(PLATE_H - fitted.font->get_height(), 2);
  _blit_text(surface, r.x + PLATE_X, plate_y, fitted.text, PLATE_COLOR, fitted.font.get());

  // A page taller than the box shows through the rows between its paddings; any other
  // page is drawn unclipped (a word wider than the column may run past it).
  SDL_Rect kept;
  SDL_GetClipRect(surface, &kept);
  const Rect view = viewport();
  if (_max_scroll > 0) {
    SDL_Rect clip = view.sdl();
    SDL_IntersectRect(&kept, &clip, &clip);
    SDL_SetClipRect(surface, &clip);
  }

  int y = r.y + PAD_T - scroll_;
  for (const auto& line : _body) {
    // Lines wholly outside the visible rows are skipped, so a long page costs only what
    // shows.
    if (y + LINE_PITCH > view.y && y < view.bottom()) {
      int x = r.x + _text_x;
      for (const auto& word : line) {
        x += word.gap;
        _blit_text(surface, x, y, word.word, word.colour);
        x += word.w;
      }
    }
    y += LINE_PITCH;
  }
  if (extra_h_ != 0) {
    draw_extra(surface, r.x + _text_x, y);
    y += extra_h_;
  }
  y += CHOICE_GAP;
  for (std::size_t i = 0; i < _choices.size(); ++i) {
    const bool lit = hover && *hover == static_cast<int>(i);
    if (y + CHOICE_PITCH > view.y && y < view.bottom()) {
      if (lit) {
        Rect bar = _choice_rects[i];
        bar.y -= scroll_;
        ui::Window::highlight(surface, bar, HOVER_WASH, HOVER_RULE);
      }
      int x = r.x + _text_x + CHOICE_INDENT;
      for (const auto& run : _choices[i])
        x += _blit_text(surface, x, y, run.text, lit ? HOVER_TEXT : run.colour);
    }
    y += CHOICE_PITCH;
  }
  SDL_SetClipRect(surface, &kept);
}

namespace testing {
void set_escape_held(std::function<bool()> probe) {
  escape_probe() = std::move(probe);
}
}  // namespace testing

}  // namespace ks2::client::world::dialog
