// The small social desks: shop answers and the stall window, duel notices, friends' notices
// with mail and announcements, the wedding's answers, the crystal's roll.
#include "client/screens/world/desks/social.h"

#include <array>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "client/ui/npc_window.h"
#include "client/ui/shortcuts.h"
#include "client/world/npc_layer.h"
#include "core/log.h"
#include "rules/friends/lists.h"
#include "rules/maps/zones.h"
#include "rules/marriage/rules.h"
#include "rules/pets/crystals.h"
#include "rules/postbox.h"
#include "rules/pvp/pvp.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;
using core::Json;
using cw::dialog::escape_markup;

constexpr std::string_view CLOSE_LABEL = "#YClose#E";
constexpr std::array SHOP{ns::Taker::Vendor};
constexpr std::array DUEL{ns::Taker::Duel};
constexpr std::array MAIL{ns::Taker::Friends};
constexpr std::array WEDDING{ns::Taker::Marriage};
constexpr std::array PET_STONES{ns::Taker::PetStones};

}  // namespace

// ---- Shops ---------------------------------------------------------------------------------

std::string vendor_line(std::uint32_t code, std::uint32_t arg, const std::string& text) {
  if (code == ns::VENDOR_OK) return arg != 0 ? std::string() : "Your shop \"" + text + "\" is open.";
  if (code == ns::VENDOR_CLOSED)
    return arg == 2 ? "Sold out -- your shop has closed." : "Your shop is closed.";
  std::string line(ns::lookup(ns::VENDOR_WORDS, code).value_or(""));
  if (const auto at = line.find("{town}"); at != std::string::npos) {
    const std::optional<std::string> town = rules::zones::market_town();
    // With no town named no shop opens anywhere; the line still says where shops belong.
    line.replace(at, std::string_view("{town}'s").size(), town ? *town + "'s" : "the town's");
  }
  return line;
}

std::span<const ns::Taker> ShopDesk::takers() const {
  return SHOP;
}

bool ShopDesk::take(ns::Taker, double) {
  net::Session* s = world_._session();
  if (!s) return true;
  for (const ns::VendorAnswer& a : s->poll_vendor_answers()) {
    if (a.code == ns::VENDOR_OK && a.argument != 0) world_.obtained_item();
    // The answers that refuse an open: the own-shop window lets go of what it staged.
    if (a.code >= ns::VENDOR_NOT_HERE && a.code <= ns::VENDOR_PET_LOCKED && world_.windows)
      if (auto* owner = dynamic_cast<ui::ShopOwner*>(world_.windows->get("vendor"))) owner->open_refused();
    const std::string line = vendor_line(a.code, a.argument, a.text);
    if (!line.empty()) world_.toast_.show(line);
  }
  return true;
}

void ShopDesk::open_stall(std::int64_t seller_id) {
  auto& windows = world_.windows;
  if (!windows) return;
  auto* stall = dynamic_cast<ui::SellerView*>(windows->get("stall"));
  if (!stall) {
    // No Stall window to show the seller's shop in: the click does nothing, plays nothing.
    core::log::get("ks2.world")
        ->info("a click on the shop of {}: no Stall window shows a seller's shop", seller_id);
    return;
  }
  stall->open_for(seller_id);
  windows->open("stall");
  world_._play("Button02");
}

// ---- Duels -----------------------------------------------------------------------------------

std::span<const ns::Taker> DuelDesk::takers() const {
  return DUEL;
}

bool DuelDesk::take(ns::Taker, double) {
  net::Session* s = world_._session();
  if (!s) return true;
  for (const ns::PvpNotice& n : s->poll_pvp_notices()) {
    const std::string line = rules::pvp::line(n.code, n.name, n.value);
    if (!line.empty()) world_.toast_.show(line);
  }
  return true;
}

// ---- Friends, mail and announcements ---------------------------------------------------------

std::span<const ns::Taker> MailDesk::takers() const {
  return MAIL;
}

bool MailDesk::take(ns::Taker, double dt) {
  net::Session* s = world_._session();
  if (!s) return true;
  auto& toast = world_.toast_;
  if (!s->gm_notices.empty() && !toast.visible()) {
    if (auto text = s->gm_notices.take_front()) toast.show(*text, GM_NOTICE_SECONDS);
  }
  if (std::exchange(s->postbox_fresh, false)) toast.show(rules::postbox::NEW_MAIL_LINE);
  for (const ns::FriendNotice& n : s->poll_friend_notices()) {
    const std::string line = rules::friends::line(n.code, n.name);
    if (!line.empty()) toast.show(line);
  }
  const std::size_t count = s->friend_mail.size();
  if (count > mail_count) call_t = 0.0;  // a message arrived: ring at once
  mail_count = count;
  if (count == 0) {
    call_t = 0.0;
    return s->gm_notices.empty();
  }
  call_t -= dt;
  if (call_t <= 0.0) {
    world_._play("call");
    call_t = CALL_SECONDS;
  }
  return false;  // the chime rings while the mail waits
}

