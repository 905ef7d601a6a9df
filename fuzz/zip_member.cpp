// One member's data with any declared method, sizes and CRC: the stored copy and the
// LZMA decoder with its header, size caps and checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/assets/zip.h"
#include "core/bytes.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace zip = ks2::client::assets::zip;
  // 1 byte of method choice, 4 of CRC, 4 of declared size, then the member's data.
  if (size < 9) return 0;
  zip::ZipEntry e;
  e.name = "fuzz";
  e.method = (data[0] & 1) ? zip::METHOD_LZMA : zip::METHOD_STORED;
  if (data[0] & 2) e.method = data[0];
  e.flags = static_cast<std::uint16_t>((data[0] & 4) ? 2 : 0);
  e.crc32 = ks2::core::load_u32(data + 1);
  e.size = ks2::core::load_u32(data + 5);
  std::string_view member(reinterpret_cast<const char*>(data + 9), size - 9);
  e.compressed_size = member.size();
  if (data[0] & 8) e.crc32 = zip::crc32(std::string_view());  // sometimes let the CRC pass for empty output
  try {
    zip::decode_member(e, member);
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
