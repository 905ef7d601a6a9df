#include "tools/devserver/friends.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "server/accounts/record.h"
#include "server/accounts/store.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace fr = rules::friends;
namespace sa = server::accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The development world's own people, as their Status check shows them.
const std::array<Friend, 3>& people() {
  static const std::array<Friend, 3> all{
      Friend{VISITOR_ID, std::string(VISITOR_NAME), 12, 0, VISITOR_ID % 4, VISITOR_ID % 2, VISITOR_TITLE,
             std::string(VISITOR_GUILD)},
      Friend{GUEST_ID, std::string(GUEST_NAME), 12, 0, GUEST_ID % 4, GUEST_ID % 2, 0, {}},
      Friend{BLOCKED_ID, std::string(BLOCKED_NAME), 12, 0, BLOCKED_ID % 4, BLOCKED_ID % 2, 0, {}}};
  return all;
}

// The development world's marks on the store: which characters were given its people and
// Sable's first message (a member of the document the friend rules leave alone).
constexpr std::string_view MARKS = "dev_world";

bool marked(fr::FriendStore& store, std::int64_t me, std::string_view name) {
  return store.read([&](const core::Json& d) {
    const auto t = d.find(MARKS);
    if (t == d.end() || !t->is_object()) return false;
    const auto row = t->find(fr::key_of(me));
    return row != t->end() && row->is_object() && row->value(std::string(name), false);
  });
}

void mark(fr::FriendStore& store, std::int64_t me, std::string_view name) {
  store.edit([&](core::Json& d, bool& changed) {
    core::Json& t = fr::doc::table(d, MARKS);
    core::Json& row = t[fr::key_of(me)];
    if (!row.is_object()) row = core::Json::object();
    row[std::string(name)] = true;
    changed = true;
  });
}

}  // namespace

std::optional<Friend> find_person(ServerCore& core, std::uint32_t id, std::string_view name) {
  const std::string want = sa::name_key(name);
  for (const Friend& p : people()) {
    if (id != 0 ? p.id == id : !want.empty() && sa::name_key(p.name) == want) return p;
  }
  std::optional<sa::Found> hit;
  if (id != 0) {
    hit = core.characters().find_character_by_id(core::Json(id));
  } else if (!want.empty()) {
    hit = core.characters().find_character_by_name(name);
  }
  if (!hit) return std::nullopt;
  const core::Json& r = hit->record;
  const auto u32 = [&](std::string_view key) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(sa::int_field(r, key), 0, UINT32_MAX));
  };
  return Friend{sa::int_field(r, "id"), sa::text_field(r, "name"),
                u32("level"),           u32("reborn"),
                u32("class"),           u32("gender"),
                u32("title"),           {}};
}

namespace {

fr::Lists lists_on_loop(ServerCore& core, std::int64_t me) {
  FriendBook& book = core.friends();
  fr::Lists l;
  l.server = fr::SERVER_NO;
  const auto rows = [&](const std::vector<std::int64_t>& ids, std::vector<fr::Entry>& tab) {
    for (const std::int64_t id : ids) {
      if (id <= 0 || id > UINT32_MAX) continue;
      // A character gone from the store stands on no tab.
      if (const auto who = find_person(core, static_cast<std::uint32_t>(id), {}))
        tab.push_back({static_cast<std::uint32_t>(id), who->name, book.online(id)});
    }
  };
  rows(fr::buddies(book.store(), me), l.buddies);
  rows(fr::guests(book.store(), me), l.guests);
  rows(fr::blocked(book.store(), me), l.blocked);
  return l;
}

// On the loop's thread: the map a stored character last saved (the spawn's without one).
std::optional<std::uint32_t> map_of(ServerCore& core, std::int64_t id) {
  const auto hit = core.characters().find_character_by_id(core::Json(id));
  const auto h = hit ? hero_of_record(hit->record) : std::nullopt;
  if (!h) return std::nullopt;
  return h->map;
}

Reply list_reply(const fr::Lists& l) {
  return {ns::OP_WORLD, ns::SUB_FRIEND_LIST, fr::list_body(l)};
}

Reply mail_reply(fr::FriendStore& store, std::int64_t me) {
  return {ns::OP_WORLD, ns::SUB_FRIEND_MAIL, fr::mail_body(fr::unread(store, me))};
}

}  // namespace

bool takes_messages(fr::FriendStore& store, std::int64_t to, std::int64_t from) {
  return !fr::blocks(store, to, from) && !fr::refuses_messages(store, to);
}

// ---- FriendBook ----------------------------------------------------------------------------

