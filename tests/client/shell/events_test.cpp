/*
 * Checks how SDL's raw events become the shell's own, first one at a time through from_sdl, then
 * in batches through an EventPump. The small builders make SDL events by hand, so no window or
 * keyboard is needed. An EventPump keeps the last key pressed between calls to take, and the
 * second argument is the caller's clock, which is how the tests step through key repeats without
 * waiting.
 */
#include "client/shell/events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ks2::client {
namespace {

// The default window of 1 is the same as in sdl_text, so a press and its text belong together
// unless a test names another window. A repeat of 1 marks the press as one SDL generated itself.
SDL_Event sdl_key(Uint32 type, SDL_Keycode sym, SDL_Scancode sc, Uint8 repeat = 0, Uint32 window = 1,
                  Uint16 mod = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.windowID = window;
  e.key.repeat = repeat;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = sc;
  e.key.keysym.mod = mod;
  return e;
}

// The copy stops one byte short of the array, so longer text is cut rather than written past its
// end.
SDL_Event sdl_text(const char* text, Uint32 window = 1) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  std::strncpy(e.text.text, text, sizeof e.text.text - 1);
  return e;
}

// SDL sends window changes as one event type with a sub-code, while from_sdl gives the changes
// checked here a type of their own.
SDL_Event sdl_window(Uint8 sub, Uint32 window = 1) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = sub;
  e.window.windowID = window;
  return e;
}

std::vector<EventType> types(const std::vector<Event>& events) {
  std::vector<EventType> out;
  for (const Event& e : events) out.push_back(e.type);
  return out;
}

TEST(FromSdl, CarriesTheAttributesTheShellReads) {
  SDL_Event m{};
  m.type = SDL_MOUSEMOTION;
  // Positional, in SDL's field order: type, timestamp, window 3, mouse id, buttons held, position
  // 640,384 and movement -3,5.
  m.motion = {SDL_MOUSEMOTION, 0, 3, 0, SDL_BUTTON_LMASK, 640, 384, -3, 5};
  Event motion = *from_sdl(m);
  EXPECT_EQ(motion.type, EventType::MOUSEMOTION);
  EXPECT_EQ(motion.pos, (Point{640, 384}));
  EXPECT_EQ(motion.rel, (Point{-3, 5}));
  EXPECT_EQ(motion.window, 3u);
  EXPECT_EQ(motion.buttons, SDL_BUTTON_LMASK);

  SDL_Event w{};
  w.type = SDL_MOUSEWHEEL;
  w.wheel.y = -1;
  Event wheel = *from_sdl(w);
  EXPECT_FALSE(wheel.pos.has_value());  // no position: not converted
  EXPECT_FALSE(wheel.window.has_value());
  EXPECT_EQ(wheel.wheel.y, -1);

  EXPECT_EQ(from_sdl(sdl_window(SDL_WINDOWEVENT_FOCUS_LOST, 2))->type, EventType::WINDOWFOCUSLOST);
  EXPECT_EQ(from_sdl(sdl_window(SDL_WINDOWEVENT_CLOSE, 2))->window, 2u);
  EXPECT_FALSE(from_sdl(sdl_window(SDL_WINDOWEVENT_NONE)).has_value());
  EXPECT_FALSE(from_sdl(sdl_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 1)).has_value());  // SDL's repeat
}

TEST(EventPump, PairsAKeyPressWithTheTextItTyped) {
  EventPump pump;
  auto out = pump.take({sdl_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 0, 1, KMOD_LSHIFT), sdl_text("A"),
                        sdl_key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A)},
                       0);
  // The text stays an event of its own even though the press before it now carries the same "A".
  ASSERT_EQ(types(out), (std::vector<EventType>{EventType::KEYDOWN, EventType::TEXTINPUT, EventType::KEYUP}));
  EXPECT_EQ(out[0].unicode, "A");
  EXPECT_EQ(out[0].mod, KMOD_LSHIFT);
  EXPECT_EQ(out[0].scancode, SDL_SCANCODE_A);
  EXPECT_EQ(out[1].text, "A");

  // A key that types nothing, and text of another window, are not paired.
  out =
      pump.take({sdl_key(SDL_KEYDOWN, SDLK_F8, SDL_SCANCODE_F8), sdl_key(SDL_KEYUP, SDLK_F8, SDL_SCANCODE_F8),
                 sdl_key(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B, 0, 1), sdl_text("b", 2)},
                10);
  // Index 0 is the F8 press and index 2 the press of b, whose window 1 differs from the text's
  // window 2.
  EXPECT_EQ(out[0].unicode, "");
  EXPECT_EQ(out[2].unicode, "");
  // Text from an input method, with no key press, comes alone.
  out = pump.take({sdl_text("\xE4\xB8\xAD")}, 20);
  // The b pressed at 10 is still held, but its first repeat is not due until 410, so at 20 only
  // the text comes out.
  EXPECT_EQ(types(out), std::vector<EventType>{EventType::TEXTINPUT});
}

TEST(EventPump, RepeatsTheLastKeyOnItsOwnTimingAndDropsSdlRepeats) {
  EventPump pump;
  auto out = pump.take({sdl_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), sdl_text("a")}, 1000);
  EXPECT_EQ(out.size(), 2u);
  // SDL's own repeat and its text: dropped.
  EXPECT_TRUE(pump.take({sdl_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, 1), sdl_text("a")}, 1300).empty());
  // The first repeat is due 400 after the press at 1000, so 1399 is the last moment without one.
  EXPECT_TRUE(pump.take({}, 1399).empty());
  std::vector<std::uint64_t> repeats;
  for (std::uint64_t t = 1400; t <= 1520; t += 5) {
    for (const Event& e : pump.take({}, t)) {
      EXPECT_EQ(e.type, EventType::KEYDOWN);
      EXPECT_EQ(e.unicode, "a");  // a repeat carries the press's text
      EXPECT_EQ(e.scancode, SDL_SCANCODE_A);
      repeats.push_back(t);
    }
  }
  // After the first at 1400 they come 35 apart. The steps of 5 land exactly on each due time, so a
  // late or early repeat would show.
  EXPECT_EQ(repeats, (std::vector<std::uint64_t>{1400, 1435, 1470, 1505}));
  // After a stall, one repeat, not a burst.
  EXPECT_EQ(pump.take({}, 3000).size(), 1u);
  // The next repeat counts from the late one, 3000 + 35 = 3035. Keeping to the old steps of 35
  // from 1505 would give one at 3010 and fail here.
  EXPECT_TRUE(pump.take({}, 3020).empty());
  // Releasing the key ends its repeats.
  pump.take({sdl_key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A)}, 3030);
  EXPECT_TRUE(pump.take({}, 5000).empty());
}

TEST(EventPump, OnlyTheLastKeyPressedRepeatsAndFocusEndsIt) {
  EventPump pump;
  pump.take({sdl_key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A), sdl_key(SDL_KEYDOWN, SDLK_b, SDL_SCANCODE_B)}, 0);
  auto out = pump.take({}, 400);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].key, SDLK_b);
  pump.take({sdl_key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A)}, 410);  // another key's release
  // Releasing a leaves b's timing alone: 400 + 35 = 435.
  EXPECT_EQ(pump.take({}, 435).size(), 1u);
  pump.take({sdl_window(SDL_WINDOWEVENT_FOCUS_LOST)}, 440);
  EXPECT_TRUE(pump.take({}, 2000).empty());
}

}  // namespace
}  // namespace ks2::client
