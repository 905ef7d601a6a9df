#include "server/world/friends.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "server/accounts/store/record.h"
#include "server/world/chat.h"

namespace ks2::server::world::friends {

namespace {

namespace ns = proto;
namespace fr = rules::friends;
namespace sa = accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

// The friend store's table of the people the character store does not keep.
constexpr std::string_view CARDS = "cards";

std::uint32_t u32(std::int64_t v) {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::uint32_t>::max()));
}

// The sender's own clocks among its chat clocks (`Player::said_at`), apart from every
// channel's: one of its friend messages, one of the changes of its tabs (an add, a delete).
constexpr std::uint32_t MESSAGE_CLOCK = ns::SUB_FRIEND_SEND;
constexpr std::uint32_t CHANGE_CLOCK = ns::SUB_FRIEND_ADD;
static_assert(MESSAGE_CLOCK > rules::chat::SYSTEM && CHANGE_CLOCK > rules::chat::SYSTEM);

// The pace of a sender on `clock`, the chat's own between two lines: nothing when this one
// may go (its clock noted), else the seconds left. A sender out of play has none.
std::optional<double> too_soon(Players& players, std::int64_t me, double now, std::uint32_t clock) {
  Player* p = players.find(me);
  if (!p) return std::nullopt;
  const auto last = p->said_at.find(clock);
  if (last != p->said_at.end() && now - last->second < rules::chat::RATE_SECONDS)
    return rules::chat::RATE_SECONDS - (now - last->second);
  p->said_at[clock] = now;
  return std::nullopt;
}

// The chat's "too fast" line with `left` seconds, in tenths rounded up so that it never reads 0.
Push too_fast(double left) {
  const double tenths = std::max(0.1, std::ceil(left * 10.0 - 1e-6) / 10.0);
  return chat::system_line(
      core::text::replace_all(rules::chat::TOO_FAST_WAIT, "{seconds}", fmt::format("{:.1f}", tenths)));
}

Person from_json(const core::Json& r) {
  return Person{sa::int_field(r, "id"),         sa::text_field(r, "name"),
                u32(sa::int_field(r, "level")), u32(sa::int_field(r, "reborn")),
                u32(sa::int_field(r, "class")), u32(sa::int_field(r, "gender")),
                u32(sa::int_field(r, "title")), sa::text_field(r, "guild")};
}

std::optional<Person> card(fr::FriendStore& store, std::int64_t id, std::string_view name) {
  const std::string want = sa::name_key(name);
  return store.read([&](const core::Json& d) -> std::optional<Person> {
    const auto t = d.find(CARDS);
    if (t == d.end() || !t->is_object()) return std::nullopt;
    for (const auto& [key, row] : t->items()) {
      if (!row.is_object()) continue;
      const Person p = from_json(row);
      if (id != 0 ? p.id == id : !want.empty() && sa::name_key(p.name) == want) return p;
    }
    return std::nullopt;
  });
}

bool is_card(fr::FriendStore& store, std::int64_t id) {
  return id != 0 && card(store, id, {}).has_value();
}

Push notice(std::int64_t code, std::int64_t other, std::string_view name) {
  return {ns::OP_WORLD, ns::SUB_FRIEND_NOTICE,
          fr::notice_body({static_cast<std::uint32_t>(code), u32(other), std::string(name)})};
}

// The tabs `other` is shown, while it is in play (nothing otherwise): what another's change
// tells it only when the change moved them.
std::optional<core::Bytes> shown(const Reach& r, std::int64_t other) {
  if (!r.players.in_play(other)) return std::nullopt;
  return fr::list_body(lists(r, other));
}

// Whether another's change moved the tabs of `other` from `before` (`shown`).
bool moved(const Reach& r, std::int64_t other, const std::optional<core::Bytes>& before) {
  return before && shown(r, other) != before;
}