FriendBook::FriendBook(fr::Settings settings) : store_(std::move(settings)) {}

bool FriendBook::enter(std::int64_t char_id) {
  return ++in_play_[char_id] == 1;
}

bool FriendBook::leave(std::int64_t char_id) {
  const auto it = in_play_.find(char_id);
  if (it == in_play_.end()) return false;
  if (--it->second > 0) return false;
  in_play_.erase(it);
  waiting_.erase(char_id);
  return true;
}

bool FriendBook::online(std::int64_t char_id) const {
  return char_id == VISITOR_ID || in_play_.contains(char_id);
}

std::vector<std::int64_t> FriendBook::in_play() const {
  std::vector<std::int64_t> out;
  for (const auto& entry : in_play_) out.push_back(entry.first);
  return out;
}

void FriendBook::push(std::int64_t char_id, Reply r) {
  if (in_play_.contains(char_id)) waiting_[char_id].push_back(std::move(r));
}

std::vector<Reply> FriendBook::take(std::int64_t char_id) {
  const auto it = waiting_.find(char_id);
  if (it == waiting_.end()) return {};
  std::vector<Reply> out = std::move(it->second);
  waiting_.erase(it);
  return out;
}

// ---- FriendDesk ----------------------------------------------------------------------------

FriendDesk::FriendDesk(ServerCore& core, std::uint32_t me, std::string my_name)
    : core_(core), me_(me), my_name_(std::move(my_name)) {
  core_.call([&] {
    FriendBook& book = core_.friends();
    fr::FriendStore& store = book.store();
    if (!marked(store, me_, "seeded")) {
      fr::add(store, me_, VISITOR_ID);
      fr::add(store, GUEST_ID, me_);
      fr::block(store, me_, BLOCKED_ID);
      mark(store, me_, "seeded");
      logger()->info("character {} is given the development world's friends", me_);
    }
    if (book.enter(me_)) tell_related(true);
  });
}

FriendDesk::~FriendDesk() {
  try {
    core_.call([&] {
      if (core_.friends().leave(me_)) tell_related(false);
    });
  } catch (const std::exception& e) {
    logger()->warn("character {} could not be taken out of play: {}", me_, e.what());
  }
}

bool FriendDesk::serves(const proto::QKFrame& f) {
  if (f.opcode != ns::OP_WORLD) return false;
  const std::uint16_t s = f.subop;
  return s == ns::SUB_FRIEND_ADD || s == ns::SUB_FRIEND_REMOVE || s == ns::SUB_FRIEND_SEND ||
         s == ns::SUB_FRIEND_READ || s == ns::SUB_FRIEND_INFO_REQUEST || s == ns::SUB_FRIEND_SETTING ||
         s == ns::SUB_FRIEND_BLOCK || s == ns::SUB_FRIEND_SEARCH || s == ns::SUB_FRIEND_HISTORY_REQUEST;
}

Reply FriendDesk::notice(std::int64_t code, std::uint32_t other, std::string_view name) const {
  return {ns::OP_WORLD, ns::SUB_FRIEND_NOTICE,
          fr::notice_body({static_cast<std::uint32_t>(code), other, std::string(name)})};
}

Reply FriendDesk::lists_of(std::int64_t char_id) {
  return list_reply(lists_on_loop(core_, char_id));
}

Reply FriendDesk::lists() {
  return core_.call([&] { return lists_of(me_); });
}

Reply FriendDesk::mail() {
  return core_.call([&] { return mail_reply(core_.friends().store(), me_); });
}

std::vector<Reply> FriendDesk::tick() {
  return core_.call([&] { return core_.friends().take(me_); });
}

void FriendDesk::tell_related(bool came) {
  FriendBook& book = core_.friends();
  for (const std::int64_t other : book.in_play()) {
    if (other == me_ || !fr::related(book.store(), other, me_)) continue;
    book.push(other, lists_of(other));
    // A buddy's coming and going is a System line in the player's own chat.
    if (!book.store().read([&](const core::Json& d) { return fr::doc::links(d, other, me_); })) continue;
    const std::int64_t level = fr::level_of(book.store(), other, me_);
    const std::string text = came ? fr::online_line(level, my_name_) : fr::offline_line(level, my_name_);
    book.push(other, {ns::OP_CHAT, ns::SUB_CHAT_LINE,
                      rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)});
  }
}

std::optional<Friend> FriendDesk::find(std::uint32_t id, std::string_view name) {
  return find_person(core_, id, name);
}

