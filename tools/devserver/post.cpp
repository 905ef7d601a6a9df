#include "tools/devserver/post.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "client/net/session_consts.h"
#include "core/bytes.h"
#include "core/log.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace ns = client::net::session;
namespace fr = rules::friends;
namespace postbox = rules::postbox;

namespace {

std::shared_ptr<spdlog::logger> logger() { return core::log::get("ks2.devserver"); }

std::uint32_t now_epoch() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

core::Json letter(std::uint32_t id, std::uint32_t epoch, std::string subject, std::string text, core::Json atts) {
  return {{"id", id},
          {"from_id", VISITOR_ID},
          {"sent", epoch},
          {"opened", 0},
          {"from_name", VISITOR_NAME},
          {"subject", std::move(subject)},
          {"text", std::move(text)},
          {"attachments", std::move(atts)}};
}

std::vector<core::Json> entry_letters(std::uint32_t epoch) {
  const core::Json gift = core::Json::array({{{"kind", postbox::GOLD}, {"type", 0}, {"qty", GIFT_GOLD}},
                                             {{"kind", postbox::ITEM}, {"type", postbox::MAIL_ITEM}, {"qty", 2}}});
  // The server lists a box newest first.
  return {letter(GIFT_LETTER_ID, epoch, "For the road", "Some gold, and two Mails so you can write back.", gift),
          letter(WELCOME_LETTER_ID, epoch, "Welcome to Amberfield", "The Amber Wardens keep the road. Come and find us.",
                 core::Json::array())};
}

}  // namespace

std::vector<Reply> entry_mail(std::uint32_t epoch, std::vector<core::Json> stored) {
  const fr::Message message{WELCOME_MESSAGE_ID, VISITOR_ID, epoch, std::string(VISITOR_NAME), "Meet me at the gate!"};
  std::ranges::move(entry_letters(epoch), std::back_inserter(stored));
  return {{ns::OP_WORLD, ns::SUB_POST_LIST, postbox::box_body(stored, true)},
          {ns::OP_WORLD, ns::SUB_FRIEND_MAIL, fr::mail_body({message})}};
}

PostDesk::PostDesk(std::uint32_t me, std::string my_name) : me_(me), my_name_(std::move(my_name)) {
  rows_ = {{{VISITOR_ID, std::string(VISITOR_NAME), true}, fr::KIND_BUDDY},
           {{GUEST_ID, std::string(GUEST_NAME), false}, fr::KIND_GUEST},
           {{BLOCKED_ID, std::string(BLOCKED_NAME), true}, fr::KIND_BLOCKED}};
  letters_ = entry_letters(now_epoch());
  const std::uint32_t t = now_epoch();
  history_ = {{VISITOR_ID, t - 3600, "Are you coming to the gate?"}, {me_, t - 3500, "On my way."},
              {VISITOR_ID, t - 60, "Meet me at the gate!"}};
}

Reply PostDesk::lists() const {
  fr::Lists l;
  l.server = 1;
  for (const auto& [row, kind] : rows_) {
    if (kind == fr::KIND_BUDDY) l.buddies.push_back(row);
    if (kind == fr::KIND_GUEST) l.guests.push_back(row);
    if (kind == fr::KIND_BLOCKED) l.blocked.push_back(row);
  }
  return {ns::OP_WORLD, ns::SUB_FRIEND_LIST, fr::list_body(l)};
}

bool PostDesk::serves(const client::net::QKFrame& f) {
  if (f.opcode != ns::OP_WORLD) return false;
  const std::uint16_t s = f.subop;
  return s == ns::SUB_FRIEND_ADD || s == ns::SUB_FRIEND_REMOVE || s == ns::SUB_FRIEND_SEND ||
         s == ns::SUB_FRIEND_READ || s == ns::SUB_FRIEND_INFO_REQUEST || s == ns::SUB_FRIEND_BLOCK ||
         s == ns::SUB_FRIEND_SEARCH || s == ns::SUB_FRIEND_HISTORY_REQUEST || s == postbox::SUB_POST_REQUEST ||
         s == postbox::SUB_POST_SEND;
}

