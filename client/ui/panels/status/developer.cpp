// The readers the status windows share: the session, the developer's own character, the
// bonus maps and the guild and spouse names.
#include <algorithm>
#include <exception>
#include <set>

#include "client/net/session/readers.h"
#include "client/shell/reach.h"
#include "client/ui/panels/status/status.h"
#include "core/bytes.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/gm.h"
#include "rules/guilds/blessings.h"
#include "rules/guilds/gods.h"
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
  return reach::real_session(app);
}

// Without a session the answer is false, so an offline page shows ordinary figures even for a
// character with the developer's name.
bool _developer(App& app, const Character& character) {
  const net::Session* s = status_session(app);
  if (!s || !s->is_developer_account()) return false;
  const std::string name = core::text::lower(core::text::strip(character.name));
  return name == core::text::lower(rules::gm::NAME);
}

statmod::BonusMap _shape_bonus(const net::Session* session) {
  statmod::BonusMap out;
  // A shape item of 0 means no shape is running, so the potion rules are not consulted for it.
  if (!session || session->shape.item == 0) return out;
  try {
    for (const auto& [key, value] : rules::shapeshift::bonus_of(core::Json{{"item", session->shape.item}})) {
      out[key] += static_cast<double>(value);
    }
  } catch (const std::exception& e) {
    // A potion table that does not read adds nothing; the figures stay the worn set's.
    log()->warn("the shape of potion {} adds nothing: {}", session->shape.item, e.what());
    // Nothing summed before the failure is kept: a shape counts in full or not at all.
    return {};
  }
  return out;
}

// The pieces, gems and Holy lines go to the item rules as three JSON objects keyed by slot name,
// so one slot's gems and lines can be matched with the piece worn there.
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

std::string guild_name_of(const net::Session* session) {
  return session ? session->guild_name() : std::string();
}

std::string spouse_name_of(const net::Session* session) {
  // The id decides, not the text: a name still held beside a spouse id of 0 is not shown.
  return session && session->spouse_id != 0 ? session->spouse_name : std::string();
}

statmod::BonusMap guild_blessing_of(const net::Session* session) {
  statmod::BonusMap out;
  if (!session || !session->in_guild()) return out;
  const net::session::GuildInfo& g = *session->guild;
  const std::vector<std::uint32_t> held = session->guild_gods();
  const std::set<std::string> rows = rules::guilds::rows_of_gods({held.begin(), held.end()});
  // An unset Major or Minor stays unset through the widening to a signed row number, so it is not
  // mistaken for row 0.
  const auto row = [](const std::optional<std::uint32_t>& r) {
    return r ? std::optional<std::int64_t>(*r) : std::nullopt;
  };
  // An absent balance counts as 0. The cap comes before the cast because an unsigned balance above
  // INT64_MAX would turn negative as a signed number.
  const auto balance = static_cast<std::int64_t>(
      std::min<std::uint64_t>(g.balance.value_or(0), static_cast<std::uint64_t>(INT64_MAX)));
  for (const auto& [key, figure] : rules::guilds::blessing(row(g.major), row(g.minor), balance, &rows))
    out[key] += static_cast<double>(figure);
  return out;
}

Colour title_ink(std::uint32_t title_id, Colour fallback) {
  // The fallback goes into the title rules as plain red, green and blue, and their answer is
  // turned back into the window's colour type.
  const auto c = rules::titles::title_color(title_id, {fallback.r, fallback.g, fallback.b});
  return {c.r, c.g, c.b};
}

}  // namespace ks2::client::ui::panels
