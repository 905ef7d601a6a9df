/*
 * Carries out weddings, cheers and divorces, and tells a player entering the world how it stands.
 * Each operation reads stored records into Persons, goes through its refusals before it changes a
 * store, then writes and builds the frames. Told splits those frames: the asker's come back as the
 * return value, the others' are queued on the players in play. Title pushes are built from the
 * stored record, so they have to follow the grant or revoke they report. Running celebrations are
 * kept in the Weddings of the players in play, which marry adds to and celebrate and entry read.
 */
#include "server/world/marriages.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "proto/bodies.h"
#include "proto/messages.h"
#include "rules/announcements.h"
#include "rules/friends/bonds.h"
#include "rules/marriage/rules.h"
#include "rules/marriage/wire.h"
#include "rules/mentor/titles.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/store/record.h"
#include "server/world/chat.h"
#include "server/world/parties.h"

namespace ks2::server::world {

// Ended celebrations are dropped here, on being asked for, so callers go through this before they
// look at the newest. One whose `until` equals `now` is already over. Weddings are appended, which
// leaves back() as the newest.
std::vector<Weddings::Celebration>& Weddings::running(double now) {
  std::erase_if(running_, [now](const Celebration& c) { return c.until <= now; });
  return running_;
}

namespace marriages {

namespace {

namespace ns = proto;
namespace mr = rules::marriage;
namespace fr = rules::friends;
namespace sa = accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

// A character as the marriage rules read it: its stored record, and where it stands when in play.
struct Person {
  std::int64_t id = 0;
  std::string identity;
  std::string name;
  std::int64_t gender = 0;
  std::int64_t rings = 0;
};

// Nothing when no stored character has the id. The fields are copies and stay as read while the
// operation changes the store, which is why titles() goes back to the record.
std::optional<Person> person(const Reach& r, std::int64_t id) {
  const auto hit = r.characters.find_character_by_id(core::Json(id));
  if (!hit) return std::nullopt;
  return Person{id, hit->identity, sa::text_field(hit->record, "name"), sa::int_field(hit->record, "gender"),
                sa::count_items_bag(hit->record, mr::RING)};
}

// Values outside the unsigned 32-bit range are pinned, not wrapped: -5 goes out as 0 and
// 4294967296 as 4294967295. Fireworks send their coordinates through it too.
std::uint32_t wire_id(std::int64_t id) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(id, 0, UINT32_MAX));
}

// The defaults send partner 0 with an empty name, for answers that name nobody.
Push result(std::int64_t code, std::int64_t partner = 0, std::string_view name = {}) {
  return {ns::OP_WORLD, ns::SUB_MARRY_RESULT,
          mr::result_body({static_cast<std::uint32_t>(code), wire_id(partner), std::string(name)})};
}

Push spouse(std::int64_t id, std::string_view name) {
  return {ns::OP_WORLD, ns::SUB_SPOUSE, mr::spouse_body(wire_id(id), name)};
}

// The seconds left are rounded up, so a celebration with 0.2 seconds to go is sent as 1. Once
// running(now) has dropped the ended ones, the count is at least 1.
Push wedding(const Weddings::Celebration& c, double now) {
  return {ns::OP_WORLD, ns::SUB_WEDDING,
          mr::wedding_body(static_cast<std::int64_t>(std::ceil(c.until - now)), c.a_name, c.b_name)};
}

Push firework(std::int64_t at, std::int64_t bank, const Spot& where) {
  const proto::Firework shown{wire_id(at), wire_id(bank), wire_id(where.x), wire_id(where.y)};
  return {ns::OP_WORLD, ns::SUB_FIREWORKS, proto::firework_body(shown)};
}

// The asker's titles push from the store; nothing for a record gone.
std::optional<Push> titles(const Reach& r, const Person& p) {
  const core::Json* c = r.characters.record(p.identity, p.id);
  if (!c) return std::nullopt;
  return Push{ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(*c)};
}

// The asker first, then the other members of its party; only the asker when it is in none.
// Whoever else talks to the same NPC is no part of it.
std::vector<std::int64_t> party_of(const Reach& r, std::int64_t me) {
  // Taking the asker out and putting it back in front gives the order marry relies on: in a party
  // of two, index 1 is the other member, wherever the party's own list had the asker.
  std::vector<std::int64_t> members = r.players.parties().members(me);
  std::erase(members, me);
  members.insert(members.begin(), me);
  return members;
}

// The frames of one operation: the asker's answered, the others' left in the players in play.
class Told {
 public:
  Told(Players& players, std::int64_t me) : players_(players), me_(me) {}
  // A broadcast that includes the asker also passes through here, so its copy lands in `out_` in
  // the order told and leaves with the return value.
  void tell(std::int64_t id, Push p) {
    if (id == me_) {
      out_.push_back(std::move(p));
    } else {
      players_.push(id, std::move(p));
    }
  }
  void everyone(const Push& p) {
    for (const std::int64_t id : players_.all()) tell(id, p);
  }
  void on_map(std::int64_t map, const Push& p) {
    for (const std::int64_t id : players_.on_map(map)) tell(id, p);
  }
  void announce(const std::string& text) {
    everyone(chat::system_line(text));
    logger()->info("announced to every character in play: {}", text);
  }
  // Moves the gathered frames out, so it has to be the last call of an operation.
  std::vector<Push> take() { return std::move(out_); }

