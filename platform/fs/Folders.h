#pragma once
// Folders the system creates are never world-writable (nor group-writable):
// a caller may ask for a stricter mode than 0755, never a looser one.

#include <cstdint>
#include <filesystem>

#include "platform/fs/FsStatus.h"

namespace platform::fs {

inline constexpr uint32_t kFolderMode = 0755;

// Creates `path` and every missing parent with `mode & 0755`, further limited
// by the process umask. Folders that already exist keep their mode. Fails
// (naming the part that failed) when a part of the path exists and is not a
// folder, or when a folder cannot be created.
FsStatus CreateFolders(const std::filesystem::path& path, uint32_t mode = kFolderMode);

}  // namespace platform::fs
