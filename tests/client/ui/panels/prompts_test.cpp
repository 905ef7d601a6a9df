// The prompt boxes on generated art: their frame and place, the key filters and amounts
// as tables, the asks (confirm, cancel, a second ask, an ask from a confirm) with
// recording askers, what the boxes send over a real session, and golden images.
#include "client/ui/panels/prompts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/toast.h"
#include "rules/guilds/wire.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
using namespace test::art;
namespace ns = net::session;

// "system/MapMenu.MDA" up to the prompt's frame 35: the field and the two labels painted in.
void write_prompt_art(test::KitArt& art) {
  test::SheetWriter sheet;
  for (int f = 0; f < 35; ++f) sheet.add("pad" + std::to_string(f), block(8, 8, box(8, 8, 5, 6)));
  const int w = GuildNameWindow::W, h = GuildNameWindow::H;
  Grid g = box(w, h, 40, 200);
  const Rect f = GuildNameWindow::FIELD, c = GuildNameWindow::CONFIRM, x = GuildNameWindow::CANCEL;
  paint(g, w, f.x, f.y, f.w, f.h, 12);
  paint(g, w, c.x, c.y, c.w, c.h, 90);
  paint(g, w, x.x, x.y, x.w, x.h, 90);
  sheet.add("prompt", block(w, h, g));
  art.write_raw("system/MapMenu.MDA", sheet.bytes());
}

// A world with a notice box.
class NoticeWorld final : public test::TestWorld {
 public:
  NoticeWorld() : TestWorld({7, "Mira"}, {}) {}
  Toast* toast() override { return &box; }
  Toast box;
};

