// Resolving block references into the framed form: a document whose "data"
// element refers to 52 MB (a million 52-byte grid points) against the plain
// copy of the same bytes into a fresh buffer, the least any framing costs.
// A second pair spreads the same bytes over 1000 references.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/xml/Document.h"

namespace {

constexpr size_t kBytes = 1000000 * 52;

const std::vector<uint8_t>& Bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kBytes);
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    return b;
  }();
  return bytes;
}

void BM_FrameReferencedBlocks(benchmark::State& state) {
  const auto& bytes = Bytes();
  const size_t chunks = static_cast<size_t>(state.range(0));
  const size_t each = bytes.size() / chunks;
  platform::xml::Document document;
  platform::xml::Node root = document.AppendElement("Qelvar");
  SQVXmlBinaryWriter writer;
  for (size_t i = 0; i < chunks; ++i) {
    if (QVWriteXmlBinaryBlock(nullptr, root.AppendElement("Grid"), &writer, bytes.data() + i * each, each) !=
        1) {
      state.SkipWithError("reference refused");
      return;
    }
  }
  for (auto _ : state) {
    std::string framed;
    if (QVBuildFramedXml(framed, document, writer, nullptr) != 1) {
      state.SkipWithError("resolution failed");
      break;
    }
    benchmark::DoNotOptimize(framed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunks * each));
}
BENCHMARK(BM_FrameReferencedBlocks)
    ->Arg(1)
    ->Arg(1000)
    ->ArgName("refs")
    ->MinWarmUpTime(0.2)
    ->Unit(benchmark::kMillisecond);

// Peer: the same bytes appended to a fresh string.
void BM_CopyBytesPeer(benchmark::State& state) {
  const auto& bytes = Bytes();
  for (auto _ : state) {
    std::string copy;
    copy.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyBytesPeer)->MinWarmUpTime(0.2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
