// Friends, the mailbox and marriage (family 0x03): the requests, the pushes of the friend
// family (the marriage pushes among them) and the wedding's clock.
#include "client/net/session/families.h"
#include "client/net/session/social.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/bodies.h"
#include "proto/requests/world.h"
#include "rules/friends/messages.h"
#include "rules/friends/wire.h"
#include "rules/marriage/wire.h"
#include "rules/postbox_wire.h"

namespace ks2::client::net::session {

namespace rq = proto::requests;

namespace {}  // namespace

namespace friend_frames {

namespace {

// A MAIL push carries the whole unread box, at the world's entry, after a block and as a
// message arrives: it replaces what is held. A box beyond the server's own size keeps its
// newest rows.
void take_mail(Session& s, std::vector<FriendMail> got) {
  // The old box is replaced outright, not merged, so a message absent from the push is gone from
  // the mirror too.
  s.friend_mail = std::move(got);
  // Erasing from the front keeps the last MAX_MAIL rows, which relies on the rows coming oldest
  // first. With three rows too many, the first three go. The size test is needed: for a shorter
  // box, end() minus MAX_MAIL would point before begin().
  if (s.friend_mail.size() > rules::friends::MAX_MAIL)
    s.friend_mail.erase(s.friend_mail.begin(),
                        s.friend_mail.end() - static_cast<std::ptrdiff_t>(rules::friends::MAX_MAIL));
  // The version rises on every push taken, even one with the same rows, so a reader can notice a
  // new box without comparing contents.
  ++s.friend_mail_version;
}

// Takes one push of the friend family, the marriage pushes among them; a body that does
// not read is taken and dropped, every field as it was.
template <typename Apply>
bool take_friend_frame(Session& s, const QKFrame& f, Apply apply) {
  // Only DecodeError is caught; any other exception goes on to the caller. The fields stay
  // untouched on a bad body only because each apply finishes parsing before it assigns anything,
  // an order a new reader must keep.
  try {
    apply(f.body);
  } catch (const core::DecodeError& e) {
    // The operation is fixed text and only the sub-operation comes from the frame: 0x3a would be
    // logged as 0x03/0x3a. A reader of another operation using this helper would be logged under
    // the wrong one.
    dropped_frames().warn("dropped 0x03/0x{:02x}: {}", f.subop, e.what());
  }
  return true;
}

}  // namespace

bool on_friend_list(Session& s, const QKFrame& f) {
  return take_friend_frame(s, f, [&](core::ByteView b) {
    // Parsing into a local first means a throw leaves the server value and the three lists all
    // from the previous push, not a mix of old and new.
    rules::friends::Lists lists = rules::friends::parse_list(b);
    s.friend_server = lists.server;
    s.friend_buddies = std::move(lists.buddies);
    s.friend_guests = std::move(lists.guests);
    s.friend_blocked = std::move(lists.blocked);
  });
}

bool on_friend_notice(Session& s, const QKFrame& f) {
  return take_friend_frame(
      s, f, [&](core::ByteView b) { push_capped(s.friend_notices, rules::friends::parse_notice(b)); });
}

bool on_friend_mail(Session& s, const QKFrame& f) {
  // parse_mail runs before take_mail is entered, so a throw reaches neither the held box nor its
  // version.
  return take_friend_frame(s, f, [&](core::ByteView b) { take_mail(s, rules::friends::parse_mail(b)); });
}

bool on_marry_result(Session& s, const QKFrame& f) {
  return take_friend_frame(
      s, f, [&](core::ByteView b) { push_capped(s.marriage_results, rules::marriage::parse_result(b)); });
}

bool on_spouse(Session& s, const QKFrame& f) {
  return take_friend_frame(s, f, [&](core::ByteView b) {
    // The parse is complete before the tied assignment starts, so the id and the name change
    // together or not at all.
    std::tie(s.spouse_id, s.spouse_name) = rules::marriage::parse_spouse(b);
  });
}

bool on_wedding(Session& s, const QKFrame& f) {
  return take_friend_frame(s, f, [&](core::ByteView b) {
    rules::marriage::Wedding w = rules::marriage::parse_wedding(b);
    // Zero time left is the message that no wedding is running, so it clears the held one rather
    // than storing a deadline of now.
    if (w.left == 0) {
      s.wedding.reset();
    } else {
      // The time left is turned into a deadline on the session's own clock, so no further push is
      // needed to count it down. With 90 left at clock 1000, until is 1090.
      s.wedding = Wedding{s.clock() + w.left, std::move(w.a), std::move(w.b)};
    }
  });
}

bool on_search_result(Session& s, const QKFrame& f) {
  return take_friend_frame(s, f, [&](core::ByteView b) {
    // A single slot is held, so a later answer replaces an unread one. The version tells two
    // answers with equal contents apart, and it does not move when the parse throws.
    s.friend_search_result = rules::friends::parse_result(b);
    ++s.friend_search_version;
  });
}

bool on_history(Session& s, const QKFrame& f) {
  return take_friend_frame(s, f, [&](core::ByteView b) {
    s.friend_history = rules::friends::parse_history(b);
    ++s.friend_history_version;
  });
}

bool on_friend_info(Session& s, const QKFrame& f) {
  return take_friend_frame(s, f, [&](core::ByteView b) {
    s.friend_info = rules::friends::parse_info(b);
    ++s.friend_info_version;
  });
}

bool on_fireworks(Session& s, const QKFrame& f) {
  // An unreadable body shows here as an empty result instead of a DecodeError, so this reader does
  // without take_friend_frame and drops the frame with no log line.
  if (auto firework = proto::read_firework(f.body)) push_capped(s.fireworks, *firework);
  return true;
}

}  // namespace friend_frames

// ---- Friends --------------------------------------------------------------------------------

bool Session::friend_add(std::int64_t char_id) {
  // The id is narrowed inside the callable, so the conversion happens when _request builds the
  // body, not before the call. The lambdas here capture by reference, so _request has to run them
  // before the method returns.
  return _request("the friend add", OP_WORLD, SUB_FRIEND_ADD,
                  [&] { return rq::friend_add_body({exact_u32(char_id, "character id")}); });
}

bool Session::friend_remove(std::int64_t char_id) {
  return _request("the friend removal", OP_WORLD, SUB_FRIEND_REMOVE,
                  [&] { return rq::friend_remove_body({exact_u32(char_id, "character id")}); });
}

bool Session::friend_send(std::int64_t char_id, std::string_view text) {
  return _request("the friend message", OP_WORLD, SUB_FRIEND_SEND,
                  [&] { return rules::friends::send_body(exact_u32(char_id, "character id"), text); });
}

bool Session::friend_read(std::int64_t mail_id) {
  return _request("the friend message read", OP_WORLD, SUB_FRIEND_READ,
                  [&] { return rq::friend_read_body({exact_u32(mail_id, "message id")}); });
}

bool Session::friend_info_request(std::int64_t char_id) {
  return _request("the friend status request", OP_WORLD, SUB_FRIEND_INFO_REQUEST,
                  [&] { return rq::friend_info_request_body({exact_u32(char_id, "character id")}); });
}

bool Session::friend_settings(bool allow_add, bool refuse_msg) {
  return _request("the friend settings", OP_WORLD, SUB_FRIEND_SETTING, [&] {
    return rq::friend_setting_body({allow_add, refuse_msg});
  });
}

bool Session::friend_block(std::int64_t char_id, bool on) {
  return _request("the block", OP_WORLD, SUB_FRIEND_BLOCK, [&] {
    return rq::friend_block_body({exact_u32(char_id, "character id"), on});
  });
}

bool Session::friend_search(std::int64_t char_id, std::string_view name) {
  // Both the id and the name go into each search; nothing here chooses between them.
  return _request("the friend search", OP_WORLD, SUB_FRIEND_SEARCH,
                  [&] { return rules::friends::search_body(exact_u32(char_id, "character id"), name); });
}

bool Session::friend_history_request(std::int64_t char_id) {
  return _request("the mail history request", OP_WORLD, SUB_FRIEND_HISTORY_REQUEST,
                  [&] { return rq::friend_history_request_body({exact_u32(char_id, "character id")}); });
}

// ---- The mailbox -----------------------------------------------------------------------------

bool Session::post_request(std::int64_t action, std::int64_t letter_id, std::int64_t index) {
  return _request("the mailbox request", OP_WORLD, SUB_POST_REQUEST, [&] {
    // All three words are converted whatever the action, so an argument the action has no use for
    // must still fit 32 unsigned bits: 0 does, -1 does not.
    return rules::postbox::request_body(exact_u32(action, "mailbox action"),
                                        exact_u32(letter_id, "letter id"),
                                        exact_u32(index, "attachment index"));
  });
}

bool Session::send_letter(std::int64_t mail_slot, std::int64_t to_id, std::string_view to_name,
                          std::optional<std::int64_t> item_slot, std::int64_t gold, std::string_view subject,
                          std::string_view text) {
  return _request("the letter", OP_WORLD, SUB_POST_SEND, [&] {
    std::optional<std::int64_t> slot;
    // An absent slot stays nullopt, which keeps a letter with no item distinct from one attaching
    // slot 0.
    if (item_slot) slot = exact_u32(*item_slot, "attached slot");
    // C++ leaves the order of these argument conversions open, so with several bad values it is
    // not fixed which is met first. The attached slot, converted above, does come before them.
    return rules::postbox::send_body(exact_u32(mail_slot, "mail slot"), exact_u32(to_id, "recipient id"),
                                     to_name, slot, exact_u32(gold, "gold"), subject, text);
  });
}

// ---- Marriage ----------------------------------------------------------------------------------

bool Session::marry(std::int64_t npc_id) {
  return _request("the wedding request", OP_WORLD, SUB_MARRY,
                  [&] { return rq::marry_body({exact_u32(npc_id, "NPC id")}); });
}

bool Session::divorce(std::int64_t npc_id, std::int64_t kind) {
  return _request("the divorce", OP_WORLD, SUB_DIVORCE, [&] {
    // Inside braces the conversions run left to right, so the NPC id is converted before the kind.
    return rq::divorce_body({exact_u32(npc_id, "NPC id"), exact_u32(kind, "divorce kind")});
  });
}

bool Session::celebrate(std::int64_t npc_id) {
  return _request("the celebration", OP_WORLD, SUB_CELEBRATE,
                  [&] { return rq::celebrate_body({exact_u32(npc_id, "NPC id")}); });
}

bool Session::wedding_live() const {
  // Time running out does not itself clear wedding, so a set value alone does not mean one is
  // under way; ask this instead. The deadline is exclusive: with until at 1090, the answer is true
  // at 1089.9 and false at 1090.
  return wedding && clock() < wedding->until;
}

}  // namespace ks2::client::net::session
