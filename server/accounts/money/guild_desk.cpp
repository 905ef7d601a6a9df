/*
 * Carries out guild requests and moderators' guild commands over two stores, the guild store and
 * the character store. The guild store decides who belongs where; the guild and rank title on a
 * character's record are a copy, refreshed by mark_member after a change. guild_request lets the
 * rule change the guild store first, and only then takes the gold and refreshes the records.
 * Founding and donating go through written_giver_first, which writes the payer before the guilds
 * and undoes the work when a write fails. The views and lists read both stores as they stand at
 * the call.
 */
#include "server/accounts/money/guild_desk.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/guilds/blessings.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/store/crossings.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace guilds = rules::guilds;
using core::text::replace_all;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// guild_request refuses whatever is not listed here before it reads anything. An action added here
// needs its case in that switch too: the default leaves the refusal empty, which counts as done.
constexpr std::array<std::uint32_t, 12> DESK_ACTIONS{
    guilds::ACTION_ACCEPT,   guilds::ACTION_REJECT, guilds::ACTION_PROMOTE,     guilds::ACTION_DEMOTE,
    guilds::ACTION_TRANSFER, guilds::ACTION_REMOVE, guilds::ACTION_QUIT,        guilds::ACTION_APPLY,
    guilds::ACTION_FOUND,    guilds::ACTION_DONATE, guilds::ACTION_RAISE_LEVEL, guilds::ACTION_BLESS};

}  // namespace

// Both stores must already hold the change in memory, with `guilds_before` copied ahead of it. The
// payer's record is committed first and the guild store flushed second, so a stop between them
// leaves a written record that carries the crossing's note while the token has not yet been
// written with the guilds. Answers nothing on success, else the refusal text.
std::optional<std::string> written_giver_first(CharacterStore& characters, guilds::GuildStore& store,
                                               std::string_view identity, std::int64_t char_id,
                                               const Json& guilds_before, CrossingSide given,
                                               const std::function<void()>& give_back) {
  // The note of the crossing goes on the record, its token into the guild's change.
  given.to = CROSS_TO_GUILD;
  std::string token;
  if (Json* c = characters.record(identity, char_id)) {
    // The note is put on the same record as the gold already taken, so the one commit below writes
    // both together.
    token = open_crossing(*c, given);
    characters.save(identity);
  }
  // The token joins a document that already holds the rule's change, so that both go out in the
  // same write.
  store.edit([&](Json& doc, bool& changed) {
    note_crossing(doc, token);
    changed = true;
  });
  // Saves without a commit: the closed note reaches the disk with a later write, and until then
  // the written record still shows it open. `given_back` says which way the crossing ended.
  const auto drop_note = [&](bool given_back) {
    if (Json* c = characters.record(identity, char_id)) close_crossing(*c, token, given_back);
    characters.save(identity);
  };
  try {
    characters.commit();
  } catch (const core::IoError& e) {
    logger()->error("guild change of character {}: its record could not be written ({}); nothing changed",
                    char_id, e.what());
    // Puts the whole document back, not just this guild, so any other guild edit made since the
    // copy was taken would be lost with it. Nothing else may edit the guilds in between.
    store.edit([&](Json& doc, bool& changed) {
      doc = guilds_before;
      changed = true;
    });
    // Must follow the restore above: the callback of guild_request refreshes the payer's
    // membership from the guild store and would otherwise copy the undone change.
    give_back();
    drop_note(true);
    return std::string(REFUSE_NOT_WRITTEN);
  }
  crossing_step(characters, "given");
  // A store that keeps it pending writes it later.
  if (store.flush() || store.pending()) {
    crossing_step(characters, "taken");
    drop_note(false);
    return std::nullopt;
  }
  logger()->error(
      "guild change of character {}: the guild store could not be written; what it gave goes back", char_id);
  give_back();
  drop_note(true);
  // The gold is already back on the record in memory, so a second failed write changes only the
  // log; the answer is the same refusal.
  try {
    characters.commit();
  } catch (const core::IoError& e) {
    logger()->error(
        "guild change of character {}: what was given back waits for the store's next write, or the next "
        "start's settling of its note ({})",
        char_id, e.what());
  }
  return std::string(REFUSE_NOT_WRITTEN);
}

