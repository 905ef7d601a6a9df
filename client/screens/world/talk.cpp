// The world screen's side of NPC talk: the host the conversation asks (sounds, notices,
// the player's walk and figures, new talk boxes), the talk link over the app's session,
// and the entry from a click on an NPC of the field.
#include "client/screens/world/talk.h"

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/screens/world/desks/answers.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/quest_talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/bag.h"
#include "client/world/bank.h"
#include "client/world/charsprite.h"
#include "client/world/lottery.h"
#include "client/world/npc_layer.h"
#include "client/world/scrolls.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/items/families.h"

namespace ks2::client::screens::world {

namespace talk = client::world::talk;
namespace ns = net::session;

namespace {

// Brings a talk's 64-bit number into the 32-bit range the session's calls take, by clamping
// instead of wrapping: -5 becomes 0 and 0x100000005 becomes 0xFFFFFFFF. A bare cast would turn
// that second value into 5, which could be the number of something else.
std::uint32_t u32(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFFLL));
}

// Holds a reference to the screen and no state of its own, so each answer is read from the screen
// at the moment of the call. The screen must outlive the host, and so must a box that calls back
// into it (make_lottery_box).
class WorldTalkHost final : public talk::TalkHost {
 public:
  explicit WorldTalkHost(WorldScreen& w) : w_(w) {}

