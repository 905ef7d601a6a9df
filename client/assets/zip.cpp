/*
 * Reads ZIP archives whose members are stored or LZMA-compressed, from a byte string or from a
 * file. Both sources sit behind a ReadAt callback that checks bounds, so the directory parser and
 * the member reader are written once. The central directory is parsed first and yields the
 * entries; a member is then found through its entry's offset, read, decoded and compared with its
 * CRC-32. Sizes are checked before they are used to reserve memory. Damaged archives raise
 * DecodeError, and the file-based calls put the path in front of the message.
 */
#include "client/assets/zip.h"

#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "core/bytes.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/text.h"

namespace ks2::client::assets::zip {

namespace {

using core::DecodeError;
using core::load_u16;
using core::load_u32;
using core::load_u64;

constexpr std::uint32_t SIG_LOCAL = 0x04034b50;
constexpr std::uint32_t SIG_CENTRAL = 0x02014b50;
constexpr std::uint32_t SIG_END = 0x06054b50;
constexpr std::uint32_t SIG_END64 = 0x06064b50;
constexpr std::uint32_t SIG_LOCATOR64 = 0x07064b50;
// The lengths cover only the fixed part of each record; names, extra fields and comments follow
// it.
constexpr std::size_t END_LEN = 22;
constexpr std::size_t END64_LEN = 56;
constexpr std::size_t LOCATOR64_LEN = 20;
constexpr std::size_t CENTRAL_LEN = 46;
constexpr std::size_t LOCAL_LEN = 30;
constexpr std::size_t MAX_COMMENT = 0xFFFF;
constexpr std::uint16_t FLAG_ENCRYPTED = 0x0001;
constexpr std::uint16_t FLAG_UTF8 = 0x0800;

// Reads `len` bytes at `offset` of the archive; throws DecodeError when they lie past
// its end.
using ReadAt = std::function<std::string(std::uint64_t offset, std::size_t len)>;

// a + b, or a DecodeError when the sum overflows.
std::uint64_t add(std::uint64_t a, std::uint64_t b, const char* what) {
  // Comparing with the maximum minus b can't wrap itself, whereas testing a + b afterwards would
  // see an already wrapped, small sum.
  if (a > std::numeric_limits<std::uint64_t>::max() - b)
    throw DecodeError(std::string("ZIP ") + what + " overflows");
  return a + b;
}

// ZIP marks UTF-8 names with a flag bit; names without it are read as code page 437. Damaged UTF-8
// is repaired and not refused, so one bad name does not cost the whole archive.
std::string member_name(std::string_view raw, std::uint16_t flags) {
  if (flags & FLAG_UTF8) {
    if (core::text::valid_utf8(raw)) return std::string(raw);
    return core::text::from_u32(core::text::to_u32(raw));  // bad sequences become U+FFFD
  }
  return core::codec::from_cp437(raw);
}

// Applies the zip64 extended-information field to the entry's saturated fields.
void apply_zip64(ZipEntry& e, std::string_view extra, bool need_size, bool need_comp, bool need_offset) {
  std::size_t pos = 0;
  // Walks the extra field block by block, each with a 2-byte id, a 2-byte length and its data. A
  // block that claims more than is left ends the walk, and the check after the loop then reports
  // the missing values.
  while (pos + 4 <= extra.size()) {
    auto p = reinterpret_cast<const std::uint8_t*>(extra.data()) + pos;
    std::uint16_t id = load_u16(p);
    std::uint16_t len = load_u16(p + 2);
    if (pos + 4 + len > extra.size()) break;
    if (id == 0x0001) {
      const std::uint8_t* f = p + 4;
      std::size_t left = len;
      // Takes the next 8 bytes of the block and moves on, so the calls below must stay in this
      // order.
      auto take = [&](std::uint64_t& out) {
        if (left < 8) throw DecodeError("ZIP zip64 field too short");
        out = load_u64(f);
        f += 8;
        left -= 8;
      };
      // Only saturated fields are present in the block, always in this order. If size and offset
      // are saturated but the compressed size is not, bytes 0 to 7 are the size and bytes 8 to 15
      // the offset.
      if (need_size) take(e.size);
      if (need_comp) take(e.compressed_size);
      if (need_offset) take(e.header_offset);
      return;
    }
    pos += 4 + len;
  }
  if (need_size || need_comp || need_offset) throw DecodeError("ZIP entry lacks its zip64 field");
}

// Finds the end record, follows it to the central directory and turns each record there into a
// ZipEntry. It works through `read_at` alone, and the directory is held to the file's size, a
// maximum size and a plausible count before it is loaded.
std::vector<ZipEntry> read_directory(std::uint64_t file_size, const ReadAt& read_at) {
  if (file_size < END_LEN) throw DecodeError("not a ZIP archive (too short)");
  // The end record lies in the last 22 + 65535 bytes; search it backwards.
  std::uint64_t tail_len = std::min<std::uint64_t>(file_size, END_LEN + MAX_COMMENT);
  // Positions found in `tail` count from here, so they need tail_start added to become archive
  // offsets.
  std::uint64_t tail_start = file_size - tail_len;
  std::string tail = read_at(tail_start, static_cast<std::size_t>(tail_len));
  auto t = reinterpret_cast<const std::uint8_t*>(tail.data());
  std::optional<std::size_t> end_pos;
  // Starts at the last place where a whole end record fits: a 22-byte file gives i = 1, which the
  // test lowers to 0. The first bound check in the function keeps the subtraction from wrapping.
  for (std::size_t i = tail.size() - END_LEN + 1; i-- > 0;) {
    // The signature may also occur by chance inside the comment, so the record's own comment
    // length must fit in what is left. Bytes after the comment are tolerated.
    if (load_u32(t + i) == SIG_END && i + END_LEN + load_u16(t + i + 20) <= tail.size()) {
      end_pos = i;
      break;
    }
  }
  if (!end_pos) throw DecodeError("not a ZIP archive (no end of central directory)");
  const std::uint8_t* end = t + *end_pos;
  std::uint64_t count = load_u16(end + 10);
  std::uint64_t cd_size = load_u32(end + 12);
  std::uint64_t cd_offset = load_u32(end + 16);
  std::uint64_t end_abs = tail_start + *end_pos;
  // A field filled with ones means that the true value is in the zip64 end record. One such field
  // is enough to take all three values from there.
  if (count == 0xFFFF || cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF) {
    if (end_abs < LOCATOR64_LEN) throw DecodeError("ZIP zip64 locator missing");
    // The locator sits directly in front of the end record and gives the archive offset of the
    // zip64 end record.
    std::string loc = read_at(end_abs - LOCATOR64_LEN, LOCATOR64_LEN);
    auto l = reinterpret_cast<const std::uint8_t*>(loc.data());
    if (load_u32(l) != SIG_LOCATOR64) throw DecodeError("ZIP zip64 locator missing");
    std::uint64_t end64_offset = load_u64(l + 8);
    std::string e64 = read_at(end64_offset, END64_LEN);
    auto e = reinterpret_cast<const std::uint8_t*>(e64.data());
    if (load_u32(e) != SIG_END64) throw DecodeError("ZIP zip64 end record missing");
    count = load_u64(e + 32);
    cd_size = load_u64(e + 40);
    cd_offset = load_u64(e + 48);
  }
  // With zip64 both numbers are full 64-bit values from the archive, so the sum itself has to be
  // guarded before it is compared.
  if (add(cd_offset, cd_size, "directory") > file_size)
    throw DecodeError("ZIP central directory lies past the end");
  if (cd_size > MAX_DIRECTORY_SIZE) throw DecodeError("ZIP central directory too large");
  // Each entry takes at least 46 bytes, so a directory of 460 bytes can hold no more than 10. This
  // also bounds the reserve below.
  if (count > cd_size / CENTRAL_LEN) throw DecodeError("ZIP entry count does not fit the central directory");
  std::string cd = read_at(cd_offset, static_cast<std::size_t>(cd_size));
  auto c = reinterpret_cast<const std::uint8_t*>(cd.data());
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (pos + CENTRAL_LEN > cd.size() || load_u32(c + pos) != SIG_CENTRAL) {
      throw DecodeError("ZIP central directory damaged at entry " + std::to_string(i));
    }
    const std::uint8_t* h = c + pos;
    std::size_t name_len = load_u16(h + 28);
    std::size_t extra_len = load_u16(h + 30);
    std::size_t comment_len = load_u16(h + 32);
    // The three lengths are 16-bit values, so the sum stays small; the check after it covers the
    // name and extra views taken further down.
    std::size_t next = pos + CENTRAL_LEN + name_len + extra_len + comment_len;
    if (next > cd.size()) throw DecodeError("ZIP central directory damaged at entry " + std::to_string(i));
    ZipEntry e;
    e.flags = load_u16(h + 8);
    e.method = load_u16(h + 10);
    e.crc32 = load_u32(h + 16);
    e.compressed_size = load_u32(h + 20);
    e.size = load_u32(h + 24);
    e.header_offset = load_u32(h + 42);
    std::string_view raw_name(cd.data() + pos + CENTRAL_LEN, name_len);
    std::string_view extra(cd.data() + pos + CENTRAL_LEN + name_len, extra_len);
    bool big_size = e.size == 0xFFFFFFFF, big_comp = e.compressed_size == 0xFFFFFFFF,
         big_offset = e.header_offset == 0xFFFFFFFF;
    // The 32-bit placeholders must be replaced before the entry is stored, since check_declared
    // and read_member_at take the sizes and offset as they stand.
    if (big_size || big_comp || big_offset) apply_zip64(e, extra, big_size, big_comp, big_offset);
    e.name = member_name(raw_name, e.flags);
    entries.push_back(std::move(e));
    pos = next;
  }
  // Entries keep the directory's order, and repeated names are all kept; choosing between them is
  // left to the caller.
  return entries;
}

// Refuses an entry on its declared values alone, before memory is spent on it. read_member_at
// calls it before reading, and decode_member again because it can be called directly.
void check_declared(const ZipEntry& e) {
  if (e.size > MAX_MEMBER_SIZE) throw DecodeError("member too large (" + std::to_string(e.size) + " bytes)");
  if (e.method == METHOD_STORED && e.compressed_size != e.size) {
    throw DecodeError("stored member's sizes disagree");
  }
  // Dividing avoids the overflow that multiplying the compressed size could bring. Small members
  // are exempt, since a few repetitive bytes can reach a high ratio honestly.
  if (e.size > RATIO_FREE_SIZE && e.size / MAX_RATIO > e.compressed_size) {
    throw DecodeError("member's compression ratio is implausible");
  }
  if (e.flags & FLAG_ENCRYPTED) throw DecodeError("member is encrypted");
  if (e.method != METHOD_STORED && e.method != METHOD_LZMA) {
    throw DecodeError("unsupported compression method " + std::to_string(e.method));
  }
}

struct LzmaStream {
  lzma_stream s = LZMA_STREAM_INIT;
  // lzma_end runs on each way out, including the throws in decode_lzma, and accepts a stream that
  // was initialised but never got a decoder.
  ~LzmaStream() { lzma_end(&s); }
};

// The first output buffer of an LZMA member; it doubles as the data decodes.
constexpr std::size_t LZMA_FIRST_OUTPUT = std::size_t{1} << 20;

// Decodes one member with liblzma's raw decoder and returns exactly e.size bytes or throws. The
// raw decoder knows nothing of the ZIP header, so the properties are unpacked here and the
// declared size is passed in through the options.
std::string decode_lzma(const ZipEntry& e, std::string_view data) {
  // The ZIP LZMA header: version (2 bytes), size of the properties (2), properties.
  if (data.size() < 4) throw DecodeError("LZMA header truncated");
  auto d = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t props_len = load_u16(d + 2);
  if (props_len != 5 || data.size() < 4 + props_len) throw DecodeError("LZMA header damaged");
  // The LZMA1EXT variant is what lets the size and the end-marker rule be set below; the second
  // element ends the filter list.
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, d + 4, props_len) != LZMA_OK) {
    throw DecodeError("LZMA properties damaged");
  }
  auto* opts = static_cast<lzma_options_lzma*>(filters[0].options);
  // liblzma allocates the options with malloc when no allocator is given, and the caller must free
  // them. The guard does so even when a check below throws.
  struct FreeOpts {
    void* p;
    ~FreeOpts() { free(p); }
  } free_opts{opts};
  // No match can reach back past the start of the output, so a dictionary larger than
  // the declared size is never needed: the properties may not make the decoder allocate
  // more (up to 4 GiB) than the member can use.
  opts->dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      e.size, LZMA_DICT_SIZE_MIN, std::max<std::uint64_t>(opts->dict_size, LZMA_DICT_SIZE_MIN)));
  // The decoder stops at the declared size; an end marker is allowed only right there.
  opts->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  // The size is passed in two halves: 5 GiB, or 0x140000000, becomes low 0x40000000 and high 1.
  opts->ext_size_low = static_cast<std::uint32_t>(e.size);
  opts->ext_size_high = static_cast<std::uint32_t>(e.size >> 32);
  LzmaStream ls;
  if (lzma_raw_decoder(&ls.s, filters) != LZMA_OK) throw DecodeError("LZMA decoder refused the properties");
  // The output grows as the data decodes (doubling up to the declared size): damaged
  // data fails long before a large declared size is ever reserved.
  const std::size_t declared = static_cast<std::size_t>(e.size);
  std::string out(std::min(declared, LZMA_FIRST_OUTPUT), '\0');
  ls.s.next_in = d + 4 + props_len;
  ls.s.avail_in = data.size() - 4 - props_len;
  ls.s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  ls.s.avail_out = out.size();
  lzma_ret r = LZMA_OK;
  for (;;) {
    // All the input is supplied up front, so LZMA_FINISH is right from the first call and stays
    // the same through the loop.
    r = lzma_code(&ls.s, LZMA_FINISH);
    // Goes on only when the decoder is content, the buffer is full and the declared size is not
    // reached. Room left over with LZMA_OK means that the input ran out.
    if (r != LZMA_OK || ls.s.avail_out != 0 || out.size() >= declared) break;
    const std::size_t done = out.size();
    // A member of 3 MiB gets buffers of 1, 2 and then 3 MiB, the last doubling being cut to the
    // declared size.
    out.resize(std::min(declared, done * 2));
    // Resizing may move the string, so the output pointer is set anew, just past the bytes already
    // decoded.
    ls.s.next_out = reinterpret_cast<std::uint8_t*>(out.data()) + done;
    ls.s.avail_out = out.size() - done;
  }
  // Lack of memory says nothing about the data, so it is kept apart from DecodeError and passes
  // the handlers that add the path.
  if (r == LZMA_MEM_ERROR || r == LZMA_MEMLIMIT_ERROR) throw std::bad_alloc();
  // The order matters: a full output without an end of stream means too much data, while any other
  // unfinished state means damage.
  if (r != LZMA_STREAM_END && ls.s.total_out == e.size)
    throw DecodeError("LZMA data runs past the declared size");
  if (r != LZMA_STREAM_END) throw DecodeError("LZMA data damaged or truncated");
  if (ls.s.total_out != e.size) throw DecodeError("LZMA data ends before the declared size");
  // Compressed bytes left after a proper end also count as an error, so the member must be used up
  // exactly.
  if (ls.s.avail_in != 0) throw DecodeError("LZMA data runs past the declared size");
  return out;
}

}  // namespace

