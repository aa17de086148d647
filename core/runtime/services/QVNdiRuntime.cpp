#include "core/runtime/services/QVNdiRuntime.h"

#include <mutex>

#include "core/runtime/services/QVTrustedLibrary.h"
#include "platform/fs/KnownFolders.h"

namespace {

// The loader export of the run time's version-4 interface (also offered by
// later run times).
constexpr const char* kLoaderExport = "NDIlib_v4_load";
using NdiLoader = const SQVNdiLibTableHead* (*)();

constexpr const char* kLibraryNames[] = {"libndi.so.4", "libndi.so.5", "libndi.so.6", "libndi.so"};

constexpr const char* kSystemLibraryFolders[] = {
#if defined(__x86_64__)
    "/usr/lib/x86_64-linux-gnu",
#elif defined(__aarch64__)
    "/usr/lib/aarch64-linux-gnu",
#endif
    "/usr/lib",
    "/usr/local/lib",
};

std::mutex g_mutex;
// Built on first use and never destroyed: the library's load step may run
// before this file's static initialisers.
SQVNdiRuntime& Runtime() {
  static auto* const runtime = new SQVNdiRuntime();
  return *runtime;
}

}  // namespace

int SQVNdiRuntime::Load(const std::vector<std::filesystem::path>& candidates) {
  Release();
  reason = "no candidate";
  for (const auto& path : candidates) {
    void* library = QVOpenTrustedLibrary(path, &reason);
    if (library == nullptr) continue;
    const auto loader = reinterpret_cast<NdiLoader>(QVFindLibrarySymbol(library, kLoaderExport));
    const SQVNdiLibTableHead* head = loader != nullptr ? loader() : nullptr;
    if (head != nullptr && head->initialize != nullptr && head->initialize()) {
      handle = library;
      table = head;
      state = 1;
      loadedFrom = path;
      reason.clear();
      return 1;
    }
    if (head != nullptr && head->destroy != nullptr) head->destroy();
    QVCloseLibrary(library);
    reason = loader == nullptr ? "no loader export" : "the run time did not initialise";
  }
  return 0;
}

void SQVNdiRuntime::Release() {
  if (state == 1 && table != nullptr && table->destroy != nullptr) table->destroy();
  QVCloseLibrary(handle);
  handle = nullptr;
  table = nullptr;
  state = 0;
  loadedFrom.clear();
}

std::string SQVNdiRuntime::Version() const {
  if (state != 1 || table == nullptr || table->version == nullptr) return {};
  const char* text = table->version();
  return text != nullptr ? text : "";
}

std::vector<std::filesystem::path> QVNdiCandidatePaths() {
  std::vector<std::filesystem::path> paths;
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path own = platform::fs::ModuleFolder();
  if (!own.empty() && own.is_absolute()) folders.push_back(own);
  for (const char* folder : kSystemLibraryFolders) folders.emplace_back(folder);
  for (const auto& folder : folders) {
    for (const char* name : kLibraryNames) paths.push_back(folder / name);
  }
  return paths;
}

const SQVNdiRuntime& QVGetNdiRuntime() { return Runtime(); }

int32_t QVGetNdiState() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Runtime().state;
}

SQVNdiInfo QVGetNdiInfo() {
  std::lock_guard<std::mutex> lock(g_mutex);
  SQVNdiInfo info;
  info.state = Runtime().state;
  info.loadedFrom = Runtime().loadedFrom.string();
  info.version = Runtime().Version();
  info.reason = Runtime().reason;
  return info;
}

int QVLoadNdiRuntime(const std::vector<std::filesystem::path>& candidates) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Runtime().Load(candidates);
}

void QVReleaseNdiRuntime() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Runtime().Release();
}