// ---- The wedding -------------------------------------------------------------------------------

std::span<const ns::Taker> WeddingDesk::takers() const {
  return WEDDING;
}

bool WeddingDesk::take(ns::Taker, double) {
  namespace mg = rules::marriage;
  net::Session* s = world_._session();
  if (!s) return !words;
  for (const ns::MarriageResult& r : s->poll_marriage_results()) {
    std::optional<std::string> said;
    const std::string partner = escape_markup(r.partner_name);
    if (r.code == mg::OK) said = mg::vows(partner);
    if (r.code == mg::DIVORCED_MUTUAL) said = std::string(mg::DIVORCE_MUTUAL_LINE);
    if (r.code == mg::DIVORCED_ALONE) said = mg::divorce_alone_line(partner);
    if (!said) {
      const std::string line = mg::line(r.code, r.partner_name);
      if (!line.empty()) world_.toast_.show(line);
      continue;
    }
    // A result that comes during a fight is dropped, not held for its end.
    if (world_.battle) {
      core::log::get("ks2.world")->info("a wedding or divorce result came during a fight; it is not shown");
      continue;
    }
    // The box waits for a quiet moment (the latest result wins); a box already open
    // keeps its own choice.
    words = std::move(said);
  }
  // A result still waiting for a quiet moment when a fight starts goes too.
  if (words && world_.battle) {
    core::log::get("ks2.world")->info("a wedding or divorce result waited into a fight; it is not shown");
    words.reset();
  }
  if (!words || !world_._box_may_open()) return !words;
  const std::string text = *std::exchange(words, std::nullopt);
  cw::npc::NPCRef priest;
  if (world_.npcs) {
    for (const auto& n : world_.npcs->npcs) {
      if (n->d->npc_id == mg::WEDDING_PRIEST) {
        priest = n->d;
        break;
      }
    }
  }
  world_._open_box(priest, std::nullopt, text, {Json{{"label", CLOSE_LABEL}}});
  return true;
}

// ---- The crystal's roll and the pet stone answers ----------------------------------------------

std::span<const ns::Taker> PetStoneDesk::takers() const {
  return PET_STONES;
}

bool PetStoneDesk::take(ns::Taker, double) {
  namespace pr = rules::petres;
  net::Session* s = world_._session();
  if (!s) return !roll;
  for (const ns::StoneAck& a : s->poll_pet_stone_acks()) {
    if (!a.text.empty()) world_.toast_.show(a.text, WorldScreen::QUEST_NOTICE_HOLD);
    const bool went_through =
        a.action == pr::CHOICE_ADD || a.action == pr::CHOICE_SAVE || a.action == pr::ACTION_USE;
    if (a.code == pr::ACK_OK && went_through) world_.obtained_item();
  }
  auto rolls = s->poll_pet_rolls();
  if (!rolls.empty()) roll = std::move(rolls.back());  // the earlier rolls of the pass are dropped
  if (roll && world_._box_may_open()) open_crystal_box(*std::exchange(roll, std::nullopt));
  return !roll;
}

void PetStoneDesk::open_crystal_box(const ns::StoneRoll& rolled) {
  namespace pr = rules::petres;
  const rules::pets::Pet* pet = nullptr;
  if (const net::Session* s = world_._session()) {
    for (const auto& p : s->pets) {
      if (p.uid == rolled.pet_uid) {
        pet = &p;
        break;
      }
    }
  }
  std::string text = "The crystal shows:\n";
  bool first = true;
  for (const ns::StoneLine& line : rolled.lines) {
    if (line.key >= pr::LINE_KEYS.size()) continue;  // no line in this place
    if (!first) text += "\n";
    first = false;
    text += "#G" + pr::line_label(pr::LINE_KEYS[line.key], line.value) + "#E";
  }
  if (rolled.perfect != 0) text += "\n#YA perfect roll!#E";
  // The server's refusal in its own words, its colour codes drawn as the box's markup.
  if (rolled.can_add == 0 && !rolled.refusal.empty()) text += "\n" + rolled.refusal;
  std::vector<Json> choices;
  if (rolled.can_add != 0 && pet) {
    choices.push_back(Json{{"label", "#YAdd to " + escape_markup(pet->name) + ".#E"},
                           {"pet_stone", pr::CHOICE_ADD},
                           {"pet_uid", pet->uid}});
  }
  if (rolled.can_save != 0)
    choices.push_back(Json{{"label", "#YSave to Magical Stone.#E"}, {"pet_stone", pr::CHOICE_SAVE}});
  choices.push_back(Json{{"label", "#YDiscard it.#E"}, {"pet_stone", pr::CHOICE_DISCARD}});
  world_._open_box(nullptr, "Magical Crystal " + std::to_string(rolled.grade), text, std::move(choices));
  world_._play("Button02");
}

}  // namespace ks2::client::screens::world
