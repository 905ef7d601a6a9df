/*
 * Answers wedding, celebration and divorce requests for one character, with each desk working on
 * state shared through the core: the friend store, the character store and the company's list of
 * celebrations. A frame first yields a ServiceAsk for the gate, and handle then checks its length
 * and runs the matching method on the loop's thread. Replies for the asker are returned, while
 * those for other characters go through the friend book. Characters are read from the store as
 * Person snapshots, so their positions are saved spots, whereas the asker's held spot arrives as
 * `here`.
 */
#include "tools/devserver/marriage.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/announcements.h"
#include "rules/friends/bonds.h"
#include "rules/marriage/rules.h"
#include "rules/marriage/wire.h"
#include "server/accounts/bag_counts.h"
#include "server/accounts/titles.h"
#include "server/world/parties.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/titles.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace mr = rules::marriage;
namespace fr = rules::friends;
namespace sa = server::accounts;
using proto::QKFrame;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// A character as the marriage rules read it: the store's record and its saved spot.
struct Person {
  std::int64_t id = 0;
  std::string identity;
  std::string name;
  std::int64_t gender = 0;
  std::int64_t map = 0, x = 0, y = 0;
  // How many wedding rings the bag held when the record was read; the pair test gets the asker's
  // count.
  std::int64_t rings = 0;
};

// On the loop's thread.
std::optional<Person> person(ServerCore& core, std::int64_t id) {
  // Nothing comes back for an unknown id or for a record that does not read as a character, so
  // callers must test the result. The snapshot does not follow later changes to the store.
  const auto hit = core.characters().find_character_by_id(core::Json(id));
  const auto hero = hit ? hero_of_record(hit->record) : std::nullopt;
  if (!hero) return std::nullopt;
  return Person{id,        hit->identity, hero->name, hero->gender,
                hero->map, hero->x,       hero->y,    sa::count_items_bag(hit->record, mr::RING)};
}

// Clamps instead of wrapping: -1 becomes 0 and 4294967296 becomes 4294967295. Coordinates pass
// through it as well as ids.
std::uint32_t wire_id(std::int64_t id) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(id, 0, UINT32_MAX));
}

Reply result(std::int64_t code, std::int64_t partner = 0, std::string_view name = {}) {
  return {ns::OP_WORLD, ns::SUB_MARRY_RESULT,
          mr::result_body({static_cast<std::uint32_t>(code), wire_id(partner), std::string(name)})};
}

Reply spouse(std::int64_t id, std::string_view name) {
  return {ns::OP_WORLD, ns::SUB_SPOUSE, mr::spouse_body(wire_id(id), name)};
}

Reply wedding(const Company::Celebration& c, Company::Clock::time_point now) {
  // Rounded up, so 0.2 s left is told as 1 and a celebration with time left does not show 0.
  const auto left = std::chrono::ceil<std::chrono::seconds>(c.until - now).count();
  return {ns::OP_WORLD, ns::SUB_WEDDING, mr::wedding_body(left, c.a_name, c.b_name)};
}

Reply firework(std::int64_t at, std::uint32_t bank, std::int64_t x, std::int64_t y) {
  core::ByteWriter w;
  w.u32(wire_id(at)).u32(bank).u32(wire_id(x)).u32(wire_id(y));
  return {ns::OP_WORLD, ns::SUB_FIREWORKS, w.take()};
}

// The characters in play whose saved spot lies on `map`.
std::vector<std::int64_t> on_map(ServerCore& core, std::int64_t map) {
  std::vector<std::int64_t> out;
  // Loads the record of each character in play, and skips those whose record cannot be read.
  for (const std::int64_t id : core.friends().in_play()) {
    const auto p = person(core, id);
    if (p && p->map == map) out.push_back(id);
  }
  return out;
}