namespace {

// The actions that move the character the request names.
constexpr std::array<std::uint32_t, 6> ON_A_CHARACTER{guilds::ACTION_ACCEPT,   guilds::ACTION_REJECT,
                                                      guilds::ACTION_PROMOTE,  guilds::ACTION_DEMOTE,
                                                      guilds::ACTION_TRANSFER, guilds::ACTION_REMOVE};

// The roster's figures of a member or applicant, from its stored record: 0 offline while
// it is in play, else the seconds since the guild last saw it (at least 1). Its rebirths
// join `reborn` when it has any.
guilds::Member roster_record(CharacterStore& characters, std::int64_t id, const guilds::MemberEntry& entry,
                             const InPlay& in_play,
                             std::vector<std::pair<std::uint32_t, std::uint32_t>>& reborn) {
  const std::int64_t now = static_cast<std::int64_t>(characters.now());
  // Last seen 90 seconds ago gives 90. A sighting in this very second, or one ahead of the clock,
  // gives 1, because 0 is kept for a character in play. The upper bound keeps the figure within 32
  // bits. With an empty `in_play` everyone counts as offline.
  const std::int64_t offline =
      in_play && in_play(id) ? 0 : std::clamp<std::int64_t>(now - entry.last_seen, 1, 0xFFFFFFFF);
  const auto found = characters.find_character_by_id(Json(id));
  // A member whose record cannot be found is still listed, from the guild's own entry, at level 1
  // with class and gender 0.
  if (!found || !found->record.is_object()) return guilds::member_record(id, entry, 1, 0, 0, offline);
  const Json& r = found->record;
  // The id is tested before the cast: one above 32 bits would wrap and give its rebirths to
  // another character.
  if (const std::int64_t times = int_field(r, "reborn"); times > 0 && id > 0 && id <= 0xFFFFFFFF)
    reborn.emplace_back(static_cast<std::uint32_t>(id),
                        static_cast<std::uint32_t>(std::min<std::int64_t>(times, 0xFFFFFFFF)));
  // Clamping comes before the remainder, so a negative class becomes 0 rather than a negative
  // remainder. A class of 6 shows as 2, and 300 is first cut to 255 and shows as 3. A gender of 3
  // shows as 1.
  return guilds::member_record(id, entry, std::max<std::int64_t>(1, int_field(r, "level", 1)),
                               std::clamp<std::int64_t>(int_field(r, "class"), 0, 255) % 4,
                               std::clamp<std::int64_t>(int_field(r, "gender"), 0, 255) % 2, offline);
}

// "Name N": the name (which may hold blanks) and the whole number after its last blank;
// without such a number, the whole text and nothing.
std::pair<std::string, std::optional<std::int64_t>> name_and_figure(std::string_view rest) {
  // "Red Moon 250" gives "Red Moon" and 250. "Red Moon" stays whole, since "Moon" is no number,
  // and a lone "250" has no blank before it and is taken as a name. A name that itself ends in a
  // number is split as well: "Legion 9" reads as "Legion" with the figure 9.
  const auto cut = rest.find_last_of(' ');
  if (cut != std::string_view::npos) {
    const std::string_view word = rest.substr(cut + 1);
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), n);
    // The number must use up the whole word, so "3x" is not read as 3. A figure too large for 64
    // bits also fails and stays part of the name.
    if (ec == std::errc() && end == word.data() + word.size())
      return {core::text::strip(rest.substr(0, cut)), n};
  }
  return {std::string(rest), std::nullopt};
}

