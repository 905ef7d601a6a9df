/*
 * Seals values with AES-256-GCM under a key kept in a file in the program's configuration folder.
 * A sealed blob is the version byte, a fresh random nonce, the ciphertext and the tag, in that
 * order; the tag covers the version byte too. protect() makes the key file when there is none,
 * while unprotect() never makes or replaces one and answers nothing for a blob it cannot open. The
 * key file is read again on each call.
 */
#include "client/platform/protect.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <memory>

#include "client/platform/private_dir.h"
#include "core/crypto.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::platform {

namespace {

// A key in memory, wiped when it goes.
struct Key {
  std::array<unsigned char, PROTECT_KEY_LEN> bytes{};
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about to
  // go.
  ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// A string of secret bytes, wiped when it goes.
struct Secret {
  std::string bytes;
  ~Secret() {
    if (!bytes.empty()) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherCtx new_ctx() {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw core::Error("cannot make a cipher context");
  return ctx;
}

const unsigned char* uc(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Unreadable is kept apart from Missing and WrongSize because the key may still be intact, for
// example behind wrong permissions; load_key() therefore never replaces it.
enum class KeyRead { Ok, Missing, Unreadable, WrongSize };

// Reads the key file into `key`.
KeyRead read_key(const fs::path& path, Key& key) {
  Secret s;
  try {
    s.bytes = core::read_file(path);
  } catch (const core::NotFoundError&) {
    return KeyRead::Missing;
  } catch (const core::Error&) {
    return KeyRead::Unreadable;
  }
  if (s.bytes.size() != PROTECT_KEY_LEN) return KeyRead::WrongSize;
  std::copy(s.bytes.begin(), s.bytes.end(), key.bytes.begin());
  return KeyRead::Ok;
}

// Makes a key file where there is none: the key is written whole to a file of our own
// and then linked into place, which fails when another process got there first (whose
// key then wins).
void make_key_file(const fs::path& path) {
  fs::path dir = path.parent_path();
  if (!make_private_dir(dir)) throw core::Error("cannot make the folder " + dir.string());
  Secret key;
  key.bytes = core::crypto::random_bytes(PROTECT_KEY_LEN);
  // The random part of the name keeps two processes making a key at once from writing the same
  // file.
  fs::path mine =
      dir / ("." + path.filename().string() + "." + core::text::hex(core::crypto::random_bytes(8)));
  core::write_atomic(mine, key.bytes, {.create_dirs = false, .mode = 0600});
  // Unlike a rename, link() does not replace an existing file. Losing the race (EEXIST) is no
  // error here: load_key() reads the winner's key on its next attempt.
  int rc = ::link(mine.c_str(), path.c_str());
  // Saved before the unlink, which may change errno.
  int err = errno;
  ::unlink(mine.c_str());
  if (rc != 0 && err != EEXIST) throw core::io_error("cannot put the key in place at " + path.string(), err);
}

// The key, made when `create` and there is none. A key file of the wrong size (damaged
// by hand) is replaced when `create`: whatever it sealed is lost either way.
bool load_key(Key& key, bool create) {
  fs::path path = protect_key_path();
  // Three attempts cover the longest normal course: a damaged key is removed on the first, found
  // missing and made on the second, and read on the third. A first run needs two.
  for (int attempt = 0; attempt < 3; ++attempt) {
    switch (read_key(path, key)) {
      case KeyRead::Ok:
        return true;
      case KeyRead::Missing:
        if (!create) return false;
        make_key_file(path);
        break;
      case KeyRead::Unreadable:
        return false;
      case KeyRead::WrongSize:
        if (!create) return false;
        core::log::get("ks2.platform")->warn("replacing the damaged key file {}", path.string());
        // ENOENT means that another process removed the file first, which serves as well.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
          throw core::io_error("cannot replace the damaged key file " + path.string(), errno);
        }
        break;
    }
  }
  return false;
}

}  // namespace

fs::path protect_key_path() {
  return app_config_dir() / "protect.key";
}

std::string protect(std::string_view plain) {
  // OpenSSL takes lengths as int, so the bound keeps the cast of the size below exact.
  if (plain.size() > static_cast<std::size_t>(INT_MAX / 2)) throw core::Error("value too large to protect");
  Key key;
  if (!load_key(key, true)) throw core::Error("no key to protect with at " + protect_key_path().string());
  // GCM loses its protection when a nonce is used twice under one key, so each value gets a new
  // one.
  const std::string nonce = core::crypto::random_bytes(PROTECT_NONCE_LEN);
  std::string out;
  out.reserve(1 + PROTECT_NONCE_LEN + plain.size() + PROTECT_TAG_LEN);
  out.push_back(static_cast<char>(PROTECT_VERSION));
  out += nonce;
  const std::size_t body = out.size();
  // GCM adds no padding: for 5 plain bytes the ciphertext fills body to body + 4, and the tag
  // starts at body + 5.
  out.resize(body + plain.size() + PROTECT_TAG_LEN);
  auto* dst = reinterpret_cast<unsigned char*>(out.data());

  CipherCtx ctx = new_ctx();
  int len = 0;
  int total = 0;
  const unsigned char version = PROTECT_VERSION;
  // The order matters: the cipher first, then the nonce length, and only then the key and nonce.
  // The update with a null output feeds the version byte in as authenticated data, so it is
  // covered by the tag but not encrypted.
  bool ok = EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, PROTECT_NONCE_LEN, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), uc(nonce)) == 1 &&
            EVP_EncryptUpdate(ctx.get(), nullptr, &len, &version, 1) == 1 &&
            EVP_EncryptUpdate(ctx.get(), dst + body, &len, uc(plain), static_cast<int>(plain.size())) == 1;
  total = len;
  // The tag can be fetched only after this call has finished the computation.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), dst + body + total, &len) == 1;
  total += len;
  ok = ok && static_cast<std::size_t>(total) == plain.size() &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, PROTECT_TAG_LEN, dst + body + plain.size()) == 1;
  if (!ok) throw core::Error("AES-GCM sealing failed");
  return out;
}

