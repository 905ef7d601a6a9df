// Opening a conversation, its pages and the rumour page, the NPC's hand-over of items,
// the box's routing, and the stand-ins of the rules other modules own.
#include "client/world/talk/talk.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "client/shell/events.h"
#include "client/ui/dialog/box.h"
#include "client/world/npc_layer.h"
#include "client/world/quests/conditions.h"
#include "client/world/talk/page_log.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/guilds/gods.h"
#include "rules/items/catalog.h"
#include "rules/rumors/rumors.h"

namespace ks2::client::world::talk {

namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.talk");
  return l;
}

// Looks a key up without ever failing: a missing key or a record that is no object gives a shared
// null, so callers can test the type directly. A found value is a reference into record and lives
// only as long as it does.
const Json& member(const Json& record, std::string_view key) {
  static const Json none;
  if (!record.is_object()) return none;
  const auto it = record.find(std::string(key));
  return it == record.end() ? none : *it;
}

}  // namespace

const core::log::PeerLog& page_log() {
  static const core::log::PeerLog l("ks2.talk", "NPC pages");
  return l;
}

// Null, false, zero, empty text and empty containers count as not set. Text is judged by length
// alone, so the string "0" is true.
bool truth(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();  // json's empty() is false for text
  if (v.is_array() || v.is_object()) return !v.empty();
  return true;
}

namespace {

// The page of an NPC, or null.
const Json* page_of(const NPCRef& npc, const std::string& key) {
  if (!npc) return nullptr;
  // member() gives null when the dialogue is no object or has no nodes, so one type test covers
  // both cases. The returned pointer leads into the NPC's own dialogue, and the page it points to
  // may itself be something other than an object.
  const Json& nodes = member(npc->dialogue, "nodes");
  if (!nodes.is_object()) return nullptr;
  const auto it = nodes.find(key);
  return it == nodes.end() ? nullptr : &*it;
}

}  // namespace

// Tests for the key only: a key holding null or 0 is present here but not set for is_set().
// Choices use the difference, as with a rumor_vote of 0, which is a real vote.
bool present(const Json& record, std::string_view key) {
  return record.is_object() && record.contains(std::string(key));
}
bool is_set(const Json& record, std::string_view key) {
  return truth(member(record, key));
}

std::int64_t int_of(const Json& record, std::string_view key) {
  // A missing key reaches the conversion as null, so callers with an optional number test
  // present() first and supply their own default.
  return tv::require_integer_part(member(record, key), key);
}

std::string_view rank_name(std::int64_t rank) {
  // A rank outside the table gives an empty name. The lower bound is tested before the cast, since
  // a negative rank would turn into a huge index.
  if (rank < 0 || rank >= static_cast<std::int64_t>(RANKS.size())) return {};
  return RANKS[static_cast<std::size_t>(rank)];
}

// ---- The rules over the quest log ------------------------------------------------------------

namespace {

const Json* part(const Json& state, std::string_view key) {
  if (!state.is_object()) return nullptr;
  const auto it = state.find(std::string(key));
  return it == state.end() ? nullptr : &*it;
}

// The condition state of a talk context: absent parts are nothing.
quests::ConditionState condition_state_of(const TalkContext& ctx) {
  // The state keeps plain pointers into ctx.state and ctx.events, so ctx must stay alive and
  // unchanged while the state is in use. Parts that are absent stay null.
  quests::ConditionState s;
  s.cls = ctx.cls;
  s.gender = ctx.gender;
  s.level = ctx.level;
  s.reborn = ctx.reborn;
  // An id of 0 means that no NPC is involved, so the field is left unset and not filled with 0.
  if (ctx.npc_id != 0) s.npc_id = ctx.npc_id;
  s.inventory = part(ctx.state, "inventory");
  s.equipment = part(ctx.state, "equipment");
  s.mentor = part(ctx.state, "mentor");
  s.mute = part(ctx.state, "mute");
  s.guild = part(ctx.state, "guild");
  s.forging = part(ctx.state, "forging");
  // Here the whole event view is handed over, not its inner "events" part; that part only decides
  // whether there is anything to hand over.
  if (part(ctx.events, "events")) s.events = &ctx.events;
  return s;
}

}  // namespace