// Uses zlib's function of the same name, hence the "::" on the calls inside. Empty input gives 0.
std::uint32_t crc32(std::string_view bytes) {
  uLong c = ::crc32(0L, Z_NULL, 0);
  const auto* p = reinterpret_cast<const Bytef*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // zlib takes the length as uInt, which can be narrower than size_t, so the input goes in
    // pieces of at most 1 GiB: 2.5 GiB takes three rounds.
    uInt n = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    c = ::crc32(c, p, n);
    p += n;
    left -= n;
  }
  return static_cast<std::uint32_t>(c);
}

namespace {

ReadAt memory_reader(std::string_view bytes) {
  // Captures the view and not the bytes, so the archive must outlive the reader. Each call returns
  // a copy of its range.
  return [bytes](std::uint64_t off, std::size_t len) {
    // The offset is tested first, so the subtraction can't wrap; adding offset and length could.
    if (off > bytes.size() || len > bytes.size() - off) throw DecodeError("ZIP structure lies past the end");
    return std::string(bytes.substr(static_cast<std::size_t>(off), len));
  };
}

}  // namespace

std::vector<ZipEntry> parse_directory(std::string_view bytes) {
  return read_directory(bytes.size(), memory_reader(bytes));
}

// Checks the declaration, then the length actually supplied, then decodes. The CRC-32 comes last
// because it covers the decoded bytes, and nothing is returned unless it matches.
std::string decode_member(const ZipEntry& e, std::string_view compressed) {
  check_declared(e);
  if (compressed.size() != e.compressed_size) throw DecodeError("member truncated");
  std::string out = e.method == METHOD_STORED ? std::string(compressed) : decode_lzma(e, compressed);
  if (crc32(out) != e.crc32) throw DecodeError("CRC-32 mismatch");
  return out;
}

