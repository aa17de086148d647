#include "platform/testsupport/TestFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include <gtest/gtest.h>

namespace platform::testsupport {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::string ReadBytes(const std::filesystem::path& path) {
  const FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    if (errno != ENOENT) {
      ADD_FAILURE() << "cannot open " << path << " to read: " << std::strerror(errno);
    }
    return {};
  }
  std::string bytes;
  char chunk[64 * 1024];
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
    bytes.append(chunk, got);
  }
  if (std::ferror(file.get())) {
    ADD_FAILURE() << "cannot read " << path << ": " << std::strerror(errno);
    return {};
  }
  return bytes;
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes, std::optional<uint32_t> mode) {
  if (path.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
      ADD_FAILURE() << "cannot create the folder of " << path << ": " << ec.message();
      return;
    }
  }
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    ADD_FAILURE() << "cannot open " << path << " to write: " << std::strerror(errno);
    return;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  const int error = errno;
  if (std::fclose(file.release()) != 0 || !written) {
    ADD_FAILURE() << "cannot write " << path << ": " << std::strerror(written ? errno : error);
    return;
  }
  if (mode && ::chmod(path.c_str(), static_cast<mode_t>(*mode)) != 0) {
    ADD_FAILURE() << "cannot set the mode of " << path << ": " << std::strerror(errno);
  }
}

uint32_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    ADD_FAILURE() << "cannot examine " << path << ": " << std::strerror(errno);
    return 0;
  }
  return info.st_mode & 07777;
}

ScopedUmask::ScopedUmask(mode_t mask) : old_(::umask(mask)) {}

ScopedUmask::~ScopedUmask() { ::umask(old_); }

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
  oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old_;
  limit.rlim_cur = bytes;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  ::setrlimit(RLIMIT_FSIZE, &old_);
  std::signal(SIGXFSZ, oldHandler_);
}

}  // namespace platform::testsupport
