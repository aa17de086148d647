// Building a VCR definition from raw display data: 4 cores with 4 desktop
// displays each, every desktop display split into 3 x 3 outputs whose
// content rectangles overlap (the front end rebuilds on every "Reset" and
// content size change). Measured with the modes a front end uses: kept size
// (0), grid placement (8) and grid placement at native sizes with even edges
// (28). The peer copies the built definition: the cost of only moving the
// result's bytes.

#include <benchmark/benchmark.h>

#include <string>

#include "core/records/params/QVVCRBuild.h"
#include "platform/text/FixedText.h"

namespace {

constexpr double kWarmUp = 0.2;
constexpr int kCores = 4;
constexpr int kDesks = 4;
constexpr int kGrid = 3;

void MakeRaw(CQVArrayT<SQVVCRRawData>& raw) {
  using platform::text::CopyText;
  const double band = 1.0 / (kCores * kDesks);
  const double cell = band / kGrid;
  const double overlap = cell * 0.1;
  for (int core = 0; core < kCores; ++core) {
    for (int desk = 0; desk < kDesks; ++desk) {
      const int n = core * kDesks + desk;
      const std::u16string deskId = u"\\\\.\\DISPLAY" + std::u16string(1, char16_t(u'A' + n));
      SQVVCRRawData d;
      CopyText(d.hwID, std::u16string_view(deskId));
      d.desktW = 3 * 1920;
      d.desktH = 3 * 1080;
      d.gridR = kGrid;
      d.gridC = kGrid;
      CopyText(d.core, std::string_view("10.0.0." + std::to_string(core + 1)));
      raw.Append(&d);
      for (int r = 0; r < kGrid; ++r) {
        for (int c = 0; c < kGrid; ++c) {
          SQVVCRRawData o;
          CopyText(o.hwID, deskId + u"-" + char16_t(u'0' + r) + char16_t(u'0' + c));
          CopyText(o.parentHWID, std::u16string_view(deskId));
          o.gridR = static_cast<uint32_t>(r);
          o.gridC = static_cast<uint32_t>(c);
          o.cntL = static_cast<float>(n * band + c * cell - (c > 0 ? overlap : 0.0));
          o.cntR = static_cast<float>(n * band + (c + 1) * cell + (c + 1 < kGrid ? overlap : 0.0));
          o.cntT = static_cast<float>(r / 3.0 - (r > 0 ? 0.02 : 0.0));
          o.cntB = static_cast<float>((r + 1) / 3.0 + (r + 1 < kGrid ? 0.02 : 0.0));
          raw.Append(&o);
        }
      }
    }
  }
}

void BM_BuildFromRawData(benchmark::State& state) {
  CQVArrayT<SQVVCRRawData> raw;
  MakeRaw(raw);
  const uint32_t mode = static_cast<uint32_t>(state.range(0));
  SQVVCRDef def;
  for (auto _ : state) {
    int32_t error = 0;
    const int32_t ok = def.BuildFromRawData(mode, raw, mode == 0 ? 1 : 0, 30720, 3240, &error);
    if (ok != 1) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(def.Display.buffer);
  }
  state.counters["displays"] = static_cast<double>(def.Display.count);
}
BENCHMARK(BM_BuildFromRawData)->Arg(0)->Arg(8)->Arg(28)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);

void BM_CopyBuiltDefinitionPeer(benchmark::State& state) {
  CQVArrayT<SQVVCRRawData> raw;
  MakeRaw(raw);
  SQVVCRDef built;
  if (built.BuildFromRawData(8, raw, 0, 0, 0, nullptr) != 1) state.SkipWithError("build failed");
  SQVVCRDef copy;
  for (auto _ : state) {
    copy.Reset();
    benchmark::DoNotOptimize(copy.CopyFrom(built));
    benchmark::DoNotOptimize(copy.Display.buffer);
  }
}
BENCHMARK(BM_CopyBuiltDefinitionPeer)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(kWarmUp);

}  // namespace

BENCHMARK_MAIN();
