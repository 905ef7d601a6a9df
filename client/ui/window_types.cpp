#include "client/ui/window_types.h"

#include <string>

#include "client/ui/panels/bag.h"
#include "client/ui/panels/bag_buy.h"
#include "client/ui/panels/bag_forge.h"
#include "client/ui/panels/bag_gearmaking.h"
#include "client/ui/panels/bag_gems.h"
#include "client/ui/panels/bag_give.h"
#include "client/ui/panels/bag_holy.h"
#include "client/ui/panels/bag_sack.h"
#include "client/ui/panels/bag_sell.h"
#include "client/ui/panels/bag_stall.h"
#include "client/ui/panels/bag_trade.h"
#include "client/ui/panels/bag_vault.h"
#include "client/ui/panels/bag_vendor.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/panels/guild.h"
#include "client/ui/panels/mail_windows.h"
#include "client/ui/panels/mall.h"
#include "client/ui/panels/party.h"
#include "client/ui/panels/pet/pet.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/quest.h"
#include "client/ui/panels/skill.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/panels/system.h"
#include "client/ui/worldmap/window.h"

namespace ks2::client::ui {

namespace {

// An entry whose window is not built yet: a placeholder under the entry's key.
WindowType pending(std::string_view key, std::string_view class_name, bool modal, bool closable) {
  WindowType t{key, class_name, modal, closable, {}, true};
  t.make = [t](App& app, const Character& character) -> std::unique_ptr<Window> {
    auto w = std::make_unique<PlaceholderWindow>(app, character, t);
    w->build();
    return w;
  };
  return t;
}

// An entry whose window is built: the class's own key, MODAL and CLOSABLE.
template <class T>
WindowType built(std::string_view class_name) {
  WindowType t{T::TRAITS.key, class_name, T::TRAITS.modal, T::TRAITS.closable, {}, false};
  t.make = [](App& app, const Character& character) -> std::unique_ptr<Window> { return make_window<T>(app, character); };
  return t;
}

std::vector<WindowType> game_windows() {
  constexpr bool M = true, C = true;
  return {
      built<panels::PlayerStatusWindow>("PlayerStatusWindow"),
      built<panels::PetStatusWindow>("PetStatusWindow"),
      built<panels::EquipmentWindow>("EquipmentWindow"),
      built<panels::SkillWindow>("SkillWindow"),
      built<panels::SkillHotkeyWindow>("SkillHotkeyWindow"),
      built<panels::QuestWindow>("QuestWindow"),
      built<panels::GuildWindow>("GuildWindow"),
      built<panels::GuildManagementWindow>("GuildManagementWindow"),
      built<panels::JoinGuildWindow>("JoinGuildWindow"),
      built<panels::GuildNameWindow>("GuildNameWindow"),
      built<panels::GuildManageWindow>("GuildManageWindow"),
      built<panels::GuildDonateWindow>("GuildDonateWindow"),
      built<panels::RedeemAmountWindow>("RedeemAmountWindow"),
      built<panels::SackWindow>("SackWindow"),
      built<panels::VaultWindow>("VaultWindow"),
      built<panels::BankAmountWindow>("BankAmountWindow"),
      built<panels::BankPinWindow>("BankPinWindow"),
      built<panels::SettingsWindow>("SettingsWindow"),
      built<panels::ChatSystemWindow>("ChatSystemWindow"),
      built<panels::FriendSendWindow>("FriendSendWindow"),
      built<panels::FriendMailWindow>("FriendMailWindow"),
      built<panels::FriendInfoWindow>("FriendInfoWindow"),
      built<panels::FriendSearchWindow>("FriendSearchWindow"),
      built<panels::HistoryLogWindow>("HistoryLogWindow"),
      built<panels::FriendHistoryWindow>("FriendHistoryWindow"),
      built<panels::InboxWindow>("InboxWindow"),
      built<panels::MailWindow>("MailWindow"),
      built<panels::ComposeWindow>("ComposeWindow"),
      built<panels::PleaseEnterWindow>("PleaseEnterWindow"),
      built<panels::ItemMallWindow>("ItemMallWindow"),
      built<worldmap::WorldMapWindow>("WorldMapWindow"),
      built<panels::ExitWindow>("ExitWindow"),
      built<panels::ResistanceWindow>("ResistanceWindow"),
      built<panels::TitleWindow>("TitleWindow"),
      built<panels::PetSkillWindow>("PetSkillWindow"),
      built<panels::PetResistanceWindow>("PetResistanceWindow"),
      built<panels::PetGrowthWindow>("PetGrowthWindow"),
      built<panels::HolyWindow>("HolyWindow"),
      built<panels::GearMakingWindow>("GearMakingWindow"),
      built<panels::ForgeWindow>("ForgeWindow"),
      built<panels::BagPanel>("BagPanel"),
      built<panels::GiveWindow>("GiveWindow"),
      built<panels::GemWindow>("GemWindow"),
      built<panels::BuyWindow>("BuyWindow"),
      built<panels::SellWindow>("SellWindow"),
      built<panels::ConfirmWindow>("ConfirmWindow"),
      built<panels::PartyWindow>("PartyWindow"),
      built<panels::TradeWindow>("TradeWindow"),
      built<panels::VendorWindow>("VendorWindow"),
      built<panels::StallWindow>("StallWindow"),
      built<panels::ShopNameWindow>("ShopNameWindow"),
      built<panels::RenameWindow>("RenameWindow"),
  };
}

// What a player calls the window of each key, for the placeholder's line.
constexpr std::pair<std::string_view, std::string_view> PLAYER_NAMES[] = {
    {"status", "The status window"},          {"pet", "The pet window"},
    {"inventory", "The equipment window"},    {"skill", "The skill window"},
    {"skillhotkey", "The skill keys"},        {"quest", "The quest window"},
    {"guild", "The guild window"},            {"management", "Guild management"},
    {"guildmanage", "Guild management"},      {"sack", "The sack"},
    {"vault", "The vault"},                   {"friends", "The friends list"},
    {"friendsend", "Sending to a friend"},    {"friendmail", "Friends' mail"},
    {"friendinfo", "The friend card"},        {"friendsearch", "The friend search"},
    {"historylog", "The chat history"},       {"friendhistory", "The friend history"},
    {"inbox", "The mailbox"},                 {"mail", "Mail"},
    {"compose", "Writing mail"},              {"pleaseenter", "This prompt"},
    {"mall", "The item mall"},                {"worldmap", "The world map"},
    {"resistance", "The resistance window"},  {"title", "The title window"},
    {"petskill", "The pet's skills"},         {"petresistance", "The pet's resistances"},
    {"petgrowth", "The pet's growth"},        {"holy", "The holy items"},
    {"gearmaking", "Gear making"},            {"forge", "The forge"},
    {"give", "Giving"},                       {"gems", "The gem window"},
    {"buy", "The shop"},                      {"sell", "Selling"},
    {"confirm", "This question"},             {"party", "The party window"},
    {"trade", "Trading"},                     {"vendor", "Your stall"},
    {"stall", "The stall"},
};

}  // namespace

std::string_view player_name(std::string_view key) {
  for (const auto& [k, words] : PLAYER_NAMES)
    if (k == key) return words;
  return "This window";
}

const WindowType* WindowTypes::find(std::string_view key) const {
  for (const auto& e : entries_)
    if (e.key == key) return &e;
  return nullptr;
}

const WindowTypes& window_types() {
  static const WindowTypes table(game_windows());
  return table;
}

// ---- the placeholder ----

PlaceholderWindow::PlaceholderWindow(App& app, const Character& character, const WindowType& type)
    : Window(app, character), class_name_(type.class_name), player_name_(ui::player_name(type.key)) {
  traits_.sheet = std::nullopt;
  traits_.key = type.key;
  traits_.modal = type.modal;
  traits_.closable = type.closable;
  traits_.pos = {(SCREEN_W - FALLBACK_W) / 2, (SCREEN_H - FALLBACK_H) / 2};
  traits_.drag_h = 24;
  traits_.close = {FALLBACK_W - 24, 0, 24, 24};
}

bool PlaceholderWindow::handle_event(const Event& event) {
  if (traits_.modal && event.type == EventType::MOUSEBUTTONUP && event.button == 1 && event.pos &&
      !covers(*event.pos)) {
    let_go();
    want_close = true;
    return true;
  }
  return Window::handle_event(event);
}

bool PlaceholderWindow::content_event(const Event& event, Point pos) {
  // A click on the box takes it down again; a modal stand-in gets every click, so it
  // goes on the first one wherever it lands.
  if (event.type == EventType::MOUSEBUTTONUP && event.button == 1) {
    want_close = true;
    return true;
  }
  return false;
}

void PlaceholderWindow::draw_content(SDL_Surface* surface) {
  const Rect name = rect_at(0, 30, rect.w, 24);
  text::RAW.blit_in(surface, name.sdl(), player_name_, text::GOLD, text::SIZE_BODY, "center");
  value(surface, {0, 56, rect.w, 24}, NOT_BUILT, text::WHITE, "center");
  const Rect hint_row = rect_at(0, 86, rect.w, 20);
  text::RAW.blit_in(surface, hint_row.sdl(), CLICK_TO_CLOSE, text::DIM, text::SIZE_SMALL, "center");
}

}  // namespace ks2::client::ui
