#include "platform/vendor/TrustedLibrary.h"

#include <dlfcn.h>

#include <new>

namespace platform::vendor {

LibraryOpenResult OpenTrustedLibrary(const std::filesystem::path& path) {
  LibraryOpenResult result;
  try {
    const platform::fs::TrustedFileCheck check = platform::fs::CheckTrustedFile(path);
    if (!check.Ok()) {
      result.status.error = LibraryError::kUntrusted;
      result.status.trust = check.failure;
      result.status.reason = check.Reason();
      return result;
    }
    result.handle = ::dlopen(check.resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (result.handle == nullptr) {
      const char* error = ::dlerror();
      result.status.error = LibraryError::kRefused;
      result.status.reason = error != nullptr ? error : "the loader refused the file";
    }
  } catch (const std::bad_alloc&) {
    if (result.handle != nullptr) ::dlclose(result.handle);
    result.handle = nullptr;
    result.status.error = LibraryError::kRefused;
    // Fits the string's own buffer: no allocation.
    result.status.reason = "out of memory";
  }
  return result;
}

void* FindLibrarySymbol(LibraryHandle library, const char* name) noexcept {
  if (library == nullptr || name == nullptr) return nullptr;
  return ::dlsym(library, name);
}

void CloseLibrary(LibraryHandle library) noexcept {
  if (library != nullptr) ::dlclose(library);
}

}  // namespace platform::vendor
