// The Equipment window over generated art and a small item table: its geometry, the
// double click, every road of the use action in and out of a fight, drops and splits
// that re-check their slot, dragging, the Sort blockers, the request bodies as the
// scripted TLS server receives them, and golden images of the page.
#include "client/ui/panels/equipment/window.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "client/net/session.h"
#include "client/shell/events.h"
#include "client/ui/manager.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/toast.h"
#include "core/bytes.h"
#include "rules/items/bond.h"
#include "rules/items/chests.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/sacks.h"
#include "rules/postbox.h"
#include "tests/support/golden.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using core::Json;
namespace items = rules::items;
using Bag = std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>;

constexpr std::int64_t HELM = 101, SWORD = 102, HERB = 103, ROLL = 104;

// A world that records every item prompt asked of it.
class PromptWorld final : public test::TestWorld, public ItemPromptHost {
 public:
  PromptWorld() : TestWorld({}, {}) {}
  Toast* toast() override { return &notices; }
  bool in_fight() const override { return fighting; }
  bool note(std::string what) {
    asked.push_back(std::move(what));
    return true;
  }
  bool open_composer(std::int64_t s) override { return note("composer " + std::to_string(s)); }
  bool use_scroll(std::int64_t s, std::int64_t, bool quick) override {
    return note("scroll " + std::to_string(s) + (quick ? " quick" : ""));
  }
  bool confirm_windseeker(std::int64_t s, std::int64_t) override {
    return note("windseeker " + std::to_string(s));
  }
  bool confirm_crystal(std::int64_t s, std::int64_t) override { return note("crystal " + std::to_string(s)); }
  bool ask_packet(std::int64_t s) override { return note("packet " + std::to_string(s)); }
  bool open_sack(std::int64_t s, std::int64_t) override { return note("sack " + std::to_string(s)); }
  bool open_store(std::int64_t s, std::int64_t) override { return note("store " + std::to_string(s)); }
  bool confirm_medal(std::int64_t s, std::int64_t) override { return note("medal " + std::to_string(s)); }
  bool confirm_hero_medal(std::int64_t s) override { return note("hero " + std::to_string(s)); }
  bool use_ticket(std::int64_t s) override { return note("ticket " + std::to_string(s)); }
  bool confirm_use(std::int64_t s, std::int64_t) override { return note("confirm " + std::to_string(s)); }
  std::optional<bool> link_to_chat(std::string_view kind, std::int64_t s, std::string_view name) override {
    note("link " + std::string(kind) + " " + std::to_string(s) + " " + std::string(name));
    return true;
  }

  bool fighting = false;
  Toast notices;
  std::vector<std::string> asked;
};

// The window's art: the panel (frame 4) and the two letter frames (49) of MapMenu, the
// Use and Drop buttons (86 to 89) of MapButton, the twelve page tabs of MapButton02.
void write_equipment_art(test::KitArt& art) {
  using namespace test::art;
  test::SheetWriter menu;
  for (int f = 0; f < 50; ++f) {
    if (f == 4) {
      Grid g = box(380, 440, 40, 200);
      for (const auto& [name, b] : EquipmentWindow::EQUIP) paint(g, 380, b.x, b.y, b.w, b.h, 12);
      for (int i = 0; i < 24; ++i) {
        const Rect r = EquipmentWindow::_slot_rect(i);
        paint(g, 380, r.x, r.y, r.w, r.h, 12);
      }
      paint(g, 380, 207, 120, 134, 21, 8);
      paint(g, 380, 207, 207, 134, 21, 8);
      paint(g, 380, 293, 372, 62, 20, 150);
      menu.add("panel", block(380, 440, g));
    } else if (f == 49) {
      menu.add("letters", block(220, 392, box(220, 392, 44, 200)));
    } else {
      menu.add("pad" + std::to_string(f), block(8, 8, box(8, 8, 5, 6)));
    }
  }
  art.write_raw("system/MapMenu.MDA", menu.bytes());
  test::SheetWriter buttons;
  for (int f = 0; f < 90; ++f) {
    const bool ours = f >= 86;
    buttons.add("b" + std::to_string(f),
                ours ? block(50, 20, box(50, 20, 60 + 10 * (f - 86), 210)) : block(8, 8, box(8, 8, 5, 6)));
  }
  art.write_raw("system/MapButton.MDA", buttons.bytes());
  test::SheetWriter tabs;
  for (int f = 0; f < 12; ++f) tabs.add("t" + std::to_string(f), block(24, 41, box(24, 41, 90 + 7 * f, 220)));
  art.write_raw("system/MapButton02.mda", tabs.bytes());
}

