#include "tools/devserver/post.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace ns = proto;
namespace postbox = rules::postbox;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

std::uint32_t now_epoch() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

core::Json letter(std::uint32_t id, std::uint32_t epoch, std::string subject, std::string text,
                  core::Json atts) {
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
  const core::Json gift =
      core::Json::array({{{"kind", postbox::GOLD}, {"type", 0}, {"qty", GIFT_GOLD}},
                         {{"kind", postbox::ITEM}, {"type", postbox::MAIL_ITEM}, {"qty", 2}}});
  // The server lists a box newest first.
  return {
      letter(GIFT_LETTER_ID, epoch, "For the road", "Some gold, and two Mails so you can write back.", gift),
      letter(WELCOME_LETTER_ID, epoch, "Welcome to Amberfield",
             "The Amber Wardens keep the road. Come and find us.", core::Json::array())};
}

}  // namespace

PostDesk::PostDesk(ServerCore& core, std::uint32_t me, std::string my_name)
    : friends_(core, me, std::move(my_name)), letters_(entry_letters(now_epoch())) {}

std::vector<Reply> PostDesk::entry_mail(std::uint32_t epoch) {
  std::vector<core::Json> all = stored_letters();
  std::ranges::move(entry_letters(epoch), std::back_inserter(all));
  friends_.welcome();
  return {{ns::OP_WORLD, ns::SUB_POST_LIST, postbox::box_body(all, true)}, friends_.mail()};
}

bool PostDesk::serves(const proto::QKFrame& f) {
  if (FriendDesk::serves(f)) return true;
  return f.opcode == ns::OP_WORLD &&
         (f.subop == postbox::SUB_POST_REQUEST || f.subop == postbox::SUB_POST_SEND);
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

std::vector<Reply> PostDesk::handle(const proto::QKFrame& f, Bag& bag,
                                    const std::function<std::vector<Reply>()>& dump) {
  if (FriendDesk::serves(f)) return friends_.handle(f);
  const std::uint16_t s = f.subop;
  const core::ByteView b = f.body;
  if (s == postbox::SUB_POST_REQUEST) {
    const auto q = postbox::parse_request(b);
    if (stored && q.letter_id > STORED_LETTERS) return stored_request(q, dump);
    auto it = std::find_if(letters_.begin(), letters_.end(),
                           [&](const core::Json& l) { return l["id"] == q.letter_id; });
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
        if (slot >= 36)
          return {
              {ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(false, postbox::BAG_FULL_LINE)}};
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
    logger()->info("a letter to {} sent: {}",
                   sent.to_name.empty() ? std::to_string(sent.to_id) : sent.to_name, sent.subject);
    std::vector<Reply> out = dump();
    out.push_back(
        {ns::OP_WORLD, postbox::SUB_POST_RESULT, postbox::result_body(true, "Your letter was sent.")});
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
    return {{ns::OP_WORLD, postbox::SUB_POST_RESULT,
             postbox::result_body(false, "You need a Mail to send a letter.")}};
  }
  if (--mail->second.second <= 0) bag.erase(mail);
  if (sent.item_slot) bag.erase(*sent.item_slot);
  return went();
}

}  // namespace ks2::devserver
