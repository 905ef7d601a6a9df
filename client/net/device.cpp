/*
 * Builds the device id on the first call to device_id() and serves it from memory afterwards.
 * work_out() joins a hash of the machine id to a hash of the install id, which _install_id()
 * reconciles between a file and a per-user registry value. Only device_id() and testing_reset()
 * take the lock; the helpers beneath them take none.
 */
#include "client/net/device.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "client/platform/folders.h"
#include "client/platform/paths.h"
#include "client/platform/registry.h"
#include "core/crypto.h"
#include "core/files.h"
#include "core/text.h"

namespace ks2::client::net::device {

namespace {

// An id file longer than this is malformed; it is not read whole.
constexpr std::int64_t ID_FILE_MAX = 1024;

// Held while the id is worked out, so two first calls at once cannot each make an install id.
std::mutex g_mu;
// No value means not worked out yet; an empty text is a remembered failure.
std::optional<std::string> g_cached;  // design name: _cached

// Exactly 32 lower-case hexadecimal digits (design name: _HEX).
bool is_hex_id(std::string_view s) {
  if (s.size() != PART_HEX) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool is_ascii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) > 0x7f) return false;
  }
  return true;
}

std::string trimmed_lower(std::string_view s) {
  return core::text::lower(core::text::strip(s));
}

std::string work_out() {
  const char* env = std::getenv("KS2_DEVICE_ID");
  if (env && !paths::player_build()) return trimmed_lower(env);
  // An empty machine id is not hashed, since its digest would be the same on every machine that
  // lacks one.
  std::string guid = _machine_guid();
  std::string machine = guid.empty() ? std::string() : _hash("machine", guid);
  return machine + "." + _hash("install", _install_id());
}

}  // namespace

// The kind keeps equal raw values apart: "machine" and "install" give different digests for the
// same text.
std::string _hash(std::string_view kind, std::string_view raw) {
  std::string input;
  input.reserve(SALT.size() + kind.size() + 1 + raw.size());
  input += SALT;
  input += kind;
  input += '|';
  input += trimmed_lower(raw);
  return core::crypto::sha256_hex(input).substr(0, PART_HEX);
}

std::string _machine_guid() {
  return platform::machine_guid();
}

fs::path _id_file() {
  return platform::local_app_data() / std::string(GAME_NAME) / "device.id";
}

std::string _read_file() {
  fs::path path = _id_file();
  auto stamp = core::file_stamp(path);
  // A file of 1024 bytes is still read; one of 1025 counts as no copy.
  if (!stamp || stamp->size > ID_FILE_MAX) return {};
  auto text = core::try_read_file(path);
  // Bytes outside ASCII make the copy malformed, so the other copy or a new id repairs it.
  if (!text || !is_ascii(*text)) return {};
  return core::text::ascii_lower(core::text::strip(*text));
}

void _write_file(std::string_view value) {
  try {
    core::write_atomic(_id_file(), value);
  } catch (const std::exception&) {
    // An id file that cannot be written leaves the per-user copy to carry the id.
  }
}

std::string _read_reg() {
  auto value = platform::read_user_value(REG_KEY, REG_VALUE);
  return value ? trimmed_lower(*value) : std::string();
}

void _write_reg(std::string_view value) {
  platform::write_user_value(REG_KEY, REG_VALUE, value);
}

std::string _install_id() {
  std::string id;
  // The file comes first, so when both copies are well formed but differ, the file's id wins and
  // the registry value is overwritten below.
  for (const std::string& copy : {_read_file(), _read_reg()}) {
    if (is_hex_id(copy)) {
      id = copy;
      break;
    }
  }
  // 16 random bytes give 32 hexadecimal digits, the length is_hex_id asks for.
  if (id.empty()) id = core::text::hex(core::crypto::random_bytes(PART_HEX / 2));
  // Each copy is read again and written only if it differs, so a good copy is left untouched.
  if (_read_file() != id) _write_file(id);
  if (_read_reg() != id) _write_reg(id);
  return id;
}

std::string device_id() {
  std::lock_guard lock(g_mu);
  if (g_cached) return *g_cached;
  try {
    g_cached = work_out();
  } catch (const std::exception&) {
    // The failure is cached too, so later calls return the empty text without trying again.
    g_cached = std::string();
  }
  return *g_cached;
}

void testing_reset() {
  std::lock_guard lock(g_mu);
  g_cached.reset();
}

}  // namespace ks2::client::net::device