std::string warexp_command(guilds::GuildStore& store, std::int64_t moderator, std::string_view rest) {
  const auto [name, figure] = name_and_figure(rest);
  if (name.empty()) return std::string(WAREXP_USAGE);
  auto g = guilds::by_name(store, name);
  if (!g) return replace_all(NO_GUILD_NAMED, "{name}", name);
  if (figure) {
    // The answer replaces `g`, so the log and the reply show the War EXP the guild now holds, not
    // the figure typed. No answer means the guild was not there to set, and the moderator gets the
    // same line as for an unknown name.
    g = guilds::set_war_exp(store, g->id, *figure);
    if (!g) return replace_all(NO_GUILD_NAMED, "{name}", name);
    logger()->info("moderator {} set guild {}'s War EXP to {}", moderator, g->id, g->war_exp);
  }
  return replace_all(replace_all(figure ? WAREXP_SET : WAREXP_IS, "{guild}", g->name), "{n}",
                     std::to_string(g->war_exp));
}

std::string service_command(CharacterStore& characters, guilds::GuildStore& store, std::int64_t moderator,
                            std::string_view rest) {
  const auto [name, figure] = name_and_figure(rest);
  if (name.empty()) return std::string(SERVICE_USAGE);
  const auto found = characters.find_character_by_name(name);
  if (!found) return replace_all(rules::chat::GM_NO_CHARACTER, "{name}", name);
  const std::int64_t id = int_field(found->record, "id");
  // From here on replies use the name as the record spells it; the typed one serves only when
  // nobody is found.
  const std::string shown = text_field(found->record, "name");
  const auto g = guilds::get(store, guild_of_member(store, id));
  if (!g) return replace_all(IN_NO_GUILD, "{name}", shown);
  std::int64_t balance = guilds::service_balance(&*g, id);
  if (figure) {
    // When the setting answers nothing, the balance read above stands and is what the log and the
    // reply show.
    balance = guilds::gm_set_service(store, g->id, id, *figure).value_or(balance);
    logger()->info("moderator {} set member {}'s Service Rate in guild {} to {}", moderator, id, g->id,
                   balance);
  }
  std::string line = replace_all(
      replace_all(replace_all(figure ? SERVICE_SET : SERVICE_IS, "{name}", shown), "{guild}", g->name), "{n}",
      std::to_string(balance));
  line = replace_all(line, "{rank}", guilds::rank_name(guilds::rank_of(&*g, id)));
  return replace_all(line, "{founder}", guilds::is_founder(&*g, id) ? ", its founder" : "");
}

}  // namespace

// The guild id on the result comes from the guild store and overrides whatever the record says, so
// the rules judge by real membership even when the record's copy is behind.
std::optional<guilds::Character> guild_character(CharacterStore& characters, guilds::GuildStore& store,
                                                 std::int64_t id) {
  const auto found = characters.find_character_by_id(Json(id));
  if (!found) return std::nullopt;
  guilds::Character ch = guilds::character_of(found->record);
  ch.guild = guild_of_member(store, id);
  return ch;
}

// Call it after the guild store has changed, as it copies what that store holds now. For a
// character in no guild, both the guild and the rank are passed as nothing.
void mark_member(CharacterStore& characters, guilds::GuildStore& store, std::int64_t id) {
  const auto found = characters.find_character_by_id(Json(id));
  if (!found) return;
  const auto mine = guild_of_member(store, id);
  const auto g = guilds::get(store, mine);
  set_guild(characters, found->identity, id, mine,
            g ? std::optional(guilds::rank_of(&*g, id)) : std::nullopt);
}

std::optional<std::vector<std::int64_t>> disband_guild(CharacterStore& characters, guilds::GuildStore& store,
                                                       std::int64_t guild_id) {
  auto members = guilds::disband(store, guild_id);
  if (!members) return std::nullopt;
  // The ids must come from disband's answer, because the guild can no longer be asked for them.
  // With the guild gone, each lookup finds no membership in it and the record is marked to match.
  for (const std::int64_t id : *members) mark_member(characters, store, id);
  return members;
}

