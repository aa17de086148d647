#include "platform/fs/FileFacts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/fs/FactsInternal.h"

namespace platform::fs {

namespace internal {

namespace {

FileKind KindOf(uint32_t mode) noexcept {
  if (S_ISREG(mode)) return FileKind::kRegular;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISLNK(mode)) return FileKind::kSymbolicLink;
  return FileKind::kOther;
}

FileTime TimeOf(const struct statx_timestamp& t) noexcept { return {t.tv_sec, t.tv_nsec}; }

}  // namespace

int FactsAt(int folderDescriptor, const char* name, int flags, FileFacts& facts) noexcept {
  struct statx sx {};
  if (::statx(folderDescriptor, name, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    return errno == 0 ? EIO : errno;
  }
  facts.kind = KindOf(sx.stx_mode);
  facts.size = sx.stx_size;
  facts.permissions = sx.stx_mode & 07777u;
  facts.owner = sx.stx_uid;
  facts.modified = TimeOf(sx.stx_mtime);
  facts.accessed = TimeOf(sx.stx_atime);
  facts.hasBirthTime = (sx.stx_mask & STATX_BTIME) != 0;
  facts.created = facts.hasBirthTime ? TimeOf(sx.stx_btime) : facts.modified;
  return 0;
}

}  // namespace internal

FsResult<FileFacts> GetFileFacts(const std::filesystem::path& path, LinkHandling links) {
  FsResult<FileFacts> result;
  if (path.empty()) {
    result.status = FsStatus::Failure(ENOENT, "cannot read the facts of a file with an empty path");
    return result;
  }
  const int flags = links == LinkHandling::kNoFollow ? AT_SYMLINK_NOFOLLOW : 0;
  if (const int error = internal::FactsAt(AT_FDCWD, path.c_str(), flags, result.value); error != 0) {
    result.status = FsStatus::Failure(error, "cannot read the facts of", path);
  }
  return result;
}

FsResult<FileFacts> GetOpenFileFacts(std::FILE* file) {
  FsResult<FileFacts> result;
  const int descriptor = file == nullptr ? -1 : ::fileno(file);
  if (descriptor < 0) {
    result.status = FsStatus::Failure(EBADF, "cannot read the facts of a stream without a file");
    return result;
  }
  if (const int error = internal::FactsAt(descriptor, "", AT_EMPTY_PATH, result.value); error != 0) {
    result.status = FsStatus::Failure(
        error, "cannot read the facts of an open file: " + std::generic_category().message(error));
  }
  return result;
}

FsResult<FileFacts> GetReadableFileFacts(const std::filesystem::path& path) {
  FsResult<FileFacts> result;
  const int descriptor = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    result.status = FsStatus::Failure(path.empty() ? ENOENT : errno, "cannot open for reading", path);
    return result;
  }
  if (const int error = internal::FactsAt(descriptor, "", AT_EMPTY_PATH, result.value); error != 0) {
    result.status = FsStatus::Failure(error, "cannot read the facts of", path);
  }
  ::close(descriptor);
  return result;
}

bool EntryExists(const std::filesystem::path& path) {
  struct stat info {};
  return !path.empty() && ::lstat(path.c_str(), &info) == 0;
}

bool CanAccess(const std::filesystem::path& path, AccessCheck check) {
  if (path.empty()) return false;
  int how = F_OK;
  switch (check) {
    case AccessCheck::kExists:
      how = F_OK;
      break;
    case AccessCheck::kRead:
      how = R_OK;
      break;
    case AccessCheck::kWrite:
      how = W_OK;
      break;
    case AccessCheck::kReadWrite:
      how = R_OK | W_OK;
      break;
  }
  return ::access(path.c_str(), how) == 0;
}

uint32_t CurrentUserId() noexcept { return ::geteuid(); }

void CloseDescriptor(int32_t descriptor) noexcept {
  if (descriptor >= 0) ::close(descriptor);
}

}  // namespace platform::fs
