/*
 * Builds and parses the chat bodies and holds the text rules around them: cleaning, link tokens,
 * colour codes, blinking, local reach and find announcements. Each body is a fixed head of 32-bit
 * numbers, with a GBK name field in the say and line bodies, and the text or payload takes all the
 * bytes that remain, with no length of its own. Parsers check the head's size before loading from
 * it and answer nothing for a short body. The compiled patterns and the settings paths are shared
 * state, each behind its own mutex.
 */
#include "rules/chat/chat.h"

#include <re2/re2.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/arith.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/announcements.h"
#include "rules/charnames.h"
#include "rules/chat/mute.h"
#include "rules/common/data_dir.h"
#include "rules/gems/table.h"

namespace ks2::rules::chat {

namespace {

// UTF-8 with every undecodable byte dropped.
std::string utf8_dropping_bad(std::string_view bytes) {
  if (core::text::valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto b = static_cast<unsigned char>(bytes[i]);
    // The lead byte tells the length: 0xE4 starts three bytes, while a stray continuation byte
    // gives 0 and is dropped.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n > 0 && i + n <= bytes.size() && core::text::valid_utf8(bytes.substr(i, n))) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // Only one byte is skipped, so good text right after a broken sequence survives: 0xE4
      // followed by "A" loses the 0xE4 and keeps the "A".
      ++i;
    }
  }
  return out;
}

// design name: _name_bytes
std::string name_bytes_of(std::string_view name) {
  core::Bytes b = charnames::encode(name, NAME_WIDTH);
  return std::string(b.begin(), b.end());
}

std::string name_of(core::ByteView raw) {
  return charnames::decode(raw);
}

const re2::RE2& compiled(const std::string_view pattern) {
  // Each of the three patterns is compiled once; RE2 objects are safe to share.
  static std::mutex m;
  static std::vector<std::pair<std::string_view, std::unique_ptr<re2::RE2>>> cache;
  std::lock_guard lock(m);
  for (auto& [p, re] : cache) {
    // Patterns are told apart by address, not by text, so callers must pass constants that live as
    // long as the program.
    if (p.data() == pattern.data()) return *re;
  }
  auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()));
  // The vector may move its entries as it grows, but each RE2 stays where it is on the heap, so
  // references handed out earlier remain good.
  cache.emplace_back(pattern, std::move(re));
  return *cache.back().second;
}

std::string replace_tokens(std::string_view text, const re2::RE2& re, int name_group) {
  std::string out;
  re2::StringPiece input(text.data(), text.size());
  // Room for the whole match and three captures; a pattern with more groups would need a larger
  // array.
  re2::StringPiece groups[4];
  std::size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(input, pos, text.size(), re2::RE2::UNANCHORED, groups, re.NumberOfCapturingGroups() + 1)) {
    // The match points into `text` itself, which is what makes this subtraction a valid offset.
    std::size_t start = static_cast<std::size_t>(groups[0].data() - text.data());
    out.append(text.substr(pos, start - pos));
    out += '[';
    out.append(groups[name_group].data(), groups[name_group].size());
    out += ']';
    pos = start + groups[0].size();
    if (groups[0].empty()) break;  // the tokens are never empty; guard anyway
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

}  // namespace

// ---- Vocabulary ------------------------------------------------------------------

std::optional<std::string_view> channel_name(std::int64_t channel) {
  for (const auto& [id, name] : NAMES) {
    if (id == channel) return name;
  }
  return std::nullopt;
}

double channel_seconds(std::int64_t channel) {
  for (const auto& [id, seconds] : CHANNEL_SECONDS) {
    if (id == channel) return seconds;
  }
  return RATE_SECONDS;
}

namespace {

std::filesystem::path env_path(const char* var, const char* file) {
  const char* v = std::getenv(var);
  // A variable set to nothing counts as unset and falls back to the data directory.
  if (v != nullptr && *v != '\0') return v;
  return data_dir::get() / file;
}

std::mutex g_paths_mutex;
// Callers must hold g_paths_mutex while they use the returned reference.
std::optional<Paths>& paths_ref() {
  static std::optional<Paths> p;
  return p;
}

}  // namespace

// The environment is read on the first call and the result kept until reload_settings clears it.
// The reference points into that shared value, so it must not be held across a reload.
const Paths& paths() {
  std::lock_guard lock(g_paths_mutex);
  auto& p = paths_ref();
  if (!p) {
    p = Paths{env_path("KS2_GMS_PATH", "gms.json"), env_path("KS2_SLURS_PATH", "slurs.json"),
              env_path("KS2_SLURS_LIVE_PATH", "slurs_live.json")};
  }
  return *p;
}

namespace testing {
void reload_settings() {
  {
    // The inner block frees the mutex before the mute settings are reloaded, so the two steps
    // never hold it together.
    std::lock_guard lock(g_paths_mutex);
    paths_ref().reset();
  }
  reload_mute_wait_scale();
}
}  // namespace testing

// ---- Bodies ----------------------------------------------------------------------