// Walks the guilds in sorted order and answers the first that has the character under "members".
// An applicant is not a member and finds nothing here. Each call may scan all the guilds, so
// callers keep the result rather than ask again.
std::optional<std::int64_t> guild_of_member(guilds::GuildStore& store, std::int64_t char_id) {
  return store.read([&](const Json& doc) -> std::optional<std::int64_t> {
    for (const Json* record : guilds::doc::sorted(doc)) {
      if (guilds::doc::entry(*record, "members", char_id)) return guilds::whole_at(*record, "id");
    }
    return std::nullopt;
  });
}

GuildView guild_view(CharacterStore& characters, guilds::GuildStore& store, std::int64_t viewer,
                     rules::rng::Source& rng, const InPlay& in_play) {
  const auto mine = guild_of_member(store, viewer);
  GuildView v;
  v.state = guilds::state_body(guilds::state_of(store, mine, viewer, std::nullopt, &rng));
  guilds::Roster roster;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reborn;
  // Without a guild the roster stays empty, but a body is still built from it below.
  if (const auto g = guilds::get(store, mine)) {
    roster.id = static_cast<std::uint32_t>(g->id);
    for (const auto& m : g->members)
      roster.members.push_back(roster_record(characters, m.id, m, in_play, reborn));
    // The members stand by rank, then by name.
    roster.members = guilds::roster_order(std::move(roster.members));
    // Applicants are added only for a viewer who may approve them; for others the list stays
    // empty.
    if (guilds::may_approve(&*g, viewer)) {
      // An applicant's entry keeps no sighting: one out of play reads as just gone.
      const auto now = static_cast<std::int64_t>(characters.now());
      for (const auto& a : g->applicants)
        roster.applicants.push_back(
            roster_record(characters, a.id, {.id = a.id, .name = a.name, .last_seen = now}, in_play, reborn));
    }
  }
  // Built last, because `reborn` is filled by both loops above, from members and applicants alike.
  v.roster = guilds::roster_body(roster, reborn);
  return v;
}

core::Bytes guild_info(guilds::GuildStore& store, std::int64_t viewer) {
  const auto g = guilds::get(store, guild_of_member(store, viewer));
  // A viewer in no guild still gets a block, built from a null guild.
  return guilds::info_block(g ? &*g : nullptr, viewer);
}

std::optional<std::string> guild_command(CharacterStore& characters, guilds::GuildStore& store,
                                         std::int64_t moderator, std::string_view verb,
                                         std::string_view rest) {
  if (verb == "warexp") return warexp_command(store, moderator, rest);
  if (verb == "service") return service_command(characters, store, moderator, rest);
  // Nothing means the verb is not one of these two. A known verb always answers a line, even when
  // it is a usage hint or a failure.
  return std::nullopt;
}

core::Bytes guild_list(guilds::GuildStore& store, std::int64_t viewer) {
  const auto mine = guild_of_member(store, viewer);
  std::vector<guilds::Guild> listed = guilds::all_guilds(store);
  // For a viewer in no guild `mine` is empty and equals no id, so the full list stays.
  std::erase_if(listed, [&](const guilds::Guild& g) { return g.id == mine; });
  return guilds::list_body(listed, viewer);
}

bool is_desk_action(std::uint32_t action) {
  return std::ranges::find(DESK_ACTIONS, action) != DESK_ACTIONS.end();
}

