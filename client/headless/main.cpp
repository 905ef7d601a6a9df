// The headless player: logs in to a game server, walks, fights and trades with the
// client's own session code and no window (client/headless/script.h has the command line).
#include "client/headless/script.h"

int main(int argc, char** argv) {
  return ks2::client::headless::main(argc, argv);
}