namespace {

// Reads exactly len bytes at offset; DecodeError for a short file, IoError otherwise.
std::string pread_exact(const fs::path& path, int fd, std::uint64_t file_size, std::uint64_t offset,
                        std::size_t len) {
  // Checked before the buffer is made, so a false length from the archive can't cause a huge
  // allocation.
  if (offset > file_size || len > file_size - offset) throw DecodeError("ZIP structure lies past the end");
  std::string buf(len, '\0');
  std::size_t done = 0;
  while (done < len) {
    // pread takes its own offset and leaves the descriptor's position alone, so reads that share
    // one descriptor do not disturb each other. It may return less than asked, hence the loop.
    ssize_t n = ::pread(fd, buf.data() + done, len - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw core::io_error("cannot read " + path.string(), errno);
    }
    // The range lay within the measured size, so reaching the end here means that the file has
    // shrunk since then.
    if (n == 0) throw DecodeError("ZIP archive shorter than it was");
    done += static_cast<std::size_t>(n);
  }
  return buf;
}

// Opens the file and measures it through the descriptor, so the size belongs to the very file that
// is read later. The caller must close the result. A missing file gets its own error type.
int open_fd(const fs::path& path, std::uint64_t& size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT) throw core::NotFoundError(path.string() + ": no such file");
    throw core::io_error("cannot open " + path.string(), err);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close() may overwrite it.
    int err = errno;
    ::close(fd);
    throw core::io_error("cannot examine " + path.string(), err);
  }
  size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The member's bytes: its local header at the entry's offset, then its data.
