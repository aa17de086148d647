#pragma once
// An EDID builder for the virtual monitors and the test fixtures: a version
// 1.4 base block (maker, product, serial, size in cm, detailed timings,
// monitor name, serial text, range limits, checksum) with optional extension
// blocks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::display {

// One detailed timing descriptor as it is stored: for an interlaced timing the
// vertical values are those of one field.
struct DetailedTiming {
  uint32_t pixelClock10kHz = 0;  // at most 65535 (655.35 MHz)
  uint16_t hActive = 0;          // at most 4095, as are the other sizes
  uint16_t hBlank = 0;
  uint16_t hFrontPorch = 0;  // at most 1023
  uint16_t hSyncWidth = 0;   // at most 1023
  uint16_t vActive = 0;
  uint16_t vBlank = 0;
  uint16_t vFrontPorch = 0;  // at most 63
  uint16_t vSyncWidth = 0;   // at most 63
  uint16_t widthMm = 0;      // image size, at most 4095
  uint16_t heightMm = 0;
  bool interlaced = false;
  bool hSyncPositive = true;
  bool vSyncPositive = false;
  friend bool operator==(const DetailedTiming&, const DetailedTiming&) = default;
};

// Its rate (fields per second for an interlaced timing).
double TimingRefresh(const DetailedTiming& timing);

// A CVT reduced-blanking timing (160 pixels of horizontal blanking, at least
// 460 us of vertical blanking) whose clock, in the EDID's 10 kHz steps, gives
// the wanted rate as closely as they allow. None when a side or the clock does
// not fit a descriptor (a side above 4095, a clock above 655.35 MHz) or the
// rate is not positive.
std::optional<DetailedTiming> ReducedBlankingTiming(int32_t width, int32_t height, double refreshHz);

struct EdidRangeLimits {
  uint8_t minVerticalHz = 0;
  uint8_t maxVerticalHz = 0;
  uint8_t minHorizontalKHz = 0;
  uint8_t maxHorizontalKHz = 0;
  uint16_t maxPixelClockMHz = 0;  // stored in steps of 10 MHz (rounded up)
  friend bool operator==(const EdidRangeLimits&, const EdidRangeLimits&) = default;
};

struct EdidFields {
  std::string name;                // monitor name descriptor, up to 13 characters; none when empty
  std::string makerCode = "NVX";   // three letters A..Z
  uint16_t productCode = 0;
  uint32_t serialNumber = 0;
  std::string serialText;          // serial text descriptor; none when empty
  uint8_t widthCm = 0;             // 0 x 0: no size given (a projector)
  uint8_t heightCm = 0;
  uint8_t week = 1;
  uint16_t year = 2024;            // 1990..2245
  bool digital = true;
  std::vector<DetailedTiming> timings;  // the first is the preferred one
  std::optional<EdidRangeLimits> rangeLimits;
  // Extension blocks: up to 127 content bytes each (the first is the tag);
  // the builder pads them and sets their checksums.
  std::vector<std::vector<uint8_t>> extensions;
  // A wrong checksum in the base block, as some monitors have.
  bool spoilChecksum = false;
};

// The whole EDID. Refused (false, *error set) when the maker code is not three
// letters, the year is out of range, the descriptors do not fit the four
// slots (timings, then name, range limits and serial text), a timing value
// exceeds its field or an extension is too long.
bool BuildEdid(const EdidFields& fields, std::vector<uint8_t>* edid, std::string* error);

// An empty CTA-861 extension (tag 2, revision 3, no data blocks).
std::vector<uint8_t> EmptyCtaExtension();

// Checksum check of one 128-byte block at `offset`.
bool EdidBlockChecksumOk(const std::vector<uint8_t>& edid, size_t offset);

// The monitor name descriptor's text (cut at its line feed); empty when there
// is none or the EDID is too short.
std::string EdidMonitorName(const std::vector<uint8_t>& edid);

}  // namespace platform::display