  void play_effect(std::string_view name) override {
    if (w_.app->audio) w_.app->audio->play_effect(name);
  }
  void notice(std::string_view line, std::optional<double> seconds) override {
    // What a talk tells the player on screen (a refusal among them) is in the log too: a
    // server's answer among them, so escaped, cut to the longest a line is and paced, in
    // lines and in bytes (core/peer_log.h).
    static const core::log::PeerLog notices("ks2.world.talk", "talk notices");
    notices.info("talk notice: {}", line);
    // A missing time falls back to the toast's usual hold. The test is for presence, not for the
    // value, so a time of 0.0 is passed on as 0.0.
    w_.toast_.show(line, seconds ? seconds : std::optional<double>(ui::toast::HOLD));
  }
  void clear_target() override { w_._clear_target(); }
  void end_hold() override { w_._mouse_held = false; }
  // Stops the walking picture and nothing else: the walk's target stays until clear_target is
  // called, so a full halt takes both.
  void stand() override {
    if (w_.sprite) w_.sprite->set_motion(false);
  }
  void walk_to(double x, double y) override { w_._set_target(x, y); }
  std::pair<double, double> position() const override { return {w_.px, w_.py}; }
  bool following() const override { return w_.follower.on(); }
  bool fighting() const override { return w_.battle != nullptr; }
  bool picking() const override { return w_.modes.any(); }
  std::int64_t level() const override { return w_._level(); }
  std::int64_t reborn() const override { return w_._reborn(); }
  std::int64_t cls() const override { return w_.char_.cls; }
  std::int64_t gender() const override { return w_.char_.gender; }
  talk::Json event_view() const override { return w_._event_view(); }
  // The nurse's heal: the sparkle over the player, in the zone's list of running effects.
  void heal_effect() override {
    // Two things can be absent here, the maker itself and the effect it returns. Either way the
    // heal goes on without its sparkle, and no null pointer gets into the list of running effects.
    const auto& make = heal_maker();
    if (!make || !w_.app) return;
    if (auto effect = make(*w_.app, w_.px, w_.py)) w_.desks->effects.running.push_back(std::move(effect));
  }
  void obtained_item() override { w_.obtained_item(); }
  // The world screen's answer flows.
  void request_enlist(const talk::Json& record) override { w_.desks->answers.request_enlist(record); }
  void request_redeem(const talk::Json& record) override { w_.desks->answers.request_redeem(record); }
  void begin_delete() override { w_.location.begin_delete(); }
  void ask_reborn(const talk::Json& record) override { w_.desks->answers.ask_reborn(record); }
  // Looks a window up without opening it; open_window is the one that opens. Null means there is
  // no window manager or that it has no such window to give.
  ui::Window* window(std::string_view key) override { return w_.windows ? w_.windows->get(key) : nullptr; }
  bool window_open(std::string_view key) const override { return w_.windows && w_.windows->is_open(key); }
  // No NPC layer gives nullopt, while a layer with nobody on it gives an empty list, so a caller
  // can tell an unknown zone from an empty one.
  std::optional<std::vector<talk::NPCRef>> zone_npcs() const override {
    if (!w_.npcs) return std::nullopt;
    std::vector<talk::NPCRef> out;
    for (const auto& n : w_.npcs->npcs) out.push_back(n->d);
    return out;
  }
  // Opening gives no result here, so the window is fetched afterwards by the same key. The fetch
  // can still come back null, for a window that cannot be built, and the caller has to test for
  // it.
  ui::Window* open_window(std::string_view key) override {
    if (!w_.windows) return nullptr;
    w_.windows->open(key);
    return w_.windows->get(key);
  }
  // The item mall's count for a currency picked in the box: the world's own count box, whose
  // confirm looks the row up again and buys from the session of that moment.
  void ask_mall_count(const talk::Json& buy) override {
    // All three numbers are converted before anything is asked, so a row with one bad field opens
    // no count box. The conversion refuses a number out of range where u32() above would clamp it:
    // a clamped tab or item type would name another row of the mall.
    MallAsk ask;
    try {
      ask = {core::checked_u32(talk::int_of(buy, "tab"), "mall tab"),
             core::checked_u32(talk::int_of(buy, "type"), "item type"),
             core::checked_u32(talk::int_of(buy, "currency"), "currency")};
    } catch (const core::Error& e) {
      static const core::log::PeerLog refused("ks2.world.talk", "mall purchases that cannot be bought");
      refused.warn("a mall purchase that cannot be bought: {} ({})", buy.dump(), e.what());
      return;
    }
    w_._ask_mall_count(ask);
  }
  std::unique_ptr<client::world::dialog::DialogWindow> make_box(const talk::NPCRef& npc,
                                                                std::string_view text,
                                                                const std::vector<std::string>& labels,
                                                                std::optional<std::string> title) override {
    // Without an NPC the speaker stays empty and the box is built with no one speaking. With one,
    // its id and name are copied into the speaker.
    std::optional<client::world::dialog::Speaker> speaker;
    if (npc) speaker = client::world::dialog::Speaker{npc->npc_id, npc->name};
    return std::make_unique<client::world::dialog::DialogWindow>(*w_.app, speaker, text, labels,
                                                                 std::move(title));
  }
  // The ask's Yes: the ticket must still be the one in that slot; its use goes out and
  // the reveal box takes the ask's place.
  void open_ticket(std::int64_t slot) override {
    // The bag may have changed while the ask stood open, so the slot is looked up again rather
    // than trusting the check made by WorldTalk::use_ticket. A lost session, an emptied slot and a
    // slot now holding another item all end the same way: the notice is shown, the box closes and
    // nothing is sent.
    net::Session* s = w_.app->session ? w_.app->session->real() : nullptr;
    const auto stack = bag_stack(slot);
    if (!s || !stack || !client::world::lottery::is_ticket(stack->first)) {
      notice(client::world::lottery::TICKET_GONE, std::nullopt);
      if (w_.talk) w_.talk->conversation->_close_dialog();
      return;
    }
    // The request goes out before the reveal box is put up. That box reads its outcome through the
    // source built in make_lottery_box, not from a result of this call.
    s->open_ticket(slot);
    if (w_.talk) w_.talk->conversation->show_lottery(slot, client::world::lottery::title());
  }
  std::unique_ptr<client::world::dialog::DialogWindow> make_lottery_box(std::int64_t slot,
                                                                        std::string_view title) override {
    App* app = w_.app;
    // The box is handed two functions instead of values, so it sees the session's lottery result
    // and the bag as they are each time it asks. The first looks the session up again on each call
    // and gives nothing when there is none; the second goes through this host, which must
    // therefore live as long as the box.
    client::world::lottery::LotterySource source{[app]() -> std::optional<ns::Lottery> {
                                                   net::Session* s =
                                                       app->session ? app->session->real() : nullptr;
                                                   return s ? s->lottery : std::nullopt;
                                                 },
                                                 [this](std::int64_t slot) { return bag_stack(slot); }};
    return std::make_unique<client::world::lottery::LotteryWindow>(*w_.app, slot, std::move(source), title);
  }
  void bank_start(std::string_view kind, std::int64_t npc_id) override {
    // The bank flow is built on first use and stays with the screen, so a later start runs on the
    // same object.
    if (!w_.bank_flow) w_._make_bank_flow();
    w_.bank_flow->start(kind, npc_id);
  }
  // The stack in a bag slot, copied out, so later changes to the bag do not touch it; its first
  // member is the item type. No session, a slot out of range and an empty slot all give nullopt.
  std::optional<ns::Stack> bag_stack(std::int64_t slot) const {
    const net::Session* s = w_.app->session ? w_.app->session->real() : nullptr;
    // The range is tested before the cast because the inventory's keys are 32-bit: 0x100000003
    // would otherwise be cut to 3 and answer with the stack of slot 3.
    if (!s || slot < 0 || slot > 0xFFFFFFFFll) return std::nullopt;
    const auto it = s->inventory.find(static_cast<std::uint32_t>(slot));
    if (it == s->inventory.end()) return std::nullopt;
    return it->second;
  }
  // A scroll's teleport choice: the map number and the spot go to the server, which
  // relocates the character (the world follows its relocation push); a follower is told
  // that only the leader can.
  void request_teleport(const talk::Json& spot) override {
    // This can run from inside a conversation's own event handling, before the hook that called it
    // has reached its sync(). Until then the screen's dialog flag is the one from before the
    // event, so it is brought up to date first; the item prompts below do the same.
    synced();
    if (w_.follower.on()) {
      w_._close_dialog();
      notice(talk::TELEPORT_LEADER_LINE, std::nullopt);
      return;
    }
    w_._request_teleport(spot);
  }
  // The item prompts' next boxes, asked once the box before has closed.
  void confirm_windseeker(std::int64_t slot, std::int64_t item_type, std::int64_t page) override {
    synced();
    w_.confirm_windseeker(slot, item_type, page);
  }
  void confirm_windseeker_spot(std::int64_t slot, std::int64_t item_type, std::int64_t n,
                               std::optional<std::int64_t> page) override {
    synced();
    // The screen's prompt takes a plain page number, so an absent page is passed as 0.
    w_.confirm_windseeker_spot(slot, item_type, n, page.value_or(0));
  }
  void store_bank_box(std::int64_t slot, std::int64_t item_type) override {
    synced();
    w_._store_bank_box(slot, item_type);
  }
  void confirm_dispose(std::string_view words) override {
    synced();
    w_._confirm_dispose(std::string(words));
  }
  // The screen's talk flag follows the conversation before a prompt tests it.
  void synced() {
    if (w_.talk) w_.talk->sync();
  }

