// The world screen: construction with its desks, the module's message tables, and the
// player's look and rank inputs.
#include "client/screens/world/world.h"

#include <algorithm>

#include "client/screens/world/desks/desks.h"
#include "client/screens/world/talk.h"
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
#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/gm.h"
#include "rules/maps/zones.h"
#include "rules/stats/stats.h"

namespace ks2::client::screens::world {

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
  // An empty zone name counts as none given, so both lead to the start zone.
  zone_name = zone && !zone->empty() ? *zone : rules::zones::start_zone();
  const auto at = spawn ? *spawn : DEFAULT_SPAWN;
  // Stays false when the default spawn is used; the first step walked sets it true.
  location.given = spawn.has_value();
  px = at.first;
  py = at.second;
  fw = app.field_size.w;
  fh = app.field_size.h;
  map_stem = rules::zones::map_stem_for_zone(zone_name);
  // The position is in window pixels; the walking code adds the camera offset to get a map point.
  mouse_state = [] {
    int x = 0, y = 0;
    const std::uint32_t buttons = SDL_GetMouseState(&x, &y);
    return std::pair{(buttons & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0, std::pair{x, y}};
  };
  // Built in the body rather than the initializer list, since these take the whole screen and plug
  // into members such as `hooks`, which exist by now.
  talk = make_world_talk(*this);
  desks = std::make_unique<Desks>(*this);
  world_chat.install();
  modes.install();
  // The constructor's parameter `app` hides the member of that name here, so the lambda reads the
  // member through `this`, which stays valid after construction.
  hooks.ani_off_key = [this] {
    return std::string(cw::battle::ani_off_text(cw::battle::toggle_ani_off(*this->app)));
  };
}

// Defined here, where the types that the header only declares are complete, as the unique_ptr
// members need to delete them.
WorldScreen::~WorldScreen() = default;

// ---- Look and rank inputs ----------------------------------------------------------------

bool WorldScreen::_is_developer() const {
  // Tested before the kept answer, so a change of the account's flag counts at once.
  if (!link->developer_account()) return false;
  // Asked every frame: the name's answer is kept until the name changes.
  if (!_developer_name || _developer_name->first != char_.name) {
    _developer_name.emplace(char_.name, core::text::lower(core::text::strip(char_.name)) ==
                                            core::text::lower(rules::charnames::DEVELOPER_NAME));
  }
  return _developer_name->second;
}

// The first match wins: the developer's figure, then a shape from the link (0 means none), then
// the sheet for class, gender and rebirth.
std::int64_t WorldScreen::_sprite_file() const {
  if (_is_developer()) return rules::gm::SPRITE;
  if (const std::int64_t form = link->shape_file(); form != 0) return form;
  return rules::stats::sprite_file(char_.cls, char_.gender, _reborn());
}

// Facing and motion carry over from the old sprite. Without an asset store or a readable sheet,
// `sprite` stays null, so its users test it first.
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
  // Recorded even when the build failed; otherwise _refresh_sprite would try the same unreadable
  // sheet, and log it, on every frame.
  _sprite_built_for = _sprite_file();
  if (hud) hud->set_reborn(_reborn());
}

void WorldScreen::_refresh_sprite() {
  // Does nothing until a first _build_sprite has recorded a sheet.
  if (!_sprite_built_for || *_sprite_built_for == _sprite_file()) return;
  _build_sprite();
}

// The link's level goes before the character's own, and the result is at least 1: a link level of
// 0 gives 1, not char_.level.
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
