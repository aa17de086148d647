#include "core/records/optics/QVImageDeviceMode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/runtime/params/QVIAPParams.h"
#include "core/runtime/scheduling/QVResourceQuery.h"

namespace {

namespace pw = platform;

// A format block of the video-info layout (kinds 1 and 4) or the video-info-2
// layout (kinds 2 and 3), cbFormat bytes long.
std::vector<uint8_t> Block(bool second, int32_t width, int32_t height, uint16_t bits, int64_t frameTime,
                           uint32_t cbFormat) {
  std::vector<uint8_t> block(std::max<uint32_t>(cbFormat, 136), 0);
  pw::BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = bits;
  std::memcpy(block.data() + 40, &frameTime, sizeof frameTime);
  std::memcpy(block.data() + (second ? 72 : 48), &header, sizeof header);
  block.resize(cbFormat);
  return block;
}

pw::AM_MEDIA_TYPE MediaType(const pw::GUID& subtype, const pw::GUID& formattype, uint32_t cbFormat) {
  pw::AM_MEDIA_TYPE t{};
  t.majortype = pw::MEDIATYPE_Video;
  t.subtype = subtype;
  t.formattype = formattype;
  t.cbFormat = cbFormat;
  return t;
}

SQVImageDeviceMode ModeOfKind(int32_t kind, uint32_t size, int32_t width, int32_t height, uint16_t bits,
                              int64_t frameTime) {
  SQVImageDeviceMode m;
  const std::vector<uint8_t> block = Block(kind == 2 || kind == 3, width, height, bits, frameTime, 136);
  std::memcpy(m.FormatBlock, block.data(), block.size());
  m.tAMMediaFormatI = kind;
  m.qAMMediaFormatI = size;
  return m;
}

TEST(QVImageDeviceMode, DefaultsHaveNoTypeNoKindAndZeroGetters) {
  SQVImageDeviceModeDefinition d;
  std::memset(static_cast<void*>(&d), 0x5A, sizeof d);
  d.Init();
  EXPECT_EQ(d.iMode, -5);
  EXPECT_EQ(d.tPrefCaptFormat, 0);
  EXPECT_EQ(d.Mode.bSupported, 0);
  EXPECT_EQ(d.Mode.iDevMode, -1);
  EXPECT_EQ(d.Mode.tImage, 51);
  EXPECT_EQ(d.Mode.tAMMediaFormatI, 6);
  EXPECT_EQ(d.Mode.qAMMediaFormatI, 0u);
  EXPECT_EQ(d.Mode.GetWidth(), 0);
  EXPECT_EQ(d.Mode.GetHeight(), 0);
  EXPECT_EQ(d.Mode.GetBitCount(), 0);
  EXPECT_EQ(d.Mode.GetFrameRate(), 0u);
  // Everything else is zero: the block, media type, capabilities, settings
  // and name, and the gaps.
  SQVImageDeviceModeDefinition expected;
  std::memset(static_cast<void*>(&expected), 0, sizeof expected);
  expected.iMode = -5;
  expected.Mode.iDevMode = -1;
  expected.Mode.tAMMediaFormatI = 6;
  expected.Mode.tImage = 51;
  EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0);
}

TEST(QVImageDeviceMode, GettersReadTheBitmapHeaderWhereTheKindPutsIt) {
  struct Case {
    int32_t kind;
    uint32_t size;
    bool usable;
  };
  const Case cases[] = {
      {1, 88, true},   {1, 87, false}, {2, 112, true},  {2, 100, false}, {3, 136, true},
      {3, 135, false}, {4, 104, true}, {4, 103, false}, {5, 136, false}, {6, 136, false},
  };
  for (const Case& c : cases) {
    const SQVImageDeviceMode m = ModeOfKind(c.kind, c.size, 1920, -1080, 16, 333333);
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size);
    EXPECT_EQ(m.GetWidth(), c.usable ? 1920 : 0);
    EXPECT_EQ(m.GetHeight(), c.usable ? -1080 : 0);
    EXPECT_EQ(m.GetBitCount(), c.usable ? 16 : 0);
    EXPECT_EQ(m.GetFrameRate(), c.usable ? 30u : 0u);
  }
  // The other layout's positions are not read: a kind-2 mode does not see a
  // header at 48.
  SQVImageDeviceMode m = ModeOfKind(1, 112, 640, 480, 24, 333333);
  m.tAMMediaFormatI = 2;
  EXPECT_EQ(m.GetWidth(), 0);
}