// The asker first, then the others of its party among the players in play; with none, of its
// company at the NPC it talks to (company.h). On the loop's thread.
std::vector<std::int64_t> party_of(ServerCore& core, std::int64_t me) {
  std::vector<std::int64_t> members = core.players().parties().members(me);
  if (members.empty()) return core.company().party_of(me);
  // Moves the asker to the front, so that marry can take party[1] as the partner: for asker 9, {7,
  // 3, 9} becomes {9, 7, 3}.
  std::erase(members, me);
  members.insert(members.begin(), me);
  return members;
}

}  // namespace

std::optional<ServiceAsk> marriage_ask(const QKFrame& f) {
  if (f.opcode != ns::OP_WORLD || f.body.size() < 4) return std::nullopt;
  // These names are what the gate matches against the NPC's offers; another subop leaves the
  // pointer null and asks nothing.
  const char* offer = f.subop == ns::SUB_MARRY       ? "marry"
                      : f.subop == ns::SUB_CELEBRATE ? "celebrate"
                      : f.subop == ns::SUB_DIVORCE   ? "divorce"
                                                     : nullptr;
  if (!offer) return std::nullopt;
  // The request names the NPC whose dialogue offered it: the one talked to.
  return ServiceAsk{fmt::format("a {} request", offer),
                    rules::npcgate::Offer(offer),
                    std::int64_t{u32_at(f.body, 0)},
                    {result(mr::WRONG_NPC)}};
}