 private:
  Players& players_;
  std::int64_t me_;
  std::vector<Push> out_;
};

}  // namespace

// Everything up to the pair test only reads. The first check that fails is the one answered: the
// asker's fight, its party, the shared map, then the pair.
std::vector<Push> marry(const Reach& r, std::int64_t me_id, bool fighting) {
  const auto me = person(r, me_id);
  const Player* here = r.players.find(me_id);
  if (!me || !here) return {};
  const auto refuse = [&](std::int64_t code, const Person* partner = nullptr) {
    logger()->info("character {}: the wedding is refused ({})", me->id,
                   mr::line(code, partner ? partner->name : ""));
    // The partner rides the answer only where its line names it.
    const bool named = partner && (code == mr::NOT_CLOSE || code == mr::PARTNER_MARRIED);
    return std::vector<Push>{named ? result(code, partner->id, partner->name) : result(code)};
  };
  if (fighting || here->fight) return refuse(mr::IN_BATTLE);
  const std::vector<std::int64_t> party = party_of(r, me->id);
  // A lone asker, a party of three or more and a second member who is not in play all leave
  // `beside` null, and so end as NO_PARTY.
  const Player* beside = party.size() == 2 ? r.players.find(party[1]) : nullptr;
  const auto partner = beside ? person(r, beside->character) : std::nullopt;
  if (!partner) return refuse(mr::NO_PARTY);
  if (beside->spot.map != here->spot.map) return refuse(mr::NOT_HERE, &*partner);
  // Only the asker's ring count goes into the pair test; the partner's is not passed.
  if (const auto code = mr::refusal(r.store, {me->id, me->gender}, {partner->id, partner->gender}, me->rings);
      code != mr::OK) {
    return refuse(code, &*partner);
  }

  // Nothing is refused from here on. The marriage is recorded before any frame is built, so if
  // this throws, nobody has been told of a wedding.
  fr::marry(r.store, me->id, partner->id);
  logger()->info("characters {} ({}) and {} ({}) are wed", me->id, me->name, partner->id, partner->name);
  Told told(r.players, me->id);
  told.tell(me->id, result(mr::OK, partner->id, partner->name));
  told.tell(partner->id, result(mr::OK, me->id, me->name));
  // The fireworks at both of the couple for everyone on the priest's map.
  for (const Player* at : {here, beside}) {
    // One firework for each bank at each of the two: with two banks, a player on the map would get
    // four.
    for (const std::int64_t bank : mr::FIREWORK_BANKS)
      told.on_map(here->spot.map, firework(at->character, bank, at->spot));
  }
  for (const Person* p : {&*me, &*partner}) {
    // The title goes by its holder's own gender. The grant comes before titles(), which would
    // otherwise send the list without it.
    sa::grant_title(r.characters, p->identity, p->id, mr::spouse_title(p->gender));
    if (auto t = titles(r, *p)) told.tell(p->id, std::move(*t));
  }
  told.tell(me->id, spouse(partner->id, partner->name));
  told.tell(partner->id, spouse(me->id, me->name));
  told.announce(rules::announcements::line("wedding", {{"a", me->name}, {"b", partner->name}}));
  auto& running = r.players.weddings().running(r.now);
  // The set of those who have cheered starts empty, so the couple may celebrate too.
  running.push_back({me->id, partner->id, me->name, partner->name, r.now + mr::CELEBRATE_SECONDS, {}});
  told.everyone(wedding(running.back(), r.now));
  return told.take();
}

