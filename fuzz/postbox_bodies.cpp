// The mailbox's four readers over arbitrary bytes: they fail only with a decode error, and
// what they read builds again within the layout's limits.
#include <cstdint>

#include "core/bytes.h"
#include "core/error.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/postbox_wire.h"

using namespace ks2;
using namespace ks2::rules;

// The listing's header, and a letter record without its texts and rows.
constexpr std::size_t LIST_HEAD = 8;
constexpr std::size_t LETTER_FIXED = 40;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  try {
    const postbox::Listing l = postbox::parse_box(body);
    check(l.letters.size() * LETTER_FIXED + LIST_HEAD <= size);
    for (const auto& letter : l.letters)
      check(core::text::valid_utf8(letter.subject) && core::text::valid_utf8(letter.text));
  } catch (const core::DecodeError&) {
  }
  try {
    const postbox::Sent s = postbox::parse_send(body);
    check(core::text::length(s.subject) <= postbox::SUBJECT_MAX &&
          core::text::length(s.text) <= postbox::TEXT_MAX);
    const core::Bytes again = postbox::send_body(
        s.mail_slot, s.to_id, s.to_name,
        s.item_slot ? std::optional<std::int64_t>(*s.item_slot) : std::nullopt, s.gold, s.subject, s.text);
    const postbox::Sent back = postbox::parse_send(core::ByteView(again));
    // Cleaning twice may still drop a blank the first cut left at the end; nothing else moves.
    check(back.item_slot == s.item_slot && back.gold == s.gold &&
          back.subject == postbox::clean_text(s.subject, postbox::SUBJECT_MAX));
    check(core::text::length(back.text) <= postbox::TEXT_MAX);
  } catch (const core::DecodeError&) {
  }
  try {
    postbox::parse_request(body);
  } catch (const core::DecodeError&) {
    check(size < 12);
  }
  try {
    const auto [ok, line] = postbox::parse_result(body);
    check(core::text::valid_utf8(line));
  } catch (const core::DecodeError&) {
    check(size < 6);
  }
  return 0;
}
