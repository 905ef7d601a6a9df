// A write into room held ahead of a file's end (core::hold_room), for the files that hold it.
#pragma once

#include <cstddef>
#include <filesystem>

namespace ks2::core {

// write(2) into room held ahead of the end of the file open at `path`: a full disk never
// refuses it, so that a stand-in for a full disk (WriteFault with ENOSPC) does not either;
// one for a file made unwritable (EPERM) or a failing disk (EIO) does.
long write_held(int fd, const std::filesystem::path& path, const void* data, std::size_t size);

}  // namespace ks2::core