 private:
  WorldScreen& w_;
};

// Keeps the app, never a session: s() fetches the session again at each use, so one that is
// replaced or dropped is noticed at the next call. Without a session the reads give empty, false
// or 0 and the requests are dropped without an error.
class SessionTalkLink final : public talk::TalkLink {
 public:
  explicit SessionTalkLink(App& app) : app_(app) {}

  // True also means that s() is not null, which is why methods that test connected() go on to use
  // s() without a second test. Others below test s() alone and leave the state of the connection
  // to the session.
  bool connected() const override { return s() && s()->client.connected(); }
  std::vector<talk::Rumor> rumors() const override {
    std::vector<talk::Rumor> out;
    if (s()) {
      for (const auto& r : s()->rumors) out.push_back({r.char_id, r.item, r.name});
    }
    return out;
  }
  std::vector<talk::MyRumor> my_rumors() const override {
    std::vector<talk::MyRumor> out;
    if (s()) {
      for (const auto& r : s()->my_rumors) out.push_back({r.item, r.believers, r.left});
    }
    return out;
  }
  bool in_party() const override { return s() && s()->in_party(); }
  std::map<std::int64_t, talk::QuestRecord> records() const override {
    std::map<std::int64_t, talk::QuestRecord> out;
    if (s()) {
      for (const auto& [quest, r] : s()->records) out[quest] = {r.best, r.name, r.own};
    }
    return out;
  }
  std::string zadud_hint() const override { return s() ? s()->zadud_hint : std::string(); }
  // Fills two independent parts: the guild with its JSON record `g`, and the player's own row
  // `me`. Either may be missing while the other is there, and with no session the view comes back
  // as it was constructed.
  talk::GuildView guild() const override {
    talk::GuildView view;
    if (!s()) return view;
    if (const auto g = s()->guild_view()) {
      view.in_guild = true;
      view.name = g->name;
      view.rank = g->rank;
      view.gods.assign(g->gods.begin(), g->gods.end());
      // The optional is dereferenced without a test of its own, so this relies on guild_view()
      // having a value only while the session's guild is set. It must stay inside this branch.
      const ns::GuildInfo& state = *s()->guild;
      view.g = {{"id", state.id},           {"level", state.level},
                {"exp", state.exp},         {"exp_next", state.exp_next},
                {"members", state.members}, {"name", state.name}};
      // Writes a key only when the value is known: an unset balance leaves no "balance" key at
      // all, while a balance of 0 is written as 0. Readers have to test for the key before using
      // it.
      const auto opt = [&](const char* key, const auto& v) {
        if (v) view.g[key] = *v;
      };
      opt("god_losses", state.god_losses);
      opt("god_cap", state.god_cap);
      opt("balance", state.balance);
      opt("service", state.service);
      // Unlike the optional figures above, these two keys are written even when unset, then as
      // JSON null, so readers must expect null and not a missing key.
      view.g["major"] = state.major ? talk::Json(*state.major) : talk::Json();
      view.g["minor"] = state.minor ? talk::Json(*state.minor) : talk::Json();
    }
    if (const auto me = s()->guild_me()) {
      view.me = {{"id", me->id},           {"rank", me->rank},
                 {"level", me->level},     {"contribute", me->contribute},
                 {"service", me->service}, {"name", me->name}};
    }
    return view;
  }

