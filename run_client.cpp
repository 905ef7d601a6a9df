/*
 * Hands the command line to the client application and exits with its result.
 */
#include "client/shell/app.h"

int main(int argc, char** argv) {
  return ks2::client::app::main(argc, argv);
}
