// The conversation's test rig: a recording session link, a world host that writes down
// what it is asked, the quest rules' stand-in, and the fixtures over them (TalkTest on the
// recording link, AnswerTest on the real session link fed with the server's frames).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/ui/dialog/box.h"
#include "client/ui/text.h"
#include "client/world/talk/talk.h"
#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/quests/definitions.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "rules/survival/wire.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"

namespace ks2::client::world::talk::test_fixture {

// The session's fields as plain members; every request is written to `calls`.
struct FakeLink : TalkLink {
  // `up` is also the return value of the requests that report success, so one flag plays both a
  // lost connection and a request that fails.
  bool connected() const override { return up; }
  std::vector<Rumor> rumors() const override { return rumor_list; }
  std::vector<MyRumor> my_rumors() const override { return mine; }
  bool in_party() const override { return party; }
  bool wedding_live() const override { return wedding; }
  std::int64_t spouse_id() const override { return spouse; }
  std::string zadud_hint() const override { return hint; }
  std::map<std::int64_t, QuestRecord> records() const override { return record_map; }
  GuildView guild() const override { return guild_view; }

  void talk(std::int64_t id) override { calls.push_back("talk " + std::to_string(id)); }
  // Written down even when `up` is false, so a test can see that the request was tried. The text
  // is left out of the entry.
  bool guild_request(std::int64_t action, std::int64_t arg, std::string_view text) override {
    calls.push_back("guild " + std::to_string(action) + " " + std::to_string(arg));
    return up;
  }
  // Type and quantity are joined by an x: two of type 5 read "give 5x2".
  void give_item(std::int64_t type, std::int64_t qty) override {
    calls.push_back("give " + std::to_string(type) + "x" + std::to_string(qty));
  }
  void request_heal(bool p) override { calls.push_back(p ? "heal party" : "heal"); }
  void request_fight(std::int64_t id) override { calls.push_back("fight " + std::to_string(id)); }
  void quit_quest(std::int64_t id) override { calls.push_back("quit " + std::to_string(id)); }
  void survival_request(std::int64_t a, std::int64_t n) override { log("survival", {a, n}); }
  void divorce(std::int64_t n, std::int64_t k) override { log("divorce", {n, k}); }
  void marry(std::int64_t n) override { log("marry", {n}); }
  void celebrate(std::int64_t n) override { log("celebrate", {n}); }
  // The bool becomes 1 or 0 among the numbers: c 3, i 1, b true and n 2 give "vote 3 1 1 2".
  void vote_rumor(std::int64_t c, std::int64_t i, bool b, std::int64_t n) override {
    log("vote", {c, i, b, n});
  }
  void trade_answer(std::int64_t a, std::int64_t v) override { log("trade", {a, v}); }
  void pet_stone_choice(std::int64_t a, std::int64_t u) override { log("stone", {a, u}); }
  void request_unmute(std::int64_t n) override { log("unmute", {n}); }
  void request_pet_defile(std::int64_t s, std::int64_t r, std::int64_t p) override {
    log("defile", {s, r, p});
  }
  void dom_double(std::int64_t n, std::int64_t h) override { log("dom", {n, h}); }
  void buy_gold_ingots(std::int64_t n, std::int64_t c) override { log("ingots", {n, c}); }
  bool forge_request(std::int64_t s, std::int64_t n, std::int64_t a) override {
    log("forge", {s, n, a});
    return up;
  }
  std::map<std::int64_t, std::int64_t> bag() const override { return bag_types; }
  bool use_item(std::int64_t s, std::int64_t t) override {
    log("use", {s, t});
    return up;
  }
  void dispose(std::int64_t s, std::int64_t q, bool c) override { log("dispose", {s, q, c}); }
  // A key not in `events` gives nullopt, which stays distinct from a key stored with a null value.
  std::optional<Json> event_state(std::string_view key) const override {
    if (auto it = events.find(std::string(key)); it != events.end()) return it->second;
    return std::nullopt;
  }
  void event_fight(std::int64_t e, std::int64_t sp) override { log("event fight", {e, sp}); }
  void event_request(std::int64_t e, std::int64_t a) override { log("event", {e, a}); }
  void gamble(std::int64_t st, std::int64_t n) override { log("gamble", {st, n}); }
  void claim_ticket(std::int64_t sl) override { log("claim", {sl}); }
  std::map<std::int64_t, std::int64_t> bag_types;
  std::map<std::string, Json> events;
  // Joins the name and the numbers with single spaces, in argument order. Tests compare these
  // strings whole, so a change of order or spacing here breaks them.
  void log(std::string name, std::initializer_list<std::int64_t> values) {
    for (const auto v : values) name += " " + std::to_string(v);
    calls.push_back(name);
  }

