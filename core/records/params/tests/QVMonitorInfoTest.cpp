// The EDID records: decoding the base block (checked against edid-decode
// where it is installed), the walk over the layer's EDID sources, the
// instance look-up and list assignment.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/records/params/QVMonitorInfo.h"
#include "core/records/params/tests/QVDisplayLayerTestSupport.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/display/DisplayNames.h"
#include "platform/display/Edid.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"
#include "platform/text/Utf.h"

namespace {

namespace pd = platform::display;
namespace pt = platform::text;

std::vector<uint8_t> Build(const pd::EdidFields& fields) {
  std::vector<uint8_t> edid;
  std::string error;
  EXPECT_TRUE(pd::BuildEdid(fields, &edid, &error)) << error;
  return edid;
}

pd::DetailedTiming Timing(uint32_t clock10kHz, uint16_t width, uint16_t height, bool interlaced = false) {
  pd::DetailedTiming t;
  t.pixelClock10kHz = clock10kHz;
  t.hActive = width;
  t.hBlank = 280;
  t.hFrontPorch = 88;
  t.hSyncWidth = 44;
  t.vActive = height;
  t.vBlank = 45;
  t.vFrontPorch = 4;
  t.vSyncWidth = 5;
  t.interlaced = interlaced;
  return t;
}

// Parses the bytes in a fresh record.
struct Parsed {
  int result = 0;
  SQVMonitorInfo info;
  explicit Parsed(const std::vector<uint8_t>& edid) {
    info.Init();
    EXPECT_EQ(info.rawEdid.SetCount(edid.size()), 1);
    if (!edid.empty()) std::memcpy(info.rawEdid.buffer, edid.data(), edid.size());
    result = info.ParseEdid();
  }
  ~Parsed() { info.Reset(); }
};

TEST(MonitorInfo, RecordSizes) {
  EXPECT_EQ(sizeof(SQVMonitorMode), 28u);
  EXPECT_EQ(sizeof(SQVMonitorInstance), 1036u);
  SQVMonitorInfo info;
  info.Init();
  EXPECT_EQ(info.iFirstActiveInstance, -1);
  EXPECT_EQ(info.qPlainSize, sizeof(SQVMonitorInfoPlain));
  EXPECT_EQ(info.modes.elementSize, sizeof(SQVMonitorMode));
  EXPECT_EQ(info.instances.elementSize, sizeof(SQVMonitorInstance));
}

TEST(MonitorInfo, RefusesWhatIsNotAVersionOneEdid) {
  pd::EdidFields fields;
  fields.name = "Panel";
  const std::vector<uint8_t> good = Build(fields);
  std::vector<uint8_t> shortEdid(good.begin(), good.begin() + 127);
  std::vector<uint8_t> header = good;
  header[7] = 0x01;
  std::vector<uint8_t> version2 = good;
  version2[18] = 2;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {{"127 bytes", shortEdid}, {"wrong header", header}, {"version 2", version2}, {"empty", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed p(c.bytes);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.info.fEdid, 0u);
    EXPECT_EQ(p.info.strMonitorName[0], 0);
  }
  Parsed p(good);
  EXPECT_EQ(p.result, 1);
}

TEST(MonitorInfo, StandardTimings) {
  pd::EdidFields fields;
  std::vector<uint8_t> edid = Build(fields);
  // 0x81 0xC0: 1280 x 720 at 60 Hz; 0xD1 0x00: 1920 x 1200 (16:10); 0x61 0x40
  // 1024 x 768 (4:3); 0x81 0x8F 1280 x 1024 (5:4) at 75 Hz; 0x01 0x01 ends.
  const uint8_t pairs[] = {0x81, 0xC0, 0xD1, 0x00, 0x61, 0x40, 0x81, 0x8F, 0x01, 0x01, 0x81, 0xC0};
  std::memcpy(edid.data() + 38, pairs, sizeof(pairs));
  Parsed p(edid);
  ASSERT_EQ(p.result, 1);
  struct Want {
    int32_t width, height, refresh;
    float aspect;
  };
  const Want want[] = {{1280, 720, 60, 1.7777778f}, {1920, 1200, 60, 1.6f}, {1024, 768, 60, 1.3333334f},
                       {1280, 1024, 75, 1.25f}};
  ASSERT_EQ(p.info.modes.count, 4u) << "the pair 0x01 0x01 ends the list";
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.info.modes[i].width, want[i].width);
    EXPECT_EQ(p.info.modes[i].height, want[i].height);
    EXPECT_EQ(p.info.modes[i].refresh, want[i].refresh);
    EXPECT_FLOAT_EQ(p.info.modes[i].aspect, want[i].aspect);
    EXPECT_EQ(p.info.modes[i].bitsPerPixel, 32);
    EXPECT_EQ(p.info.modes[i].pixelClock, 0);
  }
}

