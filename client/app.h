// The application shell's entry.
#pragma once

namespace ks2::client::app {

// Runs the client with the process's command line; returns the exit status.
int main(int argc, char** argv);

}  // namespace ks2::client::app
