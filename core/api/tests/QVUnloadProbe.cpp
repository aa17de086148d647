// A front end of a few lines for the library's unload step: it loads
// libNuvexa64, starts the core and leaves without QVTerminate, by ending
// the process ("exit") or by closing the library ("close"). The core must
// then be stopped by the unload, within bounded waits.
//
//   core_api_unload_probe LIBRARY DATA-FOLDER exit|close
//
// Exit code 0 when the process ended as asked; SIGALRM ends a probe that
// hangs.

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/api/Nuvexa.h"

namespace {

constexpr unsigned kPatienceSeconds = 60;
constexpr const char* kInit = "_Z6QVInitPN21QVRunTimeEnvironement18SQVAppFrontendDataE";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LIBRARY DATA-FOLDER exit|close\n", argv[0]);
    return 2;
  }
  ::alarm(kPatienceSeconds);
  const std::string mode = argv[3];
  void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "probe: %s\n", ::dlerror());
    return 3;
  }
  using InitFn = int (*)(QVRunTimeEnvironement::SQVAppFrontendData*);
  const auto init = reinterpret_cast<InitFn>(::dlsym(library, kInit));
  if (init == nullptr) return 3;

  QVRunTimeEnvironement::SQVAppFrontendData record;
  QVRunTimeEnvironement::QVInitAppFrontendData(record);
  record.logFileLevel = 3;
  record.hModule = 1;
  const std::string data = std::string(argv[2]) + "/";
  if (data.size() >= sizeof(record.baseDataPath)) return 3;
  std::memcpy(record.baseDataPath, data.c_str(), data.size());
  const int started = init(&record);
  if (started != 0) {
    std::fprintf(stderr, "probe: QVInit returned %d\n", started);
    return 4;
  }
  // No QVTerminate.
  if (mode == "close") {
    if (::dlclose(library) != 0) return 5;
    std::printf("closed\n");
    return 0;
  }
  std::exit(0);
}
