// write_atomic over pieces: a whole file made of parts held apart (the texts a store keeps
// of its records), written in order with the same steps as core::write_atomic, without
// joining them into one buffer first.
#pragma once

#include <span>
#include <string_view>

#include "core/files.h"

namespace ks2::core {

// Writes the pieces one after the other as the whole of `path`, as write_atomic writes its
// bytes (a unique temporary file beside it, synced, renamed over it, the folder synced).
// Throws IoError; a failed write leaves no temporary file and the target as it was.
void write_atomic_pieces(const fs::path& path, std::span<const std::string_view> pieces,
                         const AtomicWriteOptions& options = {});

}  // namespace ks2::core
