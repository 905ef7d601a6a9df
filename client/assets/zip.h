// A small reader of ZIP archives as the packs use them: the central directory
// (64-bit offsets included) and members that are stored or LZMA-compressed.
//
// Reads go through pread on one descriptor, so an open archive may be shared by
// threads without a lock. A member's declared sizes are never trusted: they are capped,
// the output may not pass the declared size, and the CRC-32 must match.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"

namespace ks2::client::assets::zip {

namespace fs = std::filesystem;

inline constexpr std::uint16_t METHOD_STORED = 0;
inline constexpr std::uint16_t METHOD_LZMA = 14;

// Largest uncompressed member the reader will produce.
inline constexpr std::uint64_t MAX_MEMBER_SIZE = std::uint64_t{1} << 30;
// Largest ratio of uncompressed to compressed size, for members above RATIO_FREE_SIZE.
inline constexpr std::uint64_t MAX_RATIO = 10000;
inline constexpr std::uint64_t RATIO_FREE_SIZE = std::uint64_t{1} << 20;
// Largest central directory the reader will load.
inline constexpr std::uint64_t MAX_DIRECTORY_SIZE = std::uint64_t{256} << 20;

// One record of the central directory.
struct ZipEntry {
  std::string name;  // UTF-8 (converted from code page 437 unless flag bit 11 is set)
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;           // uncompressed size as declared
  std::uint64_t header_offset = 0;  // of the member's local header

  bool is_dir() const { return !name.empty() && name.back() == '/'; }
};

// Parses a central directory out of the whole bytes of an archive (the directory
// reader of ZipArchive, exposed for tests and the fuzzer). Throws DecodeError.
KS2_TEST_SEAM std::vector<ZipEntry> parse_directory(std::string_view archive_bytes);

// The whole uncompressed bytes of a member of an archive held in memory (the member
// reader of ZipArchive, exposed for tests and the fuzzer). Throws DecodeError.
KS2_TEST_SEAM std::string read_member(std::string_view archive_bytes, const ZipEntry& entry);

// Decodes the compressed bytes of `entry` (the member's data after its local header)
// and checks size and CRC-32. Throws DecodeError.
std::string decode_member(const ZipEntry& entry, std::string_view compressed);

// The CRC-32 (ZIP, zlib) of bytes.
std::uint32_t crc32(std::string_view bytes);

class ZipArchive {
 public:
  // Opens the archive and reads its central directory. Throws NotFoundError, IoError,
  // or DecodeError; every message names the archive's path.
  static std::shared_ptr<ZipArchive> open(const fs::path& path);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  const fs::path& path() const { return path_; }
  // The central directory, in its order.
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The whole uncompressed bytes of a member of this archive, located by the entry's
  // local-header offset. Throws IoError or DecodeError (naming archive and member).
  std::string read(const ZipEntry& entry) const;

  // Reads a member through a descriptor of its own on the archive at `path` (without
  // reading the directory again), by the entry's offset. Same errors as read.
  static std::string read_private(const fs::path& path, const ZipEntry& entry);

 private:
  ZipArchive(fs::path path, int fd);
  static std::string read_at(const fs::path& path, int fd, std::uint64_t file_size, const ZipEntry& entry);

  fs::path path_;
  int fd_ = -1;
  std::uint64_t file_size_ = 0;
  std::vector<ZipEntry> entries_;
};

}  // namespace ks2::client::assets::zip
