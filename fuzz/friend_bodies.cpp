// The friend and marriage bodies from any bytes: each reader reads or fails with
// core::DecodeError (a body too short for its head); rows stop at the body's end.
#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/friends/wire.h"
#include "rules/marriage/wire.h"

namespace friends = ks2::rules::friends;
namespace marriage = ks2::rules::marriage;

// Each reader gets the same whole body in its own guarded call, so a DecodeError from one ends
// that call alone and the next still runs. Any other exception passes through and stops the
// fuzzer.
template <class Fn>
void reads(Fn&& fn) {
  try {
    fn();
  } catch (const ks2::core::DecodeError&) {
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body{data, size};
  reads([&] {
    const auto lists = friends::parse_list(body);
    // The three lists share one body, so the bound is on their sum. The division rounds down: a
    // body shorter than one ROW must give three empty lists.
    check(lists.buddies.size() + lists.guests.size() + lists.blocked.size() <= size / friends::ROW);
  });
  reads([&] { check(ks2::core::text::valid_utf8(friends::parse_notice(body).name)); });
  reads([&] {
    for (const auto& m : friends::parse_mail(body)) check(ks2::core::text::valid_utf8(m.text));
  });
  reads([&] { (void)friends::parse_info(body); });
  reads([&] { (void)friends::parse_result(body); });
  reads([&] { check(friends::parse_history(body).rows.size() <= size / friends::HISTORY_ROW); });
  reads([&] {
    const auto [to, text] = friends::parse_send(body);
    // The length is taken only once the text has passed as valid UTF-8.
    check(ks2::core::text::valid_utf8(text) && ks2::core::text::length(text) <= friends::MESSAGE_MAX);
  });
  reads([&] { check(ks2::core::text::valid_utf8(friends::parse_search(body).second)); });
  // No value is checked from here on: these readers need only return or throw DecodeError.
  reads([&] { (void)marriage::parse_result(body); });
  reads([&] { (void)marriage::parse_spouse(body); });
  reads([&] { (void)marriage::parse_wedding(body); });
  return 0;
}