class PromptTest : public ::testing::Test {
 protected:
  PromptTest() {
    test::write_window_art(art);
    write_prompt_art(art);
    app = test::make_kit_app(rig, art);
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  template <class T>
  T& open(std::string_view key) {
    wm->open(key);
    return dynamic_cast<T&>(*wm->get(key));
  }
  Point at(const Window& w, Rect box) { return {w.rect.x + box.x + 2, w.rect.y + box.y + 2}; }
  void click(const Window& w, Rect down, Rect up) {
    wm->handle_event(press(at(w, down)));
    wm->handle_event(release(at(w, up)));
  }
  bool key(std::int32_t code, std::string typed = {}) {
    return wm->handle_event(test::key_down(code, std::move(typed)));
  }
  std::vector<std::string>& played() { return test::effect_audio(*app).played; }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  NoticeWorld world;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(PromptTest, EveryBoxSharesTheCentredModalFrame) {
  for (const std::string_view key :
       {"guildname", "shopname", "rename", "guilddonate", "redeemamount", "bankamount", "bankpin"}) {
    SCOPED_TRACE(key);
    wm->open(key);
    Window* w = wm->get(key);
    ASSERT_TRUE(dynamic_cast<GuildNameWindow*>(w));
    EXPECT_EQ(w->key(), key);
    EXPECT_EQ(w->rect, (Rect{260, 247, 279, 105}));
    EXPECT_TRUE(w->traits().modal);
    EXPECT_FALSE(w->traits().closable);
    EXPECT_EQ(w->traits().drag_h, 0);
    EXPECT_TRUE(w->wants_keys());
    wm->close(key);
  }
}

// Each row: the box, the field before, the key and its typed text, whether it is used,
// the field after.
TEST_F(PromptTest, KeyFilters) {
  struct Case {
    std::string_view key;
    std::string before;
    std::int32_t code;
    std::string typed;
    bool used;
    std::string after;
  };
  const std::string twelve(12, 'a');
  const Case cases[] = {
      {"guildname", "", 'a', "a", true, "a"},
      {"guildname", "", ' ', " ", true, " "},
      {"guildname", "O", '\'', "'", true, "O'"},
      {"guildname", "O", '-', "-", true, "O-"},
      {"guildname", "O", '_', "_", false, "O"},
      {"guildname", "O", 0, "\u00e9", false, "O"},
      {"guildname", "O", 0, "\u9f99", false, "O"},
      {"guildname", twelve, 'b', "b", false, twelve},
      {"guildname", "", SDLK_BACKSPACE, "", true, ""},
      {"guildname", "ab", SDLK_BACKSPACE, "", true, "a"},
      {"guildname", "", SDLK_F5, "", false, ""},
      // An input method's commit: each character alone, up to the field's room.
      {"guildname", "", 0, "Oak!Leaf", true, "OakLeaf"},
      {"guildname", "abcdefghij", 0, "klmn", true, "abcdefghijkl"},
      {"guildname", "", 0, "!?", false, ""},
      {"shopname", "", '@', "@", true, "@"},
      {"shopname", "", '#', "#", true, "#"},
      {"shopname", "", 0, "\u00e9", false, ""},
      {"shopname", "", 0, "\x7f", false, ""},
      {"shopname", std::string(20, 's'), 's', "s", false, std::string(20, 's')},
      {"rename", "Ann", '_', "_", true, "Ann_"},
      {"rename", "Ann", '\'', "'", false, "Ann"},
      {"rename", "Ann", 0, "\u9f99", true, "Ann\u9f99"},
      {"rename", std::string(14, 'n'), 0, "\u9f99", false, std::string(14, 'n')},
      {"guilddonate", "1", '2', "2", true, "12"},
      {"guilddonate", "1", 'a', "a", false, "1"},
      {"guilddonate", "1", ' ', " ", false, "1"},
      {"guilddonate", "1", 0, "\u0663", false, "1"},  // an Arabic-Indic digit
      {"guilddonate", "1", 0, "2x3", true, "123"},
      {"guilddonate", "123456789", 0, "12", true, "1234567891"},
      {"redeemamount", "123456789", '1', "1", false, "123456789"},
      {"bankamount", "123456789", '1', "1", true, "1234567891"},
      {"bankpin", "123456", '7', "7", false, "123456"},
      {"bankpin", "0", '0', "0", true, "00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " '" + c.before + "' + '" + c.typed + "'");
    auto& w = open<GuildNameWindow>(c.key);
    w.name = c.before;
    EXPECT_EQ(key(c.code, c.typed), c.used);
    EXPECT_EQ(w.name, c.after);
    wm->close(c.key);
  }
}

TEST_F(PromptTest, AmountsReadAndShow) {
  const std::pair<std::string_view, std::optional<std::uint64_t>> reads[] = {
      {"", std::nullopt},
      {"12a", std::nullopt},
      {"0042", 42},
      {"000", 0},
      {"4294967295", 4294967295ULL},
      {"4294967296", 4294967295ULL},
      {"9999999999", 4294967295ULL},
      {"99999999999999999999999", 4294967295ULL},
  };
  for (const auto& [typed, want] : reads) EXPECT_EQ(typed_amount(typed), want) << typed;
  EXPECT_EQ(tidy_name("  Oak   Leaf \t"), "Oak Leaf");
  // What the donation box draws in its field (before the caret).
  struct Shown : GuildDonateWindow {
    using GuildDonateWindow::field_text;
    using GuildDonateWindow::GuildDonateWindow;
  };
  auto w = make_window<Shown>(*app, Character{});
  const std::pair<std::string, std::string> shown[] = {
      {"", ""}, {"0042", "42"}, {"000", "0"}, {"0012500", "12,500"}, {"9999999999", "9,999,999,999"}};
  for (const auto& [typed, want] : shown) {
    w->name = typed;
    EXPECT_EQ(w->field_text(), want) << typed;
  }
}

TEST_F(PromptTest, ClicksActOnlyWhenPressAndReleaseMeetOnOneLabel) {
  auto& w = open<GuildNameWindow>("guildname");
  played().clear();
  click(w, GuildNameWindow::CONFIRM, GuildNameWindow::CANCEL);
  EXPECT_TRUE(wm->is_open("guildname"));
  EXPECT_FALSE(w.pressed);
  click(w, {5, 5, 1, 1}, GuildNameWindow::CONFIRM);
  EXPECT_TRUE(wm->is_open("guildname"));
  EXPECT_TRUE(played().empty());
  // A click outside the modal box is swallowed and does nothing.
  EXPECT_TRUE(wm->handle_event(press({10, 10})));
  EXPECT_TRUE(wm->is_open("guildname"));
  // Empty or blank: Confirm keeps the box; Cancel closes it.
  w.name = "   ";
  click(w, GuildNameWindow::CONFIRM, GuildNameWindow::CONFIRM);
  EXPECT_TRUE(wm->is_open("guildname"));
  click(w, GuildNameWindow::CANCEL, GuildNameWindow::CANCEL);
  EXPECT_FALSE(wm->is_open("guildname"));
  EXPECT_EQ(played(), (std::vector<std::string>{"Button01", "Button01", "Button03"}));
  // Opened again: an empty field and no lit label; Escape closes without sending.
  w.hot = "confirm";
  w.open_for(7);
  EXPECT_EQ(w.name, "");
  EXPECT_FALSE(w.hot);
  wm->open("guildname");
  EXPECT_TRUE(key(SDLK_ESCAPE));
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("guildname"));
}

// A recording asker: what each callable received, in order.
struct Asker {
  std::vector<std::string> heard;
  std::function<void(std::int64_t)> amount(std::string tag) {
    return [this, tag](std::int64_t n) { heard.push_back(tag + " " + std::to_string(n)); };
  }
  std::function<void(std::string)> pin(std::string tag) {
    return [this, tag](std::string p) { heard.push_back(tag + " " + p); };
  }
  std::function<void()> cancel(std::string tag) {
    return [this, tag] { heard.push_back(tag + " cancel"); };
  }
};

TEST_F(PromptTest, AmountAsksConfirmCancelAndAskAgain) {
  Asker a;
  auto& box = open<BankAmountWindow>("bankamount");
  box.open_for("", a.amount("first"), a.cancel("first"));
  EXPECT_EQ(box.prompt, "How much?");
  // Zero does nothing; Escape then gives the ask up.
  key('0', "0");
  key('0', "0");
  key(SDLK_RETURN);
  EXPECT_TRUE(wm->is_open("bankamount"));
  key(SDLK_ESCAPE);
  wm->update(0.0);
  EXPECT_EQ(a.heard, (std::vector<std::string>{"first cancel"}));
  // A confirmed figure is handed on, capped, and the cancel never runs.
  wm->open("bankamount");
  box.open_for("Split how many?", a.amount("split"), a.cancel("split"));
  EXPECT_EQ(box.name, "");
  key(0, "9999999999");
  key(SDLK_KP_ENTER);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("bankamount"));
  EXPECT_EQ(a.heard.back(), "split 4294967295");
  EXPECT_EQ(a.heard.size(), 2u);
  // A second asker while the box is up: the first ask's cancel runs (nothing left stuck).
  wm->open("bankamount");
  box.open_for("Deposit?", a.amount("deposit"), a.cancel("deposit"));
  wm->open("bankamount");
  box.open_for("How many?", a.amount("mall"));
  EXPECT_EQ(a.heard.back(), "deposit cancel");
  EXPECT_EQ(box.prompt, "How many?");
  // A confirm that asks again keeps the box up with the new ask, and no cancel runs.
  box.on_confirm = [&](std::int64_t n) {
    a.heard.push_back("chain " + std::to_string(n));
    wm->open("bankamount");
    box.open_for("And again?", a.amount("again"), a.cancel("again"));
  };
  key(0, "0042");
  key(SDLK_RETURN);
  wm->update(0.0);
  EXPECT_TRUE(wm->is_open("bankamount"));
  EXPECT_EQ(box.prompt, "And again?");
  EXPECT_EQ(box.name, "");
  EXPECT_EQ(a.heard.back(), "chain 42");
  // No confirm callable: a valid entry still counts as answered.
  box.on_confirm = nullptr;
  key('5', "5");
  key(SDLK_RETURN);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("bankamount"));
  EXPECT_EQ(a.heard.back(), "chain 42");
  EXPECT_FALSE(box.on_cancel);
}

