/*
 * Packs the mailbox's messages into body bytes and unpacks them again. Each builder writes its
 * fields in the order its reader takes them, with no tags between them, so a change to one needs
 * the same change in the other. Stored letters arrive as JSON and pass through the checked member
 * readers before anything of them is written; the other builders take plain arguments. Names and
 * texts go through one shared pair of helpers per kind, and nothing is kept between calls.
 */
#include "rules/postbox_wire.h"

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/common/table_value.h"

namespace ks2::rules::postbox {

namespace {

using core::Json;

// The result refers into `record`, so it is good only while that record lives. Only a missing key
// is refused here: a member that is present but null passes on to the caller.
const Json& need(const Json& record, std::string_view key, std::string_view what) {
  if (!record.is_object()) throw core::ValueError(std::string(what) + " is not a record");
  const auto it = record.find(key);
  if (it == record.end()) throw core::ValueError(std::string(what) + " lacks \"" + std::string(key) + "\"");
  return *it;
}

std::uint32_t u32_member(const Json& record, std::string_view key, std::string_view what) {
  const Json& v = need(record, key, what);
  const auto n = table_value::whole(v);
  if (!n) throw core::ValueError(std::string(what) + " \"" + std::string(key) + "\" is not a whole number");
  return core::checked_u32(*n, std::string(what) + " " + std::string(key));
}

// A value that is not a string goes out as its JSON text, so a subject stored as the number 42 is
// sent as "42" instead of failing the letter.
std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

void put_name(core::ByteWriter& w, std::string_view name) {
  w.bytes(core::ByteView(charnames::encode(name, NAME_WIDTH)));
}

// A text field: the first 2000 bytes (a cut may split a character; the reader shows one
// replacement character for it). design name: _str16; `put_name` is the 16-byte _name.
void put_text(core::ByteWriter& w, std::string_view text) {
  // The cut must come before the cast: uncut, a text of 70000 bytes would write a count of 4464
  // (70000 - 65536) with all its bytes behind it, and the reader would lose its place.
  const std::string_view cut = text.substr(0, std::min(text.size(), TEXT_FIELD_MAX));
  w.u16(static_cast<std::uint16_t>(cut.size()));
  w.bytes(cut);
}

std::string read_text(core::ByteReader& r) {
  const std::uint16_t n = r.u16();
  // A count larger than the rest of the body is lowered to what is left: 500 announced with 120
  // bytes remaining reads 120. A field that follows then finds nothing and throws.
  const std::size_t take = std::min<std::size_t>(n, r.remaining());
  return core::text::to_valid_utf8(core::as_chars(r.bytes(take)));
}

std::string read_name(core::ByteReader& r) {
  return charnames::decode(r.bytes(NAME_WIDTH));
}

// Field order here is what the loop in parse_box expects. A throw from any member passes through
// box_body too, so one bad letter fails the whole listing.
core::Bytes letter_record(const Json& letter) {
  constexpr std::string_view what = "letter";
  core::ByteWriter w;
  w.u32(u32_member(letter, "id", what)).u32(u32_member(letter, "from_id", what));
  w.u32(u32_member(letter, "sent", what)).u32(u32_member(letter, "opened", what));
  put_name(w, text_form(need(letter, "from_name", what)));
  put_text(w, text_form(need(letter, "subject", what)));
  put_text(w, text_form(need(letter, "text", what)));
  const Json& rows = need(letter, "attachments", what);
  if (!rows.is_array()) throw core::ValueError("letter \"attachments\" is not a list");
  w.u32(core::checked_u32(static_cast<std::int64_t>(rows.size()), "attachment count"));
  for (const Json& row : rows) {
    constexpr std::string_view row_what = "attachment";
    w.u32(u32_member(row, "kind", row_what))
        .u32(u32_member(row, "type", row_what))
        .u32(u32_member(row, "qty", row_what));
  }
  return w.take();
}

}  // namespace

// The cut comes after the joining, so surplus blanks do not use up the limit: "a   b" with a limit
// of 3 stays "a b".
std::string clean_text(std::string_view text, std::size_t limit) {
  return core::text::prefix(core::text::join(core::text::split_ws(text), " "), limit);
}

core::Bytes box_body(const std::vector<Json>& letters, bool fresh) {
  core::ByteWriter w;
  // The second word holds the place of the letter count, unknown until the loop ends and patched
  // in at byte 4.
  w.u32(fresh ? 1 : 0).u32(0);
  std::uint32_t count = 0;
  for (const Json& letter : letters) {
    const core::Bytes record = letter_record(letter);
    // Each record is built whole before it is measured, so no letter goes out in part. A letter
    // with both texts full and no attachments takes 4040 bytes; 16 of them make 64648 with the
    // head, and a 17th would pass the 65527 allowed. Stopping, not skipping, keeps the sent
    // letters an unbroken run from the front.
    if (w.size() + record.size() > FRAME_BODY_MAX) {
      core::log::get("ks2.postbox")
          ->info("postbox: a listing holds {} of {} letters; the rest would not fit one frame", count,
                 letters.size());
      break;
    }
    w.bytes(core::ByteView(record));
    ++count;
  }
  w.patch_u32(4, count);
  return w.take();
}

Listing parse_box(core::ByteView body) {
  core::ByteReader r(body);
  Listing out;
  out.fresh = r.u32() != 0;
  const std::uint32_t count = r.u32();
  // The count is not used to reserve memory. One larger than the body really holds ends in a
  // DecodeError at the first missing field, and no partial listing is returned.
  for (std::uint32_t i = 0; i < count; ++i) {
    ListedLetter l;
    l.id = r.u32();
    l.from_id = r.u32();
    l.sent = r.u32();
    l.opened = r.u32();
    l.from_name = read_name(r);
    l.subject = read_text(r);
    l.text = read_text(r);
    const std::uint32_t rows = r.u32();
    for (std::uint32_t j = 0; j < rows; ++j) {
      ListedAttachment a;
      a.kind = r.u32();
      a.type = r.u32();
      a.qty = r.u32();
      l.attachments.push_back(a);
    }
    out.letters.push_back(std::move(l));
  }
  return out;
}

// The arguments are 64 bits wide so that a negative or oversized figure reaches checked_u32 and is
// refused, not wrapped on the way in.
core::Bytes request_body(std::int64_t action, std::int64_t letter_id, std::int64_t index) {
  core::ByteWriter w;
  w.u32(core::checked_u32(action, "action"))
      .u32(core::checked_u32(letter_id, "letter id"))
      .u32(core::checked_u32(index, "index"));
  return w.take();
}

BoxRequest parse_request(core::ByteView body) {
  core::ByteReader r(body);
  BoxRequest q;
  q.action = r.u32();
  q.letter_id = r.u32();
  q.index = r.u32();
  return q;
}

// The fixed part is 4 + 4 + 16 + 4 + 4 bytes, and the two text counts bring it to SEND_FIXED, 36.
// The name field is written even when an id is given.
core::Bytes send_body(std::int64_t mail_slot, std::optional<std::int64_t> to_id, std::string_view to_name,
                      std::optional<std::int64_t> item_slot, std::int64_t gold, std::string_view subject,
                      std::string_view text) {
  core::ByteWriter w;
  w.u32(core::checked_u32(mail_slot, "mail slot")).u32(core::checked_u32(to_id.value_or(0), "recipient id"));
  put_name(w, to_name);
  // Slot 0 can be a real slot, so "no item" has a marker of its own, unlike the recipient id,
  // where 0 stands for none.
  w.u32(item_slot ? core::checked_u32(*item_slot, "item slot") : NO_STACK)
      .u32(core::checked_u32(gold, "gold"));
  // Two limits apply in turn: clean_text counts characters, put_text counts bytes.
  put_text(w, clean_text(subject, SUBJECT_MAX));
  put_text(w, clean_text(text, TEXT_MAX));
  return w.take();
}

Sent parse_send(core::ByteView body) {
  core::ByteReader r(body);
  Sent s;
  s.mail_slot = r.u32();
  s.to_id = r.u32();
  s.to_name = core::text::strip(read_name(r));
  const std::uint32_t slot = r.u32();
  // The marker leaves `item_slot` empty, so callers test the optional and do not compare with
  // NO_STACK.
  if (slot != NO_STACK) s.item_slot = slot;
  s.gold = r.u32();
  s.subject = clean_text(read_text(r), SUBJECT_MAX);
  s.text = clean_text(read_text(r), TEXT_MAX);
  return s;
}

// The line is not cleaned, only cut to the text field's size, so its spacing arrives as given.
core::Bytes result_body(bool ok, std::string_view line) {
  core::ByteWriter w;
  w.u32(ok ? 1 : 0);
  put_text(w, line);
  return w.take();
}

std::pair<bool, std::string> parse_result(core::ByteView body) {
  core::ByteReader r(body);
  const bool ok = r.u32() != 0;
  return {ok, read_text(r)};
}

}  // namespace ks2::rules::postbox
