/*
 * Builds the errors and their texts, handing `where` on from constructor to constructor.
 */
#include "core/error.h"

#include <cstring>
#include <string>

namespace ks2::core {

Error::Error(const std::string& message, SourceLocation where) : std::runtime_error(message), where_(where) {}

std::string Error::place() const {
  return std::string(where_.file_name()) + ":" + std::to_string(where_.line()) + " (" +
         where_.function_name() + ")";
}

IoError::IoError(const std::string& message, int err, SourceLocation where)
    : Error(message, where), code_(err) {}

// `where` is passed explicitly, since a default taken here would record this line instead of the
// caller's.
IoError io_error(const std::string& what, int err, SourceLocation where) {
  return IoError(what + ": " + std::strerror(err), err, where);
}

}  // namespace ks2::core
