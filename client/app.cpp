/*
 * Prints the client's name and version and returns success, whatever the arguments are.
 */
#include "client/app.h"

#include <cstdio>

#include "client/version.h"

namespace ks2::client::app {

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::printf("ks2 client %.*s\n", static_cast<int>(version::VERSION.size()), version::VERSION.data());
  return 0;
}

}  // namespace ks2::client::app