const quests::QuestLog& TalkRules::quest_log() const {
  // The log is returned by reference, so the empty one has to be static to outlive the call.
  static const quests::QuestLog empty;
  return empty;
}

std::optional<std::string> TalkRules::resolve_start(const Json& dialogue, const TalkContext& ctx) {
  return quests::resolve_start(dialogue, quest_log(), condition_state_of(ctx));
}

std::vector<Json> TalkRules::visible_choices(const Json& node, const TalkContext& ctx) {
  return quests::visible_choices(node, quest_log(), condition_state_of(ctx));
}

std::vector<Json> TalkRules::expand_quiz(std::vector<Json> choices) {
  return quests::expand_quiz(choices, quest_log());
}

// Each kind of placeholder draws on one source, either the quest log or the session. The text is
// moved into the chosen expander, and a value with no case gives it back unchanged.
std::string TalkRules::expand(Expander which, std::string text) {
  const net::Session* s = session();
  const quests::QuestLog& l = quest_log();
  switch (which) {
    case Expander::suspects:
      return quests::expand_suspects(std::move(text), l);
    case Expander::errand:
      return quests::expand_errand(std::move(text), l);
    case Expander::treasure:
      return quests::expand_treasure(std::move(text), l);
    case Expander::hunt:
      return quests::expand_hunt(std::move(text), l);
    case Expander::fetch:
      return quests::expand_fetch(std::move(text), l);
    case Expander::events:
      return quests::expand_events(std::move(text), s);
    case Expander::mentor:
      return quests::expand_mentor(std::move(text), s);
    case Expander::forging:
      return quests::expand_forging(std::move(text), s);
    case Expander::mute:
      return quests::expand_mute(std::move(text), s);
    case Expander::pet_bond:
      return quests::expand_pet_bond(std::move(text), s);
    case Expander::pet_defile:
      return quests::expand_pet_defile(std::move(text), s);
    case Expander::pvp:
      return quests::expand_pvp(std::move(text), s);
    case Expander::deific:
      return quests::expand_deific(std::move(text), l);
    case Expander::deific_board:
      return quests::expand_deific_board(std::move(text), s);
  }
  return text;
}

bool TalkRules::accept(std::int64_t quest_id) {
  log()->info("the quest log is not built yet: quest {} is not accepted", quest_id);
  return false;
}
bool TalkRules::advance(std::int64_t quest_id, std::int64_t answer) {
  log()->info("the quest log is not built yet: quest {} does not advance (answer {})", quest_id, answer);
  return false;
}

std::string TalkRules::rumor_line(std::int64_t item, std::string_view name) {
  return rules::rumors::line(item, name);
}

std::vector<std::string> TalkRules::god_names() const {
  // The names keep the order of the table, so a position in the result is also the position of the
  // god there.
  std::vector<std::string> names;
  for (const auto& god : rules::guilds::GODS) names.emplace_back(god.name);
  return names;
}

// ---- The conversation -------------------------------------------------------------------

NpcTalk::NpcTalk(TalkHost& host, TalkLink& link, TalkRules& rules)
    : host_(host),
      rules_(rules),
      quest_link_(link),
      service_link_(link),
      social_link_(link),
      item_link_(link),
      pages_(host, link, rules),
      answers_(link) {
  // The three calls fill families_ with handlers that use the host, the links and the pages, so
  // they run in the body, after those members are set up.
  install_social();
  install_services();
  install_items();
}

void FlowHost::confirm_dispose(std::string_view) {
  log()->info("the throw-away confirm box is not built yet");
}

std::string TalkRules::item_name(std::int64_t item_type) {
  return rules::items::get(item_type)->name;
}

