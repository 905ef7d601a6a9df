// The command line is text from outside: the option reader and the --size scanner take
// any arguments (split at NUL bytes) without crashing, and a size they accept always
// gives a window of at least 800 x 600 and of 4:3.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/shell/app.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::istringstream no_input;  // "--password -" reads here, never the fuzzer's own input
  const ks2::client::Launch launch = ks2::client::read_command_line(args, &no_input);
  (void)ks2::client::parse_size(args.front());
  const ks2::client::gfx::Size w = ks2::client::window_size(launch.options.size);
  if (w.w < 800 || w.w > ks2::client::MAX_WIDTH || w.h != w.w * 600 / 800) std::abort();
  return 0;
}
