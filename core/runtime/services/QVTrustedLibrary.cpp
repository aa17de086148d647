#include "core/runtime/services/QVTrustedLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace {

// Owned by root or by us, and not writable by group or others.
bool OwnedSafely(const struct stat& st) {
  const bool owner = st.st_uid == 0 || st.st_uid == ::geteuid();
  return owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::string QVCheckTrustedLibraryPath(const std::filesystem::path& path) {
  if (path.empty() || !path.is_absolute()) return "not an absolute path";
  for (const auto& part : path) {
    if (part == "..") return "path steps up with '..'";
  }
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) return "not found";
  struct stat file {};
  if (::stat(real.c_str(), &file) != 0) return "not found";
  if (!S_ISREG(file.st_mode)) return "not a regular file";
  if (!OwnedSafely(file)) return "file is writable by other users";
  struct stat folder {};
  if (::stat(real.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return "folder not found";
  if (!OwnedSafely(folder)) return "folder is writable by other users";
  return {};
}

void* QVOpenTrustedLibrary(const std::filesystem::path& path, std::string* reason) {
  std::string why = QVCheckTrustedLibraryPath(path);
  void* handle = nullptr;
  if (why.empty()) {
    // The canonical path: what was checked is what gets loaded.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec) {
      why = "not found";
    } else {
      handle = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle == nullptr) {
        const char* error = ::dlerror();
        why = error != nullptr ? error : "the loader refused the file";
      }
    }
  }
  if (reason != nullptr) *reason = why;
  return handle;
}

void* QVFindLibrarySymbol(void* handle, const char* name) {
  if (handle == nullptr || name == nullptr) return nullptr;
  return ::dlsym(handle, name);
}

void QVCloseLibrary(void* handle) {
  if (handle != nullptr) ::dlclose(handle);
}
