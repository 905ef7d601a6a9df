// The server's answers to the services of a conversation: rename and guild answers,
// forge and gem answers, shop, sale and hand-over answers, and the pet rebirth; and the
// page refresh they share when the data behind an open page's placeholders moved.
#include <algorithm>

#include "client/net/session/consts.h"
#include "client/ui/dialog/box.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/window.h"
#include "client/world/talk/page_log.h"
#include "client/world/talk/talk.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/holy/rules.h"
#include "rules/rumors/rumors.h"
#include "rules/survival/survival.h"

namespace ks2::client::world::talk {

namespace {

namespace ns = net::session;

// The key a code table of the session gives a code of the wire, or nothing (a code no
// 32-bit field can carry has none).
template <std::size_t N>
std::optional<std::string_view> code_key(
    const std::array<std::pair<std::uint32_t, std::string_view>, N>& table, std::int64_t code) {
  // The range is tested before the cast because narrowing keeps just the low 32 bits: 0x100000001
  // would turn into 1 and find the key of code 1.
  if (code < 0 || code > 0xFFFFFFFFll) return std::nullopt;
  return ns::lookup(table, static_cast<std::uint32_t>(code));
}

// The first character upper-cased (a character without an upper case stays), the rest as sent.
std::string first_upper(const std::string& text) {
  if (text.empty()) return text;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte gives the length of the first UTF-8 character: 0x41 gives 1, and 0xC3 gives 2
  // because 0xC3 >> 5 is 6. A byte that cannot lead a character counts as 1.
  std::size_t len = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 1;
  // Text cut off inside its first character is shorter than the lead byte announces. Without the
  // clamp, substr(len) would throw for a start past the end.
  len = std::min(len, text.size());
  return core::text::upper(std::string_view(text).substr(0, len)) + text.substr(len);
}

// Finds the follow-up page a choice names for one reason. A null entry counts as absent, so the
// caller falls back to its general page instead of opening nothing.
std::optional<Json> reason_page(const Json& reasons, std::string_view key) {
  if (!reasons.is_object()) return std::nullopt;
  const auto it = reasons.find(std::string(key));
  if (it == reasons.end() || it->is_null()) return std::nullopt;
  return *it;
}

}  // namespace

// The hand-over answers open their page directly, while a rebirth's page goes through _open_answer
// and waits if a box is already up. With this order a page opened by the first call is not
// replaced by the second.
void NpcTalk::take_hand_over_answers() {
  _take_give_results();
  _take_pet_reborn();
}

// Any difference counts as a move, a lower version too. A counter starting at -1 that is shown 0
// gives true, and a second 0 gives false. Whatever is not guild or forging falls to the mute
// counter, so a new Counter value needs its own branch.
bool TalkAnswers::moved(Counter which, std::int64_t version) {
  std::int64_t& seen = which == Counter::guild     ? _guild_seen
                       : which == Counter::forging ? _forging_seen
                                                   : _mute_seen;
  if (version == seen) return false;
  seen = version;
  return true;
}

// Each step drains one queue. The waiting box comes last, so a page, offer or Messenger's box that
// this very pass made due can open at once if the screen is quiet.
void NpcTalk::take_service_answers() {
  _take_shop_notices();
  _take_sell_notices();
  _take_gem_results();
  _take_forge_results();
  _take_guild_results();
  _take_rename_answers();
  _take_survival();
  _take_rumor_codes();
  _open_waiting_box();
}

void NpcTalk::_take_rumor_codes() {
  namespace rumors = rules::rumors;
  for (const std::uint32_t code : answers_.link().take_rumor_codes()) {
    // The due mark is a single flag, so several such codes in one pass still lead to one box. The
    // code goes on to its notice line below as well.
    if (code == rumors::CODE_SPREAD) answers_.messenger_due();
    // A rumour that was believed or died down is told by the server's own line.
    if (code == rumors::CODE_BELIEVED || code == rumors::CODE_EXPIRED) continue;
    if (const auto line = rumors::code_line(code)) host_.notice(std::string(*line), QUEST_NOTICE_HOLD);
  }
}

void NpcTalk::_take_survival() {
  namespace survival = rules::survival;
  for (const survival::State& state : answers_.link().take_survival()) {
    if (const auto line = survival::code_line(state.code))
      host_.notice(std::string(*line), QUEST_NOTICE_HOLD);
    // A state is held when it carries the offer flag, or when the test is running with at least
    // one round won. Later states in the loop replace earlier ones, so one box shows the newest
    // figures.
    if ((state.flags & survival::FLAG_OFFER) != 0 ||
        (state.code == survival::CODE_RUNNING && state.won != 0)) {
      answers_.survival_offer().hold(state);
    }
  }
}

std::string survival_offer_text(const rules::survival::State& state) {
  namespace survival = rules::survival;
  const std::string won = std::to_string(state.won);
  const std::string bank = "#Y" + core::text::grouped(state.bank) + "#E gold";
  // The finished test is checked before the end of a tier, so a state that meets both conditions
  // does not promise a next round.
  if ((state.flags & survival::FLAG_LAST) != 0 || state.won >= survival::LAST_ROUND) {
    return "You have completed all " + won + " rounds of the Survival Test. Your reward is " + bank + ".";
  }
  if ((state.flags & survival::FLAG_TIER_END) != 0) {
    // The round count is widened before 1 is added. After 10 won rounds, round 11 is looked up,
    // and its tier gives the name in the text.
    const std::int64_t next = static_cast<std::int64_t>(state.won) + 1;  // never wraps
    const auto tier = survival::tier_of_round(next);
    const std::string name =
        tier && !tier->name.empty() ? dialog::escape_markup(tier->name) : std::string("next test");
    return "You have completed all " + won + " rounds here. Go on to the " + name + " for round " +
           std::to_string(next) + ", or take " + bank + " as your reward now.";
  }
  return "You have completed " + won + " rounds and can take " + bank +
         " as your reward. Go on, and you may win more.";
}

void NpcTalk::_open_waiting_box() {
  namespace survival = rules::survival;
  // Whatever is held stays held while a box, a fight or a click mode has the screen. One call
  // opens at most one box, and the others wait for a later call.
  if (open() || host_.fighting() || host_.picking()) return;
  // An answer's page first (the player asked for it), unless its NPC has left the zone.
  if (auto held = answers_.answer_due().take()) {
    const DuePage due = std::move(*held);
    const auto npcs = host_.zone_npcs();
    // A zone whose NPCs are not built yet cannot prove that the NPC left, so the page opens in
    // that case too.
    const bool stands = !npcs || std::any_of(npcs->begin(), npcs->end(), [&](const NPCRef& n) {
      return n && n->npc_id == due.npc->npc_id;
    });
    if (stands) {
      open_page(due.npc, due.page);
      return;
    }
    // The page was already taken out of its slot, so it is gone for good. Control goes on to the
    // next waiting box instead of returning.
    core::log::get("ks2.talk")->info("the answer's page of NPC {} is dropped: the NPC left", due.npc->npc_id);
  }
  // The Survival Test's box goes first; the Messenger's waits for it to close.
  if (auto held = answers_.survival_offer().take()) {
    const survival::State state = *held;
    // This is the same test survival_offer_text makes. Change both together, or the words and the
    // choices will disagree about whether another round can follow.
    const bool last = (state.flags & survival::FLAG_LAST) != 0 || state.won >= survival::LAST_ROUND;
    const Json claim{{"label", SURVIVAL_CLAIM_LABEL}, {"survival_action", survival::ACTION_CLAIM}};
    const Json hold{{"label", SURVIVAL_WAIT_LABEL}};
    std::vector<Json> choices;
    if (last) {
      choices = {claim, hold};
    } else {
      // Going on is offered only while rounds remain. The last choice carries a label and no
      // survival_action.
      choices = {Json{{"label", SURVIVAL_GO_ON_LABEL}, {"survival_action", survival::ACTION_CONTINUE}}, claim,
                 hold};
    }
    open_box(nullptr, std::string(SURVIVAL_TITLE), survival_offer_text(state), std::move(choices));
    host_.play_effect(CLICK);
    return;
  }
  if (answers_.take_messenger_due()) {
    open_box(nullptr, std::string(MESSENGER_TITLE), std::string(rules::rumors::SPREAD_TEXT),
             {Json{{"label", CLOSE_LABEL}}});
    host_.play_effect(CLICK);
    return;
  }
  // The due time is read without taking the roll, so one that is not due yet stays held for a
  // later call.
  if (answers_.kept_roll() && _now_s() >= answers_.kept_roll()->due) {
    // The roll is taken out before open_box, which drops the kept roll when a choice carries
    // pet_stone.
    KeptBox kept = *answers_.kept_roll().take();
    open_box(nullptr, std::move(kept.title), std::move(kept.text), std::move(kept.choices));
    host_.play_effect(CLICK);
  }
}

// ---- Shared steps ----------------------------------------------------------------------------

void NpcTalk::show_words(const std::string& text) {
  if (!text.empty()) host_.notice(first_upper(text), QUEST_NOTICE_HOLD);
}

// The window is looked up, not opened, so one that is off screen hears its answer too. A window
// that is no AnsweredWindow leaves only a debug line.
void NpcTalk::tell_window(std::string_view key, const ui::ServiceAnswer& answer) {
  ui::Window* window = host_.window(key);
  if (!window) return;
  if (auto* told = dynamic_cast<ui::AnsweredWindow*>(window)) {
    told->answered(answer);
  } else {
    page_log().debug("the '{}' window is not built yet: it does not hear its answer", key);
  }
}

// Page keys are text, so a whole number is written out: 12 opens page "12". A missing, null or
// empty key opens nothing, and any other type is logged and ignored.
void NpcTalk::open_page(const NPCRef& npc, const std::optional<Json>& key) {
  if (!npc || !key || key->is_null()) return;
  if (key->is_string()) {
    if (!key->get_ref<const std::string&>().empty()) _open_node(npc, key->get<std::string>());
  } else if (key->is_number_integer() || key->is_number_unsigned()) {
    _open_node(npc, key->dump());
  } else {
    page_log().warn("a follow-up page of NPC {} is not a page key: {}", npc->npc_id, key->dump());
  }
}

void NpcTalk::_answer_page(Held<PageContext>& slot, bool ok, std::optional<std::string_view> reason) {
  // Taking the context first uses it up whatever the answer says, so a later answer cannot open
  // these pages again.
  const std::optional<PageContext> ctx = slot.take();
  if (!ctx || !ctx->npc) return;
  std::optional<Json> page;
  if (ok) {
    page = ctx->accept_goto;
  } else {
    // A page for the exact reason wins. The general refusal page serves when there is no reason or
    // no page for it.
    if (reason) page = reason_page(ctx->reason_goto, *reason);
    if (!page) page = ctx->refuse_goto;
  }
  _open_answer(ctx->npc, page);
}

// While a box is open the page is put in the one answer_due slot, where a newer page replaces an
// older one. _open_waiting_box opens it later.
void NpcTalk::_open_answer(const NPCRef& npc, const std::optional<Json>& page) {
  if (!npc || !page || page->is_null()) return;
  if (open()) {
    page_log().info("the answer's page {} of NPC {} waits for the open box", page->dump(), npc->npc_id);
    answers_.answer_due().hold(DuePage{npc, *page});
    return;
  }
  open_page(npc, page);
}

void NpcTalk::_refresh_page(std::span<const std::string_view> keys) {
  if (!pages_.box() || !pages_.npc()) return;
  // The raw text is searched, since it still holds the placeholders. A page using none of these
  // keys is left alone, and one that does is built again from that raw text.
  const bool holds = std::any_of(keys.begin(), keys.end(), [this](std::string_view k) {
    return pages_.text_raw().find(k) != std::string::npos;
  });
  if (holds) build_box(_expand_records(pages_.text_raw()));
}

std::string NpcTalk::_npc_name(std::int64_t id) const {
  const auto npcs = host_.zone_npcs();
  if (!npcs) return std::string(THE_NPC);
  for (const NPCRef& n : *npcs) {
    if (n && n->npc_id == id) return n->name;
  }
  return std::string(THE_NPC);
}

// ---- Rename and guild answers ------------------------------------------------------------------

void NpcTalk::_take_rename_answers() {
  for (const auto& [ok, line] : answers_.link().take_rename_answers()) {
    // The line is shown as sent for success and failure alike, so `ok` plays no part here.
    if (!line.empty()) host_.notice(line, QUEST_NOTICE_HOLD);
  }
}

void NpcTalk::_take_guild_results() {
  for (const ui::ServiceAnswer& a : answers_.link().take_guild_results()) {
    show_words(a.text);
    const std::int64_t action = a.service;
    // Every answer shows its words, but the item jingle is kept for these four actions when they
    // succeed.
    if (a.code == ANSWER_OK && (action == ACTION_FOUND || action == ACTION_ACCEPT ||
                                action == ACTION_DONATE || action == ACTION_RAISE_LEVEL)) {
      host_.obtained_item();
    }
  }
  // The version is looked at on each pass, even when no answer came, because the guild data can
  // move without one.
  if (answers_.moved(Counter::guild, answers_.link().guild_version())) {
    _refresh_page(GUILD_KEYS);
  }
}

// ---- Forge and gem answers -------------------------------------------------------------------

void NpcTalk::_take_forge_results() {
  for (const ui::ServiceAnswer& a : answers_.link().take_forge_results()) {
    const bool ok = a.code == ANSWER_OK;
    if (ok && (a.service == FORGE_CRAFT || a.service == FORGE_REFORGE)) host_.obtained_item();
    show_words(a.text);
    // Reforging is the one forge service whose answer goes to the "holy" window.
    tell_window(a.service == FORGE_REFORGE ? "holy" : "forge", a);
    if (a.service == FORGE_JOIN) {
      if (ok) host_.obtained_item();
      // Only a join uses up the held forge context. Craft and reforge answers leave it for the
      // join answer still to come.
      _answer_page(answers_.forge_ctx(), ok, std::nullopt);
    }
  }
  if (answers_.moved(Counter::forging, answers_.link().forging_version())) {
    _refresh_page(FORGING_KEYS);
  }
  if (answers_.moved(Counter::mute, answers_.link().mute_version())) {
    _refresh_page(MUTE_KEYS);
  }
}

void NpcTalk::_take_gem_results() {
  for (const ui::ServiceAnswer& a : answers_.link().take_gem_results()) {
    if (a.code == ANSWER_OK) host_.obtained_item();
    show_words(a.text);
    const bool holy = rules::holy::is_holy_answer(a.service);
    std::string_view key = holy ? "holy" : "gems";
    // A roll answer goes to the gear-making window only while that window is open; otherwise it
    // stays with "holy", like the other holy answers.
    if (holy && a.service == rules::holy::SERVICE_ROLL && host_.window_open("gearmaking")) key = "gearmaking";
    tell_window(key, a);
  }
}

// ---- Shop, sale and hand-over answers ----------------------------------------------------------

void NpcTalk::_take_shop_notices() {
  for (const auto& [code, words] : answers_.link().take_shop_notices()) {
    if (code == BUY_OK) {
      host_.obtained_item();
    } else if (!words.empty()) {
      host_.notice(first_upper(words) + ".");
    }
  }
}

void NpcTalk::_take_sell_notices() {
  for (const auto& [code, words] : answers_.link().take_sell_notices()) {
    if (code == BUY_OK) {
      // Of the successful sales only a throw-away is told, and it is recognised by the opening
      // words of the server's line, case included.
      if (words.starts_with("Threw away")) host_.notice(words);
    } else if (code == SELL_CONFIRM) {
      host_.confirm_dispose(words);
    } else if (!words.empty()) {
      host_.notice(first_upper(words) + ".");
    }
  }
}

void NpcTalk::_take_give_results() {
  for (const GiveResult& r : answers_.link().take_give_results()) {
    // One context serves one result. A second result in the same batch finds the slot empty and is
    // told by a notice that names the NPC by the result's own id.
    const std::optional<GiveContext> ctx = answers_.give_ctx().take();
    if (!ctx || !ctx->npc) {
      const std::string name = _npc_name(r.npc);
      if (r.result == ns::GIVE_ACCEPTED) {
        host_.obtained_item();
        host_.notice(name + " took the " + rules_.item_name(r.item) + ".");
      } else if (r.result == ns::GIVE_NO_ROOM) {
        host_.notice(name + " cannot take any more.");
      } else {
        host_.notice(name + " has no use for that.");
      }
      continue;
    }
    std::optional<Json> page;
    if (r.result == ns::GIVE_ACCEPTED) {
      std::optional<std::string_view> outcome;
      const bool outcomes =
          ctx->outcome_goto && ctx->outcome_goto->is_object() && !ctx->outcome_goto->empty();
      // The detail code is turned into a key only when the choice named outcome pages. An unknown
      // code, or a key without a page, falls through to the plain accepted page.
      if (outcomes) outcome = code_key(ns::GIVE_OUTCOMES, r.detail);
      if (const auto named = outcome ? reason_page(*ctx->outcome_goto, *outcome) : std::nullopt) {
        // A named outcome plays the jingle only for "win", while the plain acceptance below always
        // plays it.
        if (*outcome == "win") host_.obtained_item();
        open_page(ctx->npc, named);
        continue;
      }
      host_.obtained_item();
      page = ctx->accept_goto;
    } else if (r.result == ns::GIVE_NO_ROOM) {
      // A full NPC has its own page if the choice gives a usable one; otherwise the refusal page
      // is used.
      page = ctx->full_goto && truth(*ctx->full_goto) ? ctx->full_goto : ctx->refuse_goto;
    } else {
      page = ctx->refuse_goto;
    }
    open_page(ctx->npc, page);
  }
}

// ---- Pet rebirth -------------------------------------------------------------------------------

void NpcTalk::_request_pet_reborn(const Json& choice) {
  if (!pages_.npc()) return;
  PageContext ctx{
      pages_.npc(),
      present(choice, "accept_goto") ? std::optional<Json>(choice.at("accept_goto")) : std::nullopt,
      present(choice, "refuse_goto") ? std::optional<Json>(choice.at("refuse_goto")) : std::nullopt,
      Json::object()};
  // A reason table that is not an object is ignored, leaving the empty one, so each refusal then
  // leads to refuse_goto.
  if (present(choice, "reason_goto") && choice.at("reason_goto").is_object())
    ctx.reason_goto = choice.at("reason_goto");
  // The context is built while the page still has its NPC and is held before the request goes out.
  // If the request cannot be sent it is dropped again, as no answer will come to take it.
  answers_.reborn_ctx().hold(std::move(ctx));
  _close_dialog();
  if (!social_link_.request_pet_reborn(0)) answers_.reborn_ctx().drop();
}

void NpcTalk::_take_pet_reborn() {
  for (const std::int64_t reason : answers_.link().take_pet_reborn_reasons()) {
    // Each reason takes the held context, so a further reason in the same batch, or one with no
    // request behind it, is skipped.
    const std::optional<PageContext> ctx = answers_.reborn_ctx().take();
    if (!ctx || !ctx->npc) continue;
    if (reason == REBORN_OK) {
      host_.obtained_item();
      _open_answer(ctx->npc, ctx->accept_goto);
      continue;
    }
    std::optional<Json> page;
    // A reason without a key, or a key without a page of its own, ends at refuse_goto.
    if (const auto key = code_key(ns::REBORN_REASON_KEYS, reason)) page = reason_page(ctx->reason_goto, *key);
    _open_answer(ctx->npc, page ? page : ctx->refuse_goto);
  }
}

}  // namespace ks2::client::world::talk
