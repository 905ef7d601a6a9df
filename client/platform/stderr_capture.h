// Holds back what a C library prints on standard error for a while (the sound system's
// complaints on a machine without sound, printed before the client can say "audio
// disabled" once), so that the caller can log it at its own level instead.
#pragma once

#include <cstdio>
#include <string>

namespace ks2::client::platform {

class StderrCapture {
 public:
  // Standard error goes to a private temporary file from here on; when that cannot be
  // set up, nothing is held back.
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Restores standard error and returns what was written meanwhile (empty after the
  // first call).
  std::string take();

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
};

}  // namespace ks2::client::platform
