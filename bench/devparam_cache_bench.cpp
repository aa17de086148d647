// The device parameter cache with 1000 display entries (every group and the
// marker map) and 20 cameras: writing its text and loading its file. The
// writer grows its text by 1024 bytes at a time; the peer appends the same
// lines to a std::string, which grows geometrically. The load is measured
// against the XML layer parsing the same file alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "core/records/parsers/QVDeviceParamCacheParser.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

namespace pt = platform::text;

void Fill(CQVSWS_DeviceParamCache_FileParser& p) {
  for (int i = 0; i < 1000; ++i) {
    SQVDisplayCacheEntry* d = nullptr;
    p.FindOrAddDisplay(&d, ("\\\\.\\DISPLAY" + std::to_string(i) + " [Projector & Co]").c_str());
    d->fParam = 0x1F;
    d->tGeomCorr = i % 3;
    d->thresLnWidth = 3;
    d->thresMeasured = 40 + i % 17;
    d->thresUsed = 42;
    d->thresCorrVal = 1.25f;
    d->brightMeasured = 200;
    d->brightUsed = 190;
    d->brightCorrVal = 0.875f;
    d->bubbleAreaSz = 12.5f;
    d->bubblePadding = 4;
    d->bubbleCropL = d->bubbleCropT = d->bubbleCropR = d->bubbleCropB = 8;
    pt::CopyText(d->bmm.testImageFile, std::string_view("/data/Config/bubble_test.png"));
  }
  for (int i = 0; i < 20; ++i) {
    SQVCameraCacheEntry* c = nullptr;
    p.FindOrAddCamera(&c, ("Camera " + std::to_string(i)).c_str());
    c->fParam = 3;
    pt::CopyText(c->modeFile, std::string_view("/data/Config/camera_mode.xml"));
    pt::CopyText(c->maskFile, std::string_view("/data/Config/camera_mask.png"));
  }
}

CQVSWS_DeviceParamCache_FileParser& Filled() {
  static CQVSWS_DeviceParamCache_FileParser* p = [] {
    auto* parser = new CQVSWS_DeviceParamCache_FileParser();
    Fill(*parser);
    return parser;
  }();
  return *p;
}

std::string Text() {
  CQVTextArray text;
  Filled().WriteText(&text);
  return std::string(QVTextOf(text));
}

// The written file, in a folder of its own that is removed at exit.
const std::string& FilePath() {
  static const std::string path = [] {
    const auto folder = std::filesystem::temp_directory_path() / ("devparam_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "QVDevParamCache.ini").string();
    QVSaveParserFile(&Filled(), file.c_str(), true, nullptr);
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(FilePath()).parent_path()); });
    return file;
  }();
  return path;
}

void BM_DevCacheWriteText(benchmark::State& state) {
  CQVSWS_DeviceParamCache_FileParser& p = Filled();
  for (auto _ : state) {
    // A fresh buffer each time, as the environment's writer has.
    CQVTextArray text;
    benchmark::DoNotOptimize(p.WriteText(&text));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_DevCacheWriteText)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  const std::string all = Text();
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\n', at) + 1;
    lines.push_back(all.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The growth alone: the finished lines through the writers' text buffer.
void BM_TextBufferAppendLines(benchmark::State& state) {
  const std::vector<std::string> lines = Lines();
  for (auto _ : state) {
    CQVTextArray text;
    CQVTextBuilder out(text, kQVTextStep);
    for (const std::string& line : lines) out.Append(line);
    benchmark::DoNotOptimize(text.buffer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_TextBufferAppendLines)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// Peer: the same lines appended to a std::string.
void BM_PeerStringAppendLines(benchmark::State& state) {
  const std::vector<std::string> lines = Lines();
  const std::string all = Text();
  for (auto _ : state) {
    std::string out;
    for (const std::string& line : lines) out += line;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_PeerStringAppendLines)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

void BM_DevCacheLoad(benchmark::State& state) {
  const std::string& path = FilePath();
  CQVSWS_DeviceParamCache_FileParser p;
  for (auto _ : state) {
    if (p.Load(path.c_str(), nullptr) != 1 || p.displays.count != 1000) {
      state.SkipWithError("load failed");
      break;
    }
  }
}
BENCHMARK(BM_DevCacheLoad)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

// Peer: the XML layer parsing the same file, nothing read out of it.
void BM_PeerXmlParseFile(benchmark::State& state) {
  const std::string& path = FilePath();
  platform::xml::Document doc;
  for (auto _ : state) {
    if (!doc.Load(path)) {
      state.SkipWithError("parse failed");
      break;
    }
  }
}
BENCHMARK(BM_PeerXmlParseFile)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);

}  // namespace

BENCHMARK_MAIN();