TEST_F(PromptTest, PinAsksKeepLeadingZerosChainAndForgetTheDigits) {
  Asker a;
  auto& box = open<BankPinWindow>("bankpin");
  EXPECT_FALSE(dynamic_cast<AmountWindow*>(static_cast<Window*>(&box)));
  // The field's buffer starts out without digits, so that any digit found in it later was
  // typed (a PIN fits the buffer it has, which never moves).
  box.name.assign(box.name.capacity(), 'x');
  box.name.clear();
  box.open_for("Choose a 4 to 6 digit PIN", [&](std::string pin) {
    a.heard.push_back("first " + pin);
    wm->open("bankpin");
    box.open_for("Enter the PIN again", a.pin("again"), a.cancel("again"));
  });
  key(SDLK_RETURN);  // no digit at all: the box says what it takes
  EXPECT_EQ(world.box.text(), PIN_DIGITS_LINE);
  EXPECT_TRUE(world.box.visible());
  world.box.hide();
  key(0, "007");
  key(SDLK_RETURN);  // three digits: nothing goes, and the same word
  EXPECT_TRUE(a.heard.empty());
  EXPECT_TRUE(world.box.visible());
  EXPECT_TRUE(wm->is_open("bankpin"));
  key('0', "0");
  key(SDLK_RETURN);
  wm->update(0.0);
  EXPECT_TRUE(wm->is_open("bankpin"));
  EXPECT_EQ(box.prompt, "Enter the PIN again");
  EXPECT_EQ(a.heard, (std::vector<std::string>{"first 0070"}));
  // The box stayed up for the next ask, and its field keeps no trace of the first digits.
  const auto traces = [&] {
    return std::string_view(box.name.data(), box.name.capacity()).find_first_of("0123456789");
  };
  EXPECT_EQ(box.name, "");
  EXPECT_EQ(traces(), std::string_view::npos);
  // A second asker replacing a half-typed ask leaves none either.
  key(0, "4567");
  box.open_for("Enter the PIN again", a.pin("again"), a.cancel("again"));
  EXPECT_EQ(traces(), std::string_view::npos);
  key(0, "123");
  key(SDLK_ESCAPE);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("bankpin"));
  EXPECT_EQ(a.heard.back(), "again cancel");
  EXPECT_EQ(box.name, "");  // the close forgot the typed digits
}