  void talk(std::int64_t npc_id) override {
    if (s()) s()->talk(npc_id);
  }
  bool guild_request(std::int64_t action, std::int64_t arg, std::string_view text) override {
    return s() && s()->guild_request(action, arg, text);
  }
  void give_item(std::int64_t item_type, std::int64_t qty) override {
    if (s()) s()->give_item(item_type, qty);
  }
  void request_heal(bool party) override {
    if (connected()) s()->request_heal(party);
  }
  void request_fight(std::int64_t fight_id) override {
    // The clamp of u32() applies here, so a negative fight number goes out as 0.
    if (connected()) s()->request_fight(u32(fight_id));
  }
  void quit_quest(std::int64_t quest_id) override {
    if (s()) s()->quit_quest(quest_id);
  }
  void survival_request(std::int64_t action, std::int64_t npc_id) override {
    if (s()) s()->survival_request(action, npc_id);
  }
  void divorce(std::int64_t npc_id, std::int64_t kind) override {
    if (s()) s()->divorce(npc_id, kind);
  }
  void marry(std::int64_t npc_id) override {
    if (s()) s()->marry(npc_id);
  }
  void celebrate(std::int64_t npc_id) override {
    if (s()) s()->celebrate(npc_id);
  }
  bool wedding_live() const override { return s() && s()->wedding_live(); }
  std::int64_t spouse_id() const override { return s() ? s()->spouse_id : 0; }
  void vote_rumor(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc_id) override {
    if (s()) s()->vote_rumor(char_id, item, believe, npc_id);
  }
  void trade_answer(std::int64_t asker_id, std::int64_t verdict) override {
    if (s()) s()->trade_answer(asker_id, verdict);
  }
  // Both numbers are clamped to 32 bits, so a pet uid beyond the range goes out as 0xFFFFFFFF and
  // not as the low bits of the number, which could be another pet's.
  void pet_stone_choice(std::int64_t action, std::int64_t pet_uid) override {
    if (connected()) s()->pet_stone_choice(u32(action), u32(pet_uid));
  }
  void request_unmute(std::int64_t npc_id) override {
    if (s()) s()->request_unmute(npc_id);
  }
  void request_pet_defile(std::int64_t slot, std::int64_t row, std::int64_t part) override {
    if (connected()) s()->request_pet_defile(u32(slot), u32(row), u32(part));
  }
  void dom_double(std::int64_t npc_id, std::int64_t hours) override {
    if (connected()) s()->dom_double(npc_id, hours);
  }
  void buy_gold_ingots(std::int64_t npc_id, std::int64_t count) override {
    if (connected()) s()->buy_gold_ingots(npc_id, count);
  }
  // The && stops at a missing connection, so false covers both a request that was never made and
  // one the session turned down.
  bool forge_request(std::int64_t service, std::int64_t npc_id, std::int64_t arg) override {
    return connected() && s()->forge_request(service, npc_id, arg);
  }
  // Maps slot to item type and leaves the counts out. Two stacks of one item in slots 4 and 9 stay
  // two entries, so a caller must not take the size of the map for the number of different items.
  std::map<std::int64_t, std::int64_t> bag() const override {
    std::map<std::int64_t, std::int64_t> out;
    if (s()) {
      for (const auto& [slot, stack] : s()->inventory) out[slot] = stack.first;
    }
    return out;
  }
  bool use_item(std::int64_t slot, std::int64_t target) override {
    return connected() && s()->use_item(slot, target);
  }
  void dispose(std::int64_t slot, std::int64_t qty, bool confirm) override {
    if (connected()) s()->dispose(slot, qty, confirm);
  }
  // The event's record as the last state push told it, by its key.
  std::optional<talk::Json> event_state(std::string_view key) const override {
    if (!s()) return std::nullopt;
    const auto it = s()->events.find(key);
    if (it == s()->events.end()) return std::nullopt;
    const ns::EventRecord& e = it->second;
    return talk::Json{
        {"id", e.id}, {"live", e.live}, {"seconds", e.seconds}, {"map", e.map}, {"label", e.label}};
  }
  void event_fight(std::int64_t event_id, std::int64_t spawn_id) override {
    if (s()) s()->event_fight(event_id, spawn_id);
  }
  void event_request(std::int64_t event_id, std::int64_t action) override {
    if (s()) s()->event_request(event_id, action);
  }
  void gamble(std::int64_t stake, std::int64_t npc_id) override {
    if (connected()) s()->gamble(stake, npc_id);
  }
  void claim_ticket(std::int64_t slot) override {
    if (connected()) s()->claim_ticket(slot);
  }
  bool request_pet_reborn(std::int64_t uid) override {
    return connected() && s()->request_pet_reborn(u32(uid));
  }

