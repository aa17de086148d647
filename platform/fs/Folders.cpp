#include "platform/fs/Folders.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform::fs {

FsStatus CreateFolders(const std::filesystem::path& path, uint32_t mode) {
  if (path.empty()) {
    return FsStatus::Failure(EINVAL, "cannot create a folder with an empty path");
  }
  const mode_t folderMode = static_cast<mode_t>(mode & kFolderMode);
  std::filesystem::path prefix;
  for (const std::filesystem::path& part : path.lexically_normal()) {
    prefix /= part;
    if (part.empty() || part == "." || part == prefix.root_path()) {
      continue;
    }
    if (::mkdir(prefix.c_str(), folderMode) == 0) {
      continue;
    }
    const int error = errno;
    struct stat info {};
    // EEXIST, but also EACCES or EROFS on a folder that is already there.
    if (::stat(prefix.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) {
        continue;
      }
      return FsStatus::Failure(ENOTDIR, "cannot create folder (exists and is not a folder)",
                               prefix);
    }
    return FsStatus::Failure(error, "cannot create folder", prefix);
  }
  return {};
}

}  // namespace platform::fs
