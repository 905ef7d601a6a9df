// The device text of a login is the client's word: whatever it holds, parsing gives
// nothing or well-formed parts, never more than two, and a label of bounded length.
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "server/auth/devices.h"

using namespace ks2::server::auth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<DevicePair> device = parse_device(text);
  if (!device) return 0;
  check(text.size() <= DEVICE_TEXT_MAX);
  check(!device->machine.empty() || !device->install.empty());
  for (const std::string* part : {&device->machine, &device->install})
    check(part->empty() || is_device_part(*part));
  check(device_parts(*device).size() <= 2);
  check(device_label(*device).size() <= 20);
  return 0;
}