Event held_motion(Point p) {
  Event e = test::motion(p);
  e.buttons = SDL_BUTTON_LMASK;
  return e;
}

class EquipmentTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    Json table = Json::array();
    const auto add = [&](std::int64_t id, const std::string& name, int icon, std::optional<std::string> slot,
                         bool stack = false) {
      Json e = entry(id, name);
      e["icon"] = icon;
      if (slot) e["equip"] = {{"slot", *slot}};
      if (stack) {
        e["stackable"] = true;
        e["max_stack"] = 50;
      }
      table.push_back(e);
    };
    add(HELM, "Bronze Helm", 0, "helmet");
    add(SWORD, "Short Sword", 1, "weapon");
    add(HERB, "Herb", 2, std::nullopt, true);
    add(ROLL, "", 3, std::nullopt);
    put_items("items.json", table);
    test::write_window_art(art);
    write_equipment_art(art);
    app = test::make_kit_app(rig, art);
    world = std::make_shared<PromptWorld>();
    app->active = world;
    rig.probe->session->real_session = &offline.s;
    wm = std::make_unique<WindowManager>(*app, Character{}, world.get());
  }
  void TearDown() override {
    wm.reset();
    app->active.reset();
    world.reset();
    app.reset();
    test::ItemTablesTest::TearDown();
  }
  EquipmentWindow& open() {
    wm->open("inventory");
    return dynamic_cast<EquipmentWindow&>(*wm->get("inventory"));
  }
  Point at(const EquipmentWindow& w, Point local) const { return {w.rect.x + local.x, w.rect.y + local.y}; }
  Point slot_point(int i) const {
    const Rect r = EquipmentWindow::_slot_rect(i);
    return {r.x + 5, r.y + 5};
  }
  std::vector<std::string>& played() { return test::effect_audio(*app).played; }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::shared_ptr<PromptWorld> world;
  std::unique_ptr<WindowManager> wm;
  test::OfflineSession offline;
};

TEST_F(EquipmentTest, GeometryAndHitTests) {
  EXPECT_EQ(EquipmentWindow::_slot_rect(7), (Rect{83, 307, 34, 34}));
  EXPECT_EQ(EquipmentWindow::_slot_rect(23), (Rect{243, 387, 34, 34}));
  const struct {
    Point p;
    std::optional<int> slot;
    std::optional<std::string> box;
    std::optional<int> tab;
    bool keeps;
  } cases[] = {
      {{44, 268}, 0, {}, {}, true},
      {{80, 270}, {}, {}, {}, false},  // the gap between slots 0 and 1
      {{276, 420}, 23, {}, {}, true},
      {{277, 420}, {}, {}, {}, false},
      {{123, 80}, {}, "helmet", {}, true},
      {{124, 80}, {}, {}, {}, false},  // the helmet box's right edge is outside
      {{33, 155}, {}, "weapon", {}, true},
      {{183, 209}, {}, "ring", {}, true},
      {{20, 299}, {}, {}, 0, false},
      {{20, 300}, {}, {}, 1, false},
      {{20, 422}, {}, {}, 3, false},
      {{20, 423}, {}, {}, {}, false},
  };
  EquipmentWindow& w = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(EquipmentWindow::_bag_at(c.p), c.slot);
    EXPECT_EQ(EquipmentWindow::_equip_at(c.p), c.box);
    EXPECT_EQ(EquipmentWindow::_tab_at(c.p), c.tab);
    EXPECT_EQ(w.keeps_right_click(c.p), c.keeps);
  }
  // The window takes the size of its frame; opening again asks for the bag again.
  EXPECT_EQ(w.rect, (Rect{210, 85, 380, 440}));
  // A type whose icon frame is far outside any sheet gets the clear 1 x 1 icon, cached.
  SDL_Surface* none = w._icon(1LL << 40);
  EXPECT_EQ(none->w, 1);
  EXPECT_EQ(w._icon(1LL << 40), none);
  EXPECT_EQ(w._icon(HELM)->w, 32);
}

