/*
 * Builds and reads the bodies of the account messages. Each request writer passes its fields to
 * strs_body, which appends them through put_str as length-prefixed strings; the matching reader
 * has unpack_strs split the body into the same number of strings and moves them into the struct.
 * Field order and count must therefore agree between the two. The identity blob stands apart: a
 * fixed-size array sent without a length.
 */
#include "rules/account/wire.h"

#include <algorithm>

#include "core/crypto.h"
#include "core/text.h"

namespace ks2::rules::account {

namespace {

Identity make_identity(std::string_view tail) {
  Identity id{};
  std::copy(IDENTITY_MAGIC.begin(), IDENTITY_MAGIC.end(), id.begin() + 4);
  // The tail starts at byte 12, after four zeros and the 8-byte magic, which leaves 56 bytes; a
  // shorter tail keeps the zeros that Identity{} put there.
  const std::size_t n = std::min<std::size_t>(tail.size(), IDENTITY_LEN - 12);
  std::copy_n(tail.begin(), n, id.begin() + 12);
  return id;
}

}  // namespace

const Identity DEV_IDENTITY = make_identity("plain-harness-pad-marker-7342-ab");

Identity derive_identity(std::optional<std::string_view> account) {
  const std::string name = core::text::lower(core::text::strip(account.value_or(std::string_view{})));
  if (name.empty()) return DEV_IDENTITY;
  const std::string hex = core::crypto::sha256_hex(name);
  // SHA-256 gives 64 hex digits; the first 56 fill the blob exactly, 12 + 56 = 68.
  return make_identity(std::string_view(hex).substr(0, IDENTITY_LEN - 12));
}

void put_str(core::ByteWriter& out, std::optional<std::string_view> s) {
  // The first SHORT_STR_MAX bytes, counted as bytes: a character the cut falls inside keeps
  // its leading bytes at the field's end.
  const std::string_view text = s.value_or(std::string_view{});
  // The cut keeps the size within the single length byte: a 300-byte text goes out as 255 and its
  // first 255 bytes.
  const std::string_view kept = text.substr(0, std::min(text.size(), SHORT_STR_MAX));
  out.u8(static_cast<std::uint8_t>(kept.size()));
  out.bytes(kept);
}

core::Bytes pack_str(std::optional<std::string_view> s) {
  core::ByteWriter w;
  put_str(w, s);
  return w.take();
}

std::string utf8_lossy(core::ByteView bytes) {
  const std::string_view raw = core::as_chars(bytes);
  if (core::text::valid_utf8(raw)) return std::string(raw);
  return core::text::from_u32(core::text::to_u32(raw));
}

std::optional<std::vector<std::string>> unpack_strs(core::ByteView body, std::size_t count) {
  std::vector<std::string> out;
  // Each string takes at least its length byte, so the body's size bounds the reservation however
  // large count is.
  out.reserve(std::min<std::size_t>(count, body.size() + 1));
  std::size_t pos = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (pos >= body.size()) return std::nullopt;
    const std::size_t n = body[pos++];
    // pos never exceeds the body's size, so the subtraction cannot wrap. A body of 3, 'a', 'b'
    // stops here: 3 bytes announced, 2 left.
    if (body.size() - pos < n) return std::nullopt;
    out.push_back(utf8_lossy(body.subspan(pos, n)));
    pos += n;
  }
  return out;
}

namespace {

// The comma fold runs left to right, so the argument order is the order on the wire.
template <class... S>
core::Bytes strs_body(const S&... fields) {
  core::ByteWriter w;
  (put_str(w, fields), ...);
  return w.take();
}

}  // namespace

core::Bytes login_request_body(const LoginRequest& q) {
  return strs_body(q.account, q.secret, q.version, q.language, q.device);
}

std::optional<LoginRequest> read_login_request(core::ByteView body) {
  auto f = unpack_strs(body, 5);
  if (!f) return std::nullopt;
  auto& v = *f;
  return LoginRequest{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3]), std::move(v[4])};
}

core::Bytes register_request_body(const RegisterRequest& q) {
  return strs_body(q.account, q.email, q.password, q.device);
}

std::optional<RegisterRequest> read_register_request(core::ByteView body) {
  auto f = unpack_strs(body, 4);
  if (!f) return std::nullopt;
  auto& v = *f;
  return RegisterRequest{std::move(v[0]), std::move(v[1]), std::move(v[2]), std::move(v[3])};
}

core::Bytes verify_request_body(const VerifyRequest& q) {
  return strs_body(q.account, q.code);
}

std::optional<VerifyRequest> read_verify_request(core::ByteView body) {
  auto f = unpack_strs(body, 2);
  if (!f) return std::nullopt;
  return VerifyRequest{std::move((*f)[0]), std::move((*f)[1])};
}

core::Bytes code_ask_body(const CodeAsk& q) {
  return strs_body(q.name);
}

std::optional<CodeAsk> read_code_ask(core::ByteView body) {
  auto f = unpack_strs(body, 1);
  if (!f) return std::nullopt;
  return CodeAsk{std::move((*f)[0])};
}

core::Bytes reset_request_body(const ResetRequest& q) {
  // All three fields are strings, so a swapped pair would still compile; this order must stay that
  // of read_reset_request.
  return strs_body(q.account, q.code, q.password);
}

std::optional<ResetRequest> read_reset_request(core::ByteView body) {
  auto f = unpack_strs(body, 3);
  if (!f) return std::nullopt;
  auto& v = *f;
  return ResetRequest{std::move(v[0]), std::move(v[1]), std::move(v[2])};
}

core::Bytes identity_body(const Identity& identity) {
  return core::Bytes(identity.begin(), identity.end());
}

}  // namespace ks2::rules::account
