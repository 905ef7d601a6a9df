#include "server/world/prison.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "core/bytes.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/place.h"
#include "proto/wire.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/sentences.h"
#include "server/world/chat.h"
#include "server/world/duels.h"

namespace ks2::server::world {

namespace {

namespace pr = rules::prison;
namespace sa = accounts;
using core::Json;

auto logger() {
  return core::log::get("ks2.world");
}

// The set-down on the prison map at `at`, the player's held spot moved there with it.
Push put_at(Players& players, Player& p, std::pair<std::int64_t, std::int64_t> at) {
  players.move(p.character, {pr::PRISON_MAP, at.first, at.second}, p.moved_at);
  return {proto::OP_WORLD, proto::SUB_LOCATION_STATE, proto::place_body(pr::PRISON_MAP, at.first, at.second)};
}

Push timed(std::string_view words, std::int64_t seconds) {
  return chat::system_line(
      core::text::replace_all(words, "{time}", pr::duration_label(static_cast<double>(seconds))));
}

// Whether the player stands in cell `index`; a prison map that does not read holds no one.
bool in_cell(const pr::Prison* prison, std::int64_t index, const Spot& at) {
  const std::pair<double, double> pos(static_cast<double>(at.x), static_cast<double>(at.y));
  try {
    return prison ? prison->in_cell(index, at.map, pos) : pr::in_cell(index, at.map, pos);
  } catch (const std::exception& e) {
    logger()->warn("the prison map does not read ({}): no prisoner is held in a cell", e.what());
    return true;
  }
}

}  // namespace

std::vector<Push> serve_sentence(sa::CharacterStore& store, Players& players, std::string_view identity_hex,
                                 std::int64_t character, double now, const pr::Prison* prison) {
  std::vector<Push> out;
  Player* p = players.find(character);
  const Json* rec = store.peek(identity_hex, character);
  if (!p || !rec) return out;
  const bool first_look = !std::exchange(p->sentence_looked, true);
  const Json* jail = sa::jail_of(rec);
  // Without a prison map (none in the world) there is no cell to hold the prisoner in.
  const auto cell_of = [&](std::int64_t index) { return store.services().prison_cell(index); };
  if (!jail) {
    if (p->serving) {
      // Freed by a moderator (a served sentence is ended below, at its last second).
      out.push_back(chat::system_line(pr::RELEASED_BY_GM));
      const auto c = cell_of(p->serving->cell);
      if (c && p->spot.map == pr::PRISON_MAP) out.push_back(put_at(players, *p, c->out));
      p->serving.reset();
    }
    return out;
  }
  const std::int64_t cell = sa::number_at(*jail, "cell");
  const std::int64_t at = sa::number_at(*jail, "at");
  if (!p->serving || p->serving->at != at) {
    const bool for_kills = core::member(*jail, "by") == JAILED_FOR_KILLS;
    const std::string_view words = first_look ? pr::TIME_LEFT : for_kills ? pr::JAILED : pr::JAILED_BY_GM;
    out.push_back(timed(words, sa::number_at(*jail, "left")));
    p->serving = Serving{.at = at, .cell = cell, .counted_to = now};
  }
  const auto c = cell_of(cell);
  if (c && !in_cell(prison, cell, p->spot)) out.push_back(put_at(players, *p, c->spot));
  const double whole = std::floor(now - p->serving->counted_to);
  if (!(whole >= 1.0)) return out;
  p->serving->counted_to += whole;
  // A sentence is far shorter than the longest count a look may make.
  const auto served = static_cast<std::int64_t>(std::min(whole, 1e15));
  const auto left = sa::serve_jail(store, identity_hex, character, served);
  if (left && *left <= 0) {
    sa::release_character(store, identity_hex, character);
    logger()->info("char {}: its prison sentence is served", character);
    out.push_back(chat::system_line(pr::RELEASED));
    if (c) out.push_back(put_at(players, *p, c->out));
    p->serving.reset();
  }
  return out;
}

}  // namespace ks2::server::world
