/*
 * Converts friend packet bodies to records and back, the `parse_` functions reading what the
 * `_body` functions write. A parser first demands its fixed head through `need`, then walks the
 * rows until either the announced count or the bytes run out, so a count that is too large yields
 * fewer rows instead of a read past the end. Names sit in fields of NAME_WIDTH bytes; message
 * texts in lists follow a 16-bit length. Both sides must agree on field order and offsets, so a
 * change to one needs the same change in its partner.
 */
#include "rules/friends/wire.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "proto/requests/world.h"
#include "rules/charnames.h"

namespace ks2::rules::friends {

namespace {

// The design's `_unname` of the friends' bodies; their `_name` is charnames::encode at
// NAME_WIDTH, as each body below writes it.
std::string name_of(core::ByteView raw) {
  return charnames::decode(raw);
}

// Bytes that do not form valid UTF-8 are dropped, which also covers a character cut in half at the
// end of a clipped text.
std::string text_of(core::ByteView raw) {
  return core::text::drop_invalid_utf8(
      std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
}

void need(core::ByteView body, std::size_t n, std::string_view what) {
  if (body.size() < n) throw core::DecodeError(std::string(what) + " body is too short");
}

// The bytes [off, off + n) that lie inside the body.
core::ByteView clip(core::ByteView body, std::uint64_t off, std::uint64_t n) {
  // This test also keeps the subtraction below from wrapping. With a 10-byte body, off 8 and n 5
  // give the last 2 bytes; off 10 gives none.
  if (off >= body.size()) return {};
  return body.subspan(static_cast<std::size_t>(off),
                      static_cast<std::size_t>(std::min<std::uint64_t>(n, body.size() - off)));
}

Info read_info(core::ByteView body) {
  core::ByteReader r(body);
  Info out;
  // Ten 32-bit fields in wire order take 40 bytes, which is why the name starts at 40. `info_body`
  // writes the same order.
  for (std::uint32_t* f : {&out.id, &out.level, &out.reborn, &out.cls, &out.gender, &out.title, &out.points,
                           &out.friendship, &out.relation, &out.online}) {
    *f = r.u32();
  }
  out.name = name_of(clip(body, 40, NAME_WIDTH));
  // Guild and spouse are read only when their whole field is there, ending at 72 and 88;
  // `parse_result` may pass a record that stops after the name, and they then stay empty.
  if (body.size() >= 72) out.guild = name_of(body.subspan(56, NAME_WIDTH));
  if (body.size() >= 88) out.spouse = name_of(body.subspan(72, NAME_WIDTH));
  return out;
}

}  // namespace

std::string clean_text(std::string_view text) {
  std::string joined;
  // Splitting and rejoining trims the ends and shrinks each gap to one space, so "  hi   there "
  // becomes "hi there" and blank text becomes empty. The cut comes last, so spare spaces do not
  // use up MESSAGE_MAX.
  for (const std::string& word : core::text::split_ws(core::text::to_valid_utf8(text))) {
    if (!joined.empty()) joined.push_back(' ');
    joined += word;
  }
  return core::text::prefix(joined, MESSAGE_MAX);
}

Lists parse_list(core::ByteView body) {
  need(body, 8, "friend list");
  Lists out;
  out.server = core::load_u32(body.data());
  const std::uint64_t count = core::load_u32(body.data() + 4);
  std::uint64_t off = 8;
  // The 64-bit offset cannot overflow however large the count is, and a partial row at the end is
  // ignored.
  for (std::uint64_t i = 0; i < count && off + ROW <= body.size(); ++i, off += ROW) {
    const std::uint8_t* p = body.data() + off;
    Entry e{core::load_u32(p), name_of(body.subspan(static_cast<std::size_t>(off) + 12, NAME_WIDTH)),
            core::load_u32(p + 8) != 0};
    switch (core::load_u32(p + 4)) {
      case KIND_BUDDY:
        out.buddies.push_back(std::move(e));
        break;
      case KIND_GUEST:
        out.guests.push_back(std::move(e));
        break;
      case KIND_BLOCKED:
        out.blocked.push_back(std::move(e));
        break;
      // A row of an unknown kind is skipped; the offset still moves on, so the rows after it stay
      // aligned.
      default:
        break;
    }
  }
  return out;
}

Notice parse_notice(core::ByteView body) {
  need(body, 8, "friend notice");
  Notice out{core::load_u32(body.data()), core::load_u32(body.data() + 4), {}};
  // The name is optional: a body under 24 bytes still gives a notice, with an empty name.
  if (body.size() >= 24) out.name = name_of(body.subspan(8, NAME_WIDTH));
  return out;
}

std::vector<Message> parse_mail(core::ByteView body) {
  need(body, 4, "friend mail");
  std::vector<Message> out;
  const std::uint64_t count = core::load_u32(body.data());
  std::uint64_t off = 4;
  for (std::uint64_t i = 0; i < count && off + MAIL_HEAD <= body.size(); ++i) {
    const std::uint8_t* p = body.data() + off;
    Message m{core::load_u32(p),
              core::load_u32(p + 4),
              core::load_u32(p + 8),
              name_of(body.subspan(static_cast<std::size_t>(off) + 12, NAME_WIDTH)),
              {}};
    const std::uint64_t length = core::load_u16(p + 28);
    m.text = text_of(clip(body, off + MAIL_HEAD, length));
    out.push_back(std::move(m));
    // Advances by the announced length, not by the bytes found. If a row announces 20 and only 5
    // remain, its text is those 5 and the offset lands past the end, which stops the loop.
    off += MAIL_HEAD + length;
  }
  return out;
}

Info parse_info(core::ByteView body) {
  need(body, INFO_RECORD, "friend info");
  return read_info(body);
}

std::optional<Info> parse_result(core::ByteView body) {
  need(body, 4, "friend search result");
  // A leading 0 means nobody was found. Otherwise 60 bytes are needed: 4 for this flag, 40 for the
  // numbers and 16 for the name.
  if (core::load_u32(body.data()) == 0 || body.size() < 60) return std::nullopt;
  return read_info(body.subspan(4));
}

History parse_history(core::ByteView body) {
  need(body, HISTORY_HEAD, "friend history");
  History out{core::load_u32(body.data()), name_of(body.subspan(4, NAME_WIDTH)), {}};
  const std::uint64_t count = core::load_u32(body.data() + 20);
  std::uint64_t off = HISTORY_HEAD;
  for (std::uint64_t i = 0; i < count && off + HISTORY_ROW <= body.size(); ++i) {
    const std::uint8_t* p = body.data() + off;
    const std::uint64_t length = core::load_u16(p + 8);
    out.rows.push_back(
        {core::load_u32(p), core::load_u32(p + 4), text_of(clip(body, off + HISTORY_ROW, length))});
    // As in `parse_mail`, a text cut off by the end of the body makes its row the last one.
    off += HISTORY_ROW + length;
  }
  return out;
}

std::pair<std::uint32_t, std::string> parse_send(core::ByteView body) {
  need(body, 4, "friend message");
  // The text has no length of its own and runs to the end of the body. It is cleaned on arrival,
  // whatever the sender did.
  return {core::load_u32(body.data()), clean_text(text_of(body.subspan(4)))};
}

std::pair<std::uint32_t, std::string> parse_search(core::ByteView body) {
  need(body, 4, "friend search");
  // The name is clipped rather than demanded, so a short or missing field gives a shorter or empty
  // name, not an error.
  return {core::load_u32(body.data()), core::text::strip(name_of(clip(body, 4, NAME_WIDTH)))};
}

core::Bytes send_body(std::uint32_t to_id, std::string_view text) {
  core::ByteWriter w;
  w.u32(to_id).bytes(clean_text(text));
  return w.take();
}

core::Bytes search_body(std::uint32_t char_id, std::string_view name) {
  core::ByteWriter w;
  w.u32(char_id).bytes(charnames::encode(name, NAME_WIDTH));
  return w.take();
}

core::Bytes settings_body(bool allow_add, bool refuse_msg) {
  return proto::requests::friend_setting_body({allow_add, refuse_msg});
}

core::Bytes block_body(std::uint32_t char_id, bool on) {
  return proto::requests::friend_block_body({char_id, on});
}

core::Bytes history_request_body(std::uint32_t char_id) {
  return proto::requests::friend_history_request_body({char_id});
}

core::Bytes list_body(const Lists& lists) {
  core::ByteWriter w;
  // The count covers all three tabs, since their rows follow in a single run; the kind in each row
  // lets `parse_list` sort them out again.
  const std::size_t n = lists.buddies.size() + lists.guests.size() + lists.blocked.size();
  w.u32(lists.server).u32(static_cast<std::uint32_t>(n));
  const auto rows = [&](const std::vector<Entry>& tab, std::uint32_t kind) {
    for (const Entry& e : tab)
      w.u32(e.id).u32(kind).u32(e.online ? 1 : 0).bytes(charnames::encode(e.name, NAME_WIDTH));
  };
  rows(lists.buddies, KIND_BUDDY);
  rows(lists.guests, KIND_GUEST);
  rows(lists.blocked, KIND_BLOCKED);
  return w.take();
}

core::Bytes notice_body(const Notice& notice) {
  core::ByteWriter w;
  w.u32(notice.code).u32(notice.other_id).bytes(charnames::encode(notice.name, NAME_WIDTH));
  return w.take();
}

core::Bytes mail_body(const std::vector<Message>& box) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(box.size()));
  for (const Message& m : box) {
    // Cleaned before it is measured, because the length must match the bytes written or the reader
    // loses its place in the following rows. The 16-bit length holds only while MESSAGE_MAX keeps
    // a cleaned text below 65,536 bytes.
    const std::string text = clean_text(m.text);
    w.u32(m.id).u32(m.from).u32(m.time).bytes(charnames::encode(m.name, NAME_WIDTH));
    w.u16(static_cast<std::uint16_t>(text.size())).bytes(text);
  }
  return w.take();
}