TEST_F(PromptTest, WhatTheBoxesSend) {
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  rig.probe->session->real_session = &rec.session();
  auto& found = open<GuildNameWindow>("guildname");
  found.open_for(9003);
  key(0, " Oak  Leaf ");
  key(SDLK_RETURN);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("guildname"));
  auto& donate = open<GuildDonateWindow>("guilddonate");
  donate.open_for(7);
  key(0, "9999999999");
  click(donate, GuildNameWindow::CONFIRM, GuildNameWindow::CONFIRM);
  wm->update(0.0);
  // The rename: refused by the name rule first (shown on one line, the box stays open).
  auto& rename = open<RenameWindow>("rename");
  rename.open_for(12);
  key(0, "x");
  key(SDLK_RETURN);
  EXPECT_TRUE(wm->is_open("rename"));
  std::string shown = *rules::charnames::refusal("x");
  std::replace(shown.begin(), shown.end(), '\n', ' ');
  EXPECT_EQ(world.box.text(), shown);
  EXPECT_NE(shown, *rules::charnames::refusal("x"));  // the rule's line held a break
  key(SDLK_BACKSPACE);
  key(0, " Mira  Bell ");
  key(SDLK_RETURN);
  EXPECT_TRUE(wm->is_open("rename"));  // two blanks inside are judged by the rule
  rename.name = " Mira_Bell ";
  key(SDLK_RETURN);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("rename"));
  // The amount box sends nothing itself; the mall count's callable would.
  auto& amount = open<BankAmountWindow>("bankamount");
  amount.open_for("How many?", [&](std::int64_t n) { rec.session().buy_mall_item(1, 2, n, 1); });
  key(0, "3");
  key(SDLK_RETURN);
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_GUILD, ns::SUB_GUILD_REQUEST));
  EXPECT_EQ(got[0].body, rules::guilds::request_body(rules::guilds::ACTION_FOUND, 9003, "Oak Leaf"));
  EXPECT_EQ(got[1].body, rules::guilds::request_body(rules::guilds::ACTION_DONATE, 4294967295U));
  EXPECT_EQ(got[2].key(), std::make_pair(ns::OP_WORLD, ns::SUB_RENAME));
  EXPECT_EQ(got[2].body, rules::charnames::encode("Mira_Bell", 16));
  EXPECT_EQ(got[3].key(), std::make_pair(ns::OP_STATUS, ns::SUB_MALL_BUY));
  EXPECT_EQ(got[3].body, test::u32s({1, 2, 3, 1}));
}

