#include "core/runtime/services/QVTrustedLibrary.h"

#include "platform/fs/TrustedFile.h"
#include "platform/vendor/TrustedLibrary.h"

std::string QVCheckTrustedLibraryPath(const std::filesystem::path& path) {
  return std::string(platform::fs::CheckTrustedFile(path).Reason());
}

void* QVOpenTrustedLibrary(const std::filesystem::path& path, std::string* reason) {
  platform::vendor::LibraryOpenResult opened = platform::vendor::OpenTrustedLibrary(path);
  if (reason != nullptr) *reason = std::move(opened.status.reason);
  return opened.handle;
}

void* QVFindLibrarySymbol(void* handle, const char* name) {
  return platform::vendor::FindLibrarySymbol(handle, name);
}

void QVCloseLibrary(void* handle) { platform::vendor::CloseLibrary(handle); }