// An empty refusal in the answer means the request was done. `me` is read before the rule runs, so
// it shows the character as it stood before the change; membership needed afterwards is looked up
// afresh.
GuildWork guild_request(CharacterStore& characters, guilds::GuildStore& store, std::string_view identity,
                        std::int64_t char_id, const guilds::Request& request, rules::rng::Source& rng) {
  if (!is_desk_action(request.action)) return {std::string(REFUSE_NOT_A_DESK_ACTION), std::nullopt};
  const auto me = guild_character(characters, store, char_id);
  if (!me) return {std::string(REFUSE_NO_CHARACTER), std::nullopt};
  const std::int64_t target = request.arg;
  // A founding and an acceptance withdraw the joiner's applications to other guilds.
  const bool joins = request.action == guilds::ACTION_FOUND || request.action == guilds::ACTION_ACCEPT;
  // An acceptance is sent by an officer but moves the applicant, so the joiner is the target there
  // and the sender in a founding.
  const std::int64_t joiner = request.action == guilds::ACTION_ACCEPT ? target : char_id;
  const std::vector<guilds::Guild> applied =
      joins ? guilds::applied_to(store, joiner) : std::vector<guilds::Guild>{};
  // The gold the rule was worked for; taken only once it is done.
  std::int64_t price = 0;
  std::string refusal;
  // What a paid action's guild store held before it, to put back when its purse cannot be
  // written.
  std::optional<Json> guilds_before;
  // Copied before the switch, since the rules change the store at once. The copy is of the whole
  // document, which is why only the two paid actions make one.
  if (request.action == guilds::ACTION_FOUND || request.action == guilds::ACTION_DONATE)
    guilds_before = store.read([](const Json& doc) { return doc; });
  switch (request.action) {
    case guilds::ACTION_ACCEPT:
    case guilds::ACTION_REJECT:
      // One rule serves both answers, told apart by the flag. The applicant is looked up here and
      // may be nothing when the character no longer exists.
      refusal = guilds::decide(store, *me, target, request.action == guilds::ACTION_ACCEPT,
                               guild_character(characters, store, target))
                    .refusal;
      break;
    case guilds::ACTION_PROMOTE:
      refusal = guilds::promote(store, *me, target).refusal;
      break;
    case guilds::ACTION_DEMOTE:
      refusal = guilds::demote(store, *me, target).refusal;
      break;
    case guilds::ACTION_TRANSFER:
      refusal = guilds::transfer(store, *me, target).refusal;
      break;
    case guilds::ACTION_REMOVE:
      refusal = guilds::remove(store, *me, target).refusal;
      break;
    case guilds::ACTION_QUIT:
      refusal = guilds::quit(store, *me).refusal;
      break;
    case guilds::ACTION_APPLY:
      refusal = guilds::apply(store, *me, target).refusal;
      break;
    case guilds::ACTION_FOUND:
      refusal = guilds::found(store, *me, request.text, rng).refusal;
      // Set even when the rule refused; the refusal returns before any gold is taken.
      price = guilds::FOUND_GOLD;
      break;
    case guilds::ACTION_DONATE:
      refusal = guilds::donate(store, *me, target).refusal;
      // For a donation the request's argument is the amount of gold, not a character or guild id.
      price = target;
      break;
    case guilds::ACTION_RAISE_LEVEL:
      refusal = guilds::raise_level(store, *me).refusal;
      break;
    // An argument of 0x00020005 means slot 2, row 5.
    case guilds::ACTION_BLESS:
      // The slot in the high half of the argument, the row in the low half.
      refusal = guilds::bless(store, *me, (request.arg >> 16) & 0xFFFF, request.arg & 0xFFFF, &rng).refusal;
      break;
    default:
      break;
  }
  if (!refusal.empty()) return {std::move(refusal), std::nullopt};
  if (price > 0) {
    // The rule tested the purse it read: the store's purse pays what it was worked for, saved
    // only with the crossing's note (written_giver_first).
    Json* payer = characters.record(identity, char_id);
    // The purse is read again from the live record rather than from `me`, so the amount subtracted
    // below starts from what the store holds now.
    const std::int64_t purse = payer ? int_field(*payer, "gold") : 0;
    if (!payer || purse < price) {
      logger()->error("guild request {} of character {} was done but its {} gold was not taken: {}",
                      guilds::action_name(request.action), char_id, price, REFUSE_NO_GOLD);
    } else if (guilds_before) {
      // The record's membership (a founder's guild and rank title) goes with the gold in the
      // crossing, so that a stop between the two stores' writes leaves both or neither.
      Json marks_before = Json::object();
      // A key the record lacks is noted as null, so the note covers all three whether or not they
      // were there.
      for (const char* k : {"guild", "title", "titles"}) marks_before[k] = payer->value(k, Json(nullptr));
      (*payer)["gold"] = purse - price;
      // In place, saved only with the note.
      const auto mine = guild_of_member(store, char_id);
      const auto g = guilds::get(store, mine);
      // A founder's new guild is already in the guild store, so this lookup finds it. A missing or
      // zero guild removes the key instead of storing a 0, and the title sync below gets no rank
      // in the same case.
      if (mine && *mine != 0)
        (*payer)["guild"] = *mine;
      else
        payer->erase("guild");
      _sync_guild_title(
          *payer, mine && *mine != 0 && g ? std::optional(guilds::rank_of(&*g, char_id)) : std::nullopt);
      // A purse that cannot be written, or a guild store that cannot, gives the gold back,
      // and the membership as the guild store holds it again.
      const auto give_back = [&] {
        // The record is looked up again, because the pointer above may not hold after the stores
        // have been saved. The price is added to the present purse instead of restoring an old
        // figure: 500 less 300 left 200, and this makes it 500 again.
        if (Json* c = characters.record(identity, char_id)) {
          (*c)["gold"] = int_field(*c, "gold") + price;
          characters.save(identity);
        }
        // Reads the guild store as it is when the callback runs, which is why written_giver_first
        // puts the guilds back before calling it.
        mark_member(characters, store, char_id);
      };
      const std::string line =
          fmt::format("guild request {} of character {}: {} gold to guild {}",
                      guilds::action_name(request.action), char_id, price, mine.value_or(0));
      if (auto why = written_giver_first(
              characters, store, identity, char_id, *guilds_before,
              {.gold = -price, .marks_before = std::move(marks_before), .line = line}, give_back))
        return {std::move(*why), std::nullopt};
    }
  }
  mark_member(characters, store, char_id);
  const bool on_target = std::ranges::find(ON_A_CHARACTER, request.action) != ON_A_CHARACTER.end();
  // Both records are refreshed because one action can change both ranks, as a transfer does. For
  // an acceptance or a removal it is the target whose guild changes.
  if (on_target) mark_member(characters, store, target);
  GuildWork work{"", on_target ? std::optional<std::int64_t>(target) : std::nullopt, {}, {}};
  if (!applied.empty()) {
    // Read again after the rule, so that comparing with `applied` shows which applications went.
    const std::vector<guilds::Guild> still = guilds::applied_to(store, joiner);
    const auto joined = guild_of_member(store, joiner);
    // The guild joined is passed over, since that application was granted and not withdrawn. With
    // applications to 3, 5 and 8 and an acceptance by 5, the log names 3 and 8.
    for (const guilds::Guild& was : applied)
      if (was.id != joined &&
          std::ranges::none_of(still, [&](const guilds::Guild& g) { return g.id == was.id; }))
        logger()->info("character {}'s application to guild {} is withdrawn: it joined another", joiner,
                       was.id);
  }
  // The rule has already accepted the application by now, so the approvers hear only of one that
  // stands. If the guild cannot be read, the work goes back without a notice.
  if (request.action == guilds::ACTION_APPLY) {
    if (const auto g = guilds::get(store, target)) {
      work.notify = guilds::approver_ids(*g);
      work.notice = replace_all(replace_all(NOTICE_APPLIED, "{name}", me->name), "{guild}", g->name);
    }
  }
  return work;
}

}  // namespace ks2::server::accounts