  std::vector<std::uint32_t> take_rumor_codes() override {
    // The empty vector is written with its full type because both arms of ?: must be expressions
    // with a common type, and a bare {} is not an expression.
    return s() ? s()->poll_rumor_codes() : std::vector<std::uint32_t>{};
  }
  std::vector<rules::survival::State> take_survival() override {
    return s() ? s()->poll_survival() : std::vector<rules::survival::State>{};
  }
  std::vector<std::pair<bool, std::string>> take_rename_answers() override {
    std::vector<std::pair<bool, std::string>> out;
    if (s()) {
      // The text is moved out of the polled answer, hence the non-const reference; the answer must
      // not be read again after this.
      for (auto& a : s()->poll_rename_answers()) out.emplace_back(a.accepted, std::move(a.text));
    }
    return out;
  }
  std::vector<ui::ServiceAnswer> take_guild_results() override {
    std::vector<ui::ServiceAnswer> out;
    if (!s()) return out;
    // Guild results share the ServiceAnswer shape with the forge and gem answers: action and arg
    // stand where answers() below puts service and item, and the detail is a fixed 0.
    for (auto& r : s()->poll_guild_results()) out.push_back({r.code, r.action, r.arg, 0, std::move(r.text)});
    return out;
  }
  std::vector<ui::ServiceAnswer> take_forge_results() override {
    return answers(s() ? s()->poll_forge_results() : Results{});
  }
  std::vector<ui::ServiceAnswer> take_gem_results() override {
    return answers(s() ? s()->poll_gem_results() : Results{});
  }
  std::vector<std::pair<std::int64_t, std::string>> take_shop_notices() override {
    return notices(s() ? s()->poll_shop_notices() : std::vector<ns::Notice>{});
  }
  std::vector<std::pair<std::int64_t, std::string>> take_sell_notices() override {
    return notices(s() ? s()->poll_sell_notices() : std::vector<ns::Notice>{});
  }
  std::vector<talk::GiveResult> take_give_results() override {
    std::vector<talk::GiveResult> out;
    if (s()) {
      for (const auto& r : s()->poll_give_results()) out.push_back({r.result, r.npc, r.item, r.detail});
    }
    return out;
  }
  std::vector<std::int64_t> take_pet_reborn_reasons() override {
    std::vector<std::int64_t> out;
    if (s()) {
      for (const auto& a : s()->poll_pet_reborn_acks()) out.push_back(a.reason);
    }
    return out;
  }
  // The version is 0 when there is no session, which a session whose version is 0 gives as well,
  // so 0 alone does not tell the two apart. The same holds for the two versions below.
  std::int64_t guild_version() const override {
    return s() ? static_cast<std::int64_t>(s()->guild_version) : 0;
  }
  std::int64_t forging_version() const override {
    return s() ? static_cast<std::int64_t>(s()->forging_version) : 0;
  }
  std::int64_t mute_version() const override {
    return s() ? static_cast<std::int64_t>(s()->mute_version) : 0;
  }
  talk::Json condition_state() const override {
    // The name is qualified because this method hides the free function of the same name;
    // unqualified, the call would find the method, which takes no argument, and fail to compile.
    // Without a session the result is an empty object, not JSON null, so key lookups still have an
    // object to work on.
    return s() ? screens::world::condition_state(*s()) : talk::Json::object();
  }

