#include "platform/display/Edid.h"

#include <algorithm>
#include <cmath>

#include "platform/display/DisplayTiming.h"

namespace platform::display {

namespace {

constexpr size_t kBlock = 128;
constexpr size_t kDescriptorAt = 54;
constexpr size_t kDescriptorSize = 18;

void SetChecksum(std::vector<uint8_t>& bytes, size_t offset) {
  uint8_t sum = 0;
  for (size_t i = 0; i < kBlock - 1; ++i) sum = static_cast<uint8_t>(sum + bytes[offset + i]);
  bytes[offset + kBlock - 1] = static_cast<uint8_t>(0x100 - sum);
}

// A chromaticity coordinate in the EDID's 10-bit form.
uint16_t Chroma(double value) { return static_cast<uint16_t>(std::lround(value * 1024)); }

void PutChromaticity(uint8_t* at) {
  // The sRGB primaries and D65 white.
  const uint16_t rx = Chroma(0.640), ry = Chroma(0.330), gx = Chroma(0.300), gy = Chroma(0.600);
  const uint16_t bx = Chroma(0.150), by = Chroma(0.060), wx = Chroma(0.3127), wy = Chroma(0.3290);
  at[0] = static_cast<uint8_t>((rx & 3) << 6 | (ry & 3) << 4 | (gx & 3) << 2 | (gy & 3));
  at[1] = static_cast<uint8_t>((bx & 3) << 6 | (by & 3) << 4 | (wx & 3) << 2 | (wy & 3));
  const uint16_t high[8] = {rx, ry, gx, gy, bx, by, wx, wy};
  for (int i = 0; i < 8; ++i) at[2 + i] = static_cast<uint8_t>(high[i] >> 2);
}

bool PutTiming(uint8_t* d, const DetailedTiming& t, std::string* error) {
  if (t.pixelClock10kHz == 0 || t.pixelClock10kHz > 0xFFFF || t.hActive > 4095 || t.hBlank > 4095 ||
      t.vActive > 4095 || t.vBlank > 4095 || t.hFrontPorch > 1023 || t.hSyncWidth > 1023 || t.vFrontPorch > 63 ||
      t.vSyncWidth > 63 || t.widthMm > 4095 || t.heightMm > 4095) {
    if (error != nullptr) *error = "a detailed timing value does not fit its field";
    return false;
  }
  d[0] = static_cast<uint8_t>(t.pixelClock10kHz);
  d[1] = static_cast<uint8_t>(t.pixelClock10kHz >> 8);
  d[2] = static_cast<uint8_t>(t.hActive);
  d[3] = static_cast<uint8_t>(t.hBlank);
  d[4] = static_cast<uint8_t>((t.hActive >> 8) << 4 | (t.hBlank >> 8));
  d[5] = static_cast<uint8_t>(t.vActive);
  d[6] = static_cast<uint8_t>(t.vBlank);
  d[7] = static_cast<uint8_t>((t.vActive >> 8) << 4 | (t.vBlank >> 8));
  d[8] = static_cast<uint8_t>(t.hFrontPorch);
  d[9] = static_cast<uint8_t>(t.hSyncWidth);
  d[10] = static_cast<uint8_t>((t.vFrontPorch & 0xF) << 4 | (t.vSyncWidth & 0xF));
  d[11] = static_cast<uint8_t>((t.hFrontPorch >> 8) << 6 | (t.hSyncWidth >> 8) << 4 | (t.vFrontPorch >> 4) << 2 |
                               (t.vSyncWidth >> 4));
  d[12] = static_cast<uint8_t>(t.widthMm);
  d[13] = static_cast<uint8_t>(t.heightMm);
  d[14] = static_cast<uint8_t>((t.widthMm >> 8) << 4 | (t.heightMm >> 8));
  d[15] = 0;
  d[16] = 0;
  // Digital separate sync with the two polarities.
  d[17] = static_cast<uint8_t>((t.interlaced ? 0x80 : 0) | 0x18 | (t.vSyncPositive ? 0x04 : 0) |
                               (t.hSyncPositive ? 0x02 : 0));
  return true;
}

// A text descriptor: up to 13 characters, a line feed after a shorter text,
// blanks after that. Characters outside printable ASCII become '?'.
void PutText(uint8_t* d, uint8_t tag, const std::string& text) {
  d[3] = tag;
  size_t i = 0;
  for (; i < text.size() && i < 13; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    d[5 + i] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  if (i < 13) d[5 + i++] = 0x0A;
  for (; i < 13; ++i) d[5 + i] = 0x20;
}

void PutRangeLimits(uint8_t* d, const EdidRangeLimits& r) {
  d[3] = 0xFD;
  d[5] = r.minVerticalHz;
  d[6] = r.maxVerticalHz;
  d[7] = r.minHorizontalKHz;
  d[8] = r.maxHorizontalKHz;
  d[9] = static_cast<uint8_t>(std::min<int>((r.maxPixelClockMHz + 9) / 10, 255));
  d[10] = 0x01;  // range limits only
  d[11] = 0x0A;
  for (int i = 12; i < 18; ++i) d[i] = 0x20;
}

}  // namespace

double TimingRefresh(const DetailedTiming& t) {
  const uint32_t hTotal = uint32_t{t.hActive} + t.hBlank;
  // An interlaced frame holds two fields and the half line between them.
  const uint32_t vTotal = t.interlaced ? 2 * (uint32_t{t.vActive} + t.vBlank) + 1 : uint32_t{t.vActive} + t.vBlank;
  return RefreshRate(uint64_t{t.pixelClock10kHz} * 10000, hTotal, vTotal, t.interlaced, false);
}

std::optional<DetailedTiming> ReducedBlankingTiming(int32_t width, int32_t height, double refreshHz) {
  if (width < 1 || height < 1 || width > 4095 || height > 4095 || !(refreshHz > 0) || !std::isfinite(refreshHz))
    return std::nullopt;
  constexpr double kMinVBlankUs = 460;
  constexpr int kVFrontPorch = 3;
  constexpr int kMinVBackPorch = 6;
  // The sync width tells the aspect ratio.
  int vSync = 10;
  const auto aspect = [&](int w, int h) { return int64_t{width} * h == int64_t{height} * w; };
  if (aspect(4, 3)) {
    vSync = 4;
  } else if (aspect(16, 9)) {
    vSync = 5;
  } else if (aspect(16, 10)) {
    vSync = 6;
  } else if (aspect(5, 4) || aspect(15, 9)) {
    vSync = 7;
  }
  const double hPeriodUs = (1e6 / refreshHz - kMinVBlankUs) / height;
  if (!(hPeriodUs > 0)) return std::nullopt;
  const int vbiLines = static_cast<int>(std::floor(kMinVBlankUs / hPeriodUs)) + 1;
  const int vBlank = std::max(vbiLines, kVFrontPorch + vSync + kMinVBackPorch);
  const uint32_t hTotal = static_cast<uint32_t>(width) + 160;
  const uint32_t vTotal = static_cast<uint32_t>(height + vBlank);
  const double clock10k = std::round(refreshHz * hTotal * vTotal / 1e4);
  if (vBlank > 4095 || clock10k < 1 || clock10k > 0xFFFF) return std::nullopt;
  DetailedTiming t;
  t.pixelClock10kHz = static_cast<uint32_t>(clock10k);
  t.hActive = static_cast<uint16_t>(width);
  t.hBlank = 160;
  t.hFrontPorch = 48;
  t.hSyncWidth = 32;
  t.vActive = static_cast<uint16_t>(height);
  t.vBlank = static_cast<uint16_t>(vBlank);
  t.vFrontPorch = kVFrontPorch;
  t.vSyncWidth = static_cast<uint16_t>(vSync);
  t.hSyncPositive = true;
  t.vSyncPositive = false;
  return t;
}

bool BuildEdid(const EdidFields& fields, std::vector<uint8_t>* edid, std::string* error) {
  auto refuse = [&](const char* message) {
    if (error != nullptr) *error = message;
    return false;
  };
  if (edid == nullptr) return refuse("no output");
  if (fields.makerCode.size() != 3) return refuse("the maker code must be three letters A..Z");
  for (char c : fields.makerCode) {
    if (c < 'A' || c > 'Z') return refuse("the maker code must be three letters A..Z");
  }
  if (fields.year < 1990 || fields.year > 2245) return refuse("the year must lie in 1990..2245");
  if (fields.extensions.size() > 255) return refuse("at most 255 extension blocks");
  const size_t descriptors = fields.timings.size() + (fields.name.empty() ? 0 : 1) + (fields.rangeLimits ? 1 : 0) +
                             (fields.serialText.empty() ? 0 : 1);
  if (descriptors > 4) return refuse("timings, name, range limits and serial text need more than four descriptors");

  std::vector<uint8_t> b(kBlock * (1 + fields.extensions.size()), 0);
  const uint8_t header[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  std::copy(header, header + 8, b.begin());
  const uint16_t maker = static_cast<uint16_t>((fields.makerCode[0] - 'A' + 1) << 10 |
                                               (fields.makerCode[1] - 'A' + 1) << 5 | (fields.makerCode[2] - 'A' + 1));
  b[8] = static_cast<uint8_t>(maker >> 8);
  b[9] = static_cast<uint8_t>(maker);
  b[10] = static_cast<uint8_t>(fields.productCode);
  b[11] = static_cast<uint8_t>(fields.productCode >> 8);
  for (int i = 0; i < 4; ++i) b[12 + i] = static_cast<uint8_t>(fields.serialNumber >> (8 * i));
  b[16] = fields.week;
  b[17] = static_cast<uint8_t>(fields.year - 1990);
  b[18] = 1;
  b[19] = 4;
  b[20] = fields.digital ? 0x80 : 0x00;
  b[21] = fields.widthCm;
  b[22] = fields.heightCm;
  b[23] = 120;  // gamma 2.2
  // sRGB default, the first timing is the native one, continuous frequency
  // when range limits are given.
  b[24] = static_cast<uint8_t>(0x04 | 0x02 | (fields.rangeLimits ? 0x01 : 0x00));
  PutChromaticity(&b[25]);
  // No established timings; no standard timings (each slot 01 01).
  for (size_t i = 38; i < 54; ++i) b[i] = 0x01;

  size_t slot = 0;
  auto next = [&]() { return &b[kDescriptorAt + kDescriptorSize * slot++]; };
  for (const DetailedTiming& t : fields.timings) {
    if (!PutTiming(next(), t, error)) return false;
  }
  if (!fields.name.empty()) PutText(next(), 0xFC, fields.name);
  if (fields.rangeLimits) PutRangeLimits(next(), *fields.rangeLimits);
  if (!fields.serialText.empty()) PutText(next(), 0xFF, fields.serialText);
  while (slot < 4) next()[3] = 0x10;  // dummy descriptor

  b[126] = static_cast<uint8_t>(fields.extensions.size());
  SetChecksum(b, 0);
  if (fields.spoilChecksum) b[127] = static_cast<uint8_t>(b[127] + 1);
  for (size_t e = 0; e < fields.extensions.size(); ++e) {
    const std::vector<uint8_t>& block = fields.extensions[e];
    if (block.empty() || block.size() > kBlock - 1) return refuse("an extension block holds 1..127 bytes");
    std::copy(block.begin(), block.end(), b.begin() + static_cast<std::ptrdiff_t>(kBlock * (e + 1)));
    SetChecksum(b, kBlock * (e + 1));
  }
  *edid = std::move(b);
  return true;
}

std::vector<uint8_t> EmptyCtaExtension() { return {0x02, 0x03, 0x04, 0x00}; }

bool EdidBlockChecksumOk(const std::vector<uint8_t>& edid, size_t offset) {
  if (offset > edid.size() || edid.size() - offset < kBlock) return false;
  uint8_t sum = 0;
  for (size_t i = 0; i < kBlock; ++i) sum = static_cast<uint8_t>(sum + edid[offset + i]);
  return sum == 0;
}

std::string EdidMonitorName(const std::vector<uint8_t>& edid) {
  if (edid.size() < kBlock) return {};
  for (size_t slot = 0; slot < 4; ++slot) {
    const uint8_t* d = &edid[kDescriptorAt + kDescriptorSize * slot];
    if (d[0] != 0 || d[1] != 0 || d[3] != 0xFC) continue;
    std::string text;
    for (int i = 5; i < 18 && d[i] != 0x0A; ++i) text += static_cast<char>(d[i]);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  return {};
}

}  // namespace platform::display