// A server that sends ever new item types cannot grow the icon cache past its bound; an
// icon still loads after the cache was emptied.
TEST_F(EquipmentTest, TheIconCacheIsBounded) {
  EquipmentWindow& w = open();
  for (std::int64_t t = 0; t < 5000; ++t) {
    ASSERT_NE(w._icon(1'000'000 + t), nullptr);
    ASSERT_LE(w.icons_kept(), EquipmentWindow::ICONS_MAX);
    ASSERT_LE(w.icon_bytes(), EquipmentWindow::ICONS_BYTES);
  }
  EXPECT_EQ(w._icon(HELM)->w, 32);
}

TEST_F(EquipmentTest, DoubleClickWindow) {
  EquipmentWindow& w = open();
  std::uint64_t now = 1000;
  w.ticks = [&] { return now; };
  const EquipmentWindow::ClickKey a{std::pair{0, 5}}, b{std::pair{1, 5}}, worn{std::string("helmet")};
  const struct {
    std::uint64_t t;
    EquipmentWindow::ClickKey key;
    bool twice;
  } steps[] = {
      {1000, a, false},    {1350, a, true},  // 350 ms still counts
      {1360, a, false},                      // a third press starts a new pair
      {1711, a, false},                      // 351 ms is too slow
      {1800, b, false},                      // the same index on another page
      {1900, worn, false}, {2000, worn, true},
  };
  for (const auto& s : steps) {
    now = s.t;
    EXPECT_EQ(w._double(s.key), s.twice) << s.t;
  }
}

// Every road of the use action, in and out of a fight, with the frames the server gets.
TEST_F(EquipmentTest, UseWearAndPromptsInAndOutOfAFight) {
  const std::int64_t sack = items::SACKS[0].type;
  const struct Row {
    std::int64_t type;
    std::string out_of_fight;  // the prompt asked, or "" when a request goes out
    std::string in_fight;
    std::optional<std::uint16_t> sub_out, sub_in;  // the request sent
  } rows[] = {
      {rules::postbox::MAIL_ITEM, "composer 0", "composer 0", {}, {}},
      {items::TELEPORT_SCROLLS[1].first, "scroll 0", "scroll 0", {}, {}},
      {items::WINDSEEKERS[0], "windseeker 0", "windseeker 0", {}, {}},
      {items::TELEPORT_CRYSTALS[0], "crystal 0", "crystal 0", {}, {}},
      {items::RED_PACKET, "packet 0", "packet 0", {}, {}},
      {sack, "sack 0", "sack 0", {}, {}},
      {items::CONVENIENCE_STORES[0], "store 0", "store 0", {}, {}},
      {items::DRAGON_MEDAL, "medal 0", "medal 0", {}, {}},
      {items::HERO_MEDALS[0], "hero 0", "hero 0", {}, {}},
      {items::REVUDE_TICKET, "ticket 0", "ticket 0", {}, {}},
      // In a fight the box is skipped: the chest and the life-span item go out at once.
      {items::GODS_CHEST, "confirm 0", "", {}, net::session::SUB_INVENTORY_USE},
      {items::PHOENIX_STONES[0], "confirm 0", "", {}, net::session::SUB_INVENTORY_USE},
      {items::DOUBLE_EXP_ROLLS[0], "confirm 0", "", {}, net::session::SUB_INVENTORY_USE},
      {HERB, "", "", net::session::SUB_INVENTORY_USE, net::session::SUB_INVENTORY_USE},
      {HELM, "", "", net::session::SUB_EQUIP, net::session::SUB_EQUIP},
  };
  std::size_t expected = 0;
  for (const Row& r : rows) expected += (r.sub_out ? 1 : 0) + (r.sub_in ? 1 : 0);
  test::RequestRecorder rec(expected + 1);
  ASSERT_TRUE(rec.ready());
  rig.probe->session->real_session = &rec.session();
  EquipmentWindow& w = open();
  std::vector<std::pair<std::uint16_t, core::Bytes>> want{{net::session::SUB_INVENTORY, {}}};
  for (const bool fight : {false, true}) {
    world->fighting = fight;
    for (const Row& r : rows) {
      SCOPED_TRACE(::testing::Message() << r.type << (fight ? " in a fight" : ""));
      rec.session().inventory = {{0, {static_cast<std::uint32_t>(r.type), 1}}};
      world->asked.clear();
      world->notices.hide();
      w.selected = 0;
      w.selected_equip.reset();
      w._wear_or_use();
      const std::string& prompt = fight ? r.in_fight : r.out_of_fight;
      const auto sub = fight ? r.sub_in : r.sub_out;
      EXPECT_EQ(world->asked, prompt.empty() ? std::vector<std::string>{} : std::vector<std::string>{prompt});
      if (sub) {
        want.emplace_back(*sub, *sub == net::session::SUB_EQUIP
                                    ? core::Bytes{0, 0, 0, 0}
                                    : core::Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
      }
      EXPECT_TRUE(prompt.empty() || !sub);  // a row either asks or sends
      EXPECT_EQ(world->notices.text(), "");
    }
  }
  // A quick right-click reaches the scroll prompt as quick.
  rec.session().inventory = {{0, {static_cast<std::uint32_t>(items::TELEPORT_SCROLLS[1].first), 1}}};
  world->asked.clear();
  w._wear_or_use(true);
  EXPECT_EQ(world->asked, std::vector<std::string>{"scroll 0 quick"});
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), std::make_pair(net::session::OP_STATUS, want[i].first));
    EXPECT_EQ(got[i].body, want[i].second);
  }
}