void FlowHost::ask_mall_count(const Json&) {
  log()->info("the item-mall count box is not built yet");
}
void FlowHost::confirm_windseeker(std::int64_t, std::int64_t, std::int64_t) {
  log()->info("the spot-teleport pages are not built yet");
}
void FlowHost::confirm_windseeker_spot(std::int64_t, std::int64_t, std::int64_t,
                                       std::optional<std::int64_t>) {
  log()->info("the spot-teleport pages are not built yet");
}
void FlowHost::store_bank_box(std::int64_t, std::int64_t) {
  log()->info("the store's bank box is not built yet");
}
void FlowHost::open_ticket(std::int64_t) {
  log()->info("the lottery ticket box is not built yet");
}
std::unique_ptr<dialog::DialogWindow> BoxHost::make_lottery_box(std::int64_t, std::string_view) {
  return nullptr;
}
void FlowHost::request_teleport(const Json&) {
  log()->info("the teleport to a spot is not built yet");
}

void FlowHost::bank_start(std::string_view kind, std::int64_t npc_id) {
  page_log().info("the bank teller ({}) is not built yet", kind);
}

std::vector<std::string> TalkRules::row_names() const {
  std::vector<std::string> names;
  // These are the labels for display, in table order; choices such as pet_defile match the row's
  // key instead.
  for (const auto& row : GUILD_ROWS) names.emplace_back(row.label);
  return names;
}
NpcTalk::~NpcTalk() = default;

TalkContext NpcTalk::context(const NPCRef& npc) const {
  // Builds a new snapshot on each call, so every page is judged by the player's state at that
  // moment. A null NPC is allowed and gives id 0.
  TalkContext ctx;
  ctx.cls = host_.cls();
  ctx.gender = host_.gender();
  ctx.level = host_.level();
  ctx.reborn = host_.reborn();
  ctx.npc_id = npc ? npc->npc_id : 0;
  ctx.state = pages_.link().condition_state();
  ctx.events = host_.event_view();
  return ctx;
}

std::int64_t NpcTalk::npc_id() const {
  // 0 stands for no NPC. Handlers read it before closing the box and keep the result.
  return pages_.npc() ? pages_.npc()->npc_id : 0;
}

void NpcTalk::stop_player() {
  // Shared by the paths that are about to show a box: click, drop the target, end the held input
  // and stand still.
  host_.play_effect(CLICK);
  host_.clear_target();
  host_.end_hold();
  host_.stand();
}