// Whether `me` meets the stranger `other`: a card, one its searches found, or a player in
// play on its map.
bool meets(const Reach& r, std::int64_t me, std::int64_t other) {
  if (is_card(r.store, other)) return true;
  const Player* mine = r.players.find(me);
  if (mine && mine->found.contains(other)) return true;
  const Player* theirs = r.players.find(other);
  return mine && theirs && mine->spot.map == theirs->spot.map;
}

}  // namespace

void keep_card(fr::FriendStore& store, const Person& p) {
  // Bookkeeping nobody is answered for: it waits for the friend store's delayed save.
  store.edit_later([&](core::Json& d, bool& changed) {
    core::Json& t = fr::doc::table(d, CARDS);
    const core::Json row{{"id", p.id},     {"name", p.name},     {"level", p.level}, {"reborn", p.reborn},
                         {"class", p.cls}, {"gender", p.gender}, {"title", p.title}, {"guild", p.guild}};
    core::Json& at = t[fr::key_of(p.id)];
    if (at != row) {
      at = row;
      changed = true;
    }
  });
}

std::optional<Person> find(const Reach& r, std::int64_t id, std::string_view name) {
  if (auto kept = card(r.store, id, name)) return kept;
  const auto stored = [](const core::Json& record) {
    Person p = from_json(record);
    // A record from before levels were kept stands at the first.
    if (!record.contains("level")) p.level = 1;
    p.guild.clear();
    return p;
  };
  if (id != 0) {
    // A look that changes nothing: the record read as it is, nothing marked for a save.
    if (const auto hit = r.characters.peek_by_id(id)) return stored(*hit->second);
    return std::nullopt;
  }
  if (!sa::name_key(name).empty()) {
    if (const auto hit = r.characters.find_character_by_name(name)) return stored(hit->record);
  }
  return std::nullopt;
}

bool takes_messages(fr::FriendStore& store, std::int64_t to, std::int64_t from) {
  return !fr::blocks(store, to, from) && !fr::refuses_messages(store, to);
}

fr::Lists lists(const Reach& r, std::int64_t me) {
  fr::Lists l;
  l.server = fr::SERVER_NO;
  const auto rows = [&](const std::vector<std::int64_t>& ids, std::vector<fr::Entry>& tab) {
    for (const std::int64_t id : ids) {
      if (id <= 0 || id > std::numeric_limits<std::uint32_t>::max()) continue;
      if (const auto who = find(r, id)) tab.push_back({u32(id), who->name, r.players.in_play(id)});
    }
  };
  rows(fr::buddies(r.store, me), l.buddies);
  rows(fr::guests(r.store, me), l.guests);
  rows(fr::blocked(r.store, me), l.blocked);
  return l;
}

Push lists_push(const Reach& r, std::int64_t me) {
  return {ns::OP_WORLD, ns::SUB_FRIEND_LIST, fr::list_body(lists(r, me))};
}

Push mail_push(const Reach& r, std::int64_t me) {
  return {ns::OP_WORLD, ns::SUB_FRIEND_MAIL, fr::mail_body(fr::unread(r.store, me))};
}

std::optional<fr::Info> info(const Reach& r, std::int64_t me, std::int64_t other) {
  const auto who = find(r, other);
  if (!who) return std::nullopt;
  fr::Info i;
  i.id = u32(other);
  i.name = who->name;
  i.guild = who->guild;
  i.level = who->level;
  i.reborn = who->reborn;
  i.cls = who->cls;
  i.gender = who->gender;
  i.title = who->title;
  i.points = u32(fr::friendship(r.store, me, other));
  i.friendship = u32(fr::level_of(r.store, me, other));
  i.relation = u32(fr::blocks(r.store, me, other) ? fr::BLOCKED : fr::relation(r.store, me, other));
  i.online = r.players.in_play(other) ? 1 : 0;
  if (const auto spouse = fr::spouse_of(r.store, other); spouse && *spouse > 0) {
    if (const auto s = find(r, *spouse)) i.spouse = s->name;
  }
  return i;
}