// Take off, drop (re-checked at Confirm), splits, sort and moves, byte for byte.
// The card under a still pointer follows its slot: a stack traded away takes its card
// with it, and what comes into the slot brings its own.
TEST_F(EquipmentTest, TheHoverCardFollowsTheSlotUnderAStillPointer) {
  offline.s.inventory = {{3, {static_cast<std::uint32_t>(HERB), 7}}};
  EquipmentWindow& w = open();
  wm->handle_event(test::motion(at(w, slot_point(3))));
  ASSERT_TRUE(w.tooltip);
  const auto herb_card = w.tooltip;
  wm->update(0.016);
  EXPECT_EQ(w.tooltip, herb_card);  // nothing changed: the same card
  offline.s.inventory.erase(3);
  wm->update(0.016);
  EXPECT_FALSE(w.tooltip);
  offline.s.inventory[3] = {static_cast<std::uint32_t>(HELM), 1};
  wm->update(0.016);
  ASSERT_TRUE(w.tooltip);
  EXPECT_NE(w.tooltip, herb_card);
}

TEST_F(EquipmentTest, RequestBodiesAndTheDropAndSplitRecheck) {
  test::RequestRecorder rec(9);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  rig.probe->session->real_session = &s;
  s.inventory = {{3, {static_cast<std::uint32_t>(HERB), 7}},
                 {4, {static_cast<std::uint32_t>(HERB), 1}},
                 {30, {static_cast<std::uint32_t>(HELM), 1}}};
  s.equipment = {{"ring", static_cast<std::uint32_t>(SWORD)}};
  EquipmentWindow& w = open();
  // Take off the ring: index 6 of the worn-slot order.
  w.selected_equip = "ring";
  w._wear_or_use();
  // Drop asks first; Confirm sends while the slot holds the same item ...
  w.selected_equip.reset();
  w.selected = 3;
  w._drop();
  auto* confirm = dynamic_cast<ConfirmWindow*>(wm->get("confirm"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->_lines.front().substr(0, 34), "Are you sure you want to drop Herb");
  auto send_drop = confirm->_on_confirm;
  send_drop();
  // ... and sends nothing once the slot emptied or holds another item.
  s.inventory.erase(3);
  send_drop();
  EXPECT_EQ(world->notices.text(), EquipmentWindow::SLOT_CHANGED);
  s.inventory[3] = {static_cast<std::uint32_t>(HELM), 1};
  send_drop();
  s.inventory[3] = {static_cast<std::uint32_t>(HERB), 7};
  // Split: Shift halves (7 -> 3), a stack of one sends 1, Alt asks the count.
  w._split(3, false);
  w._split(4, true);
  w._split(3, true);
  auto* amount = dynamic_cast<RedeemAmountWindow*>(wm->get("bankamount"));
  ASSERT_NE(amount, nullptr);
  EXPECT_TRUE(wm->is_open("bankamount"));
  auto split_typed = amount->on_confirm;
  ASSERT_TRUE(split_typed);
  split_typed(5);
  s.inventory[3] = {static_cast<std::uint32_t>(HELM), 7};
  split_typed(5);  // the slot holds another item now: nothing
  // Sort with no other window open, then a move by dragging slot 3 onto slot 0.
  wm->close("bankamount");
  wm->close("confirm");
  w._sort();
  s.inventory[3] = {static_cast<std::uint32_t>(HERB), 7};
  w._drag_item = EquipmentWindow::DragKey{"bag", std::int64_t{3}};
  w._drop_drag(slot_point(0));
  // Gear dragged onto its own box is worn (page 1 holds slot 30).
  w.page = 1;
  w._drag_item = EquipmentWindow::DragKey{"bag", std::int64_t{30}};
  w._drop_drag({EquipmentWindow::EQUIP[0].second.x + 2, EquipmentWindow::EQUIP[0].second.y + 2});
  using namespace net::session;
  const std::pair<std::uint16_t, core::Bytes> want[] = {
      {SUB_INVENTORY, {}},  // the opening's bag request
      {SUB_UNEQUIP, {6, 0, 0, 0}},
      {SUB_INVENTORY_DROP, {3, 0, 0, 0}},
      {SUB_SPLIT_STACK, {3, 0, 0, 0, 3, 0, 0, 0, 103, 0, 0, 0}},
      {SUB_SPLIT_STACK, {4, 0, 0, 0, 1, 0, 0, 0, 103, 0, 0, 0}},
      {SUB_SPLIT_STACK, {3, 0, 0, 0, 5, 0, 0, 0, 103, 0, 0, 0}},
      {SUB_SORT_BAG, {}},
      {SUB_INVENTORY_DELTA, {0, 0, 3, 0}},  // u16 dst then u16 src
      {SUB_EQUIP, {30, 0, 0, 0}},
  };
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), std::size(want));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].key(), std::make_pair(OP_STATUS, want[i].first));
    EXPECT_EQ(got[i].body, want[i].second);
  }
}