double NpcTalk::_now_s() {
  using namespace std::chrono;
  // The steady clock does not jump when the system time is changed. Its values are good for
  // comparing moments within one run, such as the deadline of a kept roll, and are not a time of
  // day.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Tries the special cases in order, namely war statue, waiting rumour and messenger, and only then
// the NPC's own dialogue. The first that applies ends the call.
void NpcTalk::_open_dialog(NPCRef npc) {
  if (!npc) return;
  const std::int64_t id = npc->npc_id;
  // Sent for every NPC talked to, before it is known whether a box will open.
  pages_.link().talk(id);

  // Team 0 means that the NPC is no statue. A statue never opens a box: it leads to a walk or to a
  // guild request.
  if (const std::int64_t team = npc::_statue_team(id); team != 0) {
    host_.end_hold();
    const auto [px, py] = host_.position();
    const double distance = std::hypot(static_cast<double>(npc->x) - px, static_cast<double>(npc->y) - py);
    // Out of reach, the player walks to a point offset from the statue along y and is told so. No
    // guild request is sent in this call, so the statue has to be used again from nearby.
    if (distance > STATUE_REACH) {
      host_.walk_to(static_cast<double>(npc->x), static_cast<double>(npc->y) + STATUE_APPROACH);
      host_.notice(STATUE_NOTICE);
      return;
    }
    host_.clear_target();
    host_.stand();
    host_.play_effect(CLICK);
    service_link_.guild_request(ACTION_WAR_STATUE, team);
    return;
  }
  if (LISTENERS.contains(id)) {
    // Only the first rumour is shown. After the vote, rumor_then comes back here, and an empty
    // list falls through to the ordinary dialogue.
    if (const auto rumors = pages_.link().rumors(); !rumors.empty()) {
      stop_player();
      _open_rumor(npc, rumors.front());
      return;
    }
  }
  if (id == MESSENGER_NPC && !pages_.link().my_rumors().empty()) {
    stop_player();
    _open_node(npc, _messenger_node(npc));
    return;
  }
  const auto key = rules_.resolve_start(npc->dialogue, context(npc));
  // Without a start page the call ends before stop_player(), so the player's movement and target
  // are left alone.
  if (!key) return;
  stop_player();
  _open_node(npc, *key);
}

void NpcTalk::_open_node(NPCRef npc, const std::string& node_key) {
  const Json* found = page_of(npc, node_key);
  // A missing page closes the box silently, so a choice may lead to an unknown key simply to end
  // the talk. Only a page that exists with the wrong type is logged.
  if (!found || !found->is_object()) {
    if (found)
      page_log().warn("page '{}' of NPC {} is not a page record; the box closes", node_key, npc->npc_id);
    _close_dialog();
    return;
  }
  const Json page = *found;  // a copy: the gift below may not outlive a table reload
  page_log().info("NPC {} ({}) shows page '{}'", npc->npc_id, npc->name, node_key);
  if (present(page, "give_item")) _give_item(page["give_item"]);
  // Hidden choices are removed first, so the quiz expansion works only on those the player may
  // see.
  std::vector<Json> choices = rules_.expand_quiz(rules_.visible_choices(page, context(npc)));
  // Choices marked "celebrate" are dropped unless a wedding is live.
  if (!pages_.link().wedding_live())
    std::erase_if(choices, [](const Json& c) { return is_set(c, "celebrate"); });
  const bool married = pages_.link().spouse_id() != 0;
  // if_married has three cases. Absent, the choice stays for everyone; true keeps it for married
  // players; false keeps it for unmarried ones. For a married player, false differs from married
  // and the choice is erased.
  std::erase_if(choices, [married](const Json& c) {
    return present(c, "if_married") && is_set(c, "if_married") != married;
  });

  // Labels are matched to choices by position, so they are collected only after all the filtering
  // is done.
  std::vector<std::string> labels;
  for (const Json& c : choices) {
    const Json& label = member(c, "label");
    labels.push_back(label.is_string() ? label.get<std::string>()
                     : label.is_null() ? std::string(MISSING_LABEL)
                                       : label.dump());
  }
  const Json& text = member(page, "text");
  // The raw text is stored with the page and only the box gets the expanded form, so the
  // unexpanded text remains available for later use. choices and labels are moved from here and
  // must not be read afterwards.
  pages_.set_page(npc, text.is_string() ? text.get<std::string>() : std::string(), std::move(choices),
                  std::move(labels));
  build_box(_expand_records(pages_.text_raw()));
}

void NpcTalk::open_page(const std::string& title, const Json& page) {
  // The old box goes first, then the page is set with no NPC, so a handler picked from it sees
  // npc_id() as 0. The text is shown as written, without the record expansion that _open_node
  // applies.
  _close_dialog();
  std::vector<Json> choices;
  std::vector<std::string> labels;
  // The conditional yields a copy of the list, which the loop keeps alive; a page without a list
  // of choices gives no rounds.
  for (const Json& c : member(page, "choices").is_array() ? member(page, "choices") : Json::array()) {
    const Json& label = member(c, "label");
    labels.push_back(label.is_string() ? label.get<std::string>() : std::string(MISSING_LABEL));
    choices.push_back(c);
  }
  const Json& text = member(page, "text");
  pages_.set_page(nullptr, text.is_string() ? text.get<std::string>() : std::string(), std::move(choices),
                  std::move(labels));
  pages_.build(pages_.text_raw(), title, false);
}

void NpcTalk::_open_rumor(NPCRef npc, const Rumor& rumor) {
  const std::string text = rules_.rumor_line(rumor.item, rumor.name);
  // rumor_vote reads this pair back by position, so the character must stay first and the item
  // second. Both choices carry the same pair and differ only in the vote, 1 for belief and 0 for a
  // lie.
  const Json key = Json::array({rumor.char_id, rumor.item});
  pages_.set_page(npc, text,
                  {Json{{"label", BELIEVE_LABEL}, {"rumor_vote", 1}, {"rumor", key}},
                   Json{{"label", LIE_LABEL}, {"rumor_vote", 0}, {"rumor", key}}},
                  {std::string(BELIEVE_LABEL), std::string(LIE_LABEL)});
  pages_.build(text, std::nullopt, false);
}

std::string NpcTalk::_messenger_node(const NPCRef& npc) const {
  // The "standing" page is used if the NPC has one. Otherwise "greet" is returned unchecked, and
  // _open_node closes the box if that page is missing too.
  return page_of(npc, "standing") ? "standing" : "greet";
}

void NpcTalk::_give_item(const Json& spec) {
  // A single record is wrapped into a list, so both forms take the same path below.
  const Json entries = spec.is_array() ? spec : Json::array({spec});
  std::vector<std::pair<std::int64_t, std::int64_t>> gifts;
  for (const Json& e : entries) {
    if (!e.is_object() || !e.contains("type")) continue;
    const auto type = tv::integer_part(e["type"]);
    std::optional<std::int64_t> qty = 1;
    if (e.contains("qty")) qty = tv::integer_part(e["qty"]);
    // An entry whose type or quantity does not convert is skipped and the rest still go out. An
    // absent quantity counts as 1, so a record with only type 5 becomes the pair (5, 1).
    if (!type || !qty) continue;
    // A quantity of 0 or -3 is raised to 1.
    gifts.emplace_back(*type, std::max<std::int64_t>(1, *qty));
  }
  if (gifts.empty()) return;
  if (!pages_.link().connected()) {
    // Nothing reached the server, so nothing will reach the bag: no jingle, and the
    // player learns why.
    log()->warn("NPC {} handed over {} item(s) while not connected; nothing was sent", npc_id(),
                gifts.size());
    host_.notice("Not connected to the server: the gift could not be received. Reconnect and talk again.");
    return;
  }
  // The server decides what actually reaches the bag: this only reports the gift.
  for (const auto& [type, qty] : gifts) quest_link_.give_item(type, qty);
  // Called once for the whole gift, however many entries it holds.
  host_.obtained_item();
}

bool NpcTalk::handle_event(const Event& event) {
  // False means that no box is open and the event is free for others. With a box open the result
  // is true for every event, whether the box used it or not.
  if (!pages_.box()) return false;
  pages_.box()->handle_event(event);
  // A pick is looked at before the wish to close, so a box that reports both is treated as
  // answered. The box is not touched after the pick is handed on, since a handler may close it.
  if (const auto picked = pages_.box()->take_result()) {
    _dialog_picked(*picked);
  } else if (pages_.box()->want_close) {
    // A crystal's box closed without a pick: the server still holds the roll, so the box
    // is kept to be offered again (only its Discard throws the roll away).
    const bool roll = std::any_of(pages_.choices().begin(), pages_.choices().end(),
                                  [](const Json& c) { return present(c, "pet_stone"); });
    if (roll) {
      // The title, raw text and choices are taken before _close_dialog() below. The last field is
      // a deadline on the steady clock: at 100 s with a wait of 3 s, it would be 103.
      answers_.kept_roll().hold(
          KeptBox{pages_.title(), pages_.text_raw(), pages_.choices(), _now_s() + answers_.roll_again_s()});
      host_.notice(ROLL_KEPT_LINE, QUEST_NOTICE_HOLD);
      core::log::get("ks2.talk")->info("the crystal's box is closed without a pick: the roll is kept");
    }
    _close_dialog();
  }
  return true;
}

void NpcTalk::draw(SDL_Surface* surface) {
  if (pages_.box()) pages_.box()->draw(surface);
}

}  // namespace ks2::client::world::talk
