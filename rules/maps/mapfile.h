// The fixed frame of a zone's `.map` terrain file that the walk grid and the control
// block both hang from: the MAP_HEAD block at file offset 256 with the cell size, the
// scene size and the offsets of the EVENT and CONTROL blocks.
//
// Every offset and size read here is checked against the file in 64-bit arithmetic
// before use. An empty file, a file that is not a map and a file cut short before the
// fields it promises are errors that name the file, never an empty zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace ks2::rules::mapfile {

inline constexpr std::uint64_t MAP_HEAD_OFF = 256;
inline constexpr std::string_view MAP_HEAD_MAGIC = "MAP_HEAD";
// The MAP_HEAD fields read: cell width and height, scene width and height (+40 to +52),
// the EVENT block's offset (+64) and the CONTROL block's offset (+68).
inline constexpr std::uint64_t CELL_W_OFF = MAP_HEAD_OFF + 40;
inline constexpr std::uint64_t CELL_H_OFF = MAP_HEAD_OFF + 44;
inline constexpr std::uint64_t SCENE_W_OFF = MAP_HEAD_OFF + 48;
inline constexpr std::uint64_t SCENE_H_OFF = MAP_HEAD_OFF + 52;
inline constexpr std::uint64_t EVENT_PTR = MAP_HEAD_OFF + 64;
inline constexpr std::uint64_t CONTROL_PTR = MAP_HEAD_OFF + 68;

// Reads the little-endian u32 at `off`; the caller has checked off + 4 <= size.
std::uint32_t u32_at(core::ByteView data, std::uint64_t off);
// True when `magic` stands at `off` (a magic that runs past the end does not).
bool magic_at(core::ByteView data, std::uint64_t off, std::string_view magic);
// True when [off, off + len) lies inside the data, computed without overflow.
bool fits(core::ByteView data, std::uint64_t off, std::uint64_t len);

// Throws core::DecodeError "<file>: <what>".
[[noreturn]] void fail(std::string_view file, std::string_view what);

// Checks that `data` is a map file: not empty, "MAP_HEAD" at offset 256. Throws
// core::DecodeError naming the file otherwise.
void check_map(core::ByteView data, std::string_view file);
// The u32 of the MAP_HEAD block at `off` (one of the *_OFF / *_PTR constants); throws
// core::DecodeError naming the file when the file ends before it.
std::uint32_t head_u32(core::ByteView data, std::uint64_t off, std::string_view file);

// The whole file read from disk (core::read_file: NotFoundError, IoError).
std::string read(const std::filesystem::path& path);

}  // namespace ks2::rules::mapfile