TEST_F(EquipmentTest, SortIsBlockedByOtherWindows) {
  EquipmentWindow& w = open();
  w.selected = 2;
  for (std::string_view key : {"trade", "vault", "petresistance"}) {
    SCOPED_TRACE(key);
    if (wm->get(key) == nullptr) continue;
    wm->open(key);
    world->notices.hide();
    w._sort();
    EXPECT_EQ(world->notices.text(), EquipmentWindow::SORT_BLOCKED);
    EXPECT_EQ(w.selected, 2);
    wm->close(key);
  }
  // Without a connection nothing is sent and the selection stays.
  w._sort();
  EXPECT_EQ(w.selected, 2);
}

TEST_F(EquipmentTest, PointerDragsBetweenPagesTabsAndWindows) {
  offline.s.inventory = {{0, {static_cast<std::uint32_t>(HERB), 5}},
                         {1, {static_cast<std::uint32_t>(HERB), 50}}};
  offline.s.equipment = {{"helmet", static_cast<std::uint32_t>(HELM)}};
  EquipmentWindow& w = open();
  std::uint64_t now = 5000;
  w.ticks = [&] { return now; };
  w.mods = [] { return std::uint16_t{0}; };
  // A press arms; 5 pixels do not start a drag, 3 + 3 do.
  EXPECT_TRUE(w.handle_event(test::press(at(w, slot_point(0)))));
  EXPECT_EQ(w.selected, 0);
  w.handle_event(held_motion(at(w, {slot_point(0).x + 5, slot_point(0).y})));
  EXPECT_FALSE(w._drag_item);
  w.handle_event(held_motion(at(w, {slot_point(0).x + 3, slot_point(0).y + 3})));
  ASSERT_TRUE(w._drag_item);
  EXPECT_EQ(w.carrying(), (Carry{"bag", 0}));
  // Hovering tab 2 turns the page and clears the selection.
  w.handle_event(held_motion(at(w, {20, 345})));
  EXPECT_EQ(w.page, 2);
  EXPECT_FALSE(w.selected);
  // A modal box taking the pointer ends the carry.
  wm->open("confirm");
  EXPECT_FALSE(w.carrying());
  EXPECT_FALSE(w._press);
  wm->close("confirm");
  // A worn piece is never offered to another window.
  w.page = 0;
  EXPECT_TRUE(w.handle_event(test::press(at(w, {90, 76}))));
  EXPECT_EQ(w.selected_equip, "helmet");
  w.handle_event(held_motion(at(w, {100, 90})));
  ASSERT_TRUE(w._drag_item);
  EXPECT_FALSE(w.carrying());
  // A motion with the button up ends the drag and sends nothing.
  w.handle_event(test::motion(at(w, {100, 90})));
  EXPECT_FALSE(w._drag_item);
  // A Vault stack is taken only over a bag slot, and only with a bank visit.
  EXPECT_FALSE(w.accept_drop(Carry{"vault", 2}, slot_point(3)));
  EXPECT_FALSE(w.accept_drop(Carry{"bag", 2}, slot_point(3)));
  // The tab drop's target: the first stack of the type with room, else the first gap;
  // an offline session sends nothing but the choice is the window's.
  EXPECT_EQ(w._slot_in_bag(1, 0), 24);
  offline.s.inventory[24] = {static_cast<std::uint32_t>(HERB), 50};
  offline.s.inventory[26] = {static_cast<std::uint32_t>(HERB), 49};
  EXPECT_EQ(w._slot_in_bag(1, 0), 26);
  for (int i = 24; i < 48; ++i) offline.s.inventory[i] = {static_cast<std::uint32_t>(HELM), 1};
  EXPECT_FALSE(w._slot_in_bag(1, 0));
  w._drop_on_tab(1, 0);
  EXPECT_EQ(world->notices.text(), EquipmentWindow::BAG_FULL);
  EXPECT_EQ(w._bags_open(), 4);
  // A double click on a worn piece asks to take it off (nothing goes out offline).
  now = 9000;
  w.handle_event(test::release(at(w, {90, 76})));
  w.handle_event(test::press(at(w, {90, 76})));
  now = 9100;
  w.handle_event(test::release(at(w, {90, 76})));
  w.handle_event(test::press(at(w, {90, 76})));
  EXPECT_EQ(w._last_click.second, 0u);
  // A right press on an empty bag slot is taken and changes nothing; Alt links to chat.
  EXPECT_TRUE(w.handle_event(test::press(at(w, slot_point(7)), SDL_BUTTON_RIGHT)));
  Event alt = test::press(at(w, slot_point(1)));
  alt.mod = KMOD_LALT;
  EXPECT_TRUE(w.handle_event(alt));
  EXPECT_EQ(world->asked.back(), "link I 1 Herb");
}

