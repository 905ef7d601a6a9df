#include "rules/npcsync.h"

#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/crypto.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/lang/lang.h"

namespace ks2::rules::npcsync {

namespace {

constexpr std::size_t MAX_PACKED_ENTRIES = 16;

// The server's compressed copies by raw digest, shared by every connection (design name:
// _packed).
std::mutex g_packed_mu;
std::map<std::string, std::string> g_packed;

std::string zlib_compress(std::string_view raw) {
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string out(len, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 9);
  if (rc != Z_OK) throw core::Error("zlib compression failed");
  out.resize(len);
  return out;
}

// One whole zlib stream, held in `pieces` one after the other, inflated; nothing when it
// is damaged, unfinished or would inflate beyond `cap` bytes (then `capped`). The pieces
// are read in place, never joined, and `inflated` counts the bytes the stream gave up to
// the cap, whatever came of them.
struct Inflated {
  std::optional<std::string> raw;
  std::size_t inflated = 0;
  bool capped = false;
};
Inflated zlib_inflate(const std::vector<core::ByteView>& pieces, std::size_t cap) {
  Inflated result;
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return result;
  std::string out;
  std::uint8_t buf[65536];
  std::size_t next = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    while (zs.avail_in == 0 && next < pieces.size()) {
      // A piece is one part's data, far below what a uInt counts.
      zs.next_in = const_cast<Bytef*>(pieces[next].data());
      zs.avail_in = static_cast<uInt>(std::min<std::size_t>(pieces[next].size(), 1u << 30));
      ++next;
    }
    zs.next_out = buf;
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t produced = sizeof buf - zs.avail_out;
    if (out.size() + produced > cap) {
      result.inflated += cap - out.size();
      result.capped = true;
      break;
    }
    result.inflated += produced;
    out.append(reinterpret_cast<const char*>(buf), produced);
    if (rc == Z_OK && produced == 0 && zs.avail_in == 0 && next >= pieces.size()) break;  // stream cut short
  }
  inflateEnd(&zs);
  if (rc == Z_STREAM_END && !result.capped) result.raw = std::move(out);
  return result;
}

std::string ascii_only(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (static_cast<unsigned char>(c) < 0x80) out += c;
  }
  return out;
}

// The name of a HAVE_FILE or FILE body and the offset of what follows it; an empty name
// for an empty body or a name that is not served.
std::pair<std::string, std::size_t> cut_name(core::ByteView body) {
  if (body.empty()) return {"", 0};
  const std::size_t n = body[0];
  const std::size_t end = std::min(body.size(), 1 + n);
  std::string name = ascii_only(core::as_chars(body.subspan(1, end - 1)));
  if (!served(name)) return {"", 0};
  return {std::move(name), end};
}

core::Bytes head(std::uint16_t part, std::uint16_t parts, std::string_view raw_digest) {
  core::ByteWriter w;
  w.u16(part).u16(parts).bytes(raw_digest);
  return w.take();
}

}  // namespace

bool served(std::string_view name) {
  return std::find(FILES.begin(), FILES.end(), name) != FILES.end() || lang::is_overlay_name(name);
}

std::string digest(std::string_view raw) {
  return core::crypto::sha256_hex(raw);
}

core::Bytes have_body(std::string_view held) {
  const std::string s = ascii_only(held).substr(0, 64);
  return core::Bytes(s.begin(), s.end());
}

std::string parse_have(core::ByteView body) {
  std::string s = core::text::ascii_lower(core::text::strip(ascii_only(core::as_chars(body))));
  if (s.size() != 64) return "";
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return "";
  }
  return s;
}

core::Bytes have_file_body(std::string_view name, std::string_view held) {
  if (name.size() > 255) throw core::ValueError("sync file name longer than 255 bytes");
  if (ascii_only(name).size() != name.size()) throw core::ValueError("sync file name is not ASCII");
  core::ByteWriter w;
  w.u8(static_cast<std::uint8_t>(name.size())).bytes(name).bytes(have_body(held));
  return w.take();
}

std::pair<std::string, std::string> parse_have_file(core::ByteView body) {
  auto [name, rest] = cut_name(body);
  if (name.empty()) return {"", ""};
  return {std::move(name), parse_have(body.subspan(rest))};
}

std::pair<std::string, core::Bytes> split_file(core::ByteView body) {
  auto [name, rest] = cut_name(body);
  if (name.empty()) return {"", {}};
  return {std::move(name), core::Bytes(body.begin() + static_cast<std::ptrdiff_t>(rest), body.end())};
}

std::vector<core::Bytes> data_bodies(std::string_view raw, bool current) {
  const std::string d = core::crypto::sha256(raw);
  if (current) return {head(0, 0, d)};
  std::string stream;
  {
    std::lock_guard lock(g_packed_mu);
    if (auto it = g_packed.find(d); it != g_packed.end()) stream = it->second;
  }
  if (stream.empty()) {
    stream = zlib_compress(raw);
    std::lock_guard lock(g_packed_mu);
    if (g_packed.size() >= MAX_PACKED_ENTRIES) g_packed.clear();
    g_packed.emplace(d, stream);
  }
  const std::size_t count = std::max<std::size_t>(1, (stream.size() + CHUNK - 1) / CHUNK);
  if (count > 0xFFFF) throw core::ValueError("sync file too large to send");
  std::vector<core::Bytes> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    core::Bytes body = head(static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(count), d);
    const std::size_t from = std::min(i * CHUNK, stream.size());
    const std::size_t len = std::min(CHUNK, stream.size() - from);
    body.insert(body.end(), stream.begin() + static_cast<std::ptrdiff_t>(from),
                stream.begin() + static_cast<std::ptrdiff_t>(from + len));
    out.push_back(std::move(body));
  }
  return out;
}