TEST_F(PromptTest, WithoutASessionTheBoxesCloseAndSendNothing) {
  for (const std::string_view key_name : {"guildname", "guilddonate", "rename"}) {
    auto& w = open<GuildNameWindow>(key_name);
    w.open_for(1);
    key(0, key_name == "guilddonate" ? "50" : "Wren");
    key(SDLK_RETURN);
    wm->update(0.0);
    EXPECT_FALSE(wm->is_open(key_name)) << key_name;
  }
}

// A vendor-shop window that records what the shop-name box hands it.
class FakeVendor final : public Window, public ShopOwner {
 public:
  using Window::Window;
  void set_shop_name(std::string n) override { shop_name = std::move(n); }
  void open_shop() override { ++opened; }
  std::string shop_name;
  int opened = 0;
};

TEST_F(PromptTest, TheShopNameGoesToTheVendorWindow) {
  std::vector<WindowType> entries{*window_types().find("shopname")};
  WindowType vendor{"vendor", "FakeVendor", false, true, {}};
  vendor.make = [](App& a, const Character& c) -> std::unique_ptr<Window> {
    return make_window<FakeVendor>(a, c);
  };
  entries.push_back(vendor);
  const WindowTypes types(entries);
  WindowManager own(*app, Character{}, &world, types);
  own.open("shopname");
  auto& box = dynamic_cast<ShopNameWindow&>(*own.get("shopname"));
  box.open_for(std::string(25, 'S'));
  EXPECT_EQ(box.name, std::string(20, 'S'));
  box.open_for();
  EXPECT_EQ(box.name, "");
  box.name = "   ";
  box._confirm();
  EXPECT_FALSE(box.want_close);
  EXPECT_EQ(world.box.text(), SHOP_NAME_FIRST_LINE);  // a name of blanks is not taken in silence
  box.name = " Best   Buys  ";
  box._confirm();
  EXPECT_TRUE(box.want_close);
  auto& shop = dynamic_cast<FakeVendor&>(*own.get("vendor"));
  EXPECT_EQ(shop.shop_name, "Best Buys");
  EXPECT_EQ(shop.opened, 1);
}

TEST_F(PromptTest, GoldenImages) {
  auto& name = open<GuildNameWindow>("guildname");
  key(0, "Oak Leaf");
  // Confirm pressed and the pointer over Cancel: only Confirm is lit.
  wm->handle_event(press(at(name, GuildNameWindow::CONFIRM)));
  wm->handle_event(motion(at(name, GuildNameWindow::CANCEL)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "prompt_guild_name"));
  const Point confirm = at(name, GuildNameWindow::CONFIRM), cancel = at(name, GuildNameWindow::CANCEL);
  gfx::Surface plain = gfx::make_surface({800, 600}, false);
  wm->handle_event(release({0, 0}));
  name.pressed.reset();
  name.hot.reset();
  wm->draw(plain.get());
  EXPECT_NE(gfx::pixel(s.get(), confirm.x, confirm.y), gfx::pixel(plain.get(), confirm.x, confirm.y));
  EXPECT_EQ(gfx::pixel(s.get(), cancel.x, cancel.y), gfx::pixel(plain.get(), cancel.x, cancel.y));
  wm->close("guildname");

  auto& pin = open<BankPinWindow>("bankpin");
  pin.open_for("Enter your PIN", {});
  key(0, "0451");
  wm->handle_event(motion(at(pin, GuildNameWindow::CANCEL)));
  gfx::Surface p = gfx::make_surface({800, 600}, false);
  wm->draw(p.get());
  EXPECT_TRUE(test::matches_golden(p.get(), "prompt_bank_pin"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
