// The conversation with an NPC: opening one (a click on an NPC), the talk box's choice
// dispatch and the NPC's hand-over of items.
//
// An NpcTalk belongs to the world screen. It is made of owned parts, each in its header:
//   its pages (pages.h): the open talk box and what it shows, and the page placeholders;
//   its answers (answers.h): what the server's answers find held (the contexts of
//     requests whose answers come later, the boxes that wait for a quiet moment);
//   its link (link.h): what it asks of the session, one narrow interface per concern,
//     each held by the part that uses it (the choices hold the request families);
// and it reaches the world screen through a TalkHost (host.h) and rules other modules own
// through TalkRules (rules.h), whose stand-ins answer as plainly as they can until those
// modules exist, so that tests drive it with fakes that record every call. Its fixed words
// and codes are words.h.
//
// A choice record is a small action language: its keys are tested in one fixed order,
// some act and let the tests go on, the first ending key acts and ends the dispatch, and a
// record that matches nothing closes the box. A record whose values do not have the form
// their key needs (an id that is no number, a fight spawn that is not a pair) is a data
// fault of the NPC table: it is logged, the box closes, and the client goes on.
//
// One file per concern: talk.cpp (opening, pages, the hand-over, routing, stand-ins),
// pages.cpp (the open box), pick.cpp (the dispatch), services.cpp, items.cpp and social.cpp
// (the choice families), answers.cpp (the services' answers), text.cpp (page
// placeholders), ask.cpp (the box asked by others than an NPC). screen.h is the world
// screen's side, in the screens library.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/npc_window.h"
#include "client/world/npc.h"
#include "client/world/talk/answers.h"
#include "client/world/talk/host.h"
#include "client/world/talk/link.h"
#include "client/world/talk/pages.h"
#include "client/world/talk/rules.h"
#include "client/world/talk/words.h"
#include "core/json.h"
#include "core/seam.h"

struct SDL_Surface;
namespace ks2::client {
struct Event;
}

namespace ks2::client::world::talk {

// The text of the Survival Test's box after a won round: the round, the purse (grouped in
// threes) and what comes next.
std::string survival_offer_text(const rules::survival::State& state);

// The title of a guild rank; empty outside the table.
std::string_view rank_name(std::int64_t rank);

// The test a choice key is tested with: present (there, whatever its value) or set
// (there with a value that counts as true).
bool present(const Json& record, std::string_view key);
bool is_set(const Json& record, std::string_view key);
// Whether a value counts as true: not nothing, false, 0, or an empty text, list or map.
bool truth(const Json& value);

class NpcTalk {
 public:
  NpcTalk(TalkHost& host, TalkLink& link, TalkRules& rules);
  ~NpcTalk();
  NpcTalk(const NpcTalk&) = delete;
  NpcTalk& operator=(const NpcTalk&) = delete;

  // ---- The parts
  TalkPages& pages() { return pages_; }
  const TalkPages& pages() const { return pages_; }
  TalkAnswers& answers() { return answers_; }

  // ---- Opening (a click on an NPC, a page link, a follow-up page)
  void _open_dialog(NPCRef npc);
  // The NPC is taken by value: callers pass the page's NPC, which this resets.
  void _open_node(NPCRef npc, const std::string& node_key);
  void _open_rumor(NPCRef npc, const Rumor& rumor);
  // The reveal box of the ticket in `slot` (GAMBLE_SLOT: a gamble) in place of the open
  // box; false when the host has none.
  bool show_lottery(std::int64_t slot, std::string_view title);
  // A page without an NPC (a teleport scroll's box), titled `title`.
  void open_page(const std::string& title, const Json& page);
  std::string _messenger_node(const NPCRef& npc) const;
  // Seconds of a monotonic clock.
  static double _now_s();
  void _close_dialog() { pages_.close(); }
  bool open() const { return pages_.open(); }
  // A box of no NPC titled `title`, asking `text`, with a line per choice record (its
  // "label"); a pick is dispatched like any page's.
  void ask(std::string title, std::string text, std::vector<Json> choices);
  // The same with a speaker (nothing: none) and a title (nothing: the speaker's name).
  // Escape never picks a choice that must not be taken by mistake (see escape_guard).
  void open_box(NPCRef npc, std::optional<std::string> title, std::string text, std::vector<Json> choices);

  // ---- Pages and picks
  std::string _expand_records(const std::string& text) const { return pages_.fill(text); }
  // Acts on the picked line. A data fault of the record is logged and closes the box.
  void _dialog_picked(int index);
  // The NPC's hand-over of an item spec: a {"type", "qty"} map or a list of them.
  void _give_item(const Json& spec);

  // ---- The world screen's routing: while a box is open every event it gets is the
  // box's (the answer is true), and a picked line is dispatched.
  bool handle_event(const Event& event);
  void draw(SDL_Surface* surface);