TEST(QVImageDeviceMode, FrameRateIsTruncated) {
  struct Case {
    int64_t frameTime;
    uint32_t rate;
  };
  const Case cases[] = {{333333, 30},    {333667, 29},    {400000, 25}, {166833, 59},
                        {1, 10'000'000}, {10'000'001, 0}, {0, 0},       {-333333, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ModeOfKind(1, 88, 640, 480, 24, c.frameTime).GetFrameRate(), c.rate) << c.frameTime;
  }
}

TEST(QVImageDeviceMode, EverySubtypeMapsToItsImageType) {
  struct Case {
    pw::GUID subtype;
    int32_t tImage;
  };
  // The 16-bit RGB forms map to the image buffer's types of the same layout.
  const Case cases[] = {
      {pw::MEDIASUBTYPE_RGB24, 0},
      {pw::MEDIASUBTYPE_RGB32, 1},
      {pw::MEDIASUBTYPE_ARGB32, 1},
      {pw::MEDIASUBTYPE_RGB8, 2},
      {pw::MEDIASUBTYPE_RGB555, 10},
      {pw::MEDIASUBTYPE_RGB565, 11},
      {pw::FourCCMediaSubtype("AYUV"), 12},
      {pw::FourCCMediaSubtype("UYVY"), 13},
      {pw::FourCCMediaSubtype("Y411"), 14},
      {pw::FourCCMediaSubtype("Y41P"), 15},
      {pw::FourCCMediaSubtype("Y211"), 16},
      {pw::FourCCMediaSubtype("YUY2"), 17},
      {pw::FourCCMediaSubtype("YVYU"), 18},
      {pw::FourCCMediaSubtype("YUYV"), 19},
      {pw::FourCCMediaSubtype("dvsl"), 20},
      {pw::FourCCMediaSubtype("dvsd"), 21},
      {pw::FourCCMediaSubtype("dvhd"), 22},
      {pw::FourCCMediaSubtype("dv25"), 23},
      {pw::FourCCMediaSubtype("dv50"), 24},
      {pw::FourCCMediaSubtype("dvh1"), 25},
      {pw::FourCCMediaSubtype("MJPG"), 37},
      // Not listed: other codes, a code in the other case, another family.
      {pw::FourCCMediaSubtype("NV12"), 51},
      {pw::FourCCMediaSubtype("yuy2"), 51},
      {pw::FORMAT_VideoInfo, 51},
      {pw::GUID{}, 51},
  };
  const std::vector<uint8_t> block = Block(false, 640, 480, 24, 333333, 88);
  for (const Case& c : cases) {
    const pw::AM_MEDIA_TYPE t = MediaType(c.subtype, pw::FORMAT_VideoInfo, 88);
    int32_t tImage = -7;
    EXPECT_EQ(QVMediaTypeToImgType(&t, block.data(), 88, &tImage), c.tImage != 51)
        << pw::GuidToText(c.subtype);
    EXPECT_EQ(tImage, c.tImage) << pw::GuidToText(c.subtype);
    // Without a block the named and four-character types still map.
    EXPECT_EQ(QVMediaTypeToImgType(&t, nullptr, 0, nullptr), c.tImage != 51);
  }
  int32_t tImage = 0;
  EXPECT_FALSE(QVMediaTypeToImgType(nullptr, block.data(), 88, &tImage));
  EXPECT_EQ(tImage, 51);
}