// Each celebration keeps its own set of cheers. If one wedding starts at 100 and another at 110
// while the first still runs, a cheer at 115 counts for the second, even from someone who already
// cheered the first.
std::vector<Push> celebrate(const Reach& r, std::int64_t me_id) {
  const auto me = person(r, me_id);
  const Player* here = r.players.find(me_id);
  if (!me || !here) return {};
  auto& running = r.players.weddings().running(r.now);
  if (running.empty()) return {result(mr::NO_WEDDING)};
  Weddings::Celebration& c = running.back();
  // The insert is both the test and the mark: it reports false when the id was already there, so a
  // repeated request stops here.
  if (!c.celebrated.insert(me->id).second) return {result(mr::CELEBRATED)};
  logger()->info("character {} celebrates the wedding of {} and {}", me->id, c.a_name, c.b_name);
  Told told(r.players, me->id);
  told.on_map(here->spot.map, firework(me->id, mr::FIREWORK_BANKS.front(), here->spot));
  told.announce(rules::announcements::line("wedding_cheer", {{"name", me->name}}));
  return told.take();
}

// The spouse's record may be gone: its name then stays empty and a one-sided divorce still goes
// through.
std::vector<Push> divorce(const Reach& r, std::int64_t me_id, std::uint32_t kind) {
  const auto me = person(r, me_id);
  if (!me) return {};
  const auto spouse_id = fr::spouse_of(r.store, me->id);
  if (!spouse_id) return {result(mr::NOT_MARRIED)};
  const auto partner = person(r, *spouse_id);
  const std::string partner_name = partner ? partner->name : std::string();
  const bool mutual = kind == mr::DIVORCE_MUTUAL;
  // Only the party is tested, with no look at the map or at a fight as for a wedding.
  if (mutual) {
    const auto party = party_of(r, me->id);
    if (std::find(party.begin(), party.end(), *spouse_id) == party.end())
      return {result(mr::NOT_IN_PARTY, *spouse_id, partner_name)};
  }
  fr::divorce(r.store, me->id, *spouse_id, mutual);
  logger()->info("characters {} and {} are parted ({})", me->id, *spouse_id, mutual ? "mutual" : "one-sided");
  Told told(r.players, me->id);
  // A mutual divorce gives both the same code. In a one-sided one the asker gets DIVORCED_ALONE
  // and the spouse DIVORCED_YOU, each with the other's id and name.
  told.tell(me->id, mutual ? result(mr::DIVORCED_MUTUAL, *spouse_id, partner_name)
                           : result(mr::DIVORCED_ALONE, *spouse_id, partner_name));
  told.tell(*spouse_id, mutual ? result(mr::DIVORCED_MUTUAL, me->id, me->name)
                               : result(mr::DIVORCED_YOU, me->id, me->name));
  for (const Person* p : {&*me, partner ? &*partner : nullptr}) {
    if (!p) continue;
    // Both lose every title in the list, whatever their gender field says now, and only then is
    // the titles push built.
    for (const std::int64_t title : mr::SPOUSE_TITLES)
      sa::revoke_title(r.characters, p->identity, p->id, title);
    told.tell(p->id, spouse(0, ""));
    if (auto t = titles(r, *p)) told.tell(p->id, std::move(*t));
  }
  return told.take();
}

// A spouse whose record is gone is told as id 0, the same as being unmarried. Of several running
// celebrations only the newest is sent.
std::vector<Push> entry(const Reach& r, std::int64_t me) {
  const auto partner_id = fr::spouse_of(r.store, me);
  const auto partner = partner_id ? person(r, *partner_id) : std::nullopt;
  std::vector<Push> out{spouse(partner ? partner->id : 0, partner ? partner->name : std::string())};
  const auto& running = r.players.weddings().running(r.now);
  if (!running.empty()) out.push_back(wedding(running.back(), r.now));
  return out;
}

}  // namespace marriages
}  // namespace ks2::server::world