namespace {

// Leaves `other` its fresh tabs. They are told whole, so a newer frame of them takes the
// place of one still waiting: however often others change them, a receiver that reads
// slowly holds one.
void push_lists(const Reach& r, std::int64_t other) {
  r.players.withdraw(other, ns::OP_WORLD, ns::SUB_FRIEND_LIST);
  r.players.push(other, lists_push(r, other));
}

}  // namespace

std::vector<Push> add(const Reach& r, std::int64_t me, std::string_view my_name, std::int64_t other,
                      double now) {
  const auto who = find(r, other);
  if (!who) {
    logger()->info("character {} asks to add character {}, who does not exist", me, other);
    return {notice(fr::NO_SUCH, other, "")};
  }
  if (other != me && !fr::related(r.store, me, other) && !meets(r, me, other)) {
    logger()->info("character {} asks to add {}, who is not here", me, who->name);
    return {notice(fr::NOT_HERE, other, who->name)};
  }
  // A refusal changes nothing and tells nobody: answered at once, never paced.
  if (const std::int64_t refused = fr::add_refusal(r.store, me, other)) {
    logger()->info("character {} adds {}: {}", me, who->name, fr::line(refused, who->name));
    return {notice(refused, other, who->name), lists_push(r, me)};
  }
  if (const auto left = too_soon(r.players, me, now, CHANGE_CLOCK)) {
    logger()->info("character {} asks to add {} {:.1f} s too soon", me, who->name, *left);
    return {too_fast(*left)};
  }
  const auto before = shown(r, other);
  const std::int64_t code = fr::add(r.store, me, other);
  logger()->info("character {} adds {}: {}", me, who->name, fr::line(code, who->name));
  if (code == fr::ADDED && moved(r, other, before)) {
    r.players.push(other, notice(fr::ADDED_YOU, me, my_name));
    push_lists(r, other);
  }
  return {notice(code, other, who->name), lists_push(r, me)};
}

std::vector<Push> remove(const Reach& r, std::int64_t me, std::int64_t other, double now) {
  const auto who = find(r, other);
  if (!who) return {notice(fr::NO_SUCH, other, "")};
  const std::int64_t link = fr::relation(r.store, me, other);
  if (!fr::blocks(r.store, me, other) && link != fr::BUDDY && link != fr::MUTUAL)
    return {notice(fr::NOT_BUDDY, other, who->name), lists_push(r, me)};
  if (const auto left = too_soon(r.players, me, now, CHANGE_CLOCK)) {
    logger()->info("character {} asks to delete {} {:.1f} s too soon", me, who->name, *left);
    return {too_fast(*left)};
  }
  const auto before = shown(r, other);
  std::int64_t code = fr::NOT_BUDDY;
  if (fr::blocks(r.store, me, other)) {
    if (fr::unblock(r.store, me, other)) code = fr::UNBLOCK_DONE;
  } else if (fr::remove(r.store, me, other)) {
    code = fr::REMOVED;
  }
  if (moved(r, other, before)) push_lists(r, other);
  return {notice(code, other, who->name), lists_push(r, me)};
}

std::vector<Push> block(const Reach& r, std::int64_t me, std::int64_t other, bool on) {
  const auto who = find(r, other);
  if (!who) return {notice(fr::NO_SUCH, other, "")};
  std::vector<Push> out;
  const auto before = shown(r, other);
  if (on ? fr::block(r.store, me, other) : fr::unblock(r.store, me, other)) {
    logger()->info("character {} {} {}", me, on ? "blocks" : "unblocks", who->name);
    out.push_back(notice(on ? fr::BLOCK_DONE : fr::UNBLOCK_DONE, other, who->name));
    if (moved(r, other, before)) push_lists(r, other);
    if (on) out.push_back(mail_push(r, me));
  } else if (on && other != me) {
    out.push_back(notice(fr::BLOCKED_THEM, other, who->name));
  }
  out.push_back(lists_push(r, me));
  return out;
}

