// Cost of the atomic writer (temporary file, write, fsync, rename, folder
// sync) for a small settings-sized file and a large map-sized one.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/fs/AtomicFile.h"

namespace {

class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "nuvexa-fs-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~BenchFolder() {
    std::error_code ec;
    if (!path_.empty()) {
      std::filesystem::remove_all(path_, ec);
    }
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void BM_AtomicWrite(benchmark::State& state) {
  BenchFolder folder;
  if (folder.Path().empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  const std::filesystem::path target = folder.Path() / "target.bin";
  for (auto _ : state) {
    const platform::fs::FsStatus status = platform::fs::WriteFileAtomic(target, bytes);
    if (!status) {
      state.SkipWithError(status.message.c_str());
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AtomicWrite)->Arg(4 << 10)->Arg(4 << 20)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
