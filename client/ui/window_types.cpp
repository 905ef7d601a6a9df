/*
 * Turns a window key into a ready-made window through a table of factories. Each entry pairs the
 * constants read from a class's static TRAITS with a function that builds that class, so the key
 * and flags can be read without creating a window. window_types() fills the table on its first
 * call, find() searches it, and the caller then runs the entry's `make` with the application and
 * character. The table is shared and constant, while every `make` call yields a new window owned
 * by the caller.
 */
#include "client/ui/window_types.h"

#include <string>

#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/crafting/forge.h"
#include "client/ui/panels/crafting/gearmaking.h"
#include "client/ui/panels/crafting/gems.h"
#include "client/ui/panels/crafting/holy.h"
#include "client/ui/panels/equipment/window.h"
#include "client/ui/panels/exchange/give.h"
#include "client/ui/panels/exchange/trade.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/panels/guild/guild.h"
#include "client/ui/panels/mail_windows.h"
#include "client/ui/panels/mall.h"
#include "client/ui/panels/party.h"
#include "client/ui/panels/pet/pet.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/panels/quest.h"
#include "client/ui/panels/shop/buy.h"
#include "client/ui/panels/shop/sell.h"
#include "client/ui/panels/shop/stall.h"
#include "client/ui/panels/shop/vendor.h"
#include "client/ui/panels/skill.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/panels/system.h"
#include "client/ui/panels/vault/sack.h"
#include "client/ui/panels/vault/vault.h"
#include "client/ui/worldmap/window.h"

namespace ks2::client::ui {

namespace {

// An entry whose window is built: the class's own key, MODAL and CLOSABLE.
template <class T>
WindowType built(std::string_view class_name) {
  // The initialiser is positional and modal and closable are both bools, so swapping them would
  // still compile. The values come from the static T::TRAITS, whereas a live window answers
  // through the virtual traits(), so a class must return that same TRAITS. A derived class that
  // declares no TRAITS of its own silently inherits its base's, key included.
  WindowType t{T::TRAITS.key, class_name, T::TRAITS.modal, T::TRAITS.closable, {}};
  // The lambda captures nothing, so the entry stays copyable, which the initialiser list in
  // game_windows() needs. make_window has already run build() when this returns, so setup() runs
  // while `manager` is still null.
  t.make = [](App& app, const Character& character) -> std::unique_ptr<Window> {
    return make_window<T>(app, character);
  };
  return t;
}

// Order matters only if two classes share a key: find() stops at the first, and the later one
// can't be reached.
std::vector<WindowType> game_windows() {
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

}  // namespace

const WindowType* WindowTypes::find(std::string_view key) const {
  // A linear scan with an exact, case-sensitive comparison: "Rename" does not find "rename". The
  // loop must bind by reference, because the returned pointer refers to the element inside
  // entries_ and stays valid as long as this table does.
  for (const auto& e : entries_)
    if (e.key == key) return &e;
  return nullptr;
}

const WindowTypes& window_types() {
  // A function-local static is initialised once, even if first calls race, so entry pointers from
  // find() can be kept while the program runs.
  static const WindowTypes table(game_windows());
  return table;
}

}  // namespace ks2::client::ui