  // A fresh link is connected, with no party, wedding or spouse; a test sets just what it needs to
  // differ.
  bool up = true, party = false, wedding = false;
  std::int64_t spouse = 0;
  std::string hint;
  std::vector<Rumor> rumor_list;
  std::vector<MyRumor> mine;
  std::map<std::int64_t, QuestRecord> record_map;
  GuildView guild_view;
  std::vector<std::string> calls;
};

// A service window at an NPC, and the amount box: each writes what it is told to `calls`.
struct ServiceWindow : ui::Window, ui::NpcWindow {
  // In the initialisers the name in brackets is the parameter, which hides the member of the same
  // name. `calls` is bound, not copied, so the list must outlive the window.
  ServiceWindow(App& app, std::string key, std::vector<std::string>& calls)
      : ui::Window(app, {}), key(std::move(key)), calls(calls) {}
  // Optional parts are added when present. NPC 7 with service 2 and shop 0 in a window keyed
  // "shop" gives "shop for 7 'Npc 7' service 2 shop 0", followed by " dispose" or " line" and its
  // JSON.
  void open_for(const ui::NpcService& s) override {
    calls.push_back(key + " for " + std::to_string(s.npc_id) + " '" + s.npc_name + "' service " +
                    std::to_string(s.service) + " shop " + std::to_string(s.shop) +
                    (s.dispose ? " dispose" : "") + (s.line ? " line " + s.line->dump() : ""));
  }
  std::string key;
  // This is the host's own list, so window entries and host entries stand in the order in which
  // they happened.
  std::vector<std::string>& calls;
};
// A window that hears its service's answers.
struct AnswerWindow : ui::Window, ui::AnsweredWindow {
  AnswerWindow(App& app, std::string key, std::vector<std::string>& calls)
      : ui::Window(app, {}), key(std::move(key)), calls(calls) {}
  // An answer without a code is written as -1. Just the code and the service are recorded, so a
  // test cannot check other fields here.
  void answered(const ui::ServiceAnswer& a) override {
    calls.push_back(key + " heard " + std::to_string(a.code.value_or(-1)) + "/" + std::to_string(a.service));
  }
  std::string key;
  std::vector<std::string>& calls;
};
struct AmountBox : ui::Window, ui::AmountWindow {
  AmountBox(App& app, std::vector<std::string>& calls) : ui::Window(app, {}), calls(calls) {}
  // Keeps the ok callback so that a test can play the player's entry by calling `confirm` with an
  // amount. The last callback is not kept.
  void open_for(std::string prompt, std::function<void(std::int64_t)> ok, std::function<void()>) override {
    calls.push_back("amount " + prompt);
    confirm = std::move(ok);
  }
  std::function<void(std::int64_t)> confirm;
  std::vector<std::string>& calls;
};

// The lottery box: its answer lands when `answered` is set; each next() reveals a row.
struct FakeLottery : dialog::DialogWindow, LotteryBox {
  FakeLottery(App& app, std::int64_t slot)
      : dialog::DialogWindow(app, std::nullopt, "", {"#YNext#E"}), slot_(slot) {}
  // Three rows make the box done. After that next() refuses and choices() offers Close in place of
  // Next.
  bool done() const override { return rows == 3; }
  bool answer() const override { return answered; }
  std::int64_t tier() const override { return tier_; }
  // LOTTERY_REFUSED is a tier value of its own and must not count as a prize, hence the second
  // test beside tier 0.
  bool won() const override { return tier_ > 0 && tier_ != LOTTERY_REFUSED; }
  std::int64_t slot() const override { return slot_; }
  std::vector<Json> choices() const override {
    return {done() ? Json{{"label", "Close"}} : Json{{"label", "Next"}, {"lottery_next", true}}};
  }
  // Refuses until the test sets `answered`, and again after the third row: with the answer in,
  // three calls return true and the fourth false.
  bool next() override {
    if (!answered || done()) return false;
    ++rows;
    return true;
  }
  // `result` is not declared here; it is inherited, and resetting it leaves the rows and the tier
  // as they were.
  void clear_result() override { result.reset(); }
  std::int64_t slot_;
  bool answered = false;
  std::int64_t tier_ = 0;
  int rows = 0;
};

// The world screen's side: sounds, notices and walk changes go to `calls`.
struct FakeHost : TalkHost {
  explicit FakeHost(App& app) : app(app) {}
  void play_effect(std::string_view name) override { calls.push_back("sound " + std::string(name)); }
  // The seconds appear when given, cut to a whole number: 5.0 adds " (5 s)". This lets tests tell
  // a timed notice from one without a time.
  void notice(std::string_view line, std::optional<double> seconds) override {
    calls.push_back("notice " + std::string(line) +
                    (seconds ? " (" + std::to_string(int(*seconds)) + " s)" : ""));
  }
  void clear_target() override { calls.push_back("clear target"); }
  void end_hold() override { calls.push_back("end hold"); }
  void stand() override { calls.push_back("stand"); }
  // Coordinates lose their fraction towards zero, so 12.9 is written as 12.
  void walk_to(double x, double y) override {
    calls.push_back("walk " + std::to_string(int(x)) + "," + std::to_string(int(y)));
  }
  std::pair<double, double> position() const override { return pos; }
  bool following() const override { return follower; }
  bool fighting() const override { return in_fight; }
  void heal_effect() override { calls.push_back("sparkle"); }
  void obtained_item() override { calls.push_back("jingle"); }
  void request_enlist(const Json& r) override { calls.push_back("enlist " + r.dump()); }
  void request_redeem(const Json& r) override { calls.push_back("redeem " + r.dump()); }
  void begin_delete() override { calls.push_back("delete"); }
  void ask_reborn(const Json& r) override { calls.push_back("reborn " + r.dump()); }
  void bank_start(std::string_view kind, std::int64_t npc) override {
    calls.push_back("bank " + std::string(kind) + " " + std::to_string(npc));
  }
  ui::Window* open_window(std::string_view key) override {
    // Logged before the lookup, so the attempt shows even when `has_windows` is false and the
    // caller gets null.
    calls.push_back("open " + std::string(key));
    if (!has_windows) return nullptr;
    // The amount box is a single member with an interface of its own, so this key must be caught
    // before the map makes a ServiceWindow for it.
    if (key == "bankamount") return &amount;
    // Made at the first request and kept under its key, so asking again returns the same window.
    // The host owns it; the caller gets a bare pointer.
    auto& w = windows[std::string(key)];
    if (!w) w = std::make_unique<ServiceWindow>(app, std::string(key), calls);
    return w.get();
  }
  void ask_mall_count(const Json& b) override { calls.push_back("mall " + b.dump()); }
  void confirm_windseeker(std::int64_t sl, std::int64_t t, std::int64_t p) override {
    calls.push_back("windseeker " + std::to_string(sl) + " " + std::to_string(t) + " " + std::to_string(p));
  }
  // The last number is written when `p` has a value, so its absence shows as a shorter entry
  // rather than as a zero.
  void confirm_windseeker_spot(std::int64_t sl, std::int64_t t, std::int64_t l,
                               std::optional<std::int64_t> p) override {
    calls.push_back("spots " + std::to_string(sl) + " " + std::to_string(t) + " " + std::to_string(l) +
                    (p ? " " + std::to_string(*p) : ""));
  }
  void store_bank_box(std::int64_t sl, std::int64_t t) override {
    calls.push_back("store bank " + std::to_string(sl) + " " + std::to_string(t));
  }
  void open_ticket(std::int64_t sl) override { calls.push_back("ticket " + std::to_string(sl)); }
  void request_teleport(const Json& spot) override { calls.push_back("teleport " + spot.dump()); }
  std::unique_ptr<dialog::DialogWindow> make_lottery_box(std::int64_t slot, std::string_view) override {
    auto box = std::make_unique<FakeLottery>(app, slot);
    // Ownership goes to the caller, and `lottery` merely watches the box. Do not use it once the
    // box is closed; a second box replaces it.
    lottery = box.get();
    return box;
  }
  // Unlike open_window(), this writes nothing to `calls`, and it keeps its windows in `heard`,
  // apart from those in `windows`.
  ui::Window* window(std::string_view key) override {
    if (!has_windows) return nullptr;
    auto& w = heard[std::string(key)];
    if (!w) w = std::make_unique<AnswerWindow>(app, std::string(key), calls);
    return w.get();
  }
  // Answers from `open_keys` alone. Getting a window from window() or open_window() does not make
  // it count as open.
  bool window_open(std::string_view key) const override { return open_keys.contains(std::string(key)); }
  void confirm_dispose(std::string_view words) override {
    calls.push_back("confirm dispose " + std::string(words));
  }
  std::optional<std::vector<NPCRef>> zone_npcs() const override { return zone; }
  std::map<std::string, std::unique_ptr<AnswerWindow>> heard;
  std::set<std::string> open_keys;
  // Starts as nullopt, which differs from an empty list: one gives no list at all, the other a
  // zone with nobody in it.
  std::optional<std::vector<NPCRef>> zone;
  FakeLottery* lottery = nullptr;
  bool has_windows = true;
  std::map<std::string, std::unique_ptr<ServiceWindow>> windows;
  std::unique_ptr<dialog::DialogWindow> make_box(const NPCRef& npc, std::string_view text,
                                                 const std::vector<std::string>& labels,
                                                 std::optional<std::string> title) override {
    // Remembers the text the box was given, with nothing added to `calls`. It outlives the box, so
    // tests clear it before checking that no new page opened.
    shown_text = std::string(text);
    std::optional<dialog::Speaker> speaker;
    // A null NPC is allowed and gives a box without a speaker.
    if (npc) speaker = dialog::Speaker{npc->npc_id, npc->name};
    return std::make_unique<dialog::DialogWindow>(app, speaker, text, labels, title);
  }
  App& app;
  std::pair<double, double> pos{0.0, 0.0};
  bool follower = false;
  bool in_fight = false;
  std::string shown_text;
  std::vector<std::string> calls;
  AmountBox amount{app, calls};  // after what it is built from
};

// Rules that record the quest log's part and evaluate nothing beyond the stand-in.
struct FakeRules : TalkRules {
  // Written down whether or not the step is taken. `takes` then decides the outcome, for advance()
  // as well.
  bool accept(std::int64_t id) override {
    calls.push_back("accept " + std::to_string(id));
    return takes;
  }
  bool advance(std::int64_t id, std::int64_t answer) override {
    calls.push_back("advance " + std::to_string(id) + " " + std::to_string(answer));
    return takes;
  }
  bool takes = true;  // false: the quest log cannot take the step
  // Returns the text as it came and notes which expander ran, in order, so a placeholder that a
  // test sees filled in was filled outside this method.
  std::string expand(Expander which, std::string text) override {
    steps.push_back(static_cast<int>(which));
    return text;
  }
  std::vector<std::string> row_names() const override { return {"Fire Ward", "Ice Ward"}; }
  std::vector<std::string> calls;
  std::vector<int> steps;
};

inline NPCRef npc(std::int64_t id, Json dialogue = Json::object(), std::int64_t x = 0, std::int64_t y = 0) {
  // Before `::` the lookup passes over functions, so `npc` names the namespace here although this
  // function has the same name.
  auto d = std::make_shared<npc::NPCDef>();
  d->npc_id = id;
  // Tests spell this name out in their expected notices: id 31 gives "Npc 31".
  d->name = "Npc " + std::to_string(id);
  d->x = x;
  d->y = y;
  d->dialogue = std::move(dialogue);
  return d;
}

// A crystal's box as the world screen opens it: Save, then Discard last.
inline void ask_crystal(NpcTalk& talk, std::string text = "The crystal shows:") {
  talk.ask("Magical Crystal 3", std::move(text),
           {Json{{"label", "#YSave to Magical Stone.#E"}, {"pet_stone", 2}},
            Json{{"label", "#YDiscard it.#E"}, {"pet_stone", 3}}});
}

// A dialogue whose start page "a" says `text` with `choices`; page "b" says "Page b".
inline Json pages(Json choices, std::string text = "Hello") {
  // "b" and "c" carry a text and no choices. They are goto targets, and their texts tell a test
  // which one was opened.
  return Json{{"start", Json::array({Json{{"node", "a"}}})},
              {"nodes", Json{{"a", Json{{"text", text}, {"choices", std::move(choices)}}},
                             {"b", Json{{"text", "Page b"}}},
                             {"c", Json{{"text", "Page c"}}}}}};
}

class TalkTest : public ::testing::Test {
 protected:
  // Sets up process-wide state (the text, the escape check, the data directory and the quest
  // definitions) along with the objects of one test.
  TalkTest() {
    ui::text::reset();
    // Written before make_kit_app() is handed the art directory.
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    // The escape check now answers false throughout, so the state of a real keyboard cannot close
    // a box during a test.
    dialog::testing::set_escape_held([] { return false; });
    ks2::rules::data_dir::set(data.path());
    ks2::rules::quests::testing::reset();
    // Two quests: 3 is marked solo and 4 is not. The file is thrown away with its directory, so it
    // need not be forced to disk.
    core::write_atomic(data.path() / "quests.json", R"({"quests": [{"id": 3, "solo": true}, {"id": 4}]})",
                       {.sync = false});
    host = std::make_unique<FakeHost>(*app);
    // The conversation is given the host, the link and the rules, which the fixture owns. They are
    // declared before it and so are destroyed after it.
    talk = std::make_unique<NpcTalk>(*host, link, qrules);
  }
  // Opens page "a" of NPC 7 with the one choice `record` and picks it.
  void pick(Json record) {
    talk->_open_node(npc(7, pages(Json::array({std::move(record)}))), "a");
    // Clears what opening the page made the host write, so the list afterwards holds the effects
    // of the pick alone. The link's list is left for the caller to clear.
    host->calls.clear();
    talk->_dialog_picked(0);
  }
  std::vector<std::string> sends() const { return link.calls; }
  // The open page of `t` as if no NPC spoke it.
  static void drop_speaker(NpcTalk& t) {
    // Sets the page again from its own text, choices and labels with a null NPC, so the speaker is
    // the one thing that changes.
    TalkPages& p = t.pages();
    p.set_page(nullptr, p.text_raw(), p.choices(), p.labels());
  }
  // A choice picked by a party follower or not: what it sends and what the host is asked.
  struct Pick {
    Json record;
    bool follower;
    std::vector<std::string> sends, host;
  };
  // Both lists are compared whole and in order, so a request too many fails a case just as a
  // missing one does.
  void expect_picks(const std::vector<Pick>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.record.dump());
      // All cases share one link, so the requests of the case before must go first; pick() clears
      // only the host's list.
      link.calls.clear();
      // Set before the pick, since the follower state is read while the choice is handled.
      host->follower = c.follower;
      pick(c.record);
      EXPECT_EQ(sends(), c.sends);
      EXPECT_EQ(host->calls, c.host);
    }
  }

  // Undoes the process-wide settings while `data` still exists. Members are destroyed after this
  // body, so the directory setting never points at a removed directory.
  ~TalkTest() override {
    ks2::rules::data_dir::reset();
    ks2::rules::quests::testing::reset();
  }

  test::TempDir data;
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  FakeLink link;
  FakeRules qrules;
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<NpcTalk> talk;
};