MarriageDesk::MarriageDesk(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {}

MarriageDesk::~MarriageDesk() {
  // An exception leaving a destructor would end the process, so a failed call is logged and
  // dropped here.
  try {
    core_.call([&] { core_.company().left(who_.id); });
  } catch (const std::exception& e) {
    logger()->warn("character {} could not leave its NPC's company: {}", who_.id, e.what());
  }
}

bool MarriageDesk::serves(const QKFrame& f) {
  return f.opcode == ns::OP_WORLD &&
         (f.subop == ns::SUB_MARRY || f.subop == ns::SUB_CELEBRATE || f.subop == ns::SUB_DIVORCE);
}

void MarriageDesk::talked(std::optional<std::int64_t> npc) {
  // An unchanged NPC returns early, which spares a trip to the loop's thread after each saved
  // spot.
  if (npc == with_) return;
  with_ = npc;
  core_.call([&] { core_.company().talked(who_.id, npc); });
}

std::vector<Reply> MarriageDesk::handle(const QKFrame& f, const std::array<std::int64_t, 3>& here,
                                        bool fighting) {
  if (f.subop == ns::SUB_MARRY && f.body.size() >= 4)
    return core_.call([&] { return marry(here, fighting); });
  if (f.subop == ns::SUB_CELEBRATE && f.body.size() >= 4) return core_.call([&] { return celebrate(here); });
  // Eight bytes cover two words, the NPC and the kind of divorce. A frame too short for its
  // request falls through to an empty answer.
  if (f.subop == ns::SUB_DIVORCE && f.body.size() >= 8) {
    const std::uint32_t kind = u32_at(f.body, 1);
    return core_.call([&] { return divorce(kind); });
  }
  return {};
}

std::vector<Reply> MarriageDesk::entry() {
  return core_.call([&] {
    fr::FriendStore& store = core_.friends().store();
    const auto partner = fr::spouse_of(store, who_.id);
    const auto p = partner ? person(core_, *partner) : std::nullopt;
    // SPOUSE is sent even to the unmarried, with id 0 and no name, and likewise when the partner's
    // record cannot be read.
    std::vector<Reply> out{spouse(p ? p->id : 0, p ? p->name : std::string())};
    const auto now = Company::Clock::now();
    auto& running = core_.company().celebrations(now);
    // marry appends, so the last entry is the latest wedding.
    if (!running.empty()) out.push_back(wedding(running.back(), now));
    return out;
  });
}

std::vector<Reply> MarriageDesk::marry(const std::array<std::int64_t, 3>& here, bool fighting) {
  const auto me = person(core_, who_.id);
  if (!me) return {};
  // Logs the refusal and builds the whole answer. The checks below run in order and the first that
  // fails decides the code; nothing is written to the stores until all have passed.
  const auto refuse = [&](std::int64_t code, const Person* partner = nullptr) {
    logger()->info("character {}: the wedding is refused ({})", me->id,
                   mr::line(code, partner ? partner->name : ""));
    // The partner rides the answer only where its line names it.
    const bool named = partner && (code == mr::NOT_CLOSE || code == mr::PARTNER_MARRIED);
    return std::vector<Reply>{named ? result(code, partner->id, partner->name) : result(code)};
  };
  if (fighting) return refuse(mr::IN_BATTLE);
  const std::vector<std::int64_t> party = party_of(core_, me->id);
  // Exactly two means the asker and one other. A party of three, a lone asker and a partner whose
  // record cannot be read all end as NO_PARTY.
  const auto partner = party.size() == 2 ? person(core_, party[1]) : std::nullopt;
  if (!partner) return refuse(mr::NO_PARTY);
  // Compares the partner's saved map with the asker's held one, so a partner who has moved since
  // its last save is judged by the old spot.
  if (partner->map != here[0]) return refuse(mr::NOT_HERE, &*partner);
  fr::FriendStore& store = core_.friends().store();
  if (const auto code = mr::refusal(store, {me->id, me->gender}, {partner->id, partner->gender}, me->rings);
      code != mr::OK) {
    return refuse(code, &*partner);
  }

  // The first change to the stores; the messages, titles and celebration below all follow from it.
  fr::marry(store, me->id, partner->id);
  logger()->info("characters {} ({}) and {} ({}) are wed", me->id, me->name, partner->id, partner->name);
  std::vector<Reply> out;
  FriendBook& book = core_.friends();
  // Sends one reply to either side: the asker's joins the returned answer, anyone else's goes to
  // the friend book.
  const auto tell = [&](std::int64_t id, Reply r) {
    if (id == me->id) {
      out.push_back(std::move(r));
    } else {
      book.push(id, std::move(r));
    }
  };
  tell(me->id, result(mr::OK, partner->id, partner->name));
  tell(partner->id, result(mr::OK, me->id, me->name));
  // The fireworks at both of the couple for everyone on the priest's map.
  for (const std::int64_t watcher : on_map(core_, here[0])) {
    for (const Person* at : {&*me, &*partner}) {
      for (const std::int64_t bank : mr::FIREWORK_BANKS)
        tell(watcher, firework(at->id, static_cast<std::uint32_t>(bank), at->x, at->y));
    }
  }
  for (const Person* p : {&*me, &*partner}) {
    // Granted before stored_titles reads the record, or the push would lack the new title. The
    // title goes by the holder's own gender.
    sa::grant_title(core_.characters(), p->identity, p->id, mr::spouse_title(p->gender));
    if (auto t = stored_titles(core_.characters(), {p->identity, p->id})) tell(p->id, std::move(*t));
  }
  tell(me->id, spouse(partner->id, partner->name));
  tell(partner->id, spouse(me->id, me->name));
  announce(book, rules::announcements::line("wedding", {{"a", me->name}, {"b", partner->name}}));
  const auto now = Company::Clock::now();
  auto& running = core_.company().celebrations(now);
  // The empty set at the end holds those who have celebrated this wedding. The entry lives in the
  // company, so the desks of other characters find it.
  running.push_back(
      {me->id, partner->id, me->name, partner->name, now + std::chrono::seconds(mr::CELEBRATE_SECONDS), {}});
  const Reply told = wedding(running.back(), now);
  for (const std::int64_t id : book.in_play()) tell(id, told);
  return out;
}

std::vector<Reply> MarriageDesk::celebrate(const std::array<std::int64_t, 3>& here) {
  const auto me = person(core_, who_.id);
  if (!me) return {};
  auto& running = core_.company().celebrations(Company::Clock::now());
  if (running.empty()) return {result(mr::NO_WEDDING)};
  Company::Celebration& c = running.back();
  // The insert both tests and marks: a second request finds the id present and is refused. The set
  // belongs to one wedding, so a newer wedding lets the same character celebrate again.
  if (!c.celebrated.insert(me->id).second) return {result(mr::CELEBRATED)};
  logger()->info("character {} celebrates the wedding of {} and {}", me->id, c.a_name, c.b_name);
  std::vector<Reply> out;
  // One bank, at the asker's held spot, where the wedding's fireworks use saved spots.
  const Reply lit =
      firework(me->id, static_cast<std::uint32_t>(mr::FIREWORK_BANKS.front()), here[1], here[2]);
  for (const std::int64_t id : on_map(core_, here[0])) {
    if (id == me->id) {
      out.push_back(lit);
    } else {
      core_.friends().push(id, lit);
    }
  }
  announce(core_.friends(), rules::announcements::line("wedding_cheer", {{"name", me->name}}));
  return out;
}

std::vector<Reply> MarriageDesk::divorce(std::uint32_t kind) {
  const auto me = person(core_, who_.id);
  if (!me) return {};
  fr::FriendStore& store = core_.friends().store();
  const auto spouse_id = fr::spouse_of(store, me->id);
  if (!spouse_id) return {result(mr::NOT_MARRIED)};
  const auto partner = person(core_, *spouse_id);
  // A spouse whose record cannot be read does not block the divorce: the name stays empty, and the
  // title step for that side is skipped.
  const std::string partner_name = partner ? partner->name : std::string();
  // Any other value of kind counts as one-sided.
  const bool mutual = kind == mr::DIVORCE_MUTUAL;
  if (mutual) {
    const auto party = party_of(core_, me->id);
    // Unlike a wedding, a mutual divorce accepts a party of any size: {5, 8, 9} will do for asker
    // 5 and spouse 8.
    if (std::find(party.begin(), party.end(), *spouse_id) == party.end())
      return {result(mr::NOT_IN_PARTY, *spouse_id, partner_name)};
  }
  fr::divorce(store, me->id, *spouse_id, mutual);
  logger()->info("characters {} and {} are parted ({})", me->id, *spouse_id, mutual ? "mutual" : "one-sided");
  std::vector<Reply> out;
  FriendBook& book = core_.friends();
  out.push_back(mutual ? result(mr::DIVORCED_MUTUAL, *spouse_id, partner_name)
                       : result(mr::DIVORCED_ALONE, *spouse_id, partner_name));
  // A mutual divorce gives both sides the same code; a one-sided one tells the asker
  // DIVORCED_ALONE and the other DIVORCED_YOU.
  book.push(*spouse_id, mutual ? result(mr::DIVORCED_MUTUAL, me->id, me->name)
                               : result(mr::DIVORCED_YOU, me->id, me->name));
  // Takes back all spouse titles whatever the gender, and does so before the titles are read for
  // the push. With `to` set the replies join the asker's answer; with null they go to the friend
  // book.
  const auto unwed = [&](const std::string& identity, std::int64_t id, std::vector<Reply>* to) {
    for (const std::int64_t title : mr::SPOUSE_TITLES)
      sa::revoke_title(core_.characters(), identity, id, title);
    std::vector<Reply> told{spouse(0, "")};
    if (auto t = stored_titles(core_.characters(), {identity, id})) told.push_back(std::move(*t));
    for (Reply& r : told) {
      if (to) {
        to->push_back(std::move(r));
      } else {
        book.push(id, std::move(r));
      }
    }
  };
  unwed(me->identity, me->id, &out);
  if (partner) unwed(partner->identity, partner->id, nullptr);
  return out;
}

}  // namespace ks2::devserver