class EquipmentDrawTest : public EquipmentTest {
 protected:
  gfx::Surface frame(EquipmentWindow& w) {
    gfx::Surface s = gfx::make_surface({800, 600}, true);
    gfx::fill(s.get(), {0, 0, 0, 255});
    wm->pointer = [] { return Point{400, 400}; };
    w.draw(s.get());
    return s;
  }
};

TEST_F(EquipmentDrawTest, GoldenPages) {
  offline.s.inventory = {{0, {static_cast<std::uint32_t>(HERB), 12}},
                         {2, {static_cast<std::uint32_t>(HELM), 1}},
                         {23, {static_cast<std::uint32_t>(SWORD), 1}},
                         {30, {static_cast<std::uint32_t>(HERB), 1}}};
  offline.s.equipment = {{"helmet", static_cast<std::uint32_t>(HELM)},
                         {"weapon", static_cast<std::uint32_t>(SWORD)}};
  offline.s.gold = 1234567;
  offline.s.bank = net::session::Vault{};
  offline.s.bank->gold = 12345678901234567890ULL;  // past what a signed figure holds
  EquipmentWindow& w = open();
  w.selected = 2;
  w.hot = 0;
  w.hot_equip = "armor";
  EXPECT_TRUE(test::matches_golden(frame(w).get(), "equipment_page"));
  // The carried stack follows the pointer; the Sort glow shows under the pointer.
  w._drag_item = EquipmentWindow::DragKey{"bag", std::int64_t{23}};
  w.hot_sort = true;
  gfx::Surface dragged = frame(w);
  EXPECT_TRUE(test::matches_golden(dragged.get(), "equipment_drag_sort"));
  // The word and its glow the Sort button drew, from the window's cache.
  ASSERT_TRUE(w._sort_word(false));
  EXPECT_NE(w._sort_word(true), w._sort_word(false));
  EXPECT_TRUE(w._sort_glow());
  // A carried stack whose slot emptied ends the drag.
  offline.s.inventory.erase(23);
  frame(w);
  EXPECT_FALSE(w._drag_item);
}

}  // namespace
}  // namespace ks2::client::ui::panels
