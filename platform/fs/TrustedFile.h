#pragma once
// The one rule for files the system runs or takes its settings from: the
// settings file, the scripts it starts and the shared libraries it loads.
// Such a file runs with the system's rights, so only users who could change
// the system anyway may be able to change it.
//
// Trusted: an absolute path without a ".." part that leads, after following
// links, to a regular file whose owner is root or the process's effective
// user and that neither group nor others may write, in a folder of the same
// kind (owned by root or that user, not writable by group or others). What
// counts is where the links lead: the file and folder that will be opened.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::fs {

// Why a file is not trusted; the checks run in this order.
enum class TrustFailure : int32_t {
  kNone = 0,
  kNotAbsolute,     // "not an absolute path"
  kStepsUp,         // "path steps up with '..'"
  kNotFound,        // "not found"
  kNotRegularFile,  // "not a regular file"
  kFileOwner,       // "file belongs to another user"
  kFileWritable,    // "file is writable by other users" (group or others)
  kFolderNotFound,  // "folder not found"
  kFolderOwner,     // "folder belongs to another user"
  kFolderWritable,  // "folder is writable by other users" (group or others)
};

// The reason's text; empty for kNone.
std::string_view TrustFailureText(TrustFailure failure) noexcept;

struct TrustedFileCheck {
  TrustFailure failure = TrustFailure::kNone;
  // The path after following links, when it could be resolved: the file
  // that was judged, and so the one to open.
  std::filesystem::path resolved;
  // For kNotRegularFile: what the path leads to instead ("a folder", "a
  // FIFO", "a character device", "a block device", "a socket"); empty when
  // it could not be told.
  std::string_view kind;

  bool Ok() const noexcept { return failure == TrustFailure::kNone; }
  explicit operator bool() const noexcept { return Ok(); }
  std::string_view Reason() const noexcept { return TrustFailureText(failure); }
  // The reason with what was found instead of a regular file: "not a
  // regular file but a FIFO".
  std::string Describe() const;
};

TrustedFileCheck CheckTrustedFile(const std::filesystem::path& path);

}  // namespace platform::fs