TEST(QVImageDeviceMode, HdycNeedsItsLinesRateAndSixteenBits) {
  struct Case {
    int32_t height;
    uint16_t bits;
    int64_t frameTime;
    uint32_t cbFormat;
    int32_t tImage;
  };
  const Case cases[] = {
      {-1080, 16, 333333, 88, 26},  {-1080, 16, 333667, 88, 27}, {1080, 16, 400000, 88, 28},
      {720, 16, 166667, 88, 29},    {720, 16, 166833, 88, 30},   {-720, 16, 200000, 88, 31},
      {-1080, 16, 333667, 200, 27}, {-1080, 16, 416667, 88, 51},  // 24 frames per second
      {-1080, 12, 333667, 88, 51},                                // not 16 bits
      {-1080, 16, 333667, 87, 51},                                // block too short
      {1079, 16, 333333, 88, 51},   {576, 16, 400000, 88, 51},   {-1080, 16, 0, 88, 51},
      {-1080, 16, -333333, 88, 51}, {720, 16, 333333, 88, 51},  // 30 is a 1080-line rate
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> block = Block(false, 1920, c.height, c.bits, c.frameTime, c.cbFormat);
    const pw::AM_MEDIA_TYPE t = MediaType(pw::MEDIASUBTYPE_HDYC, pw::FORMAT_VideoInfo, c.cbFormat);
    int32_t tImage = -7;
    EXPECT_EQ(QVMediaTypeToImgType(&t, block.data(), c.cbFormat, &tImage), c.tImage != 51)
        << c.height << " " << c.bits << " " << c.frameTime << " " << c.cbFormat;
    EXPECT_EQ(tImage, c.tImage) << c.height << " " << c.bits << " " << c.frameTime << " " << c.cbFormat;
  }
  const pw::AM_MEDIA_TYPE t = MediaType(pw::MEDIASUBTYPE_HDYC, pw::FORMAT_VideoInfo, 88);
  int32_t tImage = 0;
  EXPECT_FALSE(QVMediaTypeToImgType(&t, nullptr, 88, &tImage)) << "no block";
  EXPECT_EQ(tImage, 51);
}

TEST(QVImageDeviceMode, FormatKindNeedsAKnownTypeAndALongEnoughBlock) {
  struct Case {
    pw::GUID formattype;
    uint32_t cbFormat;
    int32_t kind;
    uint32_t size;
  };
  const Case cases[] = {
      {pw::FORMAT_VideoInfo, 88, 1, 88},    {pw::FORMAT_VideoInfo, 87, 6, 0},
      {pw::FORMAT_VideoInfo2, 200, 2, 112}, {pw::FORMAT_VideoInfo2, 100, 6, 0},
      {pw::FORMAT_MPEG2Video, 136, 3, 136}, {pw::FORMAT_MPEG2Video, 135, 6, 0},
      {pw::FORMAT_MPEGVideo, 104, 4, 104},  {pw::FORMAT_MPEGVideo, 103, 6, 0},
      {pw::MEDIASUBTYPE_YUY2, 10240, 6, 0}, {pw::GUID{}, 136, 6, 0},
  };
  const std::vector<uint8_t> block(10240, 0);
  for (const Case& c : cases) {
    const pw::AM_MEDIA_TYPE t = MediaType(pw::MEDIASUBTYPE_YUY2, c.formattype, c.cbFormat);
    int32_t kind = -1;
    uint32_t size = 99;
    EXPECT_EQ(QVMediaTypeToFormatKind(&t, block.data(), c.cbFormat, &kind, &size), c.kind != 6)
        << pw::GuidToText(c.formattype) << " " << c.cbFormat;
    EXPECT_EQ(kind, c.kind) << pw::GuidToText(c.formattype) << " " << c.cbFormat;
    EXPECT_EQ(size, c.size) << pw::GuidToText(c.formattype) << " " << c.cbFormat;
  }
  const pw::AM_MEDIA_TYPE t = MediaType(pw::MEDIASUBTYPE_YUY2, pw::FORMAT_VideoInfo, 88);
  int32_t kind = 0;
  uint32_t size = 1;
  EXPECT_FALSE(QVMediaTypeToFormatKind(&t, nullptr, 88, &kind, &size)) << "no block";
  EXPECT_EQ(kind, 6);
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(QVMediaTypeToFormatKind(nullptr, block.data(), 88, &kind, nullptr));
  EXPECT_TRUE(QVMediaTypeToFormatKind(&t, block.data(), 88, nullptr, nullptr));
}

