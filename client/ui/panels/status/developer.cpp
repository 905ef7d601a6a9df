// The readers the status windows share, and the seams to session fields no message fills
// yet.
#include <algorithm>
#include <exception>

#include "client/net/session/readers.h"
#include "client/shell/app.h"
#include "client/ui/panels/status/status.h"
#include "core/bytes.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/gm.h"
#include "rules/items/bonus.h"
#include "rules/shapeshift/shape.h"
#include "rules/titles.h"

namespace ks2::client::ui::panels {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.status");
  return l;
}

}  // namespace

net::Session* status_session(App& app) {
  return app.session ? app.session->real() : nullptr;
}

bool _developer(App& app, const Character& character) {
  const net::Session* s = status_session(app);
  if (!s || !s->is_developer_account()) return false;
  const std::string name = core::text::lower(core::text::strip(character.name));
  return name == core::text::lower(rules::gm::NAME);
}

statmod::BonusMap _shape_bonus(const net::Session* session) {
  statmod::BonusMap out;
  if (!session || session->shape.item == 0) return out;
  try {
    for (const auto& [key, value] : rules::shapeshift::bonus_of(core::Json{{"item", session->shape.item}})) {
      out[key] += static_cast<double>(value);
    }
  } catch (const std::exception& e) {
    // A potion table that does not read adds nothing; the figures stay the worn set's.
    log()->warn("the shape of potion {} adds nothing: {}", session->shape.item, e.what());
    return {};
  }
  return out;
}

statmod::BonusMap worn_bonus(const net::Session* session) {
  if (!session) return {};
  core::Json worn = core::Json::object();
  for (const auto& [slot, item] : session->equipment) worn[slot] = item;
  core::Json gems = core::Json::object();
  for (const auto& [slot, seated] : session->worn_gems) gems[slot] = seated;
  core::Json holy = core::Json::object();
  for (const auto& [slot, lines] : session->worn_holy) holy[slot] = lines;
  return rules::items::equip_bonus(worn, gems, holy);
}

NameSource& guild_name_source() {
  static NameSource source;
  return source;
}

NameSource& spouse_name_source() {
  static NameSource source;
  return source;
}

BlessingSource& guild_blessing_source() {
  static BlessingSource source;
  return source;
}

std::string guild_name_of(const net::Session* session) {
  return session && guild_name_source() ? guild_name_source()(*session) : std::string();
}

std::string spouse_name_of(const net::Session* session) {
  return session && spouse_name_source() ? spouse_name_source()(*session) : std::string();
}

Colour title_ink(std::uint32_t title_id, Colour fallback) {
  const auto c = rules::titles::title_color(title_id, {fallback.r, fallback.g, fallback.b});
  return {c.r, c.g, c.b};
}

}  // namespace ks2::client::ui::panels