std::optional<fr::Info> PostDesk::info(std::uint32_t id) const {
  const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.first.id == id; });
  fr::Info i;
  i.id = id;
  i.level = 12;
  i.cls = id % 4;
  i.gender = id % 2;
  i.friendship = 2;
  if (id == VISITOR_ID) {
    i.name = std::string(VISITOR_NAME);
    i.guild = std::string(VISITOR_GUILD);
    i.title = VISITOR_TITLE;
  } else if (it != rows_.end()) {
    i.name = it->first.name;
  } else {
    return std::nullopt;
  }
  if (it != rows_.end()) {
    i.online = it->first.online ? 1 : 0;
    i.relation = it->second == fr::KIND_BUDDY ? fr::BUDDY : it->second == fr::KIND_GUEST ? fr::GUEST : fr::BLOCKED;
  }
  return i;
}

Reply PostDesk::notice(std::int64_t code, std::uint32_t other, std::string_view name) const {
  return {ns::OP_WORLD, ns::SUB_FRIEND_NOTICE, fr::notice_body({static_cast<std::uint32_t>(code), other, std::string(name)})};
}

std::vector<core::Json> PostDesk::stored_letters() const {
  std::vector<core::Json> out = stored ? stored->box() : std::vector<core::Json>{};
  for (core::Json& l : out) l["id"] = STORED_LETTERS + l["id"].get<std::int64_t>();
  return out;
}

Reply PostDesk::box() const {
  std::vector<core::Json> all = stored_letters();
  all.insert(all.end(), letters_.begin(), letters_.end());
  return {ns::OP_WORLD, postbox::SUB_POST_LIST, postbox::box_body(all)};
}

std::vector<Reply> PostDesk::stored_request(const postbox::BoxRequest& q,
                                            const std::function<std::vector<Reply>()>& dump) {
  const std::int64_t id = static_cast<std::int64_t>(q.letter_id) - STORED_LETTERS;
  const auto result = [](std::string_view line) {
    return Reply{ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(false, line)};
  };
  if (q.action == postbox::OPEN) {
    stored->open(id);
    return {box()};
  }
  if (q.action == postbox::TAKE) {
    if (const auto why = stored->take(id, q.index)) return {result(*why)};
    logger()->info("stored letter {}: attachment {} taken", id, q.index);
    std::vector<Reply> out = dump();
    out.push_back(box());
    return out;
  }
  if (q.action != postbox::DELETE) return {box()};
  if (stored->remove(id) == false) return {result(postbox::NOT_EMPTY_LINE)};
  return {box()};
}

