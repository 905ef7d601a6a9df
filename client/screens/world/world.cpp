// The world screen: construction, the module's constants and message tables, and the
// player's look and rank inputs.
#include "client/screens/world/world.h"

#include <algorithm>

#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/world/bank.h"
#include "client/world/battle/texts.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/mosaic.h"
#include "client/world/namelabel.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"
#include "client/world/players.h"
#include "client/world/talk/screen.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/maps/zones.h"
#include "rules/stats/stats.h"

namespace ks2::client::screens::world {

const std::map<int, std::string_view>& TRADE_LINES() {
  static const std::map<int, std::string_view> lines{
      {TRADE_SENT, "Trade request sent. Please wait."},
      {TRADE_OPENED, ""},
      {TRADE_DONE, "The trade is done."},
      {TRADE_IN_PARTY, "A party member cannot trade."},
      {TRADE_TRADING, "You are already trading."},
      {TRADE_NOT_HERE, "That player is not here."},
      {TRADE_BAD_OFFER, "You do not have that to give."},
      {TRADE_NOT_LOCKED, "Both sides must check their offers first."},
      {TRADE_NOT_QUEST_ITEM, "A quest item cannot be given away."},
      {TRADE_BLOCKED, "You cannot give to or trade with that player."},
      {TRADE_PET_LOCKED, "That pet is locked. Unlock it first."},
  };
  return lines;
}

const std::map<int, std::string_view>& NOTICE_LINES() {
  static const std::map<int, std::string_view> lines{
      {NOTICE_APPLIED, "Applied to party, waiting for leader to accept."},
      {NOTICE_REFUSED, "Your party application was refused."},
      {NOTICE_KICKED, "You were removed from the party."},
      {NOTICE_DISBANDED, "The party was disbanded."},
      {NOTICE_FULL, "That party is full."},
      {NOTICE_BUSY, "The party is in a battle."},
      {NOTICE_JOINED, "You joined the party."},
      {NOTICE_NOT_LEADER, "That player is not a party leader."},
      {NOTICE_IN_PARTY, "You are already in a party."},
      {NOTICE_ESCAPED, "You escaped the fight and left the party."},
      {NOTICE_FELL, "You fell in battle: the Nurse has you, and you left the party."},
      {NOTICE_PET_STAYS, "Your pet stands down: only the leader's pet follows a party."},
      {NOTICE_PET_LEADER, "Only the party leader's pet may follow."},
      {NOTICE_VENDING, "Not while minding a shop."},
      {NOTICE_JAILED, "Not while in prison."},
      {NOTICE_NOT_GUILD, "Your leader entered another guild's hall: you left the party."},
  };
  return lines;
}

const std::map<int, std::string_view>& TRANSFER_LINES() {
  static const std::map<int, std::string_view> lines{
      {TRANSFER_TRADING, "Not while trading."},
      {TRANSFER_SURVIVAL, "Not during a Survival Test."},
      {TRANSFER_AWAY, "That member is not here."},
  };
  return lines;
}

std::string no_zone_line(const std::string& zone_name, const std::string& why) {
  return "The zone \"" + zone_name + "\" cannot be shown: " + why +
         ". Put the game's maps (or a generated development world) in the map folder and enter again.";
}

// ---- Construction ---------------------------------------------------------------------

WorldScreen::WorldScreen(App& app, PlayCharacter character, std::optional<std::string> zone,
                         std::optional<std::pair<double, double>> spawn, std::unique_ptr<WorldLink> link_in)
    : WorldScreenBase(app),
      char_(std::move(character)),
      link(link_in ? std::move(link_in) : session_link(app)) {
  zone_name = zone && !zone->empty() ? *zone : rules::zones::start_zone();
  const auto at = spawn ? *spawn : DEFAULT_SPAWN;
  _loc_given = spawn.has_value();
  px = at.first;
  py = at.second;
  fw = app.field_size.w;
  fh = app.field_size.h;
  map_stem = rules::zones::map_stem_for_zone(zone_name);
  // The chat lines that arrived before entry count as seen: no speech box for them.
  _chat_seen = link->chat_version();
  _chat_last = link->last_chat_line();
  mouse_state = [] {
    int x = 0, y = 0;
    const std::uint32_t buttons = SDL_GetMouseState(&x, &y);
    return std::pair{(buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0, std::pair{x, y}};
  };
  talk = make_world_talk(*this);
  _make_chat_bar();
  _install_click_modes();
  hooks.ani_off_key = [this] {
    return std::string(cw::battle::ani_off_text(cw::battle::toggle_ani_off(*this->app)));
  };
}

WorldScreen::~WorldScreen() = default;

// ---- Message wording ----------------------------------------------------------------------

std::string WorldScreen::_trade_line(int code, std::int64_t arg, const std::string& name) const {
  const std::string other = name.empty() ? "The other player" : name;
  switch (code) {
    case TRADE_GIVEN:
    case TRADE_RECEIVED:
      return "";
    case TRADE_REFUSED:
      return other + " declined the trade.";
    case TRADE_CANCELLED:
      if (arg != 0) return "Trade cancelled.";
      return name.empty() ? "The trade was cancelled." : name + " cancelled the trade.";
    case TRADE_BUSY:
      return name.empty() ? "Not during a fight." : name + " is busy.";
    case TRADE_NO_ROOM:
      return arg != 0 ? "Your bag has no room." : other + "'s bag has no room.";
    case TRADE_VENDING:
      return name.empty() ? "Not while minding a shop." : name + " is minding a shop.";
    case TRADE_PETS_FULL:
      return arg != 0 ? "You cannot carry another pet." : other + " cannot carry another pet.";
    default: {
      const auto it = TRADE_LINES().find(code);
      return it == TRADE_LINES().end() ? "" : std::string(it->second);
    }
  }
}

std::optional<std::string> WorldScreen::_party_notice_line(int code, std::int64_t arg) const {
  if (code == NOTICE_NEW_LEADER) {
    if (arg == char_.id) return "You are now the party leader.";
    if (arg >= 0 && arg <= 0xFFFFFFFFLL) {
      const auto name = link->party_member_name(static_cast<std::uint32_t>(arg));
      if (name && !name->empty()) return *name + " is now the party leader.";
    }
    return "The party has a new leader.";
  }
  const auto& table = code == NOTICE_NO_TRANSFER ? TRANSFER_LINES() : NOTICE_LINES();
  const auto it = table.find(code == NOTICE_NO_TRANSFER ? static_cast<int>(arg) : code);
  if (code == NOTICE_NO_TRANSFER && (arg < TRANSFER_TRADING || arg > TRANSFER_AWAY)) return std::nullopt;
  if (it == table.end()) return std::nullopt;
  return std::string(it->second);
}

// ---- Look and rank inputs ----------------------------------------------------------------

bool WorldScreen::_is_developer() const {
  if (!link->developer_account()) return false;
  // Asked every frame: the name's answer is kept until the name changes.
  if (!_developer_name || _developer_name->first != char_.name) {
    _developer_name.emplace(char_.name, core::text::lower(core::text::strip(char_.name)) ==
                                            core::text::lower(rules::charnames::DEVELOPER_NAME));
  }
  return _developer_name->second;
}

std::optional<std::int64_t>& developer_sheet() {
  static std::optional<std::int64_t> sheet;
  return sheet;
}

std::int64_t WorldScreen::_sprite_file() const {
  if (developer_sheet() && _is_developer()) return *developer_sheet();
  if (const std::int64_t form = link->shape_file(); form != 0) return form;
  return rules::stats::sprite_file(char_.cls, char_.gender, _reborn());
}

void WorldScreen::_build_sprite() {
  std::shared_ptr<cw::charsprite::CharacterSprite> old = sprite;
  sprite.reset();
  auto* store = app->assets ? app->assets->store() : nullptr;
  if (store) {
    try {
      auto made = std::make_shared<cw::charsprite::CharacterSprite>(*store, _sprite_file());
      if (old) {
        made->facing = old->facing;
        made->moving = old->moving;
      }
      sprite = std::move(made);
    } catch (const std::exception& e) {
      core::log::get("ks2.world")
          ->warn("the character's sheet {} cannot be read: {}", _sprite_file(), e.what());
    }
  }
  _sprite_built_for = _sprite_file();
  if (hud) hud->set_reborn(_reborn());
}

void WorldScreen::_refresh_sprite() {
  if (!_sprite_built_for || *_sprite_built_for == _sprite_file()) return;
  _build_sprite();
}

std::int64_t WorldScreen::_level() const {
  return std::max<std::int64_t>(link->level().value_or(char_.level), 1);
}

std::int64_t WorldScreen::_reborn() const {
  return link->reborn().value_or(char_.reborn);
}

std::int64_t WorldScreen::_skill_total() const {
  return std::max<std::int64_t>(link->skill_total(), 0);
}

std::string WorldScreen::_rank() const {
  if (_is_developer()) return cw::players::GM_RANK;
  return std::string(rules::stats::rank_for(_level(), _reborn()));
}

}  // namespace ks2::client::screens::world