TEST(MonitorInfo, DetailedTimingRefreshIsTheBinnedEstimate) {
  // The estimate ignores blanking and bins: kept as the records have always
  // had it. Range limits clamp it.
  struct Case {
    const char* what;
    pd::DetailedTiming timing;
    std::optional<pd::EdidRangeLimits> limits;
    int32_t refresh;
  };
  const auto rb = [](int w, int h, double hz) { return *pd::ReducedBlankingTiming(w, h, hz); };
  const Case cases[] = {
      {"148.5 MHz 1920 x 1080 (r 71.6)", Timing(14850, 1920, 1080), std::nullopt, 60},
      {"limits 50 to 75 keep 60", Timing(14850, 1920, 1080), pd::EdidRangeLimits{50, 75, 30, 90, 170}, 60},
      {"limits 24 to 30 clamp to 30", Timing(14850, 1920, 1080), pd::EdidRangeLimits{24, 30, 30, 90, 170}, 30},
      {"true 24 Hz reads 25", rb(1920, 1080, 24), std::nullopt, 25},
      {"true 50 Hz reads 50", rb(1920, 1080, 50), std::nullopt, 50},
      {"true 59.94 Hz reads 60", rb(1920, 1080, 60000.0 / 1001), std::nullopt, 60},
      {"true 120 Hz reads 60", rb(1920, 1080, 120), std::nullopt, 60},
      {"true 144 Hz reads 60", rb(1920, 1080, 144), std::nullopt, 60},
      {"slow progressive below 25: 60", Timing(500, 1920, 1080), std::nullopt, 60},
      {"slow interlaced below 25: 30", Timing(500, 1920, 540, true), std::nullopt, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pd::EdidFields fields;
    fields.timings = {c.timing};
    fields.rangeLimits = c.limits;
    Parsed p(Build(fields));
    ASSERT_EQ(p.result, 1);
    EXPECT_NE(p.info.fEdid & kQVEdidPreferredMode, 0u);
    EXPECT_EQ(p.info.preferredMode.refresh, c.refresh);
    EXPECT_EQ(p.info.preferredMode.width, c.timing.hActive);
    EXPECT_EQ(p.info.preferredMode.height, c.timing.vActive);
    EXPECT_EQ(p.info.preferredMode.pixelClock, c.timing.pixelClock10kHz);
    EXPECT_EQ(p.info.preferredMode.bInterlaced, c.timing.interlaced ? 1 : 0);
  }
}

// Puts a text descriptor with raw bytes 5..17 into slot `slot`.
void PutDescriptor(std::vector<uint8_t>& edid, int slot, uint8_t tag, const char* text13) {
  uint8_t* d = edid.data() + 54 + 18 * slot;
  std::memset(d, 0, 18);
  d[3] = tag;
  std::memcpy(d + 5, text13, 13);
}

TEST(MonitorInfo, DisplayDescriptors) {
  pd::EdidFields fields;
  fields.timings = {Timing(14850, 1920, 1080), Timing(7425, 1280, 720)};
  fields.widthCm = 53;
  fields.heightCm = 30;
  std::vector<uint8_t> edid = Build(fields);
  PutDescriptor(edid, 2, 0xFC, "A/B\n         ");
  PutDescriptor(edid, 3, 0xFF, "SN-0042\n     ");
  Parsed p(edid);
  ASSERT_EQ(p.result, 1);
  EXPECT_STREQ(p.info.strMonitorName, "A_B");
  EXPECT_STREQ(p.info.strSerial, "SN-0042");
  EXPECT_EQ(p.info.fEdid, kQVEdidParsed | kQVEdidPreferredMode | kQVEdidName | kQVEdidSerialText);
  EXPECT_EQ(p.info.preferredMode.width, 1920) << "only the first detailed timing counts";
  EXPECT_EQ(p.info.widthCm, 53);
  EXPECT_EQ(p.info.heightCm, 30);
  EXPECT_EQ(p.info.bDigitalInput, 1);
  EXPECT_EQ(p.info.edidVersion, 1);

  // Every forbidden character is replaced; data text and further standard
  // timings; range limits that contradict themselves are kept but not valid.
  std::vector<uint8_t> more = Build(pd::EdidFields{});
  PutDescriptor(more, 0, 0xFC, "\"&*/:<>?\\|ok\n");
  PutDescriptor(more, 1, 0xFE, "DATA TEXT 13C");
  PutDescriptor(more, 2, 0xFA, "\x81\xC0\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x0A");
  PutDescriptor(more, 3, 0xFD, "\x4B\x30\x1E\x5A\x11\x00\x0A      ");
  Parsed q(more);
  ASSERT_EQ(q.result, 1);
  EXPECT_STREQ(q.info.strMonitorName, "__________ok");
  EXPECT_STREQ(q.info.strDataText, "DATA TEXT 13C");
  ASSERT_EQ(q.info.modes.count, 1u);
  EXPECT_EQ(q.info.modes[0].width, 1280);
  EXPECT_EQ(q.info.minVRate, 75);
  EXPECT_EQ(q.info.maxVRate, 48);
  EXPECT_EQ(q.info.maxPixelClock, 170);
  EXPECT_EQ(q.info.fEdid & kQVEdidRangeLimits, 0u);
  EXPECT_EQ(q.info.bDigitalInput, 1);
}

// --- The oracle: edid-decode reads the same EDIDs.

std::optional<std::string> EdidDecode(const std::filesystem::path& file) {
  const char* candidates[] = {"/usr/bin/edid-decode", "/usr/local/bin/edid-decode"};
  const char* tool = nullptr;
  for (const char* c : candidates) {
    if (std::filesystem::exists(c)) tool = c;
  }
  if (tool == nullptr) return std::nullopt;
  const std::string command = std::string(tool) + " '" + file.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class MonitorInfoOracle : public platform::testsupport::TempFolderTest {};

TEST_F(MonitorInfoOracle, ParseEdidAgreesWithEdidDecode) {
  if (!std::filesystem::exists("/usr/bin/edid-decode") && !std::filesystem::exists("/usr/local/bin/edid-decode")) {
    GTEST_SKIP() << "edid-decode is not installed (scripts/install-deps installs it)";
  }
  struct Case {
    const char* name;
    uint8_t widthCm, heightCm;
    pd::DetailedTiming timing;
    pd::EdidRangeLimits limits;
  };
  const Case cases[] = {
      {"Left panel", 53, 30, *pd::ReducedBlankingTiming(1920, 1080, 60), {48, 75, 30, 90, 170}},
      {"NVX-P2", 0, 0, *pd::ReducedBlankingTiming(1280, 800, 120), {24, 144, 15, 160, 300}},
      {"Wide", 120, 34, *pd::ReducedBlankingTiming(3840, 1080, 50), {23, 61, 20, 140, 250}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pd::EdidFields fields;
    fields.name = c.name;
    fields.widthCm = c.widthCm;
    fields.heightCm = c.heightCm;
    fields.timings = {c.timing};
    fields.rangeLimits = c.limits;
    const std::vector<uint8_t> edid = Build(fields);
    const std::filesystem::path file = Root() / "edid.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(edid.data()),
                                                static_cast<std::streamsize>(edid.size()));
    const std::optional<std::string> text = EdidDecode(file);
    ASSERT_TRUE(text.has_value());
    Parsed p(edid);
    ASSERT_EQ(p.result, 1);

    std::smatch m;
    ASSERT_TRUE(std::regex_search(*text, m, std::regex("Display Product Name: '([^']*)'"))) << *text;
    EXPECT_EQ(m[1].str(), p.info.strMonitorName);
    if (c.widthCm != 0) {
      ASSERT_TRUE(std::regex_search(*text, m, std::regex("Maximum image size: (\\d+) cm x (\\d+) cm"))) << *text;
      EXPECT_EQ(std::stoi(m[1].str()), p.info.widthCm);
      EXPECT_EQ(std::stoi(m[2].str()), p.info.heightCm);
    } else {
      EXPECT_EQ(p.info.widthCm, 0);
      EXPECT_EQ(p.info.heightCm, 0);
      EXPECT_EQ(text->find("Maximum image size"), std::string::npos) << *text;
    }
    ASSERT_TRUE(std::regex_search(*text, m, std::regex("DTD 1:\\s+(\\d+)x(\\d+)"))) << *text;
    EXPECT_EQ(std::stoi(m[1].str()), p.info.preferredMode.width);
    EXPECT_EQ(std::stoi(m[2].str()), p.info.preferredMode.height);
    ASSERT_TRUE(std::regex_search(*text, m, std::regex("(\\d+)-(\\d+) Hz V, (\\d+)-(\\d+) kHz H, max dotclock (\\d+) MHz")))
        << *text;
    EXPECT_EQ(std::stoi(m[1].str()), p.info.minVRate);
    EXPECT_EQ(std::stoi(m[2].str()), p.info.maxVRate);
    EXPECT_EQ(std::stoi(m[3].str()), p.info.minHRate);
    EXPECT_EQ(std::stoi(m[4].str()), p.info.maxHRate);
    EXPECT_EQ(std::stoi(m[5].str()), p.info.maxPixelClock);
  }
}

// --- The walk over the layer's EDID sources.

class MonitorRegistryTest : public platform::testsupport::TempFolderTest {
 protected:
  void TearDown() override {
    QVSetLogLevel(0);
    QVGetLogFile().SetPath("", 5000);
    platform::testsupport::TempFolderTest::TearDown();
  }
};

constexpr const char* kWalkFixture = R"([
  {"connector": "DP-1", "card": "card0", "gdiNumber": 1, "attached": false,
   "modes": [{"width": 1920, "height": 1080, "refresh": 60}],
   "edid": {"name": "Twin", "maker": "DEL", "product": 4660, "serial": 1, "sizeCm": [53, 30]}},
  {"connector": "DP-2", "card": "card0", "gdiNumber": 2,
   "modes": [{"width": 1920, "height": 1080, "refresh": 60}],
   "edid": {"name": "Twin", "maker": "DEL", "product": 4660, "serial": 2, "sizeCm": [53, 30]}},
  {"connector": "VGA-1", "card": "card0", "gdiNumber": 3, "position": [1920, 0],
   "modes": [{"width": 1024, "height": 768, "refresh": 60}]},
  {"connector": "HDMI-A-1", "card": "card0", "gdiNumber": 4, "position": [2944, 0],
   "modes": [{"width": 1280, "height": 800, "refresh": 60}],
   "edid": {"name": "Beamer", "maker": "NVX", "product": 4, "badChecksum": true}}])";

