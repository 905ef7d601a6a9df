#include "tests/support/shell_fakes.h"

#include <thread>

namespace ks2::test {

using client::gfx::Rgba;

namespace {

void fill_rect(SDL_Surface* s, SDL_Rect r, Rgba c) {
  SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a));
}

}  // namespace

TestScreen::TestScreen(ScreenKind kind, Rgba ui, bool is_layered, Rgba field)
    : ui_colour(ui), field_colour(field), kind_(kind), layered_(is_layered) {}

void TestScreen::update(double dt) {
  updates.push_back(dt);
  if (on_update) on_update(dt);
}

void TestScreen::draw(SDL_Surface* surface) {
  fill_rect(surface, {0, 0, surface->w, surface->h}, ui_colour);
}

void TestScreen::draw_field(SDL_Surface* surface) {
  last_field_size = client::gfx::Size{surface->w, surface->h};
  fill_rect(surface, {0, 0, surface->w, surface->h}, field_colour);
}

void TestScreen::draw_ui(SDL_Surface* surface) {
  fill_rect(surface, {100, 100, 100, 100}, ui_colour);
}

void TestWorld::draw_field(SDL_Surface* surface) {
  fill_rect(surface, {0, 0, surface->w, surface->h}, {0, 80, 0, 255});
}

void RecordingAudio::apply_settings(const core::Json&) {
  ++settings_applied;
}

void MarkCursor::draw(SDL_Surface* surface) {
  ++draws;
  const client::Point p = at.value_or(client::Point{0, 0});
  fill_rect(surface, {p.x, p.y, 4, 4}, {255, 0, 255, 255});
}

std::optional<SDL_Rect> MarkCursor::drawn_area(const SDL_Surface*) const {
  if (!at) return std::nullopt;
  return SDL_Rect{at->x, at->y, 4, 4};
}

std::shared_ptr<SDL_Surface> WhiteFlare::burst_flare(int size) {
  client::gfx::Surface s = client::gfx::make_surface({size, size}, true);
  client::gfx::fill(s.get(), {255, 255, 255, 255});
  return std::shared_ptr<SDL_Surface>(s.release(), SDL_FreeSurface);
}

void RecordingNoticeBox::draw(SDL_Surface* surface) {
  fill_rect(surface, {300, 275, 200, 50}, ink);
}

std::unique_ptr<client::FrameClock> FakeTime::clock() {
  return std::make_unique<client::FrameClock>([this] { return now_us; },
                                              [this](std::uint64_t us) {
                                                now_us += us;
                                                slept_us += us;
                                              });
}

ShellRig::ShellRig() = default;

client::Services ShellRig::services() {
  using client::screens::Place;
  using client::screens::PlayCharacter;
  client::Services s = client::default_services();
  auto p = probe;
  s.session = [p](client::net::QKClient&) {
    auto made = std::make_unique<RecordingSession>();
    p->session = made.get();
    p->sessions.push_back(made.get());
    return made;
  };
  s.audio = [p] {
    auto made = std::make_unique<RecordingAudio>();
    p->audio = made.get();
    return made;
  };
  s.chat = [p](client::App&) {
    auto made = std::make_unique<FakeChat>();
    p->chat = made.get();
    return made;
  };
  s.cursor = [p](client::App&) {
    auto made = std::make_unique<MarkCursor>();
    p->cursor = made.get();
    return made;
  };
  s.auto_battle = [p] {
    auto made = std::make_unique<RecordingAutoBattle>();
    p->auto_battle = made.get();
    return made;
  };
  s.notice_box = [p] {
    auto made = std::make_unique<RecordingNoticeBox>();
    p->notice_box = made.get();
    return made;
  };
  s.quest_log = [p, base = s.quest_log](client::App& app) {
    ++p->quest_logs;
    return base(app);
  };
  s.flare = p->flare;
  auto screen = [p](ScreenKind kind, Rgba colour) {
    return [p, kind, colour](client::App&) {
      auto made = std::make_shared<TestScreen>(kind, colour);
      p->screens.push_back(made);
      ++p->built[kind];
      return made;
    };
  };
  s.screens.intro = screen(ScreenKind::Intro, {10, 10, 10, 255});
  s.screens.menu = screen(ScreenKind::Menu, {200, 0, 0, 255});
  s.screens.info = screen(ScreenKind::Info, {0, 200, 0, 255});
  s.screens.server = screen(ScreenKind::Server, {0, 0, 200, 255});
  s.screens.login = screen(ScreenKind::Login, {200, 200, 0, 255});
  s.screens.char_select = screen(ScreenKind::CharSelect, {0, 200, 200, 255});
  s.screens.world = [p](client::App&, const PlayCharacter& c, const Place& place) {
    auto made = std::make_shared<TestWorld>(c, place);
    p->screens.push_back(made);
    ++p->built[ScreenKind::World];
    return made;
  };
  return s;
}

std::unique_ptr<client::App> ShellRig::make_app(client::AppOptions options,
                                                std::unique_ptr<client::FrameClock> clock) {
  return std::make_unique<client::App>(std::move(options), services(), std::move(clock));
}

Event key_down(std::int32_t key, std::string unicode, std::uint16_t mod, std::int32_t scancode,
               std::optional<std::uint32_t> window) {
  Event e;
  e.type = EventType::KEYDOWN;
  e.key = key;
  e.unicode = std::move(unicode);
  e.mod = mod;
  e.scancode = scancode;
  e.window = window;
  return e;
}

Event key_up(std::int32_t key, std::int32_t scancode, std::optional<std::uint32_t> window) {
  Event e;
  e.type = EventType::KEYUP;
  e.key = key;
  e.scancode = scancode;
  e.window = window;
  return e;
}

Event text_input(std::string text, std::optional<std::uint32_t> window) {
  Event e;
  e.type = EventType::TEXTINPUT;
  e.text = std::move(text);
  e.window = window;
  return e;
}

Event window_event(EventType type, std::optional<std::uint32_t> window) {
  Event e;
  e.type = type;
  e.window = window;
  return e;
}

Event mouse(EventType type, client::Point pos, std::optional<client::Point> rel,
            std::optional<std::uint32_t> window) {
  Event e;
  e.type = type;
  e.pos = pos;
  e.rel = rel;
  e.window = window;
  if (type == EventType::MOUSEBUTTONDOWN || type == EventType::MOUSEBUTTONUP) e.button = 1;
  return e;
}

void click(client::screens::Screen& screen, client::Point pos, int button) {
  for (EventType type : {EventType::MOUSEBUTTONDOWN, EventType::MOUSEBUTTONUP}) {
    Event e = mouse(type, pos);
    e.button = button;
    screen.handle_event(e);
  }
}

bool run_until(client::App& app, const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  while (!done()) {
    if (std::chrono::steady_clock::now() - start > limit) return false;
    app.frame(1.0 / 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace ks2::test
