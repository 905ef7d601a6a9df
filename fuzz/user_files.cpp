// The files of the per-user folders, as any bytes: the settings file and its values,
// device.id, the registry stand-in, the key file of sealed secrets and the machine id.
// The first byte picks the file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/net/device.h"
#include "client/platform/protect.h"
#include "client/platform/registry.h"
#include "client/platform/settings.h"
#include "core/error.h"
#include "fuzz/scratch.h"

namespace client = ks2::client;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz_scratch();
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 5) {
      case 0: {
        fuzz_put(client::settings::path(), bytes);
        const ks2::core::Json values = client::settings::load();
        if (!values.is_object()) __builtin_trap();
        for (const char* key : {"lang", "volume", "music", "flags"}) {
          if (auto it = values.find(key); it != values.end()) (void)it->dump();
        }
        (void)client::settings::update({{"lang", "en"}});
        break;
      }
      case 1: {
        fuzz_put(client::net::device::_id_file(), bytes);
        const std::string id = client::net::device::_read_file();
        for (char c : id) {
          if (static_cast<unsigned char>(c) >= 0x80) __builtin_trap();  // ASCII or nothing
        }
        break;
      }
      case 2:
        fuzz_put(client::platform::registry_path(), bytes);
        (void)client::platform::read_user_value(client::net::device::REG_KEY, client::net::device::REG_VALUE);
        (void)client::platform::read_user_value("Software\\Other", "Name");
        break;
      case 3: {
        // The key file, then a sealed blob: the first half and the rest of the input.
        const std::size_t half = bytes.size() / 2;
        fuzz_put(client::platform::protect_key_path(), bytes.substr(0, half));
        (void)client::platform::unprotect(bytes.substr(half));
        break;
      }
      case 4:
        fuzz_put(fuzz_scratch() / "machine-id", bytes);
        (void)client::platform::machine_guid();
        break;
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
