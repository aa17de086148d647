// XML layer costs on a settings-like document of about 1 MB: parsing it,
// selecting 1000 values by path (as the settings reader does, one path per
// value), and writing it back compact and indented.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xml/Document.h"

namespace {

using namespace platform::xml;

constexpr int kSections = 250;
constexpr int kKeys = 60;

// An indented file as users edit it: sections of keys with a few attributes,
// some Latin-1 bytes in the values.
const std::string& SettingsText() {
  static const std::string text = [] {
    std::string t =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n\t<Nuvexa Version=\"3\">\r\n";
    for (int s = 0; s < kSections; ++s) {
      t += "\t\t<Section" + std::to_string(s) + " id=\"" + std::to_string(s) + "\">\r\n";
      for (int k = 0; k < kKeys; ++k) {
        t += "\t\t\t<Key" + std::to_string(k) + " Value=\"" + std::to_string(s * 1000 + k) +
             ".25\" Type=\"double\" Note=\"r\xE9glage &amp; test\"/>\r\n";
      }
      t += "\t\t</Section" + std::to_string(s) + ">\r\n";
    }
    t += "\t</Nuvexa>\r\n</Qelvar>\r\n";
    return t;
  }();
  return text;
}

// 1000 paths spread over the document with a fixed stride, so early and
// late sections are both hit.
std::vector<std::string> Paths() {
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    const int s = (i * 37) % kSections;
    const int k = (i * 11) % kKeys;
    paths.push_back("Qelvar/Nuvexa/Section" + std::to_string(s) + "/Key" + std::to_string(k));
  }
  return paths;
}

void BM_ParseSettings(benchmark::State& state) {
  const std::string& text = SettingsText();
  Document doc;
  for (auto _ : state) {
    const XmlStatus status = doc.LoadXml(text);
    if (!status) {
      state.SkipWithError(status.reason.c_str());
      break;
    }
    benchmark::DoNotOptimize(doc.Root());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseSettings)->Unit(benchmark::kMillisecond);

// Selects each of the 1000 paths once per iteration.
void SelectAll(benchmark::State& state, const Document& doc, const std::vector<std::string>& paths) {
  for (auto _ : state) {
    int64_t found = 0;
    for (const std::string& path : paths) found += doc.SelectSingleNode(path) ? 1 : 0;
    if (found != 1000) {
      state.SkipWithError("a path selected nothing");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}

void BM_Select1000Paths(benchmark::State& state) {
  Document doc;
  if (!doc.LoadXml(SettingsText())) {
    state.SkipWithError("load failed");
    return;
  }
  const std::vector<std::string> paths = Paths();
  SelectAll(state, doc, paths);
}
BENCHMARK(BM_Select1000Paths)->Unit(benchmark::kMicrosecond);

// The same values reached through attribute predicates on generic names.
void BM_Select1000PathsWithPredicates(benchmark::State& state) {
  Document doc;
  if (!doc.LoadXml(SettingsText())) {
    state.SkipWithError("load failed");
    return;
  }
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    const int s = (i * 37) % kSections;
    const int k = (i * 11) % kKeys;
    paths.push_back("Qelvar/Nuvexa/*[@id='" + std::to_string(s) + "']/*[@Value='" +
                    std::to_string(s * 1000 + k) + ".25']");
  }
  SelectAll(state, doc, paths);
}
BENCHMARK(BM_Select1000PathsWithPredicates)->Unit(benchmark::kMicrosecond);

void BM_SerialiseSettings(benchmark::State& state) {
  Document doc;
  if (!doc.LoadXml(SettingsText())) {
    state.SkipWithError("load failed");
    return;
  }
  const SaveOptions options{.indent = state.range(0) != 0, .lineEnd = LineEnd::kCrLf};
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = doc.Xml(options);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerialiseSettings)->Arg(0)->Arg(1)->ArgName("indent")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
