// The answers desk: held enlist and redeem pages, the rebirth's confirm box, the mentor
// feed's notices.
#include "client/screens/world/desks/answers.h"

#include <algorithm>
#include <array>
#include <utility>

#include "client/assets/audio.h"
#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/net/session/consts.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/quests.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/status/status.h"
#include "client/world/npc_layer.h"
#include "client/world/quests/conditions.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/mentor/pact.h"
#include "rules/stats/stats.h"

namespace ks2::client::screens::world {

// `answer_held_pages` tests both kinds of answer against a plain 0, so this stops the build if
// either success code ever moves away from it.
static_assert(net::session::ENLIST_OK == 0 && net::session::REDEEM_OK == 0);

namespace {

namespace ns = net::session;
namespace talk = cw::talk;

auto logger() {
  return core::log::get("ks2.world");
}

// What an NPC's page says (the server's NPC file), in its words.
const core::log::PeerLog& page_lines() {
  static const core::log::PeerLog log("ks2.world", "NPC pages");
  return log;
}

// The notice of a rebirth that names no race this client knows.
constexpr std::string_view REBORN_OUT_OF_RANGE =
    "That rebirth cannot be chosen: this client knows no such race. Pick another.";

// Indexed by class, and its size is also the class range `ask_reborn` accepts: a fifth name here
// would let class 4 through to the pick code and to portrait frames 8 and 9.
constexpr std::array<std::string_view, 4> RACE_NAMES{"Human", "Centaur", "Mage", "Rode"};

// A choice's value as text: the text itself, a number in decimal, else empty.
std::string text_of(const core::Json& choice, std::string_view key) {
  const auto it = choice.find(key);
  if (it == choice.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A boolean comes out as "true" or "false"; an object or an array falls through to the empty
  // text.
  if (it->is_number() || it->is_boolean()) return it->dump();
  return {};
}

// The page key of a reason code, or nothing (the success code and codes not listed).
template <std::size_t N>
std::optional<std::string_view> reason_key(const std::array<ns::ReasonKeys, N>& table, std::int64_t reason) {
  for (const auto& [code, key] : table) {
    if (static_cast<std::int64_t>(code) == reason) return key;
  }
  return std::nullopt;
}

// Keep this in step with the switch in `take`: a taker listed here without a case there would
// reach the default branch, which does nothing and still reports true.
constexpr std::array TAKERS{ns::Taker::Reborn, ns::Taker::Enlist, ns::Taker::Redeem, ns::Taker::Mentor};

}  // namespace

std::span<const ns::Taker> AnswersDesk::takers() const {
  return TAKERS;
}

bool AnswersDesk::take(ns::Taker taker, double) {
  switch (taker) {
    case ns::Taker::Reborn:
      take_reborn();
      break;
    case ns::Taker::Enlist:
      take_enlist();
      break;
    case ns::Taker::Redeem:
      take_redeem();
      break;
    case ns::Taker::Mentor:
      take_mentor();
      break;
    default:
      break;
  }
  return true;
}

// ---- Held pages ----------------------------------------------------------------------

void AnswersDesk::request_enlist(const core::Json& choice) {
  // The page is held before the request goes out, because the answer carries only a reason code
  // and needs this context to know which page to open.
  if (!world_.talk || !world_.talk->conversation->_hold_page(enlist_ctx, choice)) return;
  world_.talk->sync();
  if (!world_.link->request_enlist()) {
    logger()->info("the enlist request was not sent: not connected");
    // With nothing sent no answer will come, so the context goes at once instead of being picked
    // up by some later, unrelated answer.
    enlist_ctx.drop();
  }
}

void AnswersDesk::request_redeem(const core::Json& choice) {
  if (!world_.talk) return;
  // Both texts are copied out before the page is held and the talk synced; after the hold, nothing
  // in this method reads `choice` again.
  const std::string prompt = text_of(choice, "ask_amount");
  const std::string pool = text_of(choice, "redeem");
  if (!world_.talk->conversation->_hold_page(redeem_ctx, choice)) return;
  world_.talk->sync();
  // A choice with no `ask_amount` (missing, null or empty) rolls at once and sends no amount,
  // which is distinct from sending 0.
  if (prompt.empty()) {
    if (!world_.link->request_redeem(pool, std::nullopt)) {
      page_lines().info("the redeem roll at \"{}\" was not sent: not connected", pool);
      redeem_ctx.drop();
    }
    return;
  }
  if (!world_.windows) return;
  // This runs when the player confirms the amount, long after the method has returned, so it keeps
  // its own copy of `pool`.
  auto send = [this, pool](std::int64_t amount) {
    // The amount is capped at 4294967295, the largest unsigned 32-bit value: an entry of
    // 5000000000 is sent as 4294967295.
    if (!world_.link->request_redeem(pool, std::min<std::int64_t>(amount, 0xFFFFFFFFll))) {
      page_lines().info("the redeem roll at \"{}\" was not sent: not connected", pool);
      redeem_ctx.drop();
    }
  };
  auto cancel = [this] { redeem_ctx.drop(); };
  world_.windows->open("redeemamount");
  if (auto* box = dynamic_cast<ui::AmountWindow*>(world_.windows->get("redeemamount"))) {
    box->open_for(prompt, std::move(send), std::move(cancel));
  }
}

namespace {
// Takes the context of one kind of answer and opens the page it names; an answer that
// finds nothing held (never held, cancelled, answered before, or dropped with its NPC or
// its zone) opens nothing.
void answer_held(talk::NpcTalk& conv, talk::Held<talk::PageContext>& slot, std::string_view what, bool ok,
                 std::optional<std::string_view> key) {
  // The slot is only tested and passed on here; both callers drop it afterwards.
  if (!slot) {
    logger()->info("a {} answer with no page held: nothing opens", what);
    return;
  }
  conv._answer_page(slot, ok, key);
}
}  // namespace

namespace {
// One kind of answer drained: the success sound, then the page its reason names.
template <std::size_t N>
void answer_held_pages(App& app, WorldTalk* talk, const std::vector<std::int64_t>& reasons,
                       talk::Held<talk::PageContext>& slot, std::string_view what,
                       const std::array<ns::ReasonKeys, N>& keys) {
  // The slot is dropped after each reason, so one held page serves one answer. With reasons 0 and
  // 3 in the same batch, the first opens its page and the second finds nothing held and is only
  // logged.
  for (const std::int64_t reason : reasons) {
    const bool ok = reason == 0;  // ENLIST_OK, REDEEM_OK
    if (ok && app.audio) app.audio->play_effect("ItemObtained");
    // Without a talk no page can open, but the context is still dropped below, so it cannot wait
    // for a later answer.
    if (talk) answer_held(*talk->conversation, slot, what, ok, reason_key(keys, reason));
    slot.drop();
  }
  if (talk) talk->sync();
}
}  // namespace

void AnswersDesk::take_enlist() {
  answer_held_pages(*world_.app, world_.talk.get(), world_.link->take_enlist_reasons(), enlist_ctx, "enlist",
                    ns::ENLIST_REASON_KEYS);
}

void AnswersDesk::take_redeem() {
  answer_held_pages(*world_.app, world_.talk.get(), world_.link->take_redeem_reasons(), redeem_ctx, "redeem",
                    ns::REDEEM_REASON_KEYS);
}

void AnswersDesk::drop_held_pages(bool all) {
  // True when the page may stay. NPCs are compared by id rather than by pointer, so a page
  // survives a rebuild that makes new objects for the same NPC; a context without an NPC, or a
  // world without its NPC layer, counts as gone.
  const auto stands = [this, all](const talk::PageContext& ctx) {
    if (all || !ctx.npc || !world_.npcs) return false;
    return std::any_of(world_.npcs->npcs.begin(), world_.npcs->npcs.end(),
                       [&](const auto& n) { return n->d && n->d->npc_id == ctx.npc->npc_id; });
  };
  // A new kind of held page has to be added to this list, or it would outlive its NPC and its
  // zone. `reborn_asked` is left alone, so a success that arrives after a zone load still shows
  // its log-out notice.
  for (auto [slot, what] : {std::pair{&enlist_ctx, "enlist"}, std::pair{&redeem_ctx, "redeem"},
                            std::pair{&reborn_ctx, "rebirth"}}) {
    if (!*slot || stands(**slot)) continue;
    logger()->info("the held {} page of NPC {} is dropped: {}", what, (*slot)->npc ? (*slot)->npc->npc_id : 0,
                   all ? "a new zone" : "its NPC left");
    slot->drop();
  }
}

// ---- Rebirth -------------------------------------------------------------------------

void AnswersDesk::ask_reborn(const core::Json& choice) {
  if (!world_.talk || !world_.talk->conversation->pages().npc()) return;
  auto& conv = *world_.talk->conversation;
  // The character's own race is the default, and the pick may replace either half. If a female
  // character's pick resolves to class 2 and names no gender, the result is class 2, gender 1:
  // "Female Mage", portrait frame 5.
  std::int64_t cls = world_.char_.cls, gender = world_.char_.gender;
  const auto it = choice.find("reborn");
  const bool picked = it != choice.end() && it->is_object();
  if (picked) {
    namespace q = cw::quests;
    if (it->contains("class")) cls = q::_id_of((*it)["class"], q::CLASS_IDS);
    if (it->contains("gender")) gender = q::_id_of((*it)["gender"], q::GENDER_IDS);
  }
  // Out of the tables, the pick's or the character's own as the server gave it: no race to
  // name, another race's face, nothing sent.
  if (cls < 0 || cls >= static_cast<std::int64_t>(RACE_NAMES.size()) || gender < 0 || gender > 1) {
    page_lines().warn("NPC {}: a rebirth as class {} and gender {} ({}) is refused: out of range",
                      conv.pages().npc()->npc_id, cls, gender, picked ? it->dump() : "the character's own");
    // The player is told, and the page that offered it goes, as a refusal of the server's does.
    conv._close_dialog();
    world_.talk->sync();
    world_.toast_.show(REBORN_OUT_OF_RANGE);
    return;
  }
  // All that a refusal will need is copied before the dialog closes, since the answer comes when
  // the page is no longer open. No success page is kept, because a granted rebirth opens none.
  talk::PageContext ctx;
  ctx.npc = conv.pages().npc();
  if (const auto r = choice.find("refuse_goto"); r != choice.end() && !r->is_null()) ctx.refuse_goto = *r;
  if (const auto r = choice.find("reason_goto"); r != choice.end() && r->is_object()) ctx.reason_goto = *r;
  reborn_ctx.hold(std::move(ctx));
  // Set together with `reborn_ctx`, because `confirm_reborn` sends this value whenever it finds
  // that context held.
  reborn_pick = rules::stats::pick_code(cls, gender);
  conv._close_dialog();
  world_.talk->sync();
  auto* box =
      world_.windows ? dynamic_cast<ui::panels::ConfirmWindow*>(world_.windows->get("confirm")) : nullptr;
  if (!box) return;
  const std::string look = std::string(gender != 0 ? "Female" : "Male") + " " +
                           std::string(RACE_NAMES[static_cast<std::size_t>(cls)]);
  SDL_Surface* portrait = nullptr;
  // The portrait is optional: a sheet that cannot be read is logged, and the question is still
  // asked with a null portrait.
  try {
    if (auto* store = world_.app->assets ? world_.app->assets->store() : nullptr) {
      // Each class has two neighbouring frames, male first: class 1 gives frame 2 for male and 3
      // for female.
      portrait = store->frame(WorldScreen::PORTRAIT_SHEET, static_cast<int>(cls * 2 + gender),
                              assets::vexa::UI_HUE_ROTATION);
    }
  } catch (const std::exception& e) {
    logger()->warn("the rebirth portrait cannot be read: {}", e.what());
    portrait = nullptr;
  }
  box->ask(
      "Be reborn as a " + look + "? You will be logged out.", [this] { confirm_reborn(); }, portrait);
  world_.windows->open("confirm");
}

void AnswersDesk::confirm_reborn() {
  // The context can go while the box is still up, through a zone load or its NPC leaving; a Yes
  // after that sends nothing.
  if (!reborn_ctx) return;
  if (!world_.link->request_reborn(reborn_pick)) {
    logger()->info("the rebirth request was not sent: not connected");
    reborn_ctx.drop();
    return;
  }
  // Set only once the request has gone out. The context stays held, since a refusal still needs it
  // to find its page.
  reborn_asked = true;
}

void AnswersDesk::take_reborn() {
  for (const std::int64_t reason : world_.link->take_reborn_reasons()) {
    // Reading the flag also clears it, so one request accounts for one answer; a second success in
    // the same batch counts as not asked for.
    const bool asked = std::exchange(reborn_asked, false);
    if (reason == ns::CHAR_REBORN_OK) {
      reborn_ctx.drop();
      // Only the player's own request is answered on screen: an answer nobody asked
      // for says nothing of a log-out.
      if (!asked) {
        logger()->info("a rebirth answer came that this player did not ask for: nothing is shown");
        continue;
      }
      if (world_.app->audio) world_.app->audio->play_effect("ItemObtained");
      world_.toast_.show("You are reborn. Logging out...");
      logger()->info("character {} is reborn: the server closes the connection", world_.char_.id);
      continue;
    }
    logger()->info("the rebirth was refused (reason {})", reason);
    // A refusal does not look at `asked`: the held page alone decides whether anything opens.
    if (world_.talk)
      answer_held(*world_.talk->conversation, reborn_ctx, "rebirth", false,
                  reason_key(ns::CHAR_REBORN_REASON_KEYS, reason));
    reborn_ctx.drop();
  }
  if (world_.talk) world_.talk->sync();
}

// ---- Mentor feed ---------------------------------------------------------------------

void AnswersDesk::take_mentor() {
  const auto version = static_cast<std::int64_t>(world_.link->mentor_version());
  // `mentor_seen` starts at -1, so even version 0 is recorded once. With versions 0, 1 and 2, the
  // first stops below, the second is stored without a notice, and the third is compared with it.
  if (version == mentor_seen) return;
  mentor_seen = version;
  if (version == 0) return;  // nothing pushed yet: the first real push is the baseline
  ns::MentorState now = world_.link->mentor();
  const std::optional<ns::MentorState> before = std::exchange(mentor_last, now);
  if (before) {
    // Only the step from no master to a master is told; losing one, or changing from one to
    // another, gives no notice.
    if (now.master_id != 0 && before->master_id == 0) {
      world_.toast_.show("You are now " + now.master_name + "'s Disciple.", WorldScreen::QUEST_NOTICE_HOLD);
    }
    std::map<std::uint32_t, std::uint32_t> was;  // id -> state
    for (const auto& d : before->disciples) was[d.id] = d.state;
    for (const auto& d : now.disciples) {
      if (d.state != ns::MENTOR_GRADUATED) continue;
      const auto it = was.find(d.id);
      // A disciple graduated in both states is skipped, so the notice shows once. One who was not
      // in the earlier list and arrives already graduated is announced.
      if (it != was.end() && it->second == ns::MENTOR_GRADUATED) continue;
      world_.toast_.show(
          d.name + " reached level " + std::to_string(rules::mentor::GRADUATE_LEVEL) + " and graduated.",
          WorldScreen::QUEST_NOTICE_HOLD);
    }
  }
  // Reached for every new version above 0, the silent baseline included, so an open page can
  // follow the feed even when no notice is shown.
  world_.desks->quests.refresh_page(cw::quests::MENTOR_KEYS);
}

}  // namespace ks2::client::screens::world