int CountLines(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST_F(MonitorRegistryTest, OneMonitorPerPnpIdWithAnInstancePerConnector) {
  const std::filesystem::path log = Root() / "core.log";
  ASSERT_EQ(QVGetLogFile().SetPath(log.c_str(), 5000), 1);
  QVSetLogLevel(1);
  auto layer = qvtest::OpenFixtureLayer(Root(), kWalkFixture);
  ASSERT_NE(layer, nullptr);

  SQVMonitorRegistry registry;
  ASSERT_EQ(registry.Scan(layer.get()), 1);
  EXPECT_EQ(registry.bValid, 1);
  ASSERT_EQ(registry.list.count, 2) << "Default_Monitor is skipped";

  const SQVMonitorInfo& twin = *registry.list.first;
  EXPECT_STREQ(twin.strMonitorID, "DEL1234");
  EXPECT_EQ(twin.iKeyIndex, 0);
  EXPECT_STREQ(twin.strMonitorName, "Twin");
  EXPECT_EQ(pt::TextOf(twin.strHardwareID), u"MONITOR\\DEL1234");
  ASSERT_EQ(twin.instances.count, 2u);
  EXPECT_EQ(twin.instances[0].bActive, 0);
  EXPECT_EQ(twin.instances[1].bActive, 1);
  EXPECT_EQ(pt::TextOf(twin.instances[1].strInstance), u"MONITOR\\DEL1234\\card0-DP-2");
  EXPECT_EQ(pt::TextOf(twin.instances[1].strKeyName), u"card0-DP-2");
  EXPECT_EQ(twin.nActiveInstances, 1);
  EXPECT_EQ(twin.iFirstActiveInstance, 1);
  EXPECT_EQ(twin.bEdidRead, 1);
  EXPECT_EQ(twin.rawEdid.count, 128u);

  const SQVMonitorInfo& beamer = *twin.next;
  EXPECT_STREQ(beamer.strMonitorID, "NVX0004");
  EXPECT_EQ(beamer.iKeyIndex, 2) << "the Default_Monitor key still counts";
  EXPECT_NE(beamer.fEdid & kQVEdidParsed, 0u) << "a bad checksum does not stop the decoding";
  EXPECT_EQ(beamer.widthCm, 0);

  // Every monitor device of the layer finds its record by its device id.
  for (const pd::Adapter& a : layer->Adapters()) {
    for (const pd::MonitorDevice& m : a.monitors) {
      SCOPED_TRACE(m.deviceId);
      const SQVMonitorInfo* found = registry.FindByInstance(pt::Utf8ToUtf16(m.deviceId).c_str());
      if (m.deviceId.find("Default_Monitor") != std::string::npos) {
        EXPECT_EQ(found, nullptr);
      } else {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->strMonitorID, m.deviceId.substr(8, 7));
      }
    }
  }
  EXPECT_EQ(registry.FindByInstance(u"MONITOR\\DEL1234\\card0-DP-"), nullptr) << "exact comparison";
  EXPECT_EQ(registry.FindByInstance(nullptr), nullptr);

  // The bad checksum is logged once per monitor, however often it is walked.
  ASSERT_EQ(registry.Scan(layer.get()), 1);
  ASSERT_EQ(registry.Scan(nullptr), 0) << "no layer installed";
  EXPECT_EQ(registry.bValid, 0);
  EXPECT_EQ(registry.list.count, 0);
  EXPECT_EQ(registry.FindByInstance(u"MONITOR\\DEL1234\\card0-DP-2"), nullptr);
  const std::string text = platform::testsupport::ReadBytes(log);
  EXPECT_EQ(CountLines(text, "NVX0004: the EDID's checksum is wrong"), 1) << text;
  EXPECT_EQ(CountLines(text, "DEL1234"), 0) << text;
}

