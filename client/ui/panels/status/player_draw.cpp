// The status page's drawing: the sixteen field values, the four attribute values, the
// glow of the +/- button under the pointer and the text buttons' art, over the authored
// frame. Reads the figures once per frame and changes nothing.
#include <string>

#include "client/ui/panels/status/status.h"
#include "rules/titles.h"

namespace ks2::client::ui::panels {

namespace {

// A level_exp equal to this value is treated like 0 below: the page then takes the figure from the
// stat rules.
constexpr std::uint64_t NO_LEVEL_EXP = 4294967295ULL;

}  // namespace

void PlayerStatusWindow::draw_content(SDL_Surface* surface) {
  // The bonus map is read once here and handed to both _derived and _gear_points, because building
  // it looks up each worn piece.
  const statmod::BonusMap gear = _gear();
  const statmod::Stats d = _derived(gear);
  const statmod::Attributes a = _attrs();
  const net::session::Vitals* vitals = _vitals();
  const std::int64_t level = _level();
  const std::int64_t reborn = _reborn();
  const std::uint32_t worn = _title_worn();
  const std::string guild = _guild_name();
  const auto put = [&](std::string_view key, const std::string& s, Colour c = text::WHITE) {
    value(surface, field(key), s, c);
  };
  // Takes a pointer to a member of the status table, so one helper serves all the plain counters;
  // without a table each shows 0.
  const auto figure = [&](auto member) { return std::to_string(vitals ? vitals->*member : 0); };

  put("title", rules::titles::title_line(worn, guild, _spouse_name()), title_ink(worn, text::WHITE));
  put("nickname", character.name);
  put("level", level_text(level, reborn));
  put("race", character.class_name());
  put("reputation", figure(&net::session::Vitals::reputation));
  put("pk", figure(&net::session::Vitals::pk));
  put("guild", guild);
  put("warexp", figure(&net::session::Vitals::war_exp));
  put("deaths", figure(&net::session::Vitals::deaths));
  put("curexp", figure(&net::session::Vitals::exp));
  // The table's figure counts only if its level is the one shown. A table level of 0 is shown as
  // 1, so its figure is passed over and the rule for level 1 is used.
  std::uint64_t need = vitals && vitals->level == static_cast<std::uint64_t>(level) ? vitals->level_exp : 0;
  if (need == 0 || need == NO_LEVEL_EXP)
    need = static_cast<std::uint64_t>(statmod::exp_to_next(level, reborn));
  put("levelexp", std::to_string(need));
  put("points", std::to_string(unspent()), text::GREEN);
  // Current values come from the table but the maxima from the preview, so staging can raise the
  // right-hand number alone. Without a table both are the maximum and the character shows as full.
  const std::int64_t hp = vitals ? vitals->hp : d.max_hp;
  const std::int64_t mp = vitals ? vitals->mp : d.max_mp;
  put("hp", std::to_string(hp) + "/" + std::to_string(d.max_hp));
  put("mp", std::to_string(mp) + "/" + std::to_string(d.max_mp));
  put("atk", std::to_string(d.atk));
  put("spd", std::to_string(d.spd));

  const statmod::Attributes extra = _gear_points(gear);
  for (std::size_t i = 0; i < ATTR_ROWS.size(); ++i) {
    const std::string_view key = ATTR_ROWS[i].first;
    // Green marks a number with staged points or a positive bonus in it. A base of 80 with 5 from
    // gear reads 85 in green; a negative bonus lowers the number without colouring it.
    const bool lit = _pending_of(key) != 0 || extra[key] > 0;
    const Rect box{ATTR_BOX[0], ATTR_Y0 + ATTR_PITCH * static_cast<int>(i), ATTR_BOX[1], ATTR_BOX[2]};
    value(surface, box, std::to_string(a[key] + extra[key]), lit ? text::GREEN : text::WHITE);
  }
  for (const auto& [name, r] : _buttons()) {
    if (name == hot) _brighten(surface, rect_at(r.x, r.y, r.w, r.h));
  }
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
