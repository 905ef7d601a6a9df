#include "server/world/presence.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/log.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "rules/friends/bonds.h"
#include "rules/gm.h"
#include "rules/guilds/store.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/state.h"
#include "rules/pets/record.h"
#include "rules/presence_wire.h"
#include "rules/skills/skills.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/world/guild_war.h"
#include "server/world/parties.h"

namespace ks2::server::world::presence {

namespace {

namespace ns = proto;
namespace sa = accounts;

// A figure as the record's u32 field: below 0 is 0, past the field's top is its top.
std::uint32_t word(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

std::int64_t skill_total(const core::Json& c) {
  std::int64_t total = 0;
  for (const auto& [id, level] : rules::skills::loadout(c)) total = sa::saturating_add(total, level);
  return total;
}

std::string guild_name(const Reach& r, std::int64_t character) {
  if (!r.guilds) return {};
  const auto g = rules::guilds::get(*r.guilds, sa::guild_of_member(*r.guilds, character));
  return g ? g->name : std::string();
}

std::string spouse_name(const Reach& r, std::int64_t character) {
  if (!r.friends) return {};
  const auto spouse = rules::friends::spouse_of(*r.friends, character);
  if (!spouse || *spouse <= 0) return {};
  const auto hit = r.characters.peek_by_id(*spouse);
  return hit ? sa::text_field(*hit->second, "name") : std::string();
}

Push here(Body body) {
  return {ns::OP_WORLD, ns::SUB_PLAYER_HERE, std::move(body)};
}

}  // namespace

std::optional<core::Bytes> record(const Reach& r, std::int64_t character) {
  const Player* p = r.players.find(character);
  if (!p) return std::nullopt;
  // Read as it stands: a look taken at every step marks nothing for a save.
  const auto hit = r.characters.peek_by_id(character);
  if (!hit) return std::nullopt;
  const core::Json& c = *hit->second;
  const std::int64_t cls = sa::int_field(c, "class"), gender = sa::int_field(c, "gender");
  // Its party: the leader's flag or a member's, and the one it walks behind in line.
  const Parties& parties = r.players.parties();
  const Party* party = parties.party_of(character);
  std::int64_t follows = 0;
  if (party) {
    const std::vector<std::int64_t> line = parties.members(character);
    const auto at = std::ranges::find(line, character);
    if (at != line.begin() && at != line.end()) follows = *(at - 1);
  }
  std::uint32_t flags = 0;
  if (party) flags |= parties.leads(character) ? ns::PRESENCE_LEADER : ns::PRESENCE_MEMBER;
  if (p->fight) flags |= ns::PRESENCE_BATTLE;
  if (rules::gm::is_gm_char(c)) flags |= ns::PRESENCE_GM;
  if (p->war && p->war->team == rules::guildwar::BLUE) flags |= ns::PRESENCE_WAR_BLUE;
  if (p->war && p->war->team == rules::guildwar::RED) flags |= ns::PRESENCE_WAR_RED;
  rules::presence::Record rec;
  rec.id = word(character);
  rec.map = word(p->spot.map);
  rec.x = p->spot.x;
  rec.y = p->spot.y;
  rec.file = word(rules::gm::sprite_of(c));
  rec.level = word(sa::int_field(c, "level", 1));
  rec.reborn = word(sa::int_field(c, "reborn"));
  rec.flags = flags;
  rec.party_id = word(party ? party->id : 0);
  rec.cls = word(cls);
  rec.gender = word(gender);
  rec.follow_id = word(follows);
  rec.name = p->name.empty() ? sa::text_field(c, "name") : p->name;
  rec.skill_total = word(skill_total(c));
  rec.title = word(sa::int_field(c, "title"));
  rec.guild = guild_name(r, character);
  // The pet walking beside it, if it has one out.
  const core::Json* pet = sa::follow_pet(c);
  const rules::pets::WalkerLook look = pet ? rules::pets::walker_look(*pet) : rules::pets::WalkerLook{};
  rec.pet_file = look.file;
  rec.pet_reborn = look.reborn;
  rec.pet_name = look.name;
  rec.spouse = spouse_name(r, character);
  rec.pet_shiny = look.shiny;
  if (p->stall) rec.shop = p->stall->name;
  return rules::presence::record_body(rec);
}

Push gone(std::int64_t character) {
  return {ns::OP_WORLD, ns::SUB_PLAYER_GONE, core::ByteWriter().u32(word(character)).take()};
}

namespace {

// Its record to every other player on the map it stands on, kept as the one those who
// come there later are shown.
void tell(const Reach& r, Player& p) {
  try {
    if (auto body = record(r, p.character)) {
      // Built once: every player told it, and every newcomer shown it later, shares its bytes.
      p.told_record = Body::shared(std::move(*body));
      if (p.spot.map == rules::guildwar::WAR_MAP) {
        // Each match of the Guild War sees only its own copy of the battleground.
        r.players.push_map(p.spot.map, here(p.told_record), p.character,
                           [&](const Player& o) { return same_battleground_copy(p, o); });
      } else {
        // Those who have it in view see it, at the map's next flush: a busy map's steps
        // are coalesced to the newest of each mover, told only where it is seen.
        r.players.tell_here(p.spot.map, p.character, p.told_record);
      }
    }
  } catch (const std::exception& e) {
    core::log::get("ks2.world")
        ->warn("the presence of character {} was not told ({})", p.character, e.what());
  }
}

}  // namespace

void show_map(const Reach& r, std::int64_t character) {
  const Player* p = r.players.find(character);
  if (!p || p->spot.map <= 0) return;
  // Its client forgot whom it was shown: those in its view now are shown afresh (on the
  // battleground, everyone on its copy, as everyone there is told of each step).
  r.players.forget_told(character);
  const bool battleground = p->spot.map == rules::guildwar::WAR_MAP;
  for (const std::int64_t other :
       battleground ? r.players.on_map(p->spot.map) : r.players.in_view_of(character)) {
    if (const Player* seen = r.players.find(other);
        other == character || !seen || !same_battleground_copy(*p, *seen))
      continue;
    try {
      // What the map was told of it, built once for every newcomer.
      if (const Player* o = r.players.find(other);
          o && !o->told_record.empty() && o->told_map == o->spot.map) {
        r.players.push(character, here(o->told_record));
      } else if (auto body = record(r, other)) {
        r.players.push(character, here(std::move(*body)));
      }
    } catch (const std::exception& e) {
      core::log::get("ks2.world")->warn("the presence of character {} was not shown ({})", other, e.what());
    }
  }
}

void enter_map(const Reach& r, std::int64_t character) {
  Player* p = r.players.find(character);
  if (!p) return;
  if (p->told_map != p->spot.map) left_map(r.players, character, p->told_map);
  r.players.forget_told(character);
  p->told_map = p->spot.map;
  p->shown = false;
  if (p->spot.map <= 0) return;
  tell(r, *p);
  show_map(r, character);
}

void arrived(const Reach& r, std::int64_t character) {
  Player* p = r.players.find(character);
  if (!p) return;
  if (p->told_map != p->spot.map) {
    enter_map(r, character);
  } else if (p->spot.map > 0) {
    tell(r, *p);
    if (!p->shown) show_map(r, character);
  }
  p->shown = true;
}

void walked(const Reach& r, std::int64_t character) {
  Player* p = r.players.find(character);
  if (!p) return;
  if (p->told_map != p->spot.map) return enter_map(r, character);
  if (p->spot.map > 0) tell(r, *p);
}

void follow_fights(const Reach& r) {
  r.players.on_fight_change([r](std::int64_t character) { walked(r, character); });
}

void left_map(Players& players, std::int64_t character, std::int64_t map) {
  if (map > 0) players.push_map(map, gone(character), character);
}

void logged_off(Players& players, std::int64_t character, std::int64_t map,
                const std::optional<WarSeat>& war) {
  if (map <= 0 || players.in_play(character)) return;
  const Push push = gone(character);
  for (const std::int64_t other : players.on_map(map))
    if (const Player* o = players.find(other); o && on_battleground_copy(war, *o)) players.push(other, push);
}

}  // namespace ks2::server::world::presence