std::optional<std::string> unprotect(std::string_view blob) {
  // Sealing an empty value gives a blob of exactly this size, so that length is still accepted.
  // The check also keeps the substr calls below within the blob.
  constexpr std::size_t overhead = 1 + PROTECT_NONCE_LEN + PROTECT_TAG_LEN;
  if (blob.size() < overhead || blob.size() > static_cast<std::size_t>(INT_MAX / 2)) return std::nullopt;
  if (static_cast<unsigned char>(blob[0]) != PROTECT_VERSION) return std::nullopt;
  Key key;
  if (!load_key(key, false)) return std::nullopt;
  std::string_view nonce = blob.substr(1, PROTECT_NONCE_LEN);
  std::string_view sealed = blob.substr(1 + PROTECT_NONCE_LEN, blob.size() - overhead);
  // A copy, because EVP_CIPHER_CTX_ctrl takes a non-const pointer.
  std::string tag(blob.substr(blob.size() - PROTECT_TAG_LEN));
  std::string out(sealed.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());

  try {
    CipherCtx ctx = new_ctx();
    int len = 0;
    const unsigned char version = PROTECT_VERSION;
    // Mirrors the steps in protect(); a different order or different authenticated data would make
    // the tag check fail.
    bool ok = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, PROTECT_NONCE_LEN, nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes.data(), uc(nonce)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, &version, 1) == 1 &&
              EVP_DecryptUpdate(ctx.get(), dst, &len, uc(sealed), static_cast<int>(sealed.size())) == 1;
    int total = len;
    // The expected tag must be set before the final call, which does the comparison. Until that
    // returns 1, `out` holds unverified bytes.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, PROTECT_TAG_LEN, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx.get(), dst + total, &len) == 1;
    if (!ok) {
      // Bytes that failed the check are wiped rather than left in freed memory.
      OPENSSL_cleanse(out.data(), out.size());
      return std::nullopt;
    }
    return out;
  } catch (const core::Error&) {
    // A cipher context that cannot be made is answered like a blob that does not open.
    return std::nullopt;
  }
}

}  // namespace ks2::client::platform
