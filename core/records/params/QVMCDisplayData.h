#pragma once
// The per-display working record of the multi-projector calibration: the
// display's descriptions, the intermediate images of the measurement, the
// measured warp grid and the automatic-brightness values. With
// bCacheIntermediateData on, the calibration agent writes each record to a
// swap file in the core's private temporary folder, drops the large parts and
// reloads them when the finishing step needs them. SQVMCDisplayView is a small
// view that points into such a record.
//
// Neither record locks: the calibration agent that owns them does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVAgentPanels.h"
#include "core/records/params/QVDeviceDesc.h"
#include "core/records/params/QVWarpGrid.h"

// fParts: the parts present.
inline constexpr uint32_t kQVMCPartImage1 = 0x001;
inline constexpr uint32_t kQVMCPartImage2 = 0x002;
inline constexpr uint32_t kQVMCPartImage3 = 0x004;
inline constexpr uint32_t kQVMCPartImage4 = 0x008;
inline constexpr uint32_t kQVMCPartWarpGrid = 0x010;
inline constexpr uint32_t kQVMCPartAutoLevel = 0x020;
inline constexpr uint32_t kQVMCPartAutoLevelSaved = 0x040;
inline constexpr uint32_t kQVMCPartExtra = 0x080;
inline constexpr uint32_t kQVMCPartImage5 = 0x100;
inline constexpr uint32_t kQVMCPartImage6 = 0x200;

// The plain part: written raw as the head of the swap file.
struct SQVMCDisplayDataPlain {
  // 0 the display, then two further devices of its measurement.
  SQVDeviceDesc devices[3];
  int32_t reserved0;
  // Name of the swap file (narrow text).
  char swapFile[260];
  char text2[260];
  uint8_t reserved1[16];
  uint32_t fParts;
  // The automatic brightness as fetched from the agent, and the copy taken
  // when it is fetched.
  SQVAutoLevel autoLevel;
  SQVAutoLevel autoLevelSaved;
  int32_t extra[4];
};
static_assert(std::is_standard_layout_v<SQVMCDisplayDataPlain>);
static_assert(std::is_trivially_copyable_v<SQVMCDisplayDataPlain>);
static_assert(sizeof(SQVMCDisplayDataPlain) == 5024);
static_assert(offsetof(SQVMCDisplayDataPlain, devices) + sizeof(SQVDeviceDesc) == 1456);
static_assert(offsetof(SQVMCDisplayDataPlain, reserved0) == 4368);
static_assert(offsetof(SQVMCDisplayDataPlain, swapFile) == 4372);
static_assert(offsetof(SQVMCDisplayDataPlain, text2) == 4632);
static_assert(offsetof(SQVMCDisplayDataPlain, reserved1) == 4892);
static_assert(offsetof(SQVMCDisplayDataPlain, fParts) == 4908);
static_assert(offsetof(SQVMCDisplayDataPlain, autoLevel) == 4912);
static_assert(offsetof(SQVMCDisplayDataPlain, autoLevelSaved) == 4960);
static_assert(offsetof(SQVMCDisplayDataPlain, extra) == 5008);

inline constexpr uint64_t kQVMCDisplayDataPlainSize = sizeof(SQVMCDisplayDataPlain);

// The defaults of both brightness blocks: measured level 1.0, step factor
// 0.5, target maximum 1.0, reference clip gain 1.0, everything else 0.
void QVSetAutoLevelDefaults(SQVAutoLevel* level) noexcept;

struct SQVMCDisplayData : SQVMCDisplayDataPlain {
  uint64_t qPlainSize = kQVMCDisplayDataPlainSize;
  SQVImgBuffer image1;
  SQVImgBuffer image2;
  SQVImgBuffer image3;
  SQVImgBuffer image4;
  SQVWarpGrid warpGrid;
  SQVImgBuffer image5;
  SQVImgBuffer image6;
  SQVMCDisplayData* next = nullptr;
  SQVMCDisplayData* prev = nullptr;

  // Descriptions reset, empty images and grid, ResetPlain.
  SQVMCDisplayData() noexcept;
  ~SQVMCDisplayData() { Release(); }
  SQVMCDisplayData(const SQVMCDisplayData&) = delete;
  SQVMCDisplayData& operator=(const SQVMCDisplayData&) = delete;

  // Descriptions reset; the word, both texts, the 16 bytes and fParts zero;
  // both brightness blocks at their defaults; extra zero.
  void ResetPlain() noexcept;
  // Frees image6, image5, the grid's points and image4 to image1; the plain
  // part stays.
  void Release() noexcept;
  // Drops what the swap file holds: fParts keeps only 0x100; image1 to
  // image4 and image6 lose their frames and formats, the grid is reset, the
  // brightness blocks and extra go back to their defaults. image5, the
  // descriptions and the texts stay.
  void DropParts() noexcept;

  // Writes the swap file through the atomic writer (owner-only access): the
  // plain part, then by fParts image1 to image4 as raw image blocks, the
  // grid's binary form, image5 and image6. 1 written; 0 for an empty path or
  // a failed write (a previous file stays as it was).
  int SaveSwap(const char* path) const noexcept;
  // DropParts, then reads a swap file. Of its plain part only fParts and,
  // by their bits, autoLevel, autoLevelSaved and extra are taken; the
  // record's descriptions and texts stay. Every count and format in the file
  // is checked against the bytes that are really there before anything is
  // allocated. 1 read; 0 for an empty path, a file that cannot be read, a
  // short or malformed part (the record is then dropped again).
  int LoadSwap(const char* path) noexcept;
};

// The swap file of display number in the core's private temporary folder
// ("<folder><number>.tmp"); the folder is created (owner only) when missing.
// Empty when there is no such folder.
std::string QVMCSwapFilePath(int32_t number);

// A view on one display's data.
struct SQVMCDisplayView {
  int32_t reserved0 = 0;
  SQVDeviceDesc device;
  // Into the data the view was set from: its image2, image1 and image6, each
  // null when the data lacks it.
  const SQVImgBuffer* pImage2 = nullptr;
  const SQVImgBuffer* pImage1 = nullptr;
  const SQVImgBuffer* pImage6 = nullptr;
  uint64_t qPlainSize = offsetof(SQVMCDisplayView, qPlainSize);
  SQVImgBuffer images[4];
  SQVMCDisplayView* next = nullptr;
  SQVMCDisplayView* prev = nullptr;

  SQVMCDisplayView() noexcept = default;
  SQVMCDisplayView(const SQVMCDisplayView&) = delete;
  SQVMCDisplayView& operator=(const SQVMCDisplayView&) = delete;

  // Empty images, word 0, description reset, null pointers.
  void Reset() noexcept;
  // Reset, then takes data's first description and points at its images by
  // fParts (0x002 image2, 0x001 image1, 0x200 image6). 1 when the copied
  // description's resID is not negative; 0 otherwise (the pointers are set
  // all the same) and for null data.
  int SetFrom(const SQVMCDisplayData* data) noexcept;
};