std::string clean(std::string_view text) {
  std::u32string kept;
  for (char32_t c : core::text::to_u32(text)) {
    if (c == U' ' || core::text::is_printable(c)) kept.push_back(c);
  }
  // After the filter the ASCII space is the only blank left.
  std::size_t b = kept.find_first_not_of(U' ');
  if (b == std::u32string::npos) return {};
  std::size_t e = kept.find_last_not_of(U' ');
  std::string out = core::text::from_u32(std::u32string_view(kept).substr(b, e - b + 1));
  // The cut comes after the conversion back to UTF-8 because the limit counts bytes, not
  // characters.
  return std::string(core::text::cut_bytes(out, MAX_BYTES));
}

core::Bytes say_body(std::int64_t channel, std::string_view text, std::string_view target) {
  core::ByteWriter w;
  w.u32(core::checked_u32(channel, "channel"));
  w.bytes(name_bytes_of(target));
  w.bytes(clean(text));
  return w.take();
}

std::optional<Say> parse_say(core::ByteView body) {
  // A body of exactly this size passes here but has no text, so the last check turns it away.
  if (body.size() < 4 + NAME_WIDTH) return std::nullopt;
  Say s;
  s.channel = core::load_u32(body.data());
  s.target = name_of(body.subspan(4, NAME_WIDTH));
  // Undecodable bytes go first, then the text gets the same cleaning as in say_body, so the result
  // does not depend on how the sender built the body.
  s.text = clean(utf8_dropping_bad(core::as_chars(body.subspan(4 + NAME_WIDTH))));
  if (!channel_name(s.channel) || s.text.empty()) return std::nullopt;
  return s;
}

core::Bytes line_body(std::int64_t channel, std::int64_t from_id, std::string_view from_name,
                      std::string_view text, std::int64_t to_id, std::int64_t stamp, std::int64_t flags) {
  core::ByteWriter w;
  w.u32(core::checked_u32(channel, "channel"));
  w.u32(core::checked_u32(from_id, "from_id"));
  w.bytes(name_bytes_of(from_name));
  w.u32(core::checked_u32(to_id, "to_id"));
  w.u32(core::checked_u32(stamp, "stamp"));
  w.u32(core::checked_u32(flags, "flags"));
  w.bytes(clean(text));
  return w.take();
}

std::optional<Line> parse_line(core::ByteView body) {
  // 8 + 16 + 12 = 36 bytes. The offsets 24, 28 and 32 below are written out as numbers and fit
  // only a NAME_WIDTH of 16, so the two must change together.
  constexpr std::size_t head = 8 + NAME_WIDTH + 12;
  if (body.size() < head) return std::nullopt;
  Line l;
  l.channel = core::load_u32(body.data());
  l.from_id = core::load_u32(body.data() + 4);
  l.from_name = name_of(body.subspan(8, NAME_WIDTH));
  l.to_id = core::load_u32(body.data() + 24);
  l.stamp = core::load_u32(body.data() + 28);
  l.flags = core::load_u32(body.data() + 32);
  // Unlike parse_say, this neither cleans the text nor checks the channel; line_body has already
  // cleaned what it wrote, and an empty text is accepted.
  l.text = utf8_dropping_bad(core::as_chars(body.subspan(head)));
  return l;
}

core::Bytes link_body(std::int64_t link_id, std::int64_t kind, core::ByteView payload) {
  core::ByteWriter w;
  w.u32(core::checked_u32(link_id, "link_id"));
  w.u32(core::checked_u32(kind, "kind"));
  w.bytes(payload);
  return w.take();
}

std::optional<Link> parse_link(core::ByteView body) {
  if (body.size() < 8) return std::nullopt;
  Link l;
  l.link_id = core::load_u32(body.data());
  l.kind = core::load_u32(body.data() + 4);
  auto rest = body.subspan(8);
  // The payload is copied, so the Link may outlive `body`; a body of just 8 bytes gives an empty
  // one.
  l.payload.assign(rest.begin(), rest.end());
  return l;
}

// ---- Link tokens -----------------------------------------------------------------

const re2::RE2& draft_link_re() {
  return compiled(DRAFT_LINK_RE);
}
const re2::RE2& say_link_re() {
  return compiled(SAY_LINK_RE);
}
const re2::RE2& line_link_re() {
  return compiled(LINE_LINK_RE);
}

std::string plain_links(std::string_view text) {
  // The item's name is the second capture in a line token and the first in a draft token, hence
  // the different group numbers. The second pass reads the output of the first.
  std::string once = replace_tokens(text, line_link_re(), 2);
  return replace_tokens(once, draft_link_re(), 1);
}

// ---- Colour codes and blinking ---------------------------------------------------

bool code_at(std::string_view text, std::size_t i) {
  // A '#' at the very end has no letter after it and counts as plain text.
  if (i + 1 >= text.size() || text[i] != '#') return false;
  switch (text[i + 1]) {
    case 'Y':
    case 'G':
    case 'R':
    case 'B':
    case 'W':
    case 'E':
    case 'P':
    case 'O':
    case 'N':
    case 'S':
    case 'y':
    case 'g':
    case 'r':
    case 'b':
    case 'w':
    case 'e':
    case 'p':
    case 'o':
    case 'n':
    case 's':
      return true;
    default:
      return false;
  }
}