std::vector<Reply> PostDesk::handle(const client::net::QKFrame& f, Bag& bag,
                                    const std::function<std::vector<Reply>()>& dump) {
  const std::uint16_t s = f.subop;
  const core::ByteView b = f.body;
  const auto id_at0 = [&]() -> std::uint32_t { return b.size() >= 4 ? core::load_u32(b.data()) : 0; };
  const auto row_of = [&](std::uint32_t id) {
    return std::find_if(rows_.begin(), rows_.end(), [&](const auto& r) { return r.first.id == id; });
  };
  if (s == ns::SUB_FRIEND_ADD) {
    const std::uint32_t id = id_at0();
    const auto known = info(id);
    if (!known) return {notice(fr::NO_SUCH, id, "")};
    auto it = row_of(id);
    if (it != rows_.end() && it->second == fr::KIND_BUDDY) return {notice(fr::ALREADY, id, known->name)};
    if (it == rows_.end()) rows_.push_back({{id, known->name, false}, fr::KIND_BUDDY});
    else it->second = fr::KIND_BUDDY;
    return {notice(fr::ADDED, id, known->name), lists()};
  }
  if (s == ns::SUB_FRIEND_REMOVE) {
    const auto it = row_of(id_at0());
    if (it == rows_.end() || it->second != fr::KIND_BUDDY) return {lists()};
    const std::string name = it->first.name;
    it->second = fr::KIND_GUEST;  // they still list this character
    return {notice(fr::REMOVED, id_at0(), name), lists()};
  }
  if (s == ns::SUB_FRIEND_BLOCK) {
    const auto it = row_of(id_at0());
    const bool on = b.size() >= 8 && core::load_u32(b.data() + 4) != 0;
    if (it == rows_.end()) return {lists()};
    it->second = on ? fr::KIND_BLOCKED : fr::KIND_GUEST;
    return {notice(on ? fr::BLOCK_DONE : fr::UNBLOCK_DONE, it->first.id, it->first.name), lists()};
  }
  if (s == ns::SUB_FRIEND_SEND) {
    const auto [to, text] = fr::parse_send(b);
    const auto it = row_of(to);
    if (it == rows_.end() || it->second == fr::KIND_BLOCKED) return {notice(fr::NOT_FRIEND, to, "")};
    logger()->info("a friend message to {}: {}", it->first.name, text);
    history_.push_back({me_, now_epoch(), text});
    if (history_.size() > fr::HISTORY_MAX) history_.erase(history_.begin());
    return {notice(fr::SENT, to, it->first.name)};
  }
  if (s == ns::SUB_FRIEND_READ) return {};
  if (s == ns::SUB_FRIEND_INFO_REQUEST) {
    const auto i = info(id_at0());
    return i ? std::vector<Reply>{{ns::OP_WORLD, ns::SUB_FRIEND_INFO, fr::info_body(*i)}} : std::vector<Reply>{};
  }
  if (s == ns::SUB_FRIEND_SEARCH) {
    const auto [id, name] = fr::parse_search(b);
    std::optional<fr::Info> found;
    if (id != 0) found = info(id);
    for (const auto& [row, kind] : rows_)
      if (!found && id == 0 && row.name == name) found = info(row.id);
    return {{ns::OP_WORLD, ns::SUB_FRIEND_SEARCH_RESULT, fr::result_body(found)}};
  }
  if (s == ns::SUB_FRIEND_HISTORY_REQUEST) {
    const std::uint32_t id = id_at0();
    const auto i = info(id);
    std::vector<fr::HistoryRow> rows;
    if (id == VISITOR_ID) rows = history_;
    return {{ns::OP_WORLD, ns::SUB_FRIEND_HISTORY, fr::history_body(id, i ? i->name : "", rows)}};
  }
  if (s == postbox::SUB_POST_REQUEST) {
    const auto q = postbox::parse_request(b);
    if (stored && q.letter_id > STORED_LETTERS) return stored_request(q, dump);
    auto it = std::find_if(letters_.begin(), letters_.end(), [&](const core::Json& l) { return l["id"] == q.letter_id; });
    if (it == letters_.end()) return {box()};
    core::Json& l = *it;
    if (q.action == postbox::OPEN) {
      l["opened"] = now_epoch();
      return {box()};
    }
    if (q.action == postbox::TAKE) {
      core::Json& atts = l["attachments"];
      if (q.index >= atts.size()) return {box()};
      const core::Json a = atts[q.index];
      std::vector<Reply> out;
      if (a["kind"] == postbox::ITEM) {
        std::int64_t slot = 0;
        while (bag.contains(slot)) ++slot;
        if (slot >= 36) return {{ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(false, postbox::BAG_FULL_LINE)}};
        bag[slot] = {a["type"].get<std::int64_t>(), a["qty"].get<std::int64_t>()};
        out = dump();
      }
      logger()->info("letter {}: attachment {} taken", q.letter_id, q.index);
      atts.erase(atts.begin() + static_cast<std::ptrdiff_t>(q.index));
      out.push_back(box());
      return out;
    }
    if (!l["attachments"].empty()) {
      return {{ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(false, postbox::NOT_EMPTY_LINE)}};
    }
    letters_.erase(it);
    return {box()};
  }
  // A letter sent: the Mail is spent and the letter goes (to Sable or anybody named).
  const postbox::Sent sent = postbox::parse_send(b);
  const auto went = [&] {
    logger()->info("a letter to {} sent: {}", sent.to_name.empty() ? std::to_string(sent.to_id) : sent.to_name,
                   sent.subject);
    std::vector<Reply> out = dump();
    out.push_back({ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(true, "Your letter was sent.")});
    return out;
  };
  if (send) {
    if (const auto why = send(sent)) {
      return {{ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(false, *why)}};
    }
    return went();
  }
  const auto mail = bag.find(sent.mail_slot);
  if (mail == bag.end() || mail->second.first != postbox::MAIL_ITEM) {
    return {{ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(false, "You need a Mail to send a letter.")}};
  }
  if (--mail->second.second <= 0) bag.erase(mail);
  if (sent.item_slot) bag.erase(*sent.item_slot);
  return went();
}

}  // namespace ks2::devserver
