/*
 * Appends at most `named` shortened texts, then a count of the others.
 */
#include "core/first_few.h"

#include "core/text.h"

namespace ks2::core {

std::string first_few(const std::vector<std::string>& parts, std::size_t named, std::size_t part_bytes) {
  std::string out;
  for (std::size_t i = 0; i < parts.size() && i < named; ++i) {
    if (i) out.append("; ");
    const std::string_view part = text::cut_bytes(parts[i], part_bytes);
    out.append(part);
    // A shorter result is the only sign that cut_bytes cut something; the dots come on top of
    // `part_bytes`.
    if (part.size() < parts[i].size()) out.append("...");
  }
  if (parts.size() > named) out.append("; and " + std::to_string(parts.size() - named) + " more");
  return out;
}

}  // namespace ks2::core