core::Bytes history_body(std::uint32_t other_id, std::string_view other_name,
                         const std::vector<HistoryRow>& rows) {
  core::ByteWriter w;
  w.u32(other_id)
      .bytes(charnames::encode(other_name, NAME_WIDTH))
      .u32(static_cast<std::uint32_t>(rows.size()));
  for (const HistoryRow& r : rows) {
    // The length is again taken from the cleaned text, not from the stored one.
    const std::string text = clean_text(r.text);
    w.u32(r.from).u32(r.time).u16(static_cast<std::uint16_t>(text.size())).bytes(text);
  }
  return w.take();
}

core::Bytes info_body(const Info& info) {
  core::ByteWriter w;
  for (const std::uint32_t f : {info.id, info.level, info.reborn, info.cls, info.gender, info.title,
                                info.points, info.friendship, info.relation, info.online})
    w.u32(f);
  w.bytes(charnames::encode(info.name, NAME_WIDTH))
      .bytes(charnames::encode(info.guild, NAME_WIDTH))
      .bytes(charnames::encode(info.spouse, NAME_WIDTH));
  return w.take();
}

core::Bytes result_body(const std::optional<Info>& info) {
  // A record equal to a default `Info` counts as nobody found and is sent as the bare 0, which
  // `parse_result` reads back as nullopt.
  if (!info || *info == Info{}) return core::ByteWriter().u32(0).take();
  core::ByteWriter w;
  w.u32(1).bytes(info_body(*info));
  return w.take();
}

}  // namespace ks2::rules::friends