std::vector<core::Bytes> file_bodies(std::string_view name, std::string_view raw, bool current) {
  const core::Bytes prefix = have_file_body(name, "");
  std::vector<core::Bytes> out = data_bodies(raw, current);
  for (core::Bytes& body : out) body.insert(body.begin(), prefix.begin(), prefix.end());
  return out;
}

Assembler::Assembler(Assembler&& other) noexcept
    : parts_(std::move(other.parts_)),
      held_bytes_(std::exchange(other.held_bytes_, 0)),
      // Both share the one budget: the one moved from may still assemble and count in it.
      budget_(other.budget_),  // NOLINT(performance-move-constructor-init)
      refusal_(std::exchange(other.refusal_, std::nullopt)) {
  other.parts_.clear();
}

Assembler& Assembler::operator=(Assembler&& other) noexcept {
  if (this != &other) {
    reset();
    parts_ = std::move(other.parts_);
    other.parts_.clear();
    held_bytes_ = std::exchange(other.held_bytes_, 0);
    budget_ = other.budget_;
    refusal_ = std::exchange(other.refusal_, std::nullopt);
  }
  return *this;
}

Assembler::~Assembler() {
  reset();
}

void Assembler::reset() {
  parts_.clear();
  if (budget_) budget_->held -= held_bytes_;
  held_bytes_ = 0;
}

std::optional<Assembler::Result> Assembler::feed(core::ByteView body) {
  if (body.size() < HEAD_LEN) return std::nullopt;
  const std::uint16_t part = core::load_u16(body.data());
  const std::uint16_t parts = core::load_u16(body.data() + 2);
  const std::string want = core::text::hex(core::as_chars(body.subspan(4, 32)));
  if (parts == 0) {
    reset();
    return Result{Result::Kind::Current, want};
  }
  // Beyond what any real file needs: a hostile or broken answer; drop the collection.
  if (parts > MAX_PARTS || part >= MAX_PARTS) {
    reset();
    refusal_ = "part " + std::to_string(part) + " of " + std::to_string(parts) + " is past the " +
               std::to_string(MAX_PARTS) + " parts a file may have";
    return std::nullopt;
  }
  const core::ByteView data = body.subspan(HEAD_LEN);
  if (auto it = parts_.find(part); it != parts_.end()) {
    held_bytes_ -= it->second.size();
    budget_->held -= it->second.size();
    parts_.erase(it);
  }
  // The budget is shared by every name: a collection that would pass it is dropped.
  if (budget_->held + data.size() > MAX_PACKED) {
    reset();
    refusal_ = "its parts pass the " + std::to_string(MAX_PACKED >> 20) + " MiB the sync holds";
    return std::nullopt;
  }
  parts_[part] = core::Bytes(data.begin(), data.end());
  held_bytes_ += data.size();
  budget_->held += data.size();
  if (parts_.size() < parts) return std::nullopt;

  std::vector<core::ByteView> stream;
  stream.reserve(parts);
  for (std::uint16_t i = 0; i < parts; ++i) {
    auto it = parts_.find(i);
    if (it == parts_.end()) {
      reset();
      refusal_ = "part " + std::to_string(i) + " of " + std::to_string(parts) +
                 " is missing (parts past the last came instead)";
      return std::nullopt;
    }
    stream.emplace_back(it->second);
  }
  // What this connection may still inflate bounds this file below MAX_FILE.
  const std::size_t left = MAX_OUTPUT - std::min(budget_->inflated, MAX_OUTPUT);
  Inflated got = left == 0 ? Inflated{.raw = std::nullopt, .inflated = 0, .capped = true}
                           : zlib_inflate(stream, std::min(MAX_FILE, left));
  budget_->inflated += got.inflated;
  reset();
  if (!got.raw) {
    refusal_ = got.capped && left < MAX_FILE
                   ? "the connection's files pass the " + std::to_string(MAX_OUTPUT >> 20) +
                         " MiB the sync inflates for one connection"
                   : "it does not inflate within " + std::to_string(MAX_FILE >> 20) + " MiB";
    return std::nullopt;
  }
  if (digest(*got.raw) != want) {
    refusal_ = "its digest does not match";
    return std::nullopt;
  }
  return Result{Result::Kind::File, std::move(*got.raw)};
}

namespace testing {

std::size_t packed_size() {
  std::lock_guard lock(g_packed_mu);
  return g_packed.size();
}

void clear_packed() {
  std::lock_guard lock(g_packed_mu);
  g_packed.clear();
}

}  // namespace testing

}  // namespace ks2::rules::npcsync