std::string read_member_at(std::uint64_t file_size, const ZipEntry& e, const ReadAt& read_at) {
  check_declared(e);
  std::string local = read_at(e.header_offset, LOCAL_LEN);
  auto l = reinterpret_cast<const std::uint8_t*>(local.data());
  if (load_u32(l) != SIG_LOCAL) throw DecodeError("local header missing");
  // The name and extra lengths come from the local header, since its extra field may differ in
  // length from the one in the directory. With an offset of 100, a name of 8 bytes and 4 bytes of
  // extra, the data starts at 100 + 30 + 12 = 142.
  std::uint64_t data_start =
      add(e.header_offset, LOCAL_LEN + std::uint64_t{load_u16(l + 26)} + load_u16(l + 28), "member offset");
  // Tests the end of the data before it is read, so a cut-off member is reported as such and not
  // as a damaged structure.
  if (add(data_start, e.compressed_size, "member size") > file_size) throw DecodeError("member truncated");
  return decode_member(e, read_at(data_start, static_cast<std::size_t>(e.compressed_size)));
}

}  // namespace

std::string read_member(std::string_view archive_bytes, const ZipEntry& entry) {
  return read_member_at(archive_bytes.size(), entry, memory_reader(archive_bytes));
}

// Takes over the descriptor, which the destructor closes.
ZipArchive::ZipArchive(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}

