/*
 * Checks how WindowManager routes events, orders its stack and runs the open and close hooks of
 * its windows. Probe windows stand in for real ones: they write their calls to a shared log and
 * can be told how to answer. A test opens windows by key, sends events or calls the manager, then
 * compares the log, the sounds played and wm->order(), which runs from back to front. Windows live
 * on in the manager after closing, so settings made on a probe can outlast its time on screen.
 * Several cases have a hook change the stack while the manager is still working on it.
 */
#include "client/ui/manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/shell/reach.h"
#include "tests/support/golden.h"
#include "tests/support/pixels.h"
#include "tests/support/probe_windows.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui {
namespace {

using test::CarryWindow;
using test::DropWindow;
using test::motion;
using test::press;
using test::probe;
using test::ProbeWindow;
using test::release;
using Keys = std::vector<std::string>;

class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() {
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    // The log is created by its member initialiser, before this body runs, so the probe types can
    // share it here. The manager refers to the app, which therefore has to exist first.
    wm = std::make_unique<WindowManager>(*app, Character{}, nullptr, test::probe_types(log));
    // Wheel routing and hover cards ask this function for the pointer, so a test moves the pointer
    // by setting pointer_at.
    wm->pointer = [this] { return pointer_at; };
  }
  std::vector<std::string>& played() { return test::effect_audio(*app).played; }
  // The log and the sounds are cleared last, so that a test sees only what follows. Windows that
  // were already open stay open: calling this with no keys only clears the records.
  void open(const Keys& keys) {
    for (const auto& k : keys) wm->open(k);
    log->calls.clear();
    played().clear();
  }
  // The calls that reached content_event, in order.
  Keys content() const {
    Keys out;
    for (const auto& c : log->calls)
      if (c.rfind("content:", 0) == 0 || c.rfind("key:", 0) == 0) out.push_back(c);
    return out;
  }

 public:
  // These members are public because the knobs reach them through a ManagerTest reference, which a
  // derived test class may not do with protected ones. Destruction runs in reverse order, so the
  // manager goes before the app it refers to, and the app before the rig and the art.
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::shared_ptr<test::ProbeLog> log = std::make_shared<test::ProbeLog>();
  std::unique_ptr<WindowManager> wm;
  Point pointer_at{0, 0};
};

// Windows (240 x 160 unless modal): a at (40, 40), b at (120, 100), c at (200, 160);
// modal (160 x 90) at (320, 250). Points: A_ONLY (50, 80) lies on a alone, AB (150, 130)
// on a and b, EMPTY (700, 20) on none.
constexpr Point A_ONLY{50, 80}, AB{150, 130}, EMPTY{700, 20};

