#include "platform/fs/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <string_view>
#include <utility>

namespace platform::fs {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Room left in a file name for the temporary suffix (NAME_MAX is 255).
constexpr size_t kMaxNameInTemp = 200;
constexpr int kCreateAttempts = 16;

std::string RandomSuffix() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    // O_EXCL catches a clash; this only has to make one unlikely.
    static std::atomic<uint64_t> counter{0};
    bits = (static_cast<uint64_t>(::getpid()) << 32) ^ counter.fetch_add(1) ^
           static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&bits));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 16; ++i) {
    out[static_cast<size_t>(i)] = kHex[(bits >> (4 * i)) & 0xF];
  }
  return out;
}

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Best effort: the rename has happened by now and cannot be undone, so a
// folder that cannot be synced (some file systems refuse) is not a failure.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// A temporary file younger than this is left alone even when unlocked: its
// writer may have created it and not yet taken the lock.
constexpr time_t kStaleAfterSeconds = 2;

// Removes the temporary files that killed saves of the target left behind.
// A live writer holds a lock on its own file, so only files whose writer is
// gone are removed; anything else in the folder is never touched.
void RemoveStaleTemporaries(const std::filesystem::path& folder, const std::string& stem) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != stem.size() + 16 || name.substr(0, stem.size()) != stem ||
        name.find_first_not_of("0123456789abcdef", stem.size()) != std::string_view::npos) {
      continue;
    }
    const std::filesystem::path path = folder / name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        now - opened.st_mtime >= kStaleAfterSeconds && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

AtomicFileWriter::AtomicFileWriter() noexcept = default;

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

// A moved-from writer holds nothing: fd -1, no paths, no bytes, no failure.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept { *this = std::move(other); }

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    buffer_ = std::move(other.buffer_);
    failure_ = std::move(other.failure_);
    other.target_.clear();
    other.temp_.clear();
    other.buffer_.clear();
    other.failure_ = {};
  }
  return *this;
}

FsStatus AtomicFileWriter::Open(const std::filesystem::path& target,
                                const AtomicWriteOptions& options) {
  if (fd_ >= 0) {
    return FsStatus::Failure(EBUSY, "atomic writer still holds an uncommitted file for", target_);
  }
  target_ = target;
  temp_.clear();
  buffer_.clear();
  failure_ = {};
  const std::string name = target.filename().native();
  if (name.empty() || name == "." || name == "..") {
    failure_ = FsStatus::Failure(EISDIR, "cannot write a file at a folder path", target);
    return failure_;
  }
  const std::filesystem::path folder = FolderOf(target);
  const std::string stem = "." + name.substr(0, kMaxNameInTemp) + ".tmp-";
  RemoveStaleTemporaries(folder, stem);
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && error == EEXIST; ++attempt) {
    std::filesystem::path candidate = folder / (stem + RandomSuffix());
    // Created with 0644 so the kernel applies the umask for us.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Held until the writer closes: tells a later save that this file is
      // in use, and frees itself when the process dies.
      ::flock(fd, LOCK_EX | LOCK_NB);
      fd_ = fd;
      temp_ = std::move(candidate);
      error = 0;
    } else {
      error = errno;
    }
  }
  if (fd_ < 0) {
    failure_ = FsStatus::Failure(error, "cannot create a temporary file beside", target);
    return failure_;
  }
  if (options.mode && ::fchmod(fd_, static_cast<mode_t>(*options.mode & 07777)) != 0) {
    return Fail(errno, "cannot set the mode of the temporary file for");
  }
  return {};
}

FsStatus AtomicFileWriter::Fail(int error, std::string_view what) {
  const FsStatus failure = FsStatus::Failure(error, what, target_);
  Discard();
  failure_ = failure;
  return failure_;
}

FsStatus AtomicFileWriter::WriteOut(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return Fail(errno, "cannot write");
    }
    if (written == 0) {
      // A regular file never takes nothing without saying why; do not spin.
      return Fail(EIO, "cannot write");
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return {};
}

FsStatus AtomicFileWriter::Flush() {
  if (buffer_.empty()) {
    return {};
  }
  FsStatus status = WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return status;
}

FsStatus AtomicFileWriter::Write(std::string_view bytes) { return Write(bytes.data(), bytes.size()); }

FsStatus AtomicFileWriter::Write(const void* data, size_t size) {
  if (!failure_.Ok()) {
    return failure_;
  }
  if (fd_ < 0) {
    return FsStatus::Failure(EBADF, "atomic writer is not open for", target_);
  }
  const char* bytes = static_cast<const char*>(data);
  if (buffer_.size() + size <= kBufferSize) {
    buffer_.append(bytes, size);
    return {};
  }
  if (FsStatus status = Flush(); !status) {
    return status;
  }
  if (size >= kBufferSize) {
    return WriteOut(bytes, size);
  }
  buffer_.append(bytes, size);
  return {};
}

FsStatus AtomicFileWriter::Commit() {
  if (!failure_.Ok()) {
    return failure_;
  }
  if (fd_ < 0) {
    return FsStatus::Failure(EBADF, "atomic writer is not open for", target_);
  }
  if (FsStatus status = Flush(); !status) {
    return status;
  }
  FsStatus status;
  if (::fsync(fd_) != 0) {
    status = Fail(errno, "cannot sync");
  } else {
    const int fd = std::exchange(fd_, -1);
    // close can report a deferred write error (network file systems).
    if (::close(fd) != 0) {
      status = Fail(errno, "cannot close");
    } else if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      status = Fail(errno, "cannot rename the temporary file over");
    } else {
      temp_.clear();
      SyncFolder(FolderOf(target_));
    }
  }
  return status;
}

void AtomicFileWriter::Discard() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
  buffer_.clear();
  failure_ = {};
}

FsStatus WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options) {
  return WriteFileAtomic(target, bytes.data(), bytes.size(), options);
}

FsStatus WriteFileAtomic(const std::filesystem::path& target, const void* data, size_t size,
                         const AtomicWriteOptions& options) {
  AtomicFileWriter writer;
  if (FsStatus status = writer.Open(target, options); !status) {
    return status;
  }
  if (size > 0) {
    if (FsStatus status = writer.Write(data, size); !status) {
      return status;
    }
  }
  return writer.Commit();
}

}  // namespace platform::fs