// The conversation over the real session link, the session fed with the server's frames.
class AnswerTest : public TalkTest {
 protected:
  AnswerTest() {
    // The app's session is pointed at the offline one before a link is made from that app.
    rig.probe->session->real_session = &offline.s;
    slink = screens::world::session_talk_link(*app);
    // A second conversation beside `talk`, on the same host and rules but over the real link.
    // Tests on this fixture must use `conv`, as `talk` still listens to the fake link.
    conv = std::make_unique<NpcTalk>(*host, *slink, qrules);
    conv->take_service_answers();  // the first look records the counters
    host->calls.clear();
  }
  // Delivers one frame to the session. The conversation acts on answers when a take_ call is made,
  // so several feeds in a row play one frame's worth of answers.
  void feed(std::uint16_t op, std::uint16_t sub, core::Bytes body) { offline.feed(op, sub, std::move(body)); }
  // Writes the head as 32-bit words, then the text. Passing false for `nul` ends the body there:
  // three words and no text are exactly 12 bytes, which the tests use for short frames.
  static core::Bytes answer(std::initializer_list<std::uint32_t> head, std::string_view text = {},
                            bool nul = true) {
    core::ByteWriter w;
    for (const auto v : head) w.u32(v);
    w.bytes(text);
    // The bytes after the NUL must never be shown. A reader that ran to the end of the body would
    // put "junk" into the notices.
    if (nul) w.u8(0).bytes(std::string_view("junk"));
    return w.take();
  }
  // Opens page "a" of NPC 7 saying `text` in the conversation under test.
  void show(std::string text) {
    // Opening the page may write to the host's list, so it is cleared afterwards. `shown_text` is
    // kept, as it holds the page's expanded text.
    conv->_open_node(npc(7, pages(Json::array({Json{{"label", "x"}}}), std::move(text))), "a");
    host->calls.clear();
  }

  // Declared before the link and the conversation, so the session outlives them both.
  test::OfflineSession offline;
  std::unique_ptr<TalkLink> slink;
  std::unique_ptr<NpcTalk> conv;
};

}  // namespace ks2::client::world::talk::test_fixture