ZipArchive::~ZipArchive() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<ZipArchive> ZipArchive::open(const fs::path& path) {
  std::uint64_t size = 0;
  int fd = open_fd(path, size);
  // The archive owns the descriptor before parsing starts, so a directory that fails to parse
  // still gets it closed.
  std::shared_ptr<ZipArchive> a(new ZipArchive(path, fd));
  a->file_size_ = size;
  try {
    a->entries_ = read_directory(
        size, [&](std::uint64_t off, std::size_t len) { return pread_exact(path, fd, size, off, len); });
  } catch (const DecodeError& e) {
    // Only DecodeError needs the path added; the I/O errors raised by pread_exact already name it.
    throw DecodeError(path.string() + ": " + e.what());
  }
  return a;
}

// Shared by read and read_private, which differ only in whose descriptor and size they pass.
// Decode errors gain both the archive's path and the member's name.
std::string ZipArchive::read_at(const fs::path& path, int fd, std::uint64_t file_size, const ZipEntry& e) {
  try {
    return read_member_at(file_size, e, [&](std::uint64_t off, std::size_t len) {
      return pread_exact(path, fd, file_size, off, len);
    });
  } catch (const DecodeError& err) {
    throw DecodeError(path.string() + ": " + e.name + ": " + err.what());
  }
}

std::string ZipArchive::read(const ZipEntry& entry) const {
  // Uses the size measured at opening, so a file that grows later is still read within its first
  // bounds.
  return read_at(path_, fd_, file_size_, entry);
}

// Opens the archive anew for this one member and closes it again, even on a throw, so it depends
// on no ZipArchive object. The entry must come from the same archive, since its offset is applied
// to whatever file is at `path` now.
std::string ZipArchive::read_private(const fs::path& path, const ZipEntry& entry) {
  std::uint64_t size = 0;
  Fd fd{open_fd(path, size)};
  return read_at(path, fd.fd, size, entry);
}

}  // namespace ks2::client::assets::zip
