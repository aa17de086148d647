#include "platform/fs/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/fs/FactsInternal.h"
#include "platform/text/Utf.h"

namespace platform::fs {

namespace {

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  while (!text.empty()) {
    const auto decoded = platform::text::DecodeUtf8(text);
    out += decoded.codePoint;
    text.remove_prefix(decoded.length);
  }
  return out;
}

bool WildcardMatch(std::u32string_view mask, std::u32string_view name) {
  size_t m = 0, n = 0, starM = std::u32string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == U'?' || mask[m] == name[n])) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == U'*') {
      starM = m++;
      starN = n;
    } else if (starM != std::u32string_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == U'*') ++m;
  return m == mask.size();
}

// Closes the folder descriptor on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool HasWildcards(std::string_view mask) noexcept {
  return mask.find_first_of("*?") != std::string_view::npos;
}

bool MatchesFileMask(std::string_view mask, std::string_view name) {
  if (mask == "*.*") return true;
  return WildcardMatch(CodePoints(mask), CodePoints(name));
}

FsResult<std::vector<FolderEntry>> ListFolder(const std::filesystem::path& folder, std::string_view mask) {
  FsResult<std::vector<FolderEntry>> result;
  if (mask.empty()) {
    result.status = FsStatus::Failure(EINVAL, "cannot list with an empty mask", folder);
    return result;
  }
  Descriptor folderFd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folderFd.fd < 0) {
    result.status = FsStatus::Failure(errno, "cannot open folder", folder);
    return result;
  }
  try {
    std::vector<std::string> names;
    if (!HasWildcards(mask)) {
      names.emplace_back(mask);
    } else {
      // The listing gets a descriptor of its own: closedir closes it.
      const int listFd = ::dup(folderFd.fd);
      DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
      if (dir == nullptr) {
        const int error = errno;
        if (listFd >= 0) ::close(listFd);
        result.status = FsStatus::Failure(error, "cannot read folder", folder);
        return result;
      }
      const std::u32string maskPoints = CodePoints(mask);
      const bool everything = mask == "*.*";
      errno = 0;
      while (const dirent* item = ::readdir(dir)) {
        const std::string_view name(item->d_name);
        if (everything || WildcardMatch(maskPoints, CodePoints(name))) names.emplace_back(name);
        errno = 0;
      }
      const int error = errno;
      ::closedir(dir);
      if (error != 0) {
        result.status = FsStatus::Failure(error, "cannot read folder", folder);
        return result;
      }
      std::sort(names.begin(), names.end());
    }
    for (std::string& name : names) {
      FolderEntry entry;
      if (internal::FactsAt(folderFd.fd, name.c_str(), 0, entry.facts) != 0 &&
          internal::FactsAt(folderFd.fd, name.c_str(), AT_SYMLINK_NOFOLLOW, entry.facts) != 0) {
        continue;
      }
      entry.name = std::move(name);
      result.value.push_back(std::move(entry));
    }
  } catch (const std::bad_alloc&) {
    result.value.clear();
    result.status = FsStatus::Failure(ENOMEM, "cannot list folder", folder);
  }
  return result;
}

}  // namespace platform::fs
