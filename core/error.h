// The error hierarchy of the tree. Every error records where it was thrown, so the
// crash log can name the kind, the message and the place.
#pragma once

#include <stdexcept>
#include <string>

namespace ks2::core {

// Where an error was thrown. (SourceLocation is not available to every compiler
// the tree builds with, but these builtins are.)
struct SourceLocation {
  const char* file = "";
  unsigned line_no = 0;
  const char* function = "";

  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          unsigned line = __builtin_LINE(),
                                          const char* function = __builtin_FUNCTION()) noexcept {
    return {file, line, function};
  }
  constexpr const char* file_name() const noexcept { return file; }
  constexpr unsigned line() const noexcept { return line_no; }
  constexpr const char* function_name() const noexcept { return function; }
};

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, SourceLocation where = SourceLocation::current());

  const SourceLocation& where() const noexcept { return where_; }
  // The error's kind as a plain word ("DecodeError"), for logs and the crash log.
  virtual const char* kind() const noexcept { return "Error"; }
  // "file:line (function)" of the throw.
  std::string place() const;

 private:
  SourceLocation where_;
};

#define KS2_DECLARE_ERROR(Name, Base)                                                         \
  class Name : public Base {                                                                  \
   public:                                                                                    \
    explicit Name(const std::string& message,                                                 \
                  ::ks2::core::SourceLocation where = ::ks2::core::SourceLocation::current()) \
        : Base(message, where) {}                                                             \
    const char* kind() const noexcept override { return #Name; }                              \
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
  IoError(const std::string& message, int err, SourceLocation where = SourceLocation::current());
  int code() const noexcept { return code_; }
  const char* kind() const noexcept override { return "IoError"; }

 private:
  int code_;
};

// Builds an IoError for the current errno: "<what>: <strerror>".
IoError io_error(const std::string& what, int err, SourceLocation where = SourceLocation::current());

}  // namespace ks2::core
