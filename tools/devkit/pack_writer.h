// Writes ZIP packs for tests and the development world, with the corners real tools will
// not make: folder entries, duplicate names, wrong CRCs or sizes, code-page-437 names
// and zip64 records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::devkit {

struct PackMember {
  std::string name;                            // as stored (bytes)
  std::string data;                            // uncompressed content
  bool lzma = true;                            // method 14, else stored
  bool utf8 = true;                            // general-purpose flag bit 11
  bool end_marker = false;                     // LZMA end-of-payload marker (flag bit 1)
  std::optional<std::uint32_t> crc;            // a wrong CRC-32 to declare
  std::optional<std::uint64_t> declared_size;  // a wrong uncompressed size to declare
  std::optional<std::uint16_t> method;         // a method to declare instead
};

class PackWriter {
 public:
  PackWriter& add(std::string name, std::string data, bool lzma = true);
  PackWriter& add(PackMember member);
  // A folder entry ("name/", stored, empty).
  PackWriter& add_dir(std::string name);
  // Writes every size and offset through zip64 fields and records.
  PackWriter& zip64(bool on = true);

  std::string bytes() const;
  std::filesystem::path write(const std::filesystem::path& path) const;

 private:
  std::vector<PackMember> members_;
  bool zip64_ = false;
};

// The data of an LZMA member as ZIP stores it: the 4-byte LZMA header, the 5 property
// bytes and the raw LZMA1 stream (preset 2).
std::string zip_lzma(std::string_view data, bool end_marker = false);

// Bytes that compress somewhat, like art: runs and noise from a fixed seed.
std::string art_like_bytes(std::size_t size, std::uint32_t seed);

}  // namespace ks2::devkit