TEST_F(ManagerTest, RoutesEventsByKindAndStack) {
  struct Case {
    const char* name;
    Keys stack;
    // Runs after the windows are open and before the event is sent.
    std::function<void(ManagerTest&)> knobs;
    Event event;
    bool consumed;
    Keys reached;  // what content_event / content_key saw
    Keys order;    // the stack afterwards
  };
  const auto consume = [](const char* k) {
    return [k](ManagerTest& t) { probe(*t.wm, k).consume_press = true; };
  };
  const auto wants = [](const char* k) { return [k](ManagerTest& t) { probe(*t.wm, k).wants = true; }; };
  const auto none = [](ManagerTest&) {};
  // Only a left press raises a window; releases, motion, the wheel and the middle button leave the
  // order alone. A modal box takes presses and the wheel wherever the pointer is, but lets keys
  // through to a typing window behind it. Motion goes from the front window to the back one, which
  // is why b comes before a in the log.
  const Case cases[] = {
      {"nothing open", {}, none, press(A_ONLY), false, {}, {}},
      {"press on the front window",
       {"a", "b"},
       consume("b"),
       press(AB),
       true,
       {"content:b:down"},
       {"a", "b"}},
      {"press falls through to the window behind and raises it",
       {"a", "b"},
       consume("a"),
       press(A_ONLY),
       true,
       {"content:a:down"},
       {"b", "a"}},
      {"a press the content did not use is still the window's: consumed and raised",
       {"a", "b"},
       none,
       press({50, 60 + 40}),
       true,
       {"content:a:down"},
       {"b", "a"}},
      {"press outside every window", {"a", "b"}, none, press(EMPTY), false, {}, {"a", "b"}},
      {"release over a back window does not raise it",
       {"a", "b"},
       none,
       release(A_ONLY),
       true,
       {"content:a:up"},
       {"a", "b"}},
      {"modal takes a press anywhere", {"a", "modal"}, none, press(EMPTY), true, {}, {"a", "modal"}},
      {"modal takes a press on another window",
       {"a", "modal"},
       consume("a"),
       press(A_ONLY),
       true,
       {},
       {"a", "modal"}},
      {"modal takes the wheel", {"a", "modal"}, none, test::wheel(1), true, {}, {"a", "modal"}},
      {"key with no window typing", {"a", "b"}, none, test::key(SDLK_a), false, {}, {"a", "b"}},
      {"key to the frontmost typing window",
       {"a", "b", "c"},
       wants("a"),
       test::key(SDLK_a),
       true,
       {"key:a"},
       {"a", "b", "c"}},
      {"a modal box does not hold keys",
       {"a", "modal"},
       wants("a"),
       test::key(SDLK_a),
       true,
       {"key:a"},
       {"a", "modal"}},
      {"motion reaches every window and is never consumed",
       {"a", "b"},
       none,
       motion(AB),
       false,
       {"content:b:motion", "content:a:motion"},
       {"a", "b"}},
      {"key release never reaches a window",
       {"a"},
       none,
       [] {
         Event e = test::key(SDLK_a);
         e.type = EventType::KEYUP;
         return e;
       }(),
       false,
       {},
       {"a"}},
      {"middle press on a window is consumed, not raised",
       {"a", "b"},
       none,
       press(A_ONLY, 2),
       true,
       {},
       {"a", "b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new manager, because the stack and the flags set on the probes would
    // otherwise carry over into the next one.
    wm = std::make_unique<WindowManager>(*app, Character{}, nullptr, test::probe_types(log));
    wm->pointer = [this] { return pointer_at; };
    open(c.stack);
    c.knobs(*this);
    EXPECT_EQ(wm->handle_event(c.event), c.consumed);
    EXPECT_EQ(content(), c.reached);
    EXPECT_EQ(wm->order(), c.order);
  }
}

TEST_F(ManagerTest, WheelGoesToTheFrontWindowUnderThePointer) {
  open({"a", "b"});
  probe(*wm, "a").extent = {20, 5};
  probe(*wm, "b").extent = {20, 5};
  pointer_at = A_ONLY;
  EXPECT_TRUE(wm->handle_event(test::wheel(-1)));
  // One wheel step of -1 moves the scroll by 3.
  EXPECT_EQ(probe(*wm, "a").scroll, 3);
  pointer_at = AB;
  EXPECT_TRUE(wm->handle_event(test::wheel(-1)));
  EXPECT_EQ(probe(*wm, "b").scroll, 3);
  // At AB both windows lie under the pointer, but only b in front may scroll, so a keeps its 3.
  EXPECT_EQ(probe(*wm, "a").scroll, 3);
  pointer_at = EMPTY;
  EXPECT_FALSE(wm->handle_event(test::wheel(-1)));
}

TEST_F(ManagerTest, OpenCloseToggleAndTheirSounds) {
  // An unknown key is ignored everywhere: no window, no sound and no error.
  EXPECT_EQ(wm->get("nope"), nullptr);
  wm->open("nope");
  wm->toggle("nope");
  EXPECT_TRUE(played().empty());
  EXPECT_FALSE(wm->any_open());
  // get() builds a window on first use and returns the same one afterwards, without opening it.
  EXPECT_EQ(wm->get("a"), wm->get("a"));
  EXPECT_EQ(wm->get("a")->manager, wm.get());
  EXPECT_FALSE(wm->is_open("a"));

  wm->open("a");
  wm->open("b");
  // A close request left pending would make the next update close the window just after it was
  // raised; opening it again has to clear the request.
  probe(*wm, "a").want_close = true;
  wm->open("a");  // raise: silent, on_open again, request cleared
  EXPECT_EQ(wm->order(), (Keys{"b", "a"}));
  EXPECT_FALSE(probe(*wm, "a").want_close);
  // Three calls to open but two sounds: raising a window that is already open is silent.
  EXPECT_EQ(played(), (Keys{"Button01", "Button01"}));
  EXPECT_EQ(log->count("open:a"), 2u);
  wm->open("modal");
  wm->open("c");  // opened behind the modal box
  // A modal box stays last in the order, so c is placed just below it.
  EXPECT_EQ(wm->order(), (Keys{"b", "a", "c", "modal"}));
  EXPECT_EQ(wm->modal(), "modal");
  wm->toggle("c");
  EXPECT_FALSE(wm->is_open("c"));
  EXPECT_TRUE(wm->close_top());
  EXPECT_FALSE(wm->is_open("modal"));
  played().clear();
  log->calls.clear();
  wm->close_all();
  // close_all works from the back of the stack to the front, with one sound for each window.
  EXPECT_EQ(log->calls, (Keys{"close:b", "close:a"}));
  EXPECT_EQ(played(), (Keys{"Button03", "Button03"}));
  EXPECT_FALSE(wm->close_top());
  EXPECT_EQ(played().size(), 2u);
  // A second manager builds its own windows.
  WindowManager other(*app, Character{}, nullptr, test::probe_types(log));
  EXPECT_NE(other.get("a"), wm->get("a"));
}

// A closed window holds no frame of its own: the store lets it go after its idle rounds,
// and the window shows the same frame when it comes back, where it was left.
TEST_F(ManagerTest, AClosedWindowLetsItsFrameGoAndShowsItAgainOnItsReturn) {
  auto* store = reach::assets(*app)->store();
  // The surface is cleared to transparent first, so two shots differ only in what the manager
  // drew.
  const auto shot = [this] {
    gfx::Surface s = gfx::make_surface({800, 600}, true);
    gfx::fill(s.get(), {0, 0, 0, 0});
    wm->draw(s.get());
    return s;
  };
  wm->open("a");
  // The window is moved so that the later pixel comparison also proves its position was kept while
  // it was closed.
  probe(*wm, "a").rect.x += 30;  // dragged aside
  const gfx::Surface before = shot();
  wm->close("a");
  EXPECT_EQ(probe(*wm, "a").surf, nullptr);
  // The loop includes IDLE_ROUNDS itself and so runs one round more than that, enough to take the
  // frame past its idle limit.
  for (std::uint64_t r = 0; r <= assets::loader::IDLE_ROUNDS; ++r) store->next_round();
  EXPECT_EQ(store->surface_count(), 0u);
  wm->open("a");
  ASSERT_NE(probe(*wm, "a").surf, nullptr);
  EXPECT_TRUE(ks2::test::same_pixels(shot().get(), before.get()));
  // Raised while open, it keeps the frame it holds.
  SDL_Surface* held = probe(*wm, "a").surf;
  wm->open("a");
  EXPECT_EQ(probe(*wm, "a").surf, held);
}

TEST_F(ManagerTest, EscapeClosesTheFrontWindowWhateverItsKey) {
  // The front key is taken off the stack before the window's hook runs: the hook must
  // still find its window, however long the key.
  const std::string long_key(test::LONG_KEY);
  open({"a", long_key});
  EXPECT_TRUE(wm->close_top());
  EXPECT_EQ(log->calls, (Keys{"close:" + long_key}));
  EXPECT_EQ(played(), (Keys{"Button03"}));
  EXPECT_EQ(wm->order(), (Keys{"a"}));
}

TEST_F(ManagerTest, CloseHooksThatCloseOtherWindowsRunOnce) {
  open({"a", "b", "c"});
  // Closing a closes b as well: close_all must not drop b a second time.
  probe(*wm, "a").close_hook = [this] { wm->close("b"); };
  // a is closed first and its hook takes b away while the manager still has b to deal with. b must
  // then be skipped: one hook call and one sound for each window.
  wm->close_all();
  EXPECT_EQ(log->count("close:a"), 1u);
  EXPECT_EQ(log->count("close:b"), 1u);
  EXPECT_EQ(log->count("close:c"), 1u);
  EXPECT_EQ(played(), (Keys{"Button03", "Button03", "Button03"}));
  EXPECT_TRUE(wm->order().empty());

  // Reaping: a and c ask to close; a's hook closes c first.
  open({"a", "b", "c"});
  probe(*wm, "a").want_close = true;
  probe(*wm, "c").want_close = true;
  probe(*wm, "a").close_hook = [this] { wm->close("c"); };
  // update() closes the windows that asked for it and updates those that are left, so b is updated
  // once and c, already closed by a's hook, is not closed again.
  wm->update(0.016);
  EXPECT_EQ(log->count("close:a"), 1u);
  EXPECT_EQ(log->count("close:c"), 1u);
  EXPECT_EQ(wm->order(), (Keys{"b"}));
  EXPECT_EQ(played().size(), 2u);
  EXPECT_EQ(log->count("update:b"), 1u);

  // A hook that reopens its own window during close_all leaves it open, closed once.
  open({"a"});
  probe(*wm, "a").close_hook = [this] { wm->open("a"); };
  // close_all has to stop at the windows that were open when it began. Going on until the stack is
  // empty would never end with a hook like this one.
  wm->close_all();
  EXPECT_EQ(log->count("close:a"), 1u);
  EXPECT_TRUE(wm->is_open("a"));
}

TEST_F(ManagerTest, APressThatOpensAWindowLeavesItInFront) {
  open({"a", "b"});
  auto& a = probe(*wm, "a");
  a.consume_press = true;
  a.press_hook = [this] { wm->open("c"); };
  // The press hook opens c while the press is still being handled, which gives a, b, c. Raising a
  // to the very front afterwards would cover the new window.
  EXPECT_TRUE(wm->handle_event(press(A_ONLY)));
  // a is raised above b (the stack before the press) but stays under c, which it opened.
  EXPECT_EQ(wm->order(), (Keys{"b", "a", "c"}));

  open({});
  // Empties the stack so that a and b can be opened in the first order again; the reference to a
  // stays valid, as the manager keeps closed windows.
  wm->close_all();
  open({"a", "b"});
  a.press_hook = [this] { wm->open("modal"); };
  wm->handle_event(press(A_ONLY));
  EXPECT_EQ(wm->order(), (Keys{"b", "a", "modal"}));
}

TEST_F(ManagerTest, CrossWindowDrops) {
  constexpr Point IN_DST{410, 350}, IN_SRC{30, 350}, IN_INERT{410, 100};
  struct Case {
    const char* name;
    Keys stack;
    Point at;
    bool carrying;
    bool answer;
    bool consumed;
    int drops;
    int cancels;
    bool source_saw_release;
  };
  // Once another window takes the release, the carry is cancelled at its source whether the drop
  // was accepted, refused or not supported. Over its own window the source gets the release itself
  // and nothing is cancelled. Over empty screen the event is not consumed and the carry goes on.
  // With nothing carried, the release is an ordinary one for the window under it.
  const Case cases[] = {
      {"accepted", {"src", "dst"}, IN_DST, true, true, true, 1, 1, false},
      {"refused", {"src", "dst"}, IN_DST, true, false, true, 1, 1, false},
      {"no accept_drop hook", {"src", "inert"}, IN_INERT, true, true, true, 0, 1, false},
      {"over its own window", {"src", "dst"}, IN_SRC, true, true, true, 0, 0, true},
      {"over empty screen", {"src", "dst"}, EMPTY, true, true, false, 0, 0, false},
      {"nothing carried", {"src", "dst"}, IN_DST, false, true, true, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wm = std::make_unique<WindowManager>(*app, Character{}, nullptr, test::probe_types(log));
    open(c.stack);
    auto& src = probe<CarryWindow>(*wm, "src");
    // In the case without an accept_drop hook dst is not open; asking for it only builds it, so
    // its list of drops can still be checked.
    auto& dst = probe<DropWindow>(*wm, "dst");
    if (c.carrying) src.carry = Carry{"bag", 7};
    dst.answer = c.answer;
    EXPECT_EQ(wm->handle_event(release(c.at)), c.consumed);
    EXPECT_EQ(static_cast<int>(dst.drops.size()), c.drops);
    if (c.drops) {
      EXPECT_EQ(dst.drops[0].first, (Carry{"bag", 7}));
      EXPECT_EQ(dst.drops[0].second, (Point{10, 50}));  // in the target's own coordinates
    }
    EXPECT_EQ(src.cancels, c.cancels);
    // The comparison turns the count into a bool, to be matched with the flag in the table.
    EXPECT_EQ(log->count("content:src:up") == 1, c.source_saw_release);
  }
}

TEST_F(ManagerTest, AModalBoxOpeningDuringADragEndsIt) {
  open({"src", "a"});
  auto& src = probe<CarryWindow>(*wm, "src");
  src.carry = Carry{"vault", 3};
  auto& a = probe(*wm, "a");
  wm->handle_event(press({100, 45}));  // a's title band: a drag starts
  ASSERT_TRUE(a.dragging());
  wm->open("modal");
  // Opening the box ends both kinds of drag at once: the item carried from src and the window move
  // of a.
  EXPECT_EQ(src.cancels, 1);
  EXPECT_FALSE(src.carry);
  EXPECT_FALSE(a.dragging());
  const Rect before = a.rect;
  wm->handle_event(motion({300, 300}));
  EXPECT_EQ(a.rect, before);  // nothing stays stuck to the pointer
  // The release goes to the box, never to the window behind.
  EXPECT_TRUE(wm->handle_event(release({300, 300})));
  EXPECT_EQ(log->count("content:a:up"), 0u);
  // A non-modal window opening leaves drags alone.
  wm->close_all();
  open({"src"});
  src.carry = Carry{"bag", 1};
  wm->open("b");
  // Still the 1 from the modal box above, since opening b has added no cancel of its own.
  EXPECT_EQ(src.cancels, 1);
  EXPECT_TRUE(src.carry);
}

// A plain opaque block of 30 x 20 at the point it is given, so one pixel tells whose card was
// drawn.
class Card final : public HoverCard {
 public:
  explicit Card(Colour c) : c_(c) {}
  void draw_at(SDL_Surface* surface, App&, Point p) const override {
    SDL_Rect r{p.x, p.y, 30, 20};
    SDL_FillRect(surface, &r, SDL_MapRGBA(surface->format, c_.r, c_.g, c_.b, 255));
  }

 private:
  Colour c_;
};

TEST_F(ManagerTest, DrawsWindowsBackToFrontAndOnlyTheFrontmostHoverCard) {
  open({"a", "b", "c", "modal"});
  probe(*wm, "a").tooltip = std::make_shared<Card>(Colour{255, 0, 0});
  probe(*wm, "b").tooltip = std::make_shared<Card>(Colour{0, 255, 0});
  // The pointer is away from the windows, so the pixel read at (610, 50) can only get its colour
  // from a card.
  pointer_at = {600, 40};
  auto layer = gfx::make_surface({800, 600}, true);
  wm->draw(layer.get());
  // Neither modal nor c has a card, so b is the frontmost window with one and hides a's.
  EXPECT_EQ(gfx::pixel(layer.get(), 610, 50), (gfx::Rgba{0, 255, 0, 255}));
  EXPECT_TRUE(test::matches_golden(layer.get(), "window_manager_stack"));
  probe(*wm, "b").tooltip.reset();
  wm->draw(layer.get());
  EXPECT_EQ(gfx::pixel(layer.get(), 610, 50), (gfx::Rgba{255, 0, 0, 255}));
}

// A closed window takes its hover card with it: opened again, it shows no card of what
// the pointer was over before it closed until the pointer hovers something anew.
TEST_F(ManagerTest, AClosedWindowsHoverCardDoesNotComeBackWithIt) {
  open({"a"});
  probe(*wm, "a").tooltip = std::make_shared<Card>(Colour{255, 0, 0});
  pointer_at = {600, 40};
  wm->close("a");
  wm->open("a");
  EXPECT_FALSE(probe(*wm, "a").tooltip);
  auto layer = gfx::make_surface({800, 600}, true);
  gfx::fill(layer.get(), {0, 0, 0, 0});
  // draw_tip draws the card without the windows, so a pixel still transparent afterwards means
  // there was no card.
  wm->draw_tip(layer.get());
  EXPECT_EQ(gfx::pixel(layer.get(), 610, 50).a, 0);
}

TEST_F(ManagerTest, QuestionsAndBlur) {
  open({"a", "b"});
  EXPECT_TRUE(wm->covers(AB));
  EXPECT_FALSE(wm->covers(EMPTY));
  EXPECT_FALSE(wm->wants_keys());
  probe(*wm, "a").wants = true;
  // One open window that wants keys is enough, even when it is not in front.
  EXPECT_TRUE(wm->wants_keys());
  probe(*wm, "a").focus = std::string("name");
  probe(*wm, "b").focus = true;
  wm->blur();
  // blur() reaches all open windows. A field name becomes empty, while a focus held as a bool
  // stays a bool and turns false.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(probe(*wm, "a").focus));
  EXPECT_EQ(std::get<bool>(probe(*wm, "b").focus), false);
  EXPECT_EQ(wm->modal(), std::nullopt);
}

TEST_F(ManagerTest, CloseBoxClickAndRightPressCloseThroughTheManager) {
  open({"a", "b"});
  // b starts at (120, 100) and is 240 wide, so this point is in its top right corner. The close
  // box needs the press and the release.
  EXPECT_TRUE(wm->handle_event(press({120 + 230, 100 + 5})));
  EXPECT_TRUE(wm->handle_event(release({120 + 230, 100 + 5})));
  EXPECT_FALSE(wm->is_open("b"));
  EXPECT_EQ(played(), (Keys{"Button03"}));
  // A right press closes the window under the pointer at once, with no release needed.
  EXPECT_TRUE(wm->handle_event(press(A_ONLY, 3)));
  EXPECT_FALSE(wm->any_open());
}

}  // namespace
}  // namespace ks2::client::ui
