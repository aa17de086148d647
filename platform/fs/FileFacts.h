#pragma once
// What the core asks about a file without reading it: its kind, size,
// permission bits, owner and times, and whether the calling process may
// reach it for reading or writing.

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "platform/fs/FsStatus.h"

namespace platform::fs {

enum class FileKind : int32_t {
  kRegular = 0,
  kFolder,
  kSymbolicLink,  // only when links are not followed, or for a dangling link
  kOther,         // device, pipe, socket
};

// Permission bits of FileFacts::permissions.
inline constexpr uint32_t kOwnerWriteBit = 0200;
inline constexpr uint32_t kGroupWriteBit = 0020;
inline constexpr uint32_t kOthersWriteBit = 0002;

// Seconds and nanoseconds since 1970-01-01 UTC.
struct FileTime {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
};

struct FileFacts {
  FileKind kind = FileKind::kOther;
  uint64_t size = 0;         // bytes; as the file system reports it for folders
  uint32_t permissions = 0;  // the mode's 07777 bits
  uint32_t owner = 0;        // user id
  FileTime modified;
  FileTime accessed;
  // The birth time where the file system records one (hasBirthTime);
  // otherwise the last write stands in.
  FileTime created;
  bool hasBirthTime = false;

  bool IsRegular() const noexcept { return kind == FileKind::kRegular; }
  bool IsFolder() const noexcept { return kind == FileKind::kFolder; }
};

enum class LinkHandling : int32_t {
  kFollow = 0,  // a link is described by what it points at
  kNoFollow,    // a link is described by itself
};

FsResult<FileFacts> GetFileFacts(const std::filesystem::path& path,
                                 LinkHandling links = LinkHandling::kFollow);
// Facts of the file behind an open stream (its descriptor, whatever the
// stream's buffered position).
FsResult<FileFacts> GetOpenFileFacts(std::FILE* file);
// Opens the file for reading and takes the facts of what was opened: fails
// wherever reading the file would fail.
FsResult<FileFacts> GetReadableFileFacts(const std::filesystem::path& path);

// Anything at the path, a dangling link included.
bool EntryExists(const std::filesystem::path& path);

enum class AccessCheck : int32_t {
  kExists = 0,
  kRead,
  kWrite,
  kReadWrite,
};

// Whether the process's real user may reach the path in that way (the test
// the system's access call makes; a trailing '/' is allowed on a folder).
bool CanAccess(const std::filesystem::path& path, AccessCheck check);

// The effective user id of the running process.
uint32_t CurrentUserId() noexcept;

// Closes a descriptor the caller owns; a negative one is ignored.
void CloseDescriptor(int32_t descriptor) noexcept;

}  // namespace platform::fs
