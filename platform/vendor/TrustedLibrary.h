#pragma once
// Opening the optional shared libraries of other vendors (the resource
// library, the NDI run time). A library runs with the system's rights, so
// one is opened only from a path that passes the trusted-file check of
// platform/fs: never by bare name (the loader's search order includes every
// folder in LD_LIBRARY_PATH), never from a place another user can change.
// The libraries that the opened one itself needs are found by the system
// loader as usual.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/fs/TrustedFile.h"

namespace platform::vendor {

enum class LibraryError : int32_t {
  kNone = 0,
  kUntrusted,  // the path failed the trusted-file check (trust says why)
  kRefused,    // the loader refused the file (reason holds its message)
};

struct LibraryStatus {
  LibraryError error = LibraryError::kNone;
  platform::fs::TrustFailure trust = platform::fs::TrustFailure::kNone;
  std::string reason;  // empty on success

  bool Ok() const noexcept { return error == LibraryError::kNone; }
  explicit operator bool() const noexcept { return Ok(); }
};

// An open library; null when none is open.
using LibraryHandle = void*;

struct LibraryOpenResult {
  LibraryHandle handle = nullptr;
  LibraryStatus status;

  bool Ok() const noexcept { return status.Ok(); }
  explicit operator bool() const noexcept { return Ok(); }
};

// Opens the file the trusted path leads to (the resolved path: what was
// checked is what gets loaded), binding every symbol now and keeping them
// local to the library.
LibraryOpenResult OpenTrustedLibrary(const std::filesystem::path& path);

// The address of an exported symbol; null for a null handle or name, or a
// missing symbol.
void* FindLibrarySymbol(LibraryHandle library, const char* name) noexcept;

// Closes an open library; null is ignored.
void CloseLibrary(LibraryHandle library) noexcept;

}  // namespace platform::vendor
