#include "platform/testsupport/TestEnvironment.h"

#include <cstdlib>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::testsupport {

namespace {

std::filesystem::path MakeRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "nuvexa-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::abort();
  }
  return pattern;
}

struct FolderVariable {
  const char* name;
  const char* sub;
};

// Keep in step with the accessors of TempFolderTest.
constexpr FolderVariable kFolderVariables[] = {
    {"HOME", "home"},
    {"XDG_CONFIG_HOME", "home/.config"},
    {"XDG_DATA_HOME", "home/.local/share"},
    {"XDG_CACHE_HOME", "home/.cache"},
    {"XDG_STATE_HOME", "home/.local/state"},
    {"XDG_RUNTIME_DIR", "runtime"},
    {"XDG_DOCUMENTS_DIR", "home/Documents"},
    {"NUVEXA_COMMON_APPDATA", "common-appdata"},
    {"NUVEXA_PUBLIC_DOCUMENTS", "public-documents"},
};

struct RootHolder {
  std::filesystem::path path = MakeRoot();
  ~RootHolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::filesystem::path& ProcessTempRoot() {
  static RootHolder holder;
  return holder.path;
}

void PrepareProcessEnvironment() {
  // Files and folders the tests make get the modes of a default account
  // whatever umask the caller runs with: the system refuses settings and
  // scripts that group or others could change.
  ::umask(022);
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  PointFolderVariablesInto(ProcessTempRoot());
}

std::vector<EnvironmentValue> PointFolderVariablesInto(const std::filesystem::path& root) {
  std::vector<EnvironmentValue> previous;
  for (const FolderVariable& variable : kFolderVariables) {
    const char* old = std::getenv(variable.name);
    previous.push_back({variable.name, old ? std::optional<std::string>(old) : std::nullopt});
    const std::filesystem::path dir = root / variable.sub;
    std::filesystem::create_directories(dir);
    ::setenv(variable.name, dir.c_str(), 1);
  }
  std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  return previous;
}

}  // namespace platform::testsupport