  // ---- Answers, taken when the talk box's frames arrive: the hand-over and pet-rebirth
  // answers first, then the shop, sale, gem, forge, guild and rename answers, in that order.
  void take_hand_over_answers();
  void take_service_answers();
  void _take_give_results();
  void _take_pet_reborn();
  void _take_shop_notices();
  void _take_sell_notices();
  void _take_gem_results();
  void _take_forge_results();
  void _take_guild_results();
  void _take_rename_answers();
  void _take_rumor_codes();
  void _take_survival();
  void _open_waiting_box();
  void _request_pet_reborn(const Json& choice);
  // The name of an NPC of the zone by id; "The NPC" when there is none.
  std::string _npc_name(std::int64_t npc_id) const;
  // Takes the held context and opens the page its answer names.
  void _answer_page(Held<PageContext>& slot, bool ok, std::optional<std::string_view> reason);
  // Opens an answer's page now, or holds it while a box is open (the latest answer wins).
  void _open_answer(const NPCRef& npc, const std::optional<Json>& page);
  // Rebuilds the open NPC page from its raw text when the text holds one of `keys`.
  void _refresh_page(std::span<const std::string_view> keys);

  // ---- Service windows at the NPC
  void _open_give_window(const Json& choice);
  void _open_buy_window(const Json& choice);
  void _open_sell_window(bool dispose = false);
  void _open_gem_window(const Json& choice);
  void _open_gear_making();
  void _open_holy_window(std::int64_t service = HOLY_ROLL);
  void _open_forge_window(std::optional<Json> line = std::nullopt);
  void _open_guild_window(std::string_view key);
  void _request_forge_join(const Json& choice);
  // Holds the page context of `choice` at the NPC talked to and closes the box; false
  // (nothing changed) without an NPC.
  bool _hold_page(Held<PageContext>& slot, const Json& choice);
  static std::int64_t _held_npc_id(const Held<PageContext>& ctx);

  // The rows of the dispatch that later modules fill: (key family) -> handler. A family
  // whose handler is not installed logs that it is not built yet and closes the box.
  using Family = std::function<void(const Json& record)>;
  // Puts `handler` behind the key family `key`, in place of any there.
  void install_family(std::string_view key, Family handler) {
    families_[std::string(key)] = std::move(handler);
  }
  // Takes the key family `key` out, as a build without it has none.
  KS2_TEST_SEAM void drop_family(std::string_view key) { families_.erase(std::string(key)); }

 private:
  std::map<std::string, Family, std::less<>> families_;

  TalkContext context(const NPCRef& npc) const;
  // The families built here, installed into `families_` at construction.
  void install_social();
  void survival(const Json& r);
  void divorce(const Json& r);
  void wedding(const Json& r);
  void rumor_vote(const Json& r);
  void rumor_then(const Json& r);
  void trade_answer(const Json& r);
  void pet_stone(const Json& r);
  void unmute(const Json& r);
  void pet_defile(const Json& r);
  void install_services();
  void install_items();
  void tell_window(std::string_view key, const ui::ServiceAnswer& answer);
  void show_words(const std::string& text);
  void open_page(const NPCRef& npc, const std::optional<Json>& key);
  // The box of the open page, built from the NPC, the filled text and the labels.
  void build_box(const std::string& filled) { pages_.build(filled, std::nullopt, true); }
  void use_wanted(const Json& r);
  // Whether bag slot `slot` still holds the record's `item_type` (the type it held when the
  // box opened); logs `what` and answers false when it is empty, holds another type, or
  // the record names no type.
  bool still_held(const Json& r, std::int64_t slot, std::string_view what) const;
  void store_pick(const Json& r);
  void lottery_next();
  void timed_event(const Json& r);
  bool gamble_follow_up();
  void holy(const Json& r);
  void guild_action(std::int64_t action, std::int64_t arg = 0);
  void guild_gods(const Json& r);
  void guild_war(const Json& r);
  void bank(const Json& r);
  void ingot_buy(const Json& r);
  // Steps shared by the window openers: the NPC noted, the box closed, the window put on
  // screen and told its NPC.
  void open_service_window(std::string_view key, ui::NpcService service, bool tell = true);
  void stop_player();
  // The dispatch proper; throws for a value that does not have its key's form.
  void pick(const Json& record);
  void family(std::string_view name, const Json& record);
  // Its steps, in order: the social, pet and character families (true: one took the
  // record), a solo quest asked for in a party (true: refused), the quest's accept and
  // advance with the choice's notice (true: what it asked for cannot happen), the heal
  // and the hand-over, the service families, a fight, the page link.
  bool _route_social(const Json& r);
  bool _refuse_solo_in_party(const Json& r);
  bool _take_quest_choice(const Json& r);
  void _heal_and_give(const Json& r);
  bool _route_service(const Json& r);
  bool _start_fight(const Json& r);
  void _follow_page_link(const Json& r, bool failed);
  std::int64_t npc_id() const;

  TalkHost& host_;
  TalkRules& rules_;
  // What the choices ask, by family.
  QuestLink& quest_link_;
  ServiceLink& service_link_;
  SocialLink& social_link_;
  ItemLink& item_link_;
  TalkPages pages_;
  TalkAnswers answers_;
};

// A value of a choice record as an integer (a number or numeric text); throws
// core::ValueError naming the key for anything else.
std::int64_t int_of(const Json& record, std::string_view key);

}  // namespace ks2::client::world::talk