 private:
  using Results = std::vector<ns::ServiceResult>;
  // Common to the forge and gem answers. It takes the results by const reference and copies the
  // text, so a temporary from the session's poll can be passed straight in: it lives until the
  // call has returned.
  static std::vector<ui::ServiceAnswer> answers(const Results& results) {
    std::vector<ui::ServiceAnswer> out;
    for (const auto& r : results) out.push_back({r.code, r.service, r.item, r.detail, r.text});
    return out;
  }
  static std::vector<std::pair<std::int64_t, std::string>> notices(const std::vector<ns::Notice>& list) {
    std::vector<std::pair<std::int64_t, std::string>> out;
    for (const auto& n : list) out.emplace_back(n.code, n.text);
    return out;
  }
  // Null in two cases: the app has no session, or the session it has offers no real one behind it.
  // The callers treat both alike.
  net::Session* s() const { return app_.session ? app_.session->real() : nullptr; }
  App& app_;
};

}  // namespace

std::unique_ptr<talk::TalkLink> session_talk_link(App& app) {
  return std::make_unique<SessionTalkLink>(app);
}

// Builds the talk's parts and wires them to the screen. The caller takes ownership and must keep
// the result alive for as long as the screen's hooks can be called, since they point into it.
std::unique_ptr<WorldTalk> make_world_talk(WorldScreen& screen, std::unique_ptr<talk::TalkLink> link) {
  auto t = std::make_unique<WorldTalk>();
  // A link given by the caller replaces the one over the app's session; null picks the session's.
  t->link = link ? std::move(link) : session_talk_link(*screen.app);
  t->rules = quest_talk_rules(*screen.app);
  t->host = std::make_unique<WorldTalkHost>(screen);
  // The conversation is built last because it is given references to the host, the link and the
  // rules. Those three must already exist, and must not be replaced while the conversation is in
  // use.
  t->conversation = std::make_unique<talk::NpcTalk>(*t->host, *t->link, *t->rules);
  t->screen = &screen;
  // Leaving the developer mode reads the quest table again (its editor may have saved it).
  if (!screen.hooks.invalidate_quests)
    screen.hooks.invalidate_quests = [] { client::world::quests::invalidate(); };
  // The hooks capture the plain address. Returning the unique_ptr moves the pointer and not the
  // object, so the address stays good in the caller's hands.
  WorldTalk* self = t.get();
  // The conversation does not set the screen's flag by itself, so a hook that may open, turn or
  // close a box ends with sync(). A new hook of that kind needs the same, or the screen goes on
  // with the old state of the dialog.
  screen.hooks.open_dialog = [self](cw::npc::WorldNPC& npc) {
    self->conversation->_open_dialog(npc.d);
    self->sync();
  };
  screen.hooks.dialog_event = [self](const Event& event) {
    self->conversation->handle_event(event);
    self->sync();
  };
  screen.hooks.close_dialog = [self] {
    self->conversation->_close_dialog();
    self->sync();
  };
  screen.hooks.draw_dialog = [self](SDL_Surface* surface) { self->conversation->draw(surface); };
  // Gives nullopt while the pages hold no box, so a caller can tell that apart from a box with a
  // rectangle of its own.
  screen.hooks.dialog_rect = [self]() -> std::optional<SDL_Rect> {
    const auto& box = self->conversation->pages().box();
    return box ? std::optional(box->rect.sdl()) : std::nullopt;
  };
  // A spawn handler that is already set is kept, unlike the dialog hooks above, which are
  // overwritten.
  if (!screen.hooks.spawn_click) {
    screen.hooks.spawn_click = [self](cw::npc::WorldNPC& spawn) {
      self->screen->_spawn_clicked(spawn);
      self->sync();
    };
  }
  // The bag's right press on a ticket or a scroll opens its box.
  ui::panels::BagPanel::use_hook() = [self](std::int64_t slot) {
    // The ticket is tried first and the scroll only when that gives false. False from both tells
    // the bag that neither took the slot.
    return self->use_ticket(slot) || self->use_scroll(slot);
  };
  return t;
}