std::vector<Reply> FriendDesk::handle(const proto::QKFrame& f) {
  const std::uint16_t s = f.subop;
  const core::ByteView b = f.body;
  if (s == ns::SUB_FRIEND_ADD) return add(u32_at(b, 0));
  if (s == ns::SUB_FRIEND_REMOVE) return remove(u32_at(b, 0));
  if (s == ns::SUB_FRIEND_BLOCK) return block(u32_at(b, 0), u32_at(b, 1) != 0);
  if (s == ns::SUB_FRIEND_SEND) {
    const auto [to, text] = fr::parse_send(b);
    return send(to, text);
  }
  if (s == ns::SUB_FRIEND_READ) {
    const std::uint32_t id = u32_at(b, 0);
    if (!core_.call([&] { return fr::mark_read(core_.friends().store(), me_, id); }))
      logger()->info("character {} read friend message {}, which is not in its box", me_, id);
    return {};
  }
  if (s == ns::SUB_FRIEND_SETTING) {
    if (b.size() < 8) return {};
    const bool allow_add = u32_at(b, 0) != 0, refuse_msg = u32_at(b, 1) != 0;
    core_.call([&] { fr::set_settings(core_.friends().store(), me_, allow_add, refuse_msg); });
    return {};
  }
  if (s == ns::SUB_FRIEND_INFO_REQUEST) {
    const auto i = core_.call([&] { return info(u32_at(b, 0)); });
    return i ? std::vector<Reply>{{ns::OP_WORLD, ns::SUB_FRIEND_INFO, fr::info_body(*i)}}
             : std::vector<Reply>{};
  }
  if (s == ns::SUB_FRIEND_SEARCH) {
    const auto asked = fr::parse_search(b);
    const auto found = core_.call([&]() -> std::optional<fr::Info> {
      const auto who = find(asked.first, asked.second);
      if (!who) return std::nullopt;
      found_.insert(static_cast<std::uint32_t>(who->id));
      return info(static_cast<std::uint32_t>(who->id));
    });
    return {{ns::OP_WORLD, ns::SUB_FRIEND_SEARCH_RESULT, fr::result_body(found)}};
  }
  // The mail history with one friend, as the asker may read it.
  const std::uint32_t other = u32_at(b, 0);
  return core_.call([&]() -> std::vector<Reply> {
    const auto who = find(other);
    const auto rows = who ? fr::history(core_.friends().store(), me_, other) : std::vector<fr::HistoryRow>{};
    return {{ns::OP_WORLD, ns::SUB_FRIEND_HISTORY, fr::history_body(other, who ? who->name : "", rows)}};
  });
}

std::vector<Reply> FriendDesk::add(std::uint32_t other) {
  return core_.call([&]() -> std::vector<Reply> {
    const auto who = find(other);
    if (!who) {
      logger()->info("character {} asks to add character {}, who does not exist", me_, other);
      return {notice(fr::NO_SUCH, other, "")};
    }
    FriendBook& book = core_.friends();
    // A stranger is added only where the asker meets it, or once the Search window found it.
    if (other != me_ && !fr::related(book.store(), me_, other) && !meets(other)) {
      logger()->info("character {} asks to add {}, who is not here", me_, who->name);
      return {notice(fr::NOT_HERE, other, who->name)};
    }
    const std::int64_t code = fr::add(book.store(), me_, other);
    logger()->info("character {} adds {}: {}", me_, who->name, fr::line(code, who->name));
    if (code == fr::ADDED) {
      book.push(other, notice(fr::ADDED_YOU, me_, my_name_));
      book.push(other, lists_of(other));
    }
    return {notice(code, other, who->name), lists_of(me_)};
  });
}

bool FriendDesk::meets(std::uint32_t other) {
  if (other == VISITOR_ID || found_.contains(other)) return true;
  if (!core_.friends().online(other)) return false;
  const auto there = map_of(core_, other);
  return there && there == map_of(core_, me_);
}

std::vector<Reply> FriendDesk::remove(std::uint32_t other) {
  return core_.call([&]() -> std::vector<Reply> {
    const auto who = find(other);
    if (!who) return {notice(fr::NO_SUCH, other, "")};
    FriendBook& book = core_.friends();
    // Delete on a blocked character lifts the block.
    std::int64_t code = fr::NOT_BUDDY;
    if (fr::blocks(book.store(), me_, other)) {
      if (fr::unblock(book.store(), me_, other)) code = fr::UNBLOCK_DONE;
    } else if (fr::remove(book.store(), me_, other)) {
      code = fr::REMOVED;
    }
    if (code != fr::NOT_BUDDY) book.push(other, lists_of(other));
    return {notice(code, other, who->name), lists_of(me_)};
  });
}

