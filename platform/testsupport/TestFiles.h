#pragma once
// Files in tests: putting input files in place, looking at what the code
// under test wrote, and the process settings that shape created files.
//
// Narrow text is a byte string here, written and read without line-end
// translation, so one pair of functions serves text and binary files alike.
// They use the C library directly, not platform/fs, so that the tests of
// platform/fs do not check its writers with its own readers.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::testsupport {

// The bytes of the file at `path`. A file that does not exist reads as empty,
// as a log nothing has been written to yet; a path that exists but cannot be
// read (a folder, no permission) fails the running test and reads as empty.
std::string ReadBytes(const std::filesystem::path& path);

// Replaces the file at `path` by `bytes`, creating missing parent folders.
// With `mode` the file then has exactly these permission bits, whatever the
// umask. A failure fails the running test.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes,
                std::optional<uint32_t> mode = std::nullopt);

// The permission bits (07777) of `path`; 0 and a failed test when it cannot
// be examined.
uint32_t ModeOf(const std::filesystem::path& path);

// Sets the process's umask for the scope, to see that code that creates
// files and folders sets their modes itself.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// A real short write that works as root too: past RLIMIT_FSIZE write() stops
// short and then fails with EFBIG, as on a full disk. SIGXFSZ is ignored for
// the scope so the failure comes back as an error instead of ending the
// process.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace platform::testsupport
