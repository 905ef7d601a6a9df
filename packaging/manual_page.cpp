// Writes the program's manual page (ks2.6) from the tables that --help prints, so that
// the two never tell different things. Run by the build: manual_page OUTPUT_FILE.
#include <cstdio>
#include <fstream>

#include "client/environment.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argc > 0 ? argv[0] : "manual_page");
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << ks2::client::environment::manual_page();
  out.close();
  if (!out) {
    std::fprintf(stderr, "manual_page: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