TEST_F(MonitorRegistryTest, MonitorsWithoutEdidAreNotListed) {
  auto layer = qvtest::OpenFixtureLayer(Root(), R"([
    {"connector": "VGA-1", "gdiNumber": 1, "modes": [{"width": 1024, "height": 768, "refresh": 60}]},
    {"connector": "VGA-2", "gdiNumber": 2, "position": [1024, 0], "modes": [{"width": 1024, "height": 768, "refresh": 60}]}])");
  ASSERT_NE(layer, nullptr);
  SQVMonitorRegistry registry;
  registry.bValid = 1;
  EXPECT_EQ(registry.Scan(layer.get()), 1);
  EXPECT_EQ(registry.bValid, 0);
  EXPECT_EQ(registry.list.count, 0);
}

TEST_F(MonitorRegistryTest, AssignCopiesAppendsAndDeletesTheSurplus) {
  auto layer = qvtest::OpenFixtureLayer(Root(), kWalkFixture);
  ASSERT_NE(layer, nullptr);
  SQVMonitorRegistry two;
  ASSERT_EQ(two.Scan(layer.get()), 1);
  ASSERT_EQ(two.list.count, 2);

  SQVMonitorInfoList list;
  SQVMonitorInfo* existing = SQVMonitorInfo::New();
  ASSERT_NE(existing, nullptr);
  list.Append(existing);
  ASSERT_EQ(list.Assign(&two.list), 1);
  ASSERT_EQ(list.count, 2);
  EXPECT_EQ(list.first, existing) << "existing records are copied into";
  EXPECT_STREQ(list.first->strMonitorID, "DEL1234");
  EXPECT_STREQ(list.last->strMonitorID, "NVX0004");
  EXPECT_EQ(list.first->instances.count, 2u);
  EXPECT_NE(list.first->instances.buffer, two.list.first->instances.buffer);
  EXPECT_EQ(std::memcmp(list.last->rawEdid.buffer, two.list.last->rawEdid.buffer, 128), 0);

  SQVMonitorInfoList one;
  one.Append(SQVMonitorInfo::New());
  ASSERT_EQ(one.first->CopyFrom(*two.list.last), 1);
  ASSERT_EQ(list.Assign(&one), 1);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.first, list.last);
  EXPECT_EQ(list.first->next, nullptr);
  EXPECT_STREQ(list.first->strMonitorID, "NVX0004");

  ASSERT_EQ(list.Assign(nullptr), 1);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.first, nullptr);
}

}  // namespace