TEST(QVImageDeviceMode, FillKeepsTheBlockAndNeverThePointers) {
  std::vector<uint8_t> block = Block(false, 1280, 720, 16, 166833, 20000);
  std::mt19937 rng(3);
  for (size_t i = 88; i < block.size(); ++i) block[i] = static_cast<uint8_t>(rng());
  pw::AM_MEDIA_TYPE t = MediaType(pw::MEDIASUBTYPE_YUY2, pw::FORMAT_VideoInfo, 20000);
  // What a device hands out: live pointers and stale gaps.
  t.pUnk = 0x1234'5678'9ABC'DEF0ull;
  t.pbFormat = reinterpret_cast<uintptr_t>(block.data());
  t.reserved0 = 0xCCCCCCCC;
  t.reserved1 = 0xCCCCCCCC;
  pw::VIDEO_STREAM_CONFIG_CAPS caps{};
  caps.guid = pw::FORMAT_VideoInfo;
  caps.MinFrameInterval = 166833;
  caps.reserved0 = 0xCCCCCCCC;

  SQVImageDeviceMode m;
  m.Fill(t, block.data(), &caps, 4);
  EXPECT_EQ(m.bSupported, 1);
  EXPECT_EQ(m.iDevMode, 4);
  EXPECT_EQ(m.tImage, 17);
  EXPECT_EQ(m.tAMMediaFormatI, 1);
  EXPECT_EQ(m.qAMMediaFormatI, 88u);
  EXPECT_EQ(m.MediaType.cbFormat, 20000u) << "the device's size stays";
  EXPECT_EQ(m.MediaType.pUnk, 0u);
  EXPECT_EQ(m.MediaType.pbFormat, 0u);
  EXPECT_EQ(m.MediaType.reserved0 | m.MediaType.reserved1 | m.StreamCaps.reserved0, 0u);
  EXPECT_EQ(std::memcmp(m.FormatBlock, block.data(), sizeof m.FormatBlock), 0) << "the first 10240 bytes";
  EXPECT_EQ(m.StreamCaps.MinFrameInterval, 166833);
  EXPECT_EQ(m.GetWidth(), 1280);
  EXPECT_EQ(m.GetFrameRate(), 59u);

  // A short block keeps its bytes and zeros behind them; an unknown pixel
  // format is not supported.
  t = MediaType(pw::FourCCMediaSubtype("NV12"), pw::FORMAT_VideoInfo, 88);
  m.Fill(t, block.data(), nullptr, 2);
  EXPECT_EQ(m.bSupported, 0);
  EXPECT_EQ(m.tImage, 51);
  EXPECT_EQ(m.tAMMediaFormatI, 1);
  EXPECT_EQ(std::memcmp(m.FormatBlock, block.data(), 88), 0);
  EXPECT_EQ(m.FormatBlock[88], 0);
  EXPECT_EQ(m.StreamCaps.MinFrameInterval, 0) << "no capabilities given";

  // Without a block there is no size and no kind.
  t = MediaType(pw::MEDIASUBTYPE_RGB24, pw::FORMAT_VideoInfo, 88);
  m.Fill(t, nullptr, nullptr, 0);
  EXPECT_EQ(m.bSupported, 0);
  EXPECT_EQ(m.tImage, 0);
  EXPECT_EQ(m.tAMMediaFormatI, 6);
  EXPECT_EQ(m.MediaType.cbFormat, 0u);
}

// Five modes: YUY2 30, RGB24 25, MJPG 30, YUY2 60, MJPG 60 frames per second.
std::vector<SQVImageDeviceMode> FiveModes() {
  struct Row {
    int32_t tImage;
    int64_t frameTime;
  };
  const Row rows[] = {{17, 333333}, {0, 400000}, {37, 333333}, {17, 166667}, {37, 166667}};
  std::vector<SQVImageDeviceMode> modes;
  for (const Row& r : rows) {
    modes.push_back(ModeOfKind(1, 88, 640, 480, 16, r.frameTime));
    modes.back().tImage = r.tImage;
  }
  return modes;
}

