/*
 * Decodes a map's CONTROL block in one forward pass: the MAP_HEAD check, the block's offset and
 * header, the placement table, then the exit records in the bytes left after that table. Data cut
 * short throws through mapfile::fail, while data that is present but does not add up is logged and
 * gives an empty Control. Each range is checked before it is read, because u32_at and name_at do
 * no checking of their own.
 */
#include "rules/maps/mapcontrol.h"

#include <cstring>

#include "core/codec.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/maps/mapfile.h"

namespace ks2::rules::mapcontrol {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.mapcontrol");
}

// A Latin-1 name field up to its first zero byte (the whole field when it has none).
std::string name_at(core::ByteView data, std::uint64_t off, std::size_t width) {
  // The caller must have checked that `width` bytes follow `off`; the search for the zero byte
  // stays within them.
  const char* p = reinterpret_cast<const char*>(data.data() + off);
  const void* nul = std::memchr(p, 0, width);
  std::size_t len = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : width;
  return core::codec::from_latin1(std::string_view(p, len));
}

std::string without_extension(const std::string& name) {
  // Only the last dot counts: "a.b.wav" gives "a.b", and a name without a dot comes back whole.
  std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

Control no_control(std::string_view file, const std::string& why) {
  logger()->warn("{}: no objects, sounds or exits -- {}", file, why);
  return {};
}

}  // namespace

std::string Placement::rel() const {
  return "mda/" + asset;
}

std::string Ambient::stem() const {
  return without_extension(asset);
}

walkmap::Point ZoneExit::arrival_point(int cell_w, int cell_h) const {
  // Columns 10 to 12 with 16-pixel cells give (10 + 12 + 1) / 2 = 11.5, so x is 184. Converting
  // before adding keeps large u32 corners from wrapping.
  const double cx = (static_cast<double>(col0) + static_cast<double>(col1) + 1.0) / 2.0;
  const double cy = (static_cast<double>(row0) + static_cast<double>(row1) + 1.0) / 2.0;
  return {cx * cell_w, cy * cell_h};
}

std::string ZoneExit::dest_stem() const {
  std::string stem = without_extension(dest_map);
  // Only the prefix is recased, so "MAP108.map" gives "Map108"; a stem that does not begin with
  // "map" stays as written.
  if (stem.size() >= 3 && core::text::iequals_ascii(std::string_view(stem).substr(0, 3), "map")) {
    stem.replace(0, 3, "Map");
  }
  return stem;
}

Control parse_control(core::ByteView data, std::string_view file) {
  using namespace mapfile;
  check_map(data, file);
  const std::uint64_t ctl = head_u32(data, CONTROL_PTR, file);
  if (ctl >= data.size()) {
    fail(file, "the map file is truncated: its CONTROL block at offset " + std::to_string(ctl) +
                   " lies past the end (" + std::to_string(data.size()) + " bytes)");
  }
  // magic_at is false both for other bytes and for a magic cut off by the file's end; the second
  // check tells the error from the empty result.
  if (!magic_at(data, ctl, CONTROL_MAGIC)) {
    if (!fits(data, ctl, CONTROL_MAGIC.size())) fail(file, "the map file is truncated in its CONTROL block");
    return no_control(file, "no CONTROL block at offset " + std::to_string(ctl));
  }
  if (!fits(data, ctl, CONTROL_HEAD_LEN)) fail(file, "the map file is truncated in its CONTROL block header");
  const std::uint64_t count = u32_at(data, ctl + CONTROL_FIELDS_OFF);
  const std::uint64_t start = u32_at(data, ctl + CONTROL_FIELDS_OFF + 8);
  const std::uint64_t end = u32_at(data, ctl + CONTROL_FIELDS_OFF + 12);
  if (count >= MAX_PLACEMENTS) {
    return no_control(file, "the CONTROL block counts " + std::to_string(count) + " placements (at most " +
                                std::to_string(MAX_PLACEMENTS - 1) + ")");
  }
  // Must come before the size test below, where end - start would wrap around in unsigned
  // arithmetic.
  if (start > end) {
    return no_control(file, "the placement table ends (" + std::to_string(end) + ") before it starts (" +
                                std::to_string(start) + ")");
  }
  if (end > data.size()) {
    fail(file, "the map file is truncated: its placement table runs to offset " + std::to_string(end) + " (" +
                   std::to_string(data.size()) + " bytes)");
  }
  // Two records starting at 1000 must end at 1192. A count of 0 with start equal to end passes,
  // and the exits are still read.
  if (end - start != count * PLACEMENT_SIZE) {
    return no_control(file, "the placement table of " + std::to_string(end - start) +
                                " bytes does not hold " + std::to_string(count) + " records of 96 bytes");
  }
  Control out;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t rec = start + PLACEMENT_SIZE * i;
    std::string name = name_at(data, rec, PLACEMENT_NAME_LEN);
    // The stored word is reinterpreted as signed, so 0xFFFFFFFF becomes -1.
    const auto x = static_cast<std::int32_t>(u32_at(data, rec + 80));
    const auto y = static_cast<std::int32_t>(u32_at(data, rec + 84));
    const std::string low = core::text::ascii_lower(name);
    // The extension alone sorts a record into its list, in either letter case; a record with
    // another extension is skipped without a log line.
    if (core::text::ends_with(low, ".mda")) {
      out.placements.push_back({std::move(name), x, y});
    } else if (core::text::ends_with(low, ".wav")) {
      out.ambients.push_back({std::move(name), x, y});
    }
  }
  // Exits have no count of their own. Whole records are taken from the remaining bytes, so 500
  // bytes give 2 records and the last 44 are ignored.
  std::uint64_t records = (data.size() - end) / EXIT_SIZE;
  if (records > MAX_EXITS) {
    logger()->warn("{}: {} exit records, only the first {} are read", file, records, MAX_EXITS);
    records = MAX_EXITS;
  }
  for (std::uint64_t i = 0; i < records; ++i) {
    const std::uint64_t rec = end + EXIT_SIZE * i;
    std::string name = name_at(data, rec, EXIT_NAME_LEN);
    if (!core::text::ends_with(core::text::ascii_lower(name), ".map")) continue;
    out.exits.push_back({u32_at(data, rec + 80), std::move(name), u32_at(data, rec + 84),
                         u32_at(data, rec + 88), u32_at(data, rec + 92), u32_at(data, rec + 96)});
  }
  return out;
}

Control load_control(const std::filesystem::path& path) {
  std::string bytes;
  try {
    bytes = mapfile::read(path);
  } catch (const core::NotFoundError& e) {
    return no_control(path.string(), e.what());
  }
  return parse_control(core::as_bytes(bytes), path.string());
}

}  // namespace ks2::rules::mapcontrol
