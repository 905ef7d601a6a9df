/*
 * Points descriptor 2 at a temporary file and puts the saved duplicate back in take(), which the
 * destructor also calls.
 */
#include "client/platform/stderr_capture.h"

#include <unistd.h>

namespace ks2::client::platform {

StderrCapture::StderrCapture() {
  // Text buffered earlier still belongs to the old target.
  std::fflush(stderr);
  file_ = std::tmpfile();
  if (!file_) return;
  saved_ = ::dup(STDERR_FILENO);
  if (saved_ < 0 || ::dup2(::fileno(file_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) ::close(saved_);
    saved_ = -1;
    std::fclose(file_);
    file_ = nullptr;
  }
}

StderrCapture::~StderrCapture() {
  take();
}

std::string StderrCapture::take() {
  if (!file_) return {};
  // Buffered text must reach the file before the descriptor is switched back.
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  saved_ = -1;
  std::string out;
  std::rewind(file_);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, n);
  std::fclose(file_);
  file_ = nullptr;
  return out;
}

}  // namespace ks2::client::platform
