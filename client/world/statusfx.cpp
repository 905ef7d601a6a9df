/*
 * Decides how a status looks on a fighter: which sheet and blend it uses, which tint colours it,
 * and which flash colour shows at a given time. Tints run from the file through parse_tints into a
 * cache that tint_of refreshes when the file's path or time stamp differs. A StatusEffect asks for
 * its tint once, while it is built, and works it into its own copies of the frames, so a changed
 * file affects effects built afterwards. Trouble with the tint file is logged and falls back to
 * the built-in tints, whereas a sheet that cannot be opened throws out of the StatusEffect
 * constructor.
 */
#include "client/world/statusfx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "client/assets/vexa/vexa.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/failure.h"
#include "core/files.h"
#include "core/first_few.h"
#include "core/json.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/common/data_dir.h"

namespace ks2::client::world::statusfx {

namespace fs = std::filesystem;

namespace {

// The last reading of the tint file. An empty stamp means no file was found, which is also the
// starting state, so a file that is missing from the start is never read or logged.
struct TintCache {
  std::optional<std::pair<std::string, fs::file_time_type>> stamp;
  std::map<std::string, Rgb> tints;
};
TintCache& tint_cache() {
  static TintCache cache;
  return cache;
}

// The path set by set_status_fx_path; empty until then, which selects the default file.
std::optional<fs::path>& pointed_path() {
  static std::optional<fs::path> path;
  return path;
}

// The value of a text holding a whole number (blanks around it, an optional sign, then
// digits), however many digits; nothing for any other text.
std::optional<double> whole_text(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // The sign is taken off by hand because from_chars does not accept a leading plus.
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Allowing digits alone shuts out forms that from_chars would read as a double, such as "1.5",
  // "1e3" or "inf". A lone sign is refused here as well, as nothing is left after it.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars leaves v untouched on overflow, so the largest double stands in: a text of 400
  // digits starting with 9 ends up as channel 255, and with a minus sign as 0.
  if (ec == std::errc::result_out_of_range)
    v = std::numeric_limits<double>::max();
  else if (ec != std::errc() || end != s.data() + s.size())
    return std::nullopt;
  return negative ? -v : v;
}

// One channel cut to a whole number and held to 0..255, or why it is no channel at all.
std::optional<int> channel(const core::Json& v, std::string& why) {
  double d = 0.0;
  if (v.is_boolean()) {
    d = v.get<bool>() ? 1.0 : 0.0;
  } else if (v.is_number_integer() || v.is_number_unsigned()) {
    // Unsigned values are read through their own type, since those above the signed 64-bit range
    // would not survive the other.
    d = v.is_number_unsigned() ? static_cast<double>(v.get<std::uint64_t>())
                               : static_cast<double>(v.get<std::int64_t>());
  } else if (v.is_number_float()) {
    d = v.get<double>();
    // Must be refused before the clamp below, which would let NaN through to the integer cast.
    if (!std::isfinite(d)) {
      why = "a channel is not finite";
      return std::nullopt;
    }
  } else if (v.is_string()) {
    const auto w = whole_text(v.get_ref<const std::string&>());
    if (!w) {
      why = "a channel's text holds no whole number";
      return std::nullopt;
    }
    d = *w;
  } else {
    why = "a channel is neither a number nor a text";
    return std::nullopt;
  }
  // The clamp comes before the cast because converting a double outside the range of int is
  // undefined. So 12.9 becomes 12, -3 becomes 0 and 1e300 becomes 255.
  return static_cast<int>(std::clamp(std::trunc(d), 0.0, 255.0));
}

}  // namespace

// Columns are sheet, tall sheet, blend and tint. Stun is the one entry blended by alpha, and chaos
// the one with a built-in tint.
const std::map<Status, Art>& STATUS_ART() {
  static const std::map<Status, Art> table{
      {ST_SLEEP, {"ani/Skl003.MDA", "", ADD, std::nullopt}},
      {ST_STUN, {"ani/Skl004.MDA", "", ALPHA, std::nullopt}},
      {ST_CHAOS, {"ani/Skl005.MDA", "", ADD, Rgb{160, 40, 160}}},
      {ST_PROTECT, {"ani/Skl009.MDA", "ani/Skl012.MDA", ADD, std::nullopt}},
      {ST_ENHANCE, {"ani/Skl010.MDA", "", ADD, std::nullopt}},
      {ST_HASTE, {"ani/Skl011.MDA", "ani/Skl013.MDA", ADD, std::nullopt}},
  };
  return table;
}

// These are the exact, case-sensitive keys looked up in the tint file; changing one here silently
// detaches the file's tint for that status.
std::string_view status_name(Status status) {
  switch (status) {
    case ST_CHAOS:
      return "chaos";
    case ST_SLEEP:
      return "sleep";
    case ST_STUN:
      return "stun";
    case ST_PROTECT:
      return "protect";
    case ST_ENHANCE:
      return "enhance";
    case ST_HASTE:
      return "haste";
    default:
      return "";
  }
}

// Both reflect statuses flash the same white, so their turns look alike.
const std::map<Status, Rgb>& FLASH() {
  static const std::map<Status, Rgb> table{
      {ST_PHYS_REFLECT, {255, 255, 255}},
      {ST_MAGIC_REFLECT, {255, 255, 255}},
      {ST_POISON, {70, 210, 60}},
      {ST_DOOM, {235, 210, 40}},
  };
  return table;
}

fs::path status_fx_path() {
  if (pointed_path()) return *pointed_path();
  return rules::data_dir::file("status_fx.json");
}

// Leaves the cache alone: the next tint_of sees that the path differs from its stamp and reads the
// new file.
void set_status_fx_path(const fs::path& path) {
  pointed_path() = path;
}

std::optional<std::pair<std::string, std::string>> sheet_for(Status status, int anchor_y) {
  const auto& table = STATUS_ART();
  const auto it = table.find(status);
  if (it == table.end()) return std::nullopt;
  const Art& art = it->second;
  // The tall copy needs both a high enough anchor and an entry in the table. Protect takes Skl012
  // at 150 and Skl009 at 149, while sleep stays with Skl003 at any height.
  const std::string_view sheet = anchor_y >= TALL_ANCHOR && !art.tall.empty() ? art.tall : art.sheet;
  return std::pair{std::string(sheet), std::string(art.blend.empty() ? ADD : art.blend)};
}

// Works on two levels: trouble with the document as a whole throws, while a bad entry is left out
// and its reason added to `refused`. For example, "sleep": [300, "12", true] gives 255, 12, 1.
std::map<std::string, Rgb> parse_tints(std::string_view text, std::vector<std::string>* refused) {
  const core::Json doc = core::parse_json(text);
  if (!doc.is_object()) throw core::DecodeError("the tint file's top level is not an object");
  std::map<std::string, Rgb> out;
  const auto it = doc.find("tints");
  // A document without the key is valid and simply holds no tints.
  if (it == doc.end()) return out;
  const core::Json& tints = *it;
  // Nothing, false, zero and empty mean no file tints.
  if (tints.is_null() || (tints.is_boolean() && !tints.get<bool>()) ||
      (tints.is_number() && tints.get<double>() == 0.0) ||
      (tints.is_string() && tints.get_ref<const std::string&>().empty()) ||
      (tints.is_array() && tints.empty()) || (tints.is_object() && tints.empty())) {
    return out;
  }
  // Reached by values that are neither empty nor an object, such as 5 or [1]; these fail the whole
  // file.
  if (!tints.is_object()) throw core::DecodeError("the tint file's \"tints\" is not an object");
  for (const auto& [name, value] : tints.items()) {
    // An entry that is no list of three channels, or one of whose channels is no number, is
    // passed over alone: the other statuses keep the file's tints.
    std::string why;
    // Longer lists pass, and what follows the third channel is ignored.
    if (!value.is_array() || value.size() < 3) {
      why = "not a list of three channels";
    } else {
      Rgb rgb{};
      bool whole = true;
      // Stops at the first bad channel, so `why` gives the reason for that one.
      for (std::size_t i = 0; i < 3 && whole; ++i) {
        const auto c = channel(value[i], why);
        whole = c.has_value();
        if (whole) rgb[i] = *c;
      }
      // The tint is stored only after all three channels were read, so no half-read colour gets
      // out. The `continue` skips the refusal below.
      if (whole) {
        out[name] = rgb;
        continue;
      }
    }
    // Callers that pass no list, like tints_trouble, lose the reasons but get the same tints.
    if (refused) refused->push_back(std::string("\"").append(name).append("\" is refused: ").append(why));
  }
  return out;
}

// Reports only what makes parse_tints throw: a text whose entries are all refused one by one still
// counts as readable.
std::optional<std::string> tints_trouble(std::string_view text) {
  return core::failure_of([&] { parse_tints(text); });
}

std::optional<Rgb> tint_of(Status status) {
  TintCache& cache = tint_cache();
  const fs::path path = status_fx_path();
  std::optional<std::pair<std::string, fs::file_time_type>> stamp;
  std::error_code ec;
  // The error_code form does not throw for a missing file; the stamp then stays empty.
  const auto mtime = fs::last_write_time(path, ec);
  if (!ec) stamp = std::pair{path.string(), mtime};
  // Two empty stamps are equal, so a file that stays missing costs one look at the file system per
  // call. If a file disappears, the stamps differ and the old tints are replaced by an empty map.
  if (stamp != cache.stamp) {
    std::map<std::string, Rgb> tints;
    if (stamp) {
      // The names and the reasons are the file's (the server's copy): said escaped, paced,
      // in one line for the reading.
      static const core::log::PeerLog file_line("ks2.statusfx", "status tint files");
      try {
        std::vector<std::string> refused;
        tints = parse_tints(core::read_file(path), &refused);
        if (!refused.empty()) {
          file_line.warn("{}: {} tint(s) refused, those statuses keep their own tints: {}", path.string(),
                         refused.size(), core::first_few(refused));
        }
      } catch (const std::exception& e) {
        file_line.warn("{} unreadable ({}); the statuses keep their own tints", path.string(), e.what());
        tints.clear();
      }
    }
    // The stamp is stored after a failed reading too, otherwise a broken file would be read and
    // logged again on each call. It was taken before the reading, so a write that follows can
    // still be told apart by its time.
    cache.stamp = stamp;
    cache.tints = std::move(tints);
  }
  // The file wins over the built-in table, even for chaos, which has a tint of its own there.
  if (const auto it = cache.tints.find(std::string(status_name(status))); it != cache.tints.end())
    return it->second;
  const auto& table = STATUS_ART();
  // The entry's tint is itself optional: sleep is in the table yet gives nothing.
  if (const auto it = table.find(status); it != table.end()) return it->second.tint;
  return std::nullopt;
}

// Statuses take turns, one per cycle of 0.5 seconds. With two flashing, t = 0.1 shows the first,
// 0.3 falls in the dark half, 0.6 shows the second and 1.1 the first again. The empty list is
// turned away first, as its size is the divisor for the turn.
std::optional<Rgb> flash_colour(const std::vector<Status>& flashing, double t) {
  if (flashing.empty()) return std::nullopt;
  const double cycle = FLASH_ON + FLASH_OFF;
  const double phase = core::floor_mod(t, cycle);
  if (phase >= FLASH_ON) return std::nullopt;
  // Floor together with floor_mod keeps the index in range even for a negative t.
  const auto n = static_cast<std::int64_t>(std::floor(t / cycle));
  const Status turn = flashing[static_cast<std::size_t>(
      core::floor_mod<std::int64_t>(n, static_cast<std::int64_t>(flashing.size())))];
  const auto& table = FLASH();
  // A status without a colour still uses up its turn, and nothing shows during it.
  if (const auto it = table.find(turn); it != table.end()) return it->second;
  return std::nullopt;
}

StatusEffect::StatusEffect(assets::loader::AssetStore& assets, Status status_, int anchor_y, double scale)
    : status(status_) {
  const auto chosen = sheet_for(status, anchor_y);
  // A status without art is no error: the object stays without frames, empty() is true and draw
  // does nothing.
  if (!chosen) return;
  sheet = chosen->first;
  blend = chosen->second;
  const auto tint = tint_of(status);
  const auto& file = assets.archive(sheet);
  // An archive that gives no frame count is treated as having no frames.
  const std::size_t count = file.frame_count().value_or(0);
  for (std::size_t i = 0; i < count; ++i) {
    SDL_Surface* shared = nullptr;
    std::pair<int, int> anchor;
    try {
      std::tie(shared, anchor) =
          assets.frame_anchored(sheet, static_cast<int>(i), assets::vexa::UI_HUE_ROTATION, true, scale);
    } catch (const std::exception&) {
      continue;  // a sound entry, or a frame that does not decode
    }
    if (!shared) continue;
    // Premultiplying and tinting change pixels in place, so both work on a private copy and leave
    // the store's shared surface as it was.
    gfx::Surface own = gfx::copy_surface(shared);
    // Must match the choice in draw: additive frames are premultiplied for add_onto, while the
    // others go to blit_blend as loaded.
    if (blend == ADD) gfx::premultiply_and_dim(own.get(), 255);
    if (tint) {
      // The casts lose nothing, because file channels were already held to 0..255 and the table's
      // tint lies in that range.
      gfx::multiply_rgb(own.get(), static_cast<std::uint8_t>((*tint)[0]),
                        static_cast<std::uint8_t>((*tint)[1]), static_cast<std::uint8_t>((*tint)[2]));
    }
    frames.emplace_back(std::move(own), anchor);
  }
}

std::size_t StatusEffect::frame_index() const {
  // Besides giving a harmless index, this keeps the modulus below from being zero.
  if (frames.empty()) return 0;
  // t keeps growing and the wrap happens here: with 12 frames, t = 1.02 gives k = 15 and so frame
  // 3.
  const auto k = static_cast<std::int64_t>(std::floor(t / FRAME_SECONDS));
  return static_cast<std::size_t>(core::floor_mod<std::int64_t>(k, static_cast<std::int64_t>(frames.size())));
}

// x and y are already surface coordinates; no camera is taken off here, unlike in the one-shot
// effects.
void StatusEffect::draw(SDL_Surface* surface, int x, int y) {
  if (frames.empty()) return;
  auto& [surf, anchor] = frames[frame_index()];
  if (blend == ADD) {
    gfx::add_onto(surf.get(), surface, x - anchor.first, y - anchor.second);
  } else {
    gfx::blit_blend(surf.get(), surface, x - anchor.first, y - anchor.second);
  }
}

namespace testing {
// Also drops the path that was set, so status_fx_path returns to the default file.
void reset_tint_cache() {
  tint_cache() = {};
  pointed_path().reset();
}
}  // namespace testing

}  // namespace ks2::client::world::statusfx
