/*
 * Bounds checks and raw reads shared by the map parsers: `fits` decides whether a range may be
 * touched, u32_at reads without asking, and `fail` turns a problem into an exception.
 */
#include "rules/maps/mapfile.h"

#include <cstring>

#include "core/error.h"
#include "core/files.h"

namespace ks2::rules::mapfile {

std::uint32_t u32_at(core::ByteView data, std::uint64_t off) {
  return core::load_u32(data.data() + off);
}

bool fits(core::ByteView data, std::uint64_t off, std::uint64_t len) {
  // Testing `off` first keeps the subtraction from going below zero, and off + len, which could
  // wrap, is never formed.
  return off <= data.size() && len <= data.size() - off;
}

bool magic_at(core::ByteView data, std::uint64_t off, std::string_view magic) {
  return fits(data, off, magic.size()) && std::memcmp(data.data() + off, magic.data(), magic.size()) == 0;
}

void fail(std::string_view file, std::string_view what) {
  throw core::DecodeError(std::string(file) + ": " + std::string(what));
}

void check_map(core::ByteView data, std::string_view file) {
  if (data.empty()) fail(file, "the map file is empty");
  // Needs 256 + 8 = 264 bytes; without this test a short file would be reported as not being a
  // map.
  if (data.size() < MAP_HEAD_OFF + MAP_HEAD_MAGIC.size()) {
    fail(file, "the map file is truncated (" + std::to_string(data.size()) + " bytes, no MAP_HEAD block)");
  }
  if (!magic_at(data, MAP_HEAD_OFF, MAP_HEAD_MAGIC)) fail(file, "not a map file (no MAP_HEAD at offset 256)");
}

std::uint32_t head_u32(core::ByteView data, std::uint64_t off, std::string_view file) {
  if (!fits(data, off, 4)) {
    fail(file, "the map file is truncated in its MAP_HEAD block (" + std::to_string(data.size()) + " bytes)");
  }
  return u32_at(data, off);
}

std::string read(const std::filesystem::path& path) {
  return core::read_file(path);
}

}  // namespace ks2::rules::mapfile