std::vector<Reply> FriendDesk::block(std::uint32_t other, bool on) {
  return core_.call([&]() -> std::vector<Reply> {
    const auto who = find(other);
    if (!who) return {notice(fr::NO_SUCH, other, "")};
    FriendBook& book = core_.friends();
    std::vector<Reply> out;
    if (on ? fr::block(book.store(), me_, other) : fr::unblock(book.store(), me_, other)) {
      logger()->info("character {} {} {}", me_, on ? "blocks" : "unblocks", who->name);
      out.push_back(notice(on ? fr::BLOCK_DONE : fr::UNBLOCK_DONE, other, who->name));
      book.push(other, lists_of(other));
      // A block drops the blocked one's unread messages.
      if (on) out.push_back(mail_reply(book.store(), me_));
    } else if (on && other != me_) {
      out.push_back(notice(fr::BLOCKED_THEM, other, who->name));
    }
    out.push_back(lists_of(me_));
    return out;
  });
}

std::vector<Reply> FriendDesk::send(std::uint32_t to, const std::string& text) {
  return core_.call([&]() -> std::vector<Reply> {
    const auto who = find(to);
    if (!who) {
      logger()->info("character {} writes to character {}, who does not exist", me_, to);
      return {notice(fr::NO_SUCH, to, "")};
    }
    fr::FriendStore& store = core_.friends().store();
    // The checks before a message is stored: a text, no block either way, a buddy or a
    // guest, and a recipient who takes messages. A blocked sender is told what a refusing
    // recipient tells, so that a block does not show.
    std::int64_t refusal = 0;
    if (text.empty()) {
      refusal = fr::BAD_TEXT;
    } else if (fr::blocks(store, me_, to)) {
      refusal = fr::BLOCKED_THEM;
    } else if (to == me_ || fr::relation(store, me_, to) == fr::NONE) {
      refusal = fr::NOT_FRIEND;
    } else if (!takes_messages(store, to, me_)) {
      refusal = fr::REFUSES;
    }
    if (refusal != 0) {
      logger()->info("a friend message to {} is refused: {}", who->name, fr::line(refusal, who->name));
      return {notice(refusal, to, who->name)};
    }
    fr::post(store, to, me_, my_name_, text);
    logger()->info("a friend message to {}: {}", who->name, text);
    core_.friends().push(to, mail_reply(store, to));
    return {notice(fr::SENT, to, who->name)};
  });
}

std::optional<fr::Info> FriendDesk::info(std::uint32_t other) {
  const auto who = find(other);
  if (!who) return std::nullopt;
  FriendBook& book = core_.friends();
  fr::FriendStore& store = book.store();
  fr::Info i;
  i.id = other;
  i.name = who->name;
  i.guild = who->guild;
  i.level = who->level;
  i.reborn = who->reborn;
  i.cls = who->cls;
  i.gender = who->gender;
  i.title = who->title;
  i.points =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(fr::friendship(store, me_, other), 0, UINT32_MAX));
  i.friendship = static_cast<std::uint32_t>(fr::level_of(store, me_, other));
  i.relation = static_cast<std::uint32_t>(fr::blocks(store, me_, other) ? fr::BLOCKED
                                                                        : fr::relation(store, me_, other));
  i.online = book.online(other) ? 1 : 0;
  if (const auto spouse = fr::spouse_of(store, other); spouse && *spouse > 0 && *spouse <= UINT32_MAX) {
    if (const auto s = find(static_cast<std::uint32_t>(*spouse))) i.spouse = s->name;
  }
  return i;
}

std::vector<Reply> FriendDesk::added_by_visitor() {
  return core_.call([&]() -> std::vector<Reply> {
    const std::int64_t code = fr::add(core_.friends().store(), VISITOR_ID, me_);
    if (code != fr::ADDED) {
      logger()->info("{} does not add character {}: {}", VISITOR_NAME, me_, fr::line(code, my_name_));
      return {};
    }
    logger()->info("{} adds the character as a friend", VISITOR_NAME);
    return {notice(fr::ADDED_YOU, VISITOR_ID, VISITOR_NAME), lists_of(me_)};
  });
}

void FriendDesk::welcome() {
  core_.call([&] {
    fr::FriendStore& store = core_.friends().store();
    if (marked(store, me_, "welcomed") || fr::blocks(store, me_, VISITOR_ID)) return;
    fr::post(store, me_, VISITOR_ID, VISITOR_NAME, WELCOME_TEXT);
    mark(store, me_, "welcomed");
  });
}

}  // namespace ks2::devserver
