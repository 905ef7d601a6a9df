// The saved-token store read from any file content: no crash, no hang, and what reads
// back is nothing or a text.
#include "client/net/tokens.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "client/platform/protect.h"
#include "core/files.h"

namespace fs = std::filesystem;
using namespace ks2::client::net;

namespace {

// A copy at namespace scope for remove_scratch, which takes no arguments. The static in scratch()
// finishes construction after the atexit call, so it is destroyed before the handler runs; this
// one is still alive then.
fs::path g_dir;

void remove_scratch() {
  // The error_code overload reports failure without throwing; an exception leaving an atexit
  // handler would end in std::terminate.
  std::error_code ec;
  fs::remove_all(g_dir, ec);
}

fs::path scratch() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "ks2-fuzz-tokens-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    fs::path d = tmpl;
    g_dir = d;
    std::atexit(remove_scratch);
    ::setenv("XDG_CONFIG_HOME", (d / "config").c_str(), 1);
    ::setenv("KS2_TOKEN_STORE", (d / "tokens.json").c_str(), 1);
    ks2::client::platform::protect("make the key");
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fs::path dir = scratch();
  // Each input replaces the previous file. The directory already exists from mkdtemp, and a
  // scratch file need not survive a power loss, so syncing is skipped.
  ks2::core::write_atomic(dir / "tokens.json", std::string(reinterpret_cast<const char*>(data), size),
                          {.create_dirs = false, .sync = false});
  for (const char* scope : {"", "alpha", "a:b"}) {
    tokens::set_scope(scope);
    (void)tokens::get("alice");
    (void)tokens::get("_last");
    (void)tokens::get("b:c");
    (void)tokens::last_account();
  }
  return 0;
}