std::vector<Push> send(const Reach& r, std::int64_t me, std::string_view my_name, std::int64_t to,
                       const std::string& text, double now) {
  const auto who = find(r, to);
  if (!who) {
    logger()->info("character {} writes to character {}, who does not exist", me, to);
    return {notice(fr::NO_SUCH, to, "")};
  }
  std::int64_t refusal = 0;
  if (text.empty()) {
    refusal = fr::BAD_TEXT;
  } else if (fr::blocks(r.store, me, to)) {
    refusal = fr::BLOCKED_THEM;
  } else if (to == me || fr::relation(r.store, me, to) == fr::NONE) {
    refusal = fr::NOT_FRIEND;
  } else if (!takes_messages(r.store, to, me)) {
    refusal = fr::REFUSES;
  }
  if (refusal != 0) {
    logger()->info("a friend message to {} is refused: {}", who->name, fr::line(refusal, who->name));
    return {notice(refusal, to, who->name)};
  }
  if (const auto left = too_soon(r.players, me, now, MESSAGE_CLOCK)) {
    logger()->info("a friend message of character {} to {} is refused: {:.1f} s too soon", me, who->name,
                   *left);
    return {too_fast(*left)};
  }
  fr::post(r.store, to, me, my_name, text, now);
  logger()->info("a friend message of character {} to {}", me, who->name);
  // The receiver is given its whole unread box, the new message last, as at its entry.
  r.players.push(to, Push{ns::OP_WORLD, ns::SUB_FRIEND_MAIL, fr::mail_body(fr::unread(r.store, to))});
  return {notice(fr::SENT, to, who->name)};
}

Push search(const Reach& r, std::int64_t me, std::int64_t id, std::string_view name) {
  std::optional<fr::Info> found;
  if (const auto who = find(r, id, name)) {
    if (Player* mine = r.players.find(me)) mine->found.insert(who->id);
    found = info(r, me, who->id);
  }
  return {ns::OP_WORLD, ns::SUB_FRIEND_SEARCH_RESULT, fr::result_body(found)};
}

Push history(const Reach& r, std::int64_t me, std::int64_t other) {
  const auto who = find(r, other);
  const auto rows = who ? fr::history(r.store, me, other) : std::vector<fr::HistoryRow>{};
  return {ns::OP_WORLD, ns::SUB_FRIEND_HISTORY, fr::history_body(u32(other), who ? who->name : "", rows)};
}

void tell_related(const Reach& r, std::int64_t me, std::string_view my_name, bool came) {
  // Whose tabs show `me`, and which of them list it as a buddy: one look at the friend store
  // for all the players in play.
  struct Told {
    std::int64_t other;
    bool buddy;
  };
  std::vector<Told> told;
  const std::vector<std::int64_t> others = r.players.all();
  const fr::doc::Related related =
      r.store.read([&](const core::Json& d) { return fr::doc::related_to(d, me); });
  for (const std::int64_t other : others) {
    if (other == me) continue;
    const std::string key = fr::key_of(other);
    const bool buddy = related.linked_by.contains(key);
    if (!buddy && !related.links.contains(key) && !related.blocked_by.contains(key)) continue;
    told.push_back({other, buddy});
  }
  for (const Told& t : told) {
    push_lists(r, t.other);
    // A buddy's coming and going is a System line in the player's own chat.
    if (!t.buddy) continue;
    const std::int64_t level = fr::level_of(r.store, t.other, me);
    const std::string text = came ? fr::online_line(level, my_name) : fr::offline_line(level, my_name);
    r.players.push(t.other, {ns::OP_CHAT, ns::SUB_CHAT_LINE,
                             rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)});
  }
}

bool enter_play(const Reach& r, const Player& p) {
  if (!r.players.enter(p)) return false;
  tell_related(r, p.character, p.name, true);
  return true;
}

bool leave_play(const Reach& r, std::int64_t me) {
  const Player* p = r.players.find(me);
  const std::string name = p ? p->name : std::string();
  if (!r.players.leave(me)) return false;
  tell_related(r, me, name, false);
  return true;
}

}  // namespace ks2::server::world::friends