std::string strip_codes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (code_at(text, i)) {
      i += 2;
    } else {
      // Copying byte by byte is enough, as '#' never occurs inside a longer UTF-8 character.
      out += text[i++];
    }
  }
  return out;
}

std::string limit_blink(std::int64_t channel, std::string_view text) {
  // With no blink code in either case there is nothing to limit, and the text goes back unchanged.
  if (core::text::ascii_lower(text).find("#s") == std::string::npos) return std::string(text);
  bool no_blink = false;
  for (auto c : NO_BLINK_CHANNELS) no_blink = no_blink || c == channel;
  std::string out;
  int runs = 0;
  bool blinking = false;
  int shown = 0;
  std::string colour;
  std::size_t i = 0;
  while (i < text.size()) {
    if (code_at(text, i)) {
      std::string_view code = text.substr(i, 2);
      // Clearing bit 0x20 makes the letter a capital ('s' 0x73 becomes 'S' 0x53); code_at has
      // already made sure it is a letter.
      char letter = static_cast<char>(code[1] & ~0x20);
      i += 2;
      if (letter == 'S') {
        // The code is dropped from the output. One that comes while a run is blinking must not
        // reset `shown`, or repeated codes would stretch the run past its limit.
        if (no_blink || runs >= BLINK_RUNS || blinking) continue;
        ++runs;
        blinking = true;
        shown = 0;
        out += code;
      } else if (letter == 'E' || letter == 'N') {
        // Both codes end the run and forget the colour; a plain colour code leaves the blinking
        // and its count going.
        blinking = false;
        colour.clear();
        out += code;
      } else {
        colour = code;
        out += code;
      }
      continue;
    }
    // A shown character: one whole UTF-8 character.
    std::size_t n = 1;
    auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0xC0) {
      n = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
      if (i + n > text.size()) n = 1;
      for (std::size_t k = 1; k < n; ++k) {
        // A broken or cut sequence falls back to a single byte, which is copied and counted alone;
        // setting `n` to 1 also ends the loop.
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) n = 1;
      }
    }
    if (blinking) {
      // Tested before the character is written, so exactly BLINK_MAX_CHARS characters blink and
      // the next one follows the "#N". That code resets the colour too, so the last colour code is
      // written again after it.
      if (shown >= BLINK_MAX_CHARS) {
        out += "#N";
        out += colour;
        blinking = false;
      } else {
        ++shown;
      }
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// ---- Local reach, world finds, the congratulation line ---------------------------

bool in_local_range(const std::optional<Position>& a, const std::optional<Position>& b) {
  if (!a || !b) return false;
  // Each coordinate cut toward zero; a coordinate that is no finite map position (a
  // corrupt report) is never within reach.
  constexpr double limit = 1e15;
  // The bound also keeps the casts and differences below within 64 bits: two values of 1e15 differ
  // by at most 2e15.
  for (double v : {a->x, a->y, b->x, b->y}) {
    if (!std::isfinite(v) || std::fabs(v) > limit) return false;
  }
  auto ax = core::trunc_to<std::int64_t>(a->x), ay = core::trunc_to<std::int64_t>(a->y);
  auto bx = core::trunc_to<std::int64_t>(b->x), by = core::trunc_to<std::int64_t>(b->y);
  // The reach is a box with its edges included, each axis tested alone. Cutting comes before
  // subtracting, so 10.9 and -0.9 are 10 apart, not 11.8.
  return std::llabs(ax - bx) <= LOCAL_RANGE.x && std::llabs(ay - by) <= LOCAL_RANGE.y;
}

bool world_find(std::int64_t item_type, std::string_view item_name) {
  for (const std::int64_t quiet : QUIET_FINDS) {
    if (quiet == item_type) return false;
  }
  if (item_name.find("Mystical Fruit") != std::string_view::npos) return false;
  const std::optional<gems::GemInfo> gem = gems::gem_info(item_type);
  // Anything that is no gem is announced, and a gem only from WORLD_GEM_GRADE up. The `!gem` test
  // must stay first, as it guards the access to the grade.
  return !gem || gem->grade >= WORLD_GEM_GRADE;
}

std::string congrats_line(std::string_view name, std::string_view item_name, std::int64_t qty) {
  std::string item;
  std::string article;
  // Several items read "3x Ruby" with the article left empty, while a single one gets "a " or "an
  // " by its first letter, as in "an Amber". The article carries its own trailing space, so an
  // empty one adds no gap.
  if (qty > 1) {
    item = std::to_string(qty) + "x " + std::string(item_name);
  } else {
    item = std::string(item_name);
    std::u32string first = core::text::to_u32(core::text::lower(core::text::prefix(item_name, 1)));
    bool vowel = !first.empty() && std::u32string_view(U"aeiou").find(first[0]) != std::u32string_view::npos;
    article = vowel ? "an " : "a ";
  }
  return announcements::line("rare_prize",
                             {{"name", std::string(name)}, {"article", article}, {"item", item}});
}

}  // namespace ks2::rules::chat
