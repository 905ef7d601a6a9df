/*
 * Builds a whole guild in one pass by running the ordinary guild rules on working copies of the
 * characters. The founding comes first because its id feeds every later step; a refusal there ends
 * the run, while a refused seat is only logged. Stored character records are brought in line last,
 * from what the guild store then holds.
 */
#include "server/accounts/money/guild_seats.h"

#include <algorithm>

#include "core/log.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace guilds = rules::guilds;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

void refused(const GuildSeating& s, std::int64_t id, std::string_view what, const std::string& why) {
  logger()->warn("seat_guild: {} leaves character {} out ({}): {}", log_safe(s.name), id, what, why);
}

}  // namespace

std::optional<std::int64_t> seat_guild(CharacterStore& characters, guilds::GuildStore& store,
                                       const GuildSeating& s, rules::rng::Source& rng) {
  // Whose guild a character is in is the guild store's to say, never the seating's.
  guilds::Character head = s.head;
  head.guild = guild_of_member(store, head.id);
  // Only this copy is raised to the founding's level and price, so the rule's checks see a head
  // who qualifies.
  head.level = std::max(head.level, guilds::FOUND_LEVEL);
  head.gold = guilds::FOUND_GOLD;
  const auto founded = guilds::found(store, head, s.name, rng);
  if (!founded.ok()) {
    logger()->warn("seat_guild: {} was not founded: {}", log_safe(s.name), founded.refusal);
    return std::nullopt;
  }
  const std::int64_t id = founded.guild->id;
  // The copy still holds the guild read before the founding; the acceptances, promotions and
  // donation below act through it.
  head.guild = id;
  for (const GuildSeat& seat : s.seats) {
    guilds::Character who = seat.who;
    // Read afresh for each seat, so a character listed twice shows the guild its first seat gave
    // it.
    who.guild = guild_of_member(store, who.id);
    if (const auto a = guilds::apply(store, who, id); !a.ok()) {
      refused(s, who.id, "application", a.refusal);
      continue;
    }
    if (seat.applicant) continue;
    if (const auto d = guilds::decide(store, head, who.id, true); !d.ok()) {
      refused(s, who.id, "acceptance", d.refusal);
      continue;
    }
    // With rungs at 3 and the second promotion refused, the member stays one rung up and the third
    // is not tried.
    for (int i = 0; i < seat.rungs; ++i) {
      if (const auto p = guilds::promote(store, head, who.id); !p.ok()) {
        refused(s, who.id, "promotion", p.refusal);
        break;
      }
    }
  }
  if (!s.board.empty()) {
    store.edit([&](Json& doc, bool& changed) {
      if (Json* record = guilds::doc::find(doc, id)) {
        (*record)["message"] = s.board;
        changed = true;
      }
    });
  }
  if (s.purse > 0) guilds::donate(store, head, s.purse, false);
  if (s.war_exp > 0) guilds::grant_war_exp(store, id, s.war_exp);
  if (s.head_service > 0) guilds::gm_set_service(store, id, head.id, s.head_service);
  // Marked after the promotions, so the records take the final ranks.
  mark_member(characters, store, head.id);
  for (const GuildSeat& seat : s.seats) mark_member(characters, store, seat.who.id);
  logger()->info("seat_guild: {} (guild {}) seated under character {} with {} seat(s)", log_safe(s.name), id,
                 head.id, s.seats.size());
  return id;
}

}  // namespace ks2::server::accounts
