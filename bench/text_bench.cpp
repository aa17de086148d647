// Text layer costs on the hot paths: one log line, a path through both
// encodings, one settings value.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/text/Format.h"
#include "platform/text/Utf.h"
#include "platform/text/VariantConvert.h"

namespace {

using namespace platform::text;

void BM_FormatLogLine(benchmark::State& state) {
  const uint16_t t[] = {24, 3, 7, 9, 5, 2, 45};
  for (auto _ : state) {
    std::string line = Format("--- (%.2hu%.2hu%.2hu %.2hu:%.2hu:%.2hu:%.3hu) %s: %s ---\n", t[0], t[1], t[2],
                              t[3], t[4], t[5], t[6], "Calibration", "projector 3 warp computed");
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatLogLine);

void BM_FormatFloatsAndWide(benchmark::State& state) {
  for (auto _ : state) {
    std::string line = Format(" hwID=\"%S\" gamma=\"%.3f\" size=\"%I64u\"", u"PCI\\VEN_10DE&DEV_1EB8", 2.2,
                              uint64_t{1} << 33);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_FormatFloatsAndWide);

std::string Path260(bool ascii) {
  std::string path = "/home/operator/.local/share/calibration/";
  const std::string part = ascii ? "projector_" : "Proj\xC3\xA9ktor_";
  while (path.size() < 260) path += part;
  path.resize(260);
  while (!path.empty() && (static_cast<unsigned char>(path.back()) & 0xC0) == 0x80) path.pop_back();
  if (!path.empty() && static_cast<unsigned char>(path.back()) >= 0xC0) path.pop_back();
  return path;
}

void BM_Utf8ToUtf16Path(benchmark::State& state) {
  const std::string path = Path260(state.range(0) != 0);
  for (auto _ : state) {
    std::u16string wide = Utf8ToUtf16(path);
    benchmark::DoNotOptimize(wide);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * path.size()));
}
BENCHMARK(BM_Utf8ToUtf16Path)->Arg(1)->Arg(0)->ArgName("ascii");

void BM_Utf16ToUtf8Path(benchmark::State& state) {
  const std::u16string path = Utf8ToUtf16(Path260(state.range(0) != 0));
  for (auto _ : state) {
    std::string narrow = Utf16ToUtf8(path);
    benchmark::DoNotOptimize(narrow);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * path.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8Path)->Arg(1)->Arg(0)->ArgName("ascii");

void BM_VariantToDouble(benchmark::State& state) {
  const std::string value = " 1.2345678901234567e-3 ";
  for (auto _ : state) {
    auto d = VariantToDouble(value);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_VariantToDouble);

void BM_VariantToDoubleWide(benchmark::State& state) {
  const std::u16string value = u" 1.2345678901234567e-3 ";
  for (auto _ : state) {
    auto d = VariantToDouble(value);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_VariantToDoubleWide);

}  // namespace

BENCHMARK_MAIN();
