// The error hierarchy of the tree. Every error records where it was thrown, so the
// crash log can name the kind, the message and the place.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace ks2::core {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message,
                 std::source_location where = std::source_location::current());

  const std::source_location& where() const noexcept { return where_; }
  // The error's kind as a plain word ("DecodeError"), for logs and the crash log.
  virtual const char* kind() const noexcept { return "Error"; }
  // "file:line (function)" of the throw.
  std::string place() const;

 private:
  std::source_location where_;
};

#define KS2_DECLARE_ERROR(Name, Base)                                              \
  class Name : public Base {                                                       \
   public:                                                                         \
    explicit Name(const std::string& message,                                      \
                  std::source_location where = std::source_location::current())    \
        : Base(message, where) {}                                                  \
    const char* kind() const noexcept override { return #Name; }                   \
  }

// Bytes from outside (a frame, a pack, a sheet, a table) that do not decode.
KS2_DECLARE_ERROR(DecodeError, Error);
// A value that cannot be represented in the target coding or range.
KS2_DECLARE_ERROR(ValueError, Error);
// A file, member or entry that does not exist.
KS2_DECLARE_ERROR(NotFoundError, Error);
// The connection to the game server failed or was refused.
KS2_DECLARE_ERROR(ConnectionError, Error);

// An operating-system error, carrying its errno.
class IoError : public Error {
 public:
  IoError(const std::string& message, int err,
          std::source_location where = std::source_location::current());
  int code() const noexcept { return code_; }
  const char* kind() const noexcept override { return "IoError"; }

 private:
  int code_;
};

// Builds an IoError for the current errno: "<what>: <strerror>".
IoError io_error(const std::string& what, int err,
                 std::source_location where = std::source_location::current());

}  // namespace ks2::core
