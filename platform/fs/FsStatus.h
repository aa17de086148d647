#pragma once
// Outcome of a file-system call. Nothing in this layer throws: every call that
// can fail returns the errno value of the failure and a message naming what
// was attempted, on which path, and why it failed.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::fs {

struct FsStatus {
  int error = 0;        // errno value; 0 when the call succeeded
  std::string message;  // empty on success

  bool Ok() const noexcept { return error == 0; }
  explicit operator bool() const noexcept { return Ok(); }

  static FsStatus Success() { return {}; }
  // Message "<what> '<path>': <reason>". An error of 0 becomes EIO, so a
  // failure can never read as success.
  static FsStatus Failure(int error, std::string_view what, const std::filesystem::path& path);
  static FsStatus Failure(int error, std::string message);
};

template <class T>
struct FsResult {
  T value{};
  FsStatus status;

  bool Ok() const noexcept { return status.Ok(); }
  explicit operator bool() const noexcept { return Ok(); }
};

}  // namespace platform::fs