// The bag's hook is reached through the class and not through the screen, so it can outlast this
// object while its function still holds the object's address. Clearing it here keeps a later right
// press from calling into freed memory.
WorldTalk::~WorldTalk() {
  ui::panels::BagPanel::use_hook() = nullptr;
}

// Hands the conversation the answers that have come in, those to handed-over items before those of
// the services. Either step may change the box, so one sync() after both is enough.
void WorldTalk::take() {
  conversation->take_hand_over_answers();
  conversation->take_service_answers();
  sync();
}

void WorldTalk::open_waiting() {
  conversation->_open_waiting_box();
  sync();
}

// The one place where the screen's dialog flag is set from the conversation in this code. It has
// to run after a change of the conversation and before the screen next relies on the flag.
void WorldTalk::sync() {
  screen->dialog = conversation->open();
  // A new box, or a new page of one, stands at its own place: it moves off the gains now,
  // before anything is drawn or clicked there.
  screen->_keep_box_clear();
}

// Opens the ask and uses nothing yet: the ticket is spent after the player's Yes, through
// WorldTalkHost::open_ticket, which checks the slot again. During a fight, or with a box already
// open, it gives false and leaves the open box alone.
bool WorldTalk::use_ticket(std::int64_t slot) {
  const net::Session* s = screen->app->session ? screen->app->session->real() : nullptr;
  if (!s || screen->battle || conversation->open()) return false;
  const auto it =
      s->inventory.find(static_cast<std::uint32_t>(std::clamp<std::int64_t>(slot, 0, 0xFFFFFFFFll)));
  if (it == s->inventory.end() || !client::world::lottery::is_ticket(it->second.first)) return false;
  conversation->open_page(client::world::lottery::title(), client::world::lottery::ask_node(slot));
  if (screen->app->audio) screen->app->audio->play_effect("Button02");
  sync();
  return true;
}

// Has the same guards as use_ticket, but opens no page itself. The result is the screen's own
// answer, so a scroll that the screen declines is reported to the bag as not taken.
bool WorldTalk::use_scroll(std::int64_t slot) {
  const net::Session* s = screen->app->session ? screen->app->session->real() : nullptr;
  if (!s || screen->battle || conversation->open()) return false;
  const auto it =
      s->inventory.find(static_cast<std::uint32_t>(std::clamp<std::int64_t>(slot, 0, 0xFFFFFFFFll)));
  if (it == s->inventory.end() || !rules::items::teleport_scroll(it->second.first)) return false;
  // A right press is the quick use: the town scroll goes at once.
  return screen->use_scroll(slot, it->second.first, true);
}

}  // namespace ks2::client::screens::world
