// Every chat body parser over arbitrary bytes: SAY, LINE, LINK and MUTE STATE, the name
// field, and the text rules a received line passes through (link tokens, colour codes,
// the blink limit, cleaning, the word filter). None may crash, hang or grow without
// bound; what they give back keeps its promises.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bytes.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "rules/chat/mute.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A small word list so the filter's patterns are built and run.
  auto dir = std::filesystem::temp_directory_path() / ("ks2_fuzz_chat_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "slurs.json") << R"({"words": {"abc": ["a8c"], "snabbo": [], "\u574f\u86cb": []}})";
  ::setenv("KS2_SLURS_PATH", (dir / "slurs.json").c_str(), 1);
  ::setenv("KS2_SLURS_LIVE_PATH", (dir / "slurs_live.json").c_str(), 1);
  ::setenv("KS2_GMS_PATH", (dir / "gms.json").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::ByteView body(data, size);
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto say = chat::parse_say(body)) {
    check(say->text.size() <= chat::MAX_BYTES && !say->text.empty());
    check(core::text::valid_utf8(say->text) && core::text::valid_utf8(say->target));
    check(chat::channel_name(say->channel).has_value());
    // Built again, it parses again (a space the cut left at the end is trimmed then).
    auto again = chat::parse_say(chat::say_body(say->channel, say->text, say->target));
    check(again && again->text == chat::clean(say->text) && again->channel == say->channel);
  }
  if (auto line = chat::parse_line(body)) {
    check(core::text::valid_utf8(line->text) && core::text::valid_utf8(line->from_name));
    chat::plain_links(line->text);
    chat::has_slur(line->text);
    chat::line_body(line->channel, line->from_id, line->from_name, line->text, line->to_id, line->stamp,
                    line->flags);
  }
  if (auto link = chat::parse_link(body)) check(link->payload.size() + 8 == size);
  if (auto state = chat::parse_mute_state(body)) {
    auto again = chat::parse_mute_state(chat::mute_state_body(*state));
    check(again && *again == *state);
  }

  std::string name = charnames::decode(body.first(std::min<std::size_t>(size, 16)));
  check(core::text::valid_utf8(name));
  check(charnames::encode(name, 16).size() == 16);
  charnames::refusal(name);

  std::string cleaned = chat::clean(text);
  check(cleaned.size() <= chat::MAX_BYTES && core::text::valid_utf8(cleaned));
  std::string stripped = chat::strip_codes(text);
  check(stripped.size() <= size);
  chat::limit_blink(static_cast<std::int64_t>(size % 9), text);
  chat::plain_links(text);
  chat::name_has_slur(text);
  chat::candidates(text);
  return 0;
}
