#pragma once
// The one way the system writes a file. The bytes go to a temporary file
// beside the target (same folder, so the final rename never crosses a file
// system), are flushed and synced, and the temporary file is renamed over the
// target; then the folder is synced so the rename itself survives a crash.
//
// On any failure (cannot create the temporary file, short write, disk full,
// sync or rename failure) the previous target stays exactly as it was, the
// temporary file is removed and the caller gets the errno and a message.
//
// A target that is a symbolic link is replaced by a regular file; the link's
// destination is not touched.
//
// A save removes the temporary files of the same target that earlier saves
// left when their process was killed (each writer holds a lock on its own
// temporary file, so one still in use is never removed).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/FsStatus.h"

namespace platform::fs {

struct AtomicWriteOptions {
  // Unset: 0644 less the process umask. Set: exactly these permission bits.
  std::optional<uint32_t> mode;
};

FsStatus WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes,
                         const AtomicWriteOptions& options = {});
FsStatus WriteFileAtomic(const std::filesystem::path& target, const void* data, size_t size,
                         const AtomicWriteOptions& options = {});

// Streaming form: Open, Write pieces, Commit. Pieces are buffered, so a write
// error can surface in a later Write or in Commit. After the first failure
// every further call returns that failure and the temporary file is already
// gone. Destroying an open writer, or Discard, throws the bytes away and
// leaves the target untouched.
class AtomicFileWriter {
 public:
  AtomicFileWriter() noexcept;
  ~AtomicFileWriter();
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Creates the temporary file. Fails with EBUSY while a previous file is
  // still open (commit or discard it first).
  FsStatus Open(const std::filesystem::path& target, const AtomicWriteOptions& options = {});
  FsStatus Write(std::string_view bytes);
  FsStatus Write(const void* data, size_t size);
  // Makes the written bytes the target's content. The writer is closed
  // afterwards, whatever the outcome.
  FsStatus Commit();
  void Discard() noexcept;

  bool IsOpen() const noexcept { return fd_ >= 0; }
  const std::filesystem::path& Target() const noexcept { return target_; }
  // The temporary file while open; empty otherwise.
  const std::filesystem::path& TemporaryPath() const noexcept { return temp_; }

 private:
  FsStatus Fail(int error, std::string_view what);
  FsStatus WriteOut(const char* data, size_t size);
  FsStatus Flush();

  int fd_ = -1;
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::string buffer_;
  FsStatus failure_;
};

}  // namespace platform::fs
