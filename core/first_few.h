// The list one log line names: a reading that passes over many entries of a file says so
// in one line, its first few by name and the rest counted, whatever the file holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ks2::core {

// The first `named` of `parts`, each cut to `part_bytes` bytes of whole characters (an
// ellipsis marks a cut), joined with "; ", then "; and N more" for the rest. Bounded
// however long the list or its texts are; the texts are not escaped (a line that writes
// a peer's text passes the result to a log::PeerLog).
std::string first_few(const std::vector<std::string>& parts, std::size_t named = 5,
                      std::size_t part_bytes = 160);

}  // namespace ks2::core
