/*
 * Members are collected in call order and bytes() turns them into a ZIP archive held in memory:
 * local headers with payloads first, then the central directory, then the end records. The first
 * two grow side by side in one pass over the members, because each directory entry needs the
 * offset its local header landed at. The declared CRC, size and method can differ from the
 * content, while the payload and its compressed size follow the real data. write() puts the same
 * bytes in a file.
 */
#include "tools/devkit/pack_writer.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

#include "core/bytes.h"

namespace ks2::devkit {

namespace {

// The CRC-32 of a member's bytes, as ZIP stores it (zlib's, fed a gigabyte at a time).
std::uint32_t crc32_of(std::string_view bytes) {
  uLong c = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(left, std::size_t{1} << 30));
    c = ::crc32(c, p, n);
    p += n;
    left -= n;
  }
  return static_cast<std::uint32_t>(c);
}

}  // namespace

PackWriter& PackWriter::add(std::string name, std::string data, bool lzma) {
  PackMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.lzma = lzma;
  return add(std::move(m));
}

PackWriter& PackWriter::add(PackMember member) {
  members_.push_back(std::move(member));
  return *this;
}

PackWriter& PackWriter::add_dir(std::string name) {
  PackMember m;
  m.name = std::move(name) + "/";
  m.lzma = false;
  return add(std::move(m));
}

PackWriter& PackWriter::zip64(bool on) {
  zip64_ = on;
  return *this;
}

std::string zip_lzma(std::string_view data, bool end_marker) {
  lzma_options_lzma opts;
  if (lzma_lzma_preset(&opts, 2)) throw std::runtime_error("lzma preset");
  // The plain LZMA1 raw encoder ends its stream with a marker, while LZMA1EXT with zero ext_flags
  // leaves it out, so a reader must then rely on the declared size. The array keeps a pointer to
  // opts, so the fields set below still reach the encoder.
  lzma_filter filters[2] = {{end_marker ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA1EXT, &opts},
                            {LZMA_VLI_UNKNOWN, nullptr}};
  opts.ext_flags = 0;
  opts.ext_size_low = 0;
  opts.ext_size_high = 0;
  lzma_stream s = LZMA_STREAM_INIT;
  if (lzma_raw_encoder(&s, filters) != LZMA_OK) throw std::runtime_error("lzma encoder");
  // One lzma_code call must finish the whole job: the buffer allows half as much again plus 1024
  // bytes for input that does not shrink, and any status but LZMA_STREAM_END throws.
  std::string out(data.size() + data.size() / 2 + 1024, '\0');
  s.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  s.avail_in = data.size();
  s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  s.avail_out = out.size();
  lzma_ret r = lzma_code(&s, LZMA_FINISH);
  std::size_t n = s.total_out;
  lzma_end(&s);
  if (r != LZMA_STREAM_END) throw std::runtime_error("lzma encode failed");
  out.resize(n);
  std::uint8_t props[5];
  // The property bytes hold the literal and position settings and the dictionary size, not the
  // marker choice, so the plain id serves both cases.
  filters[0].id = LZMA_FILTER_LZMA1;
  if (lzma_properties_encode(&filters[0], props) != LZMA_OK) throw std::runtime_error("lzma props");
  core::ByteWriter w;
  w.u8(9).u8(20).u16(5).bytes(core::ByteView(props, 5)).bytes(out);
  return w.take_string();
}

std::string art_like_bytes(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    std::uint32_t r = rng();
    // A draw of 0x00010507 gives a run of 1 + 66823 % 48 = 8 and the byte 5; since 1 % 3 is not 0,
    // eight equal bytes follow. About one draw in three gives noise instead, with a fresh draw for
    // each byte.
    std::size_t run = 1 + (r % 48);
    char c = static_cast<char>((r >> 8) & 0x1F);
    if ((r >> 16) % 3 == 0) {
      for (std::size_t i = 0; i < run && out.size() < size; ++i) out.push_back(static_cast<char>(rng()));
    } else {
      out.append(std::min(run, size - out.size()), c);
    }
  }
  return out;
}

