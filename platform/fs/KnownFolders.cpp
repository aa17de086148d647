#include "platform/fs/KnownFolders.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform::fs {

namespace {

std::filesystem::path Tidy(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  // "/a/b/" -> "/a/b"; the root stays "/".
  if (!normal.has_filename() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

// The value of an environment variable when it names an absolute folder;
// empty when unset, empty or relative.
std::filesystem::path AbsoluteFromEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') {
    return {};
  }
  return Tidy(value);
}

std::filesystem::path XdgFolder(const char* variable, const char* underHome) {
  std::filesystem::path folder = AbsoluteFromEnv(variable);
  if (!folder.empty()) {
    return folder;
  }
  const std::filesystem::path home = AbsoluteFromEnv("HOME");
  if (home.empty()) {
    return {};
  }
  return Tidy(home / underHome);
}

}  // namespace

std::filesystem::path ModuleFolder() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) {
      return {};
    }
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      break;
    }
    // Possibly truncated: readlink does not say, so retry with more room.
    buffer.resize(buffer.size() * 2);
  }
  if (buffer.empty() || buffer[0] != '/') {
    return {};
  }
  return Tidy(std::filesystem::path(buffer).parent_path());
}

std::filesystem::path HomeFolder() { return AbsoluteFromEnv("HOME"); }
std::filesystem::path ConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path DataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path CacheFolder() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path StateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state"); }
std::filesystem::path RuntimeFolder() { return AbsoluteFromEnv("XDG_RUNTIME_DIR"); }
std::filesystem::path DocumentsFolder() { return XdgFolder("XDG_DOCUMENTS_DIR", "Documents"); }

std::filesystem::path CommonAppDataFolder() {
  std::filesystem::path folder = AbsoluteFromEnv("NUVEXA_COMMON_APPDATA");
  return folder.empty() ? DataFolder() : folder;
}

std::filesystem::path PublicDocumentsFolder() {
  std::filesystem::path folder = AbsoluteFromEnv("NUVEXA_PUBLIC_DOCUMENTS");
  return folder.empty() ? DocumentsFolder() : folder;
}

std::filesystem::path GetKnownFolder(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::kModule:
      return ModuleFolder();
    case KnownFolder::kHome:
      return HomeFolder();
    case KnownFolder::kConfig:
      return ConfigFolder();
    case KnownFolder::kData:
      return DataFolder();
    case KnownFolder::kCache:
      return CacheFolder();
    case KnownFolder::kState:
      return StateFolder();
    case KnownFolder::kRuntime:
      return RuntimeFolder();
    case KnownFolder::kDocuments:
      return DocumentsFolder();
    case KnownFolder::kCommonAppData:
      return CommonAppDataFolder();
    case KnownFolder::kPublicDocuments:
      return PublicDocumentsFolder();
  }
  return {};
}

}  // namespace platform::fs