TEST(QVImageDeviceMode, ChoiceByModeNumber) {
  const std::vector<SQVImageDeviceMode> modes = FiveModes();
  struct Case {
    int32_t iMode;
    int32_t tPrefCaptFormat;
    int32_t entry;
  };
  const Case cases[] = {
      {0, 0, 0},   {2, 0, 2},  {4, 0, 4},   {5, 0, 4},         {7, 0, 4},  // positions, then the last
      {-2, 0, 3},  // fastest, the first of equal rates
      {-3, 37, 2}, {-3, 0, 1}, {-3, 13, 0}, {-3, 60, 0},       {-3, 51, 0},  // first of the preferred type
      {-5, 17, 0}, {-1, 0, 0}, {-6, 0, 0},  {INT32_MIN, 0, 0},               // unset and unknown
      {-4, 0, -4},                                                           // the stored mode itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QVChooseDeviceMode(c.iMode, c.tPrefCaptFormat, modes.data(), 5), c.entry)
        << c.iMode << " " << c.tPrefCaptFormat;
  }
  // Modes without a usable block have rate 0: the fastest is then the first.
  std::vector<SQVImageDeviceMode> unknown(3);
  EXPECT_EQ(QVChooseDeviceMode(-2, 0, unknown.data(), 3), 0);
  // Nothing listed: no entry to take, whatever the definition says.
  for (int32_t iMode : {0, 3, -2, -3, -5}) {
    EXPECT_EQ(QVChooseDeviceMode(iMode, 0, modes.data(), 0), -1) << iMode;
    EXPECT_EQ(QVChooseDeviceMode(iMode, 0, nullptr, 5), -1) << iMode;
  }
  EXPECT_EQ(QVChooseDeviceMode(-4, 0, nullptr, 0), -4);
}

SQVImageDeviceModeDefinition SampleDefinition() {
  SQVImageDeviceModeDefinition d;
  d.iMode = -4;
  d.tPrefCaptFormat = 17;
  std::memcpy(d.extParamSetName, "lab", 4);
  std::mt19937 rng(11);
  for (uint8_t& b : d.Mode.FormatBlock) b = static_cast<uint8_t>(rng());
  d.Mode.MediaType = MediaType(pw::MEDIASUBTYPE_YUY2, pw::FORMAT_VideoInfo, 88);
  d.Mode.StreamCaps.MaxFrameInterval = 5'000'000;
  d.paramDSH.bFilled = 1;
  d.paramDSH.paramCamCtrl[4] = {1, 4, -6, -5, 2};
  return d;
}

// The runtime's two records that carry a definition as bytes.
template <typename Record>
class ModeSlot : public testing::Test {};
using SlotRecords = testing::Types<SQVCameraModeRecord, SQVCaptureModeEntry>;
TYPED_TEST_SUITE(ModeSlot, SlotRecords);

TYPED_TEST(ModeSlot, DefinitionGoesInAndOutWithoutPointers) {
  TypeParam record;
  SQVImageDeviceModeDefinition d = SampleDefinition();
  d.Mode.MediaType.pUnk = 0xDEADBEEF;
  d.Mode.MediaType.pbFormat = 0xFEEDFACE;
  QVPutModeDefinition(&record, d);
  const uint8_t* slot = reinterpret_cast<const uint8_t*>(&record) + 8;
  const size_t media = offsetof(SQVImageDeviceModeDefinition, Mode) + offsetof(SQVImageDeviceMode, MediaType);
  uint64_t pointer = 1;
  std::memcpy(&pointer, slot + media + 64, 8);
  EXPECT_EQ(pointer, 0u) << "pUnk";
  std::memcpy(&pointer, slot + media + 80, 8);
  EXPECT_EQ(pointer, 0u) << "pbFormat";
  // Every other byte is the definition's.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
  EXPECT_EQ(std::memcmp(slot, bytes, media + 64), 0);
  EXPECT_EQ(std::memcmp(slot + media + 72, bytes + media + 72, 8), 0);
  EXPECT_EQ(std::memcmp(slot + media + 88, bytes + media + 88, sizeof d - media - 88), 0);

  // Bytes that arrive with pointers in them read without.
  std::memcpy(reinterpret_cast<uint8_t*>(&record) + 8 + media + 80, &d.Mode.MediaType.pbFormat, 8);
  SQVImageDeviceModeDefinition back;
  QVGetModeDefinition(record, &back);
  d.Mode.MediaType.pUnk = 0;
  d.Mode.MediaType.pbFormat = 0;
  EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0);

  QVPutModeDefinition(static_cast<TypeParam*>(nullptr), d);
  QVGetModeDefinition(record, nullptr);
}

}  // namespace