std::string PackWriter::bytes() const {
  core::ByteWriter body;
  core::ByteWriter cd;
  for (const PackMember& m : members_) {
    bool lzma = m.lzma;
    std::string payload = lzma ? zip_lzma(m.data, m.end_marker) : m.data;
    std::uint32_t crc = m.crc.value_or(crc32_of(m.data));
    std::uint64_t size = m.declared_size.value_or(m.data.size());
    std::uint64_t comp = payload.size();
    std::uint16_t method = m.method.value_or(lzma ? 14 : 0);
    std::uint16_t flags =
        static_cast<std::uint16_t>((m.utf8 ? 0x0800 : 0) | (lzma && m.end_marker ? 0x0002 : 0));
    // Taken before the local header is written; body opens the archive, so this is also the offset
    // from its start.
    std::uint64_t offset = body.size();
    core::ByteWriter extra;
    // The directory extra holds three 64-bit values (24 bytes) and the local one two (16), because
    // only the directory records an offset.
    if (zip64_) extra.u16(0x0001).u16(24).u64(size).u64(comp).u64(offset);
    core::ByteWriter local_extra;
    if (zip64_) local_extra.u16(0x0001).u16(16).u64(size).u64(comp);
    // All ones in a 32-bit field sends the reader to the zip64 extra field.
    std::uint32_t s32 = zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(size);
    std::uint32_t c32 = zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(comp);
    std::uint32_t o32 = zip64_ ? 0xFFFFFFFF : static_cast<std::uint32_t>(offset);
    // 0x21 is the DOS date 1980-01-01, so the archive does not depend on the clock.
    body.u32(0x04034b50).u16(zip64_ ? 45 : 63).u16(flags).u16(method).u16(0).u16(0x21);
    body.u32(crc).u32(c32).u32(s32).u16(static_cast<std::uint16_t>(m.name.size()));
    body.u16(static_cast<std::uint16_t>(local_extra.size()))
        .bytes(m.name)
        .bytes(core::ByteView(local_extra.data()));
    body.bytes(payload);
    cd.u32(0x02014b50).u16(63).u16(zip64_ ? 45 : 63).u16(flags).u16(method).u16(0).u16(0x21);
    cd.u32(crc).u32(c32).u32(s32).u16(static_cast<std::uint16_t>(m.name.size()));
    cd.u16(static_cast<std::uint16_t>(extra.size())).u16(0).u16(0).u16(0).u32(0).u32(o32);
    cd.bytes(m.name).bytes(core::ByteView(extra.data()));
  }
  core::ByteWriter out;
  out.bytes(core::ByteView(body.data()));
  std::uint64_t cd_offset = out.size();
  out.bytes(core::ByteView(cd.data()));
  std::uint64_t count = members_.size();
  if (zip64_) {
    std::uint64_t end64 = out.size();
    // The size field leaves out the signature and itself: 56 - 12 = 44.
    out.u32(0x06064b50)
        .u64(44)
        .u16(45)
        .u16(45)
        .u32(0)
        .u32(0)
        .u64(count)
        .u64(count)
        .u64(cd.size())
        .u64(cd_offset);
    out.u32(0x07064b50).u32(0).u64(end64).u32(1);
    out.u32(0x06054b50).u16(0).u16(0).u16(0xFFFF).u16(0xFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u16(0);
  } else {
    out.u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(static_cast<std::uint16_t>(count))
        .u16(static_cast<std::uint16_t>(count));
    out.u32(static_cast<std::uint32_t>(cd.size())).u32(static_cast<std::uint32_t>(cd_offset)).u16(0);
  }
  return out.take_string();
}

std::filesystem::path PackWriter::write(const std::filesystem::path& path) const {
  std::filesystem::create_directories(path.parent_path());
  // The archive is built before the file is opened, so an encoder failure leaves an existing file
  // as it was.
  std::string b = bytes();
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
  return path;
}

}  // namespace ks2::devkit
