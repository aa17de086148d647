#pragma once
// The overlap contour set of one projector image: polygon contours of the
// overlap zones (main contours) and the margin bands around them (secondary
// contours), sixteen gains and the post-processing parameters, rendered into
// the black-level map, a float image whose every channel packs two levels:
//   fraction (n + 0.5) / 8       the overlap level n (0 to 7, summed colours
//                                of the main contours covering the pixel)
//   integer  125 q + 62          the margin level q (0 to 7, secondary ones)
// The display shaders take the fraction as the coordinate of the overlap-gain
// lookup (gains 0 to 7) and the integer part / 1000 as that of the
// margin-gain lookup (gains 8 to 15).
//
// The set also keeps two editing images from which the display output draws
// the live adjustment preview; fImgValid says which are up to date.
//
// Results: 1 done; 0 refused (not initialised, bad argument, nothing to do);
// -1 failed. The record does not lock: its owner serialises access.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVContourGroups.h"
#include "core/runtime/base/QVByteCursor.h"

namespace platform::xml {
class Node;
}
struct SQVBandPool;

inline constexpr uint32_t kQVOverlapSetPlainSize = 104;
inline constexpr int32_t kQVOverlapGainCount = 16;

// Bits of SQVOverlapContourSet::fParam.
inline constexpr int32_t kQVOverlapSmoothPreview = 0x1;
inline constexpr int32_t kQVOverlapBorderStick = 0x2;
// Main and secondary contours rendered together; enables post-processing.
inline constexpr int32_t kQVOverlapCombined = 0x4;
inline constexpr int32_t kQVOverlapParamMask = 0x7;

// Bits of fImgValid (set: up to date), also the bits of a stale mask.
inline constexpr uint32_t kQVImgValidMain = 0x1;     // imgOthers frame 0
inline constexpr uint32_t kQVImgValidSecond = 0x2;   // imgOthers frame 1
inline constexpr uint32_t kQVImgValidCurrent = 0x4;  // imgCurrent
inline constexpr uint32_t kQVImgValidAll = 0x7;

// Post-processing kinds (tPostProc).
inline constexpr int32_t kQVPostProcBox = 0;
inline constexpr int32_t kQVPostProcSoftenDown = 1;  // only towards lower neighbours
inline constexpr int32_t kQVPostProcSoftenUp = 2;    // only towards higher ones
inline constexpr int32_t kQVPostProcSoftenBoth = 3;

// Bounds of the packed values: margin and overlap level 0, and both 7.
inline constexpr float kQVBlackLevelPackedMin = 62.0625f;
inline constexpr float kQVBlackLevelPackedMax = 937.9375f;

// The source of the mixing step's choices. Tests and callers that need a
// reproducible map hand in a seeded generator.
class IQVMixRandom {
 public:
  virtual ~IQVMixRandom() = default;
  virtual uint32_t Next() noexcept = 0;
};

// A small fast generator (SplitMix64). The default one is seeded from the
// monotonic clock.
class CQVMixRandom final : public IQVMixRandom {
 public:
  explicit CQVMixRandom(uint64_t seed) noexcept : state_(seed) {}
  static CQVMixRandom FromClock() noexcept;
  uint32_t Next() noexcept override;

 private:
  uint64_t state_;
};

struct SQVOverlapContourSetPlain {
  int32_t bInit = 0;
  int32_t iCurrContour = -1;
  float adjustGain = 0.0f;
  float powerValue = 0.5f;
  // gain0 ... gain15: the overlap gains 0 to 7 and the margin gains 8 to 15.
  float gains[kQVOverlapGainCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                      1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  int32_t postProcFilterSz = 0;
  int32_t postProcMixDist = 1;
  int32_t tPostProc = kQVPostProcBox;
  int32_t fParam = kQVOverlapBorderStick;
  uint32_t fImgValid = 0;
  int32_t iReserved = 0;
};
static_assert(std::is_standard_layout_v<SQVOverlapContourSetPlain>);
static_assert(std::is_trivially_copyable_v<SQVOverlapContourSetPlain>);
static_assert(sizeof(SQVOverlapContourSetPlain) == kQVOverlapSetPlainSize);
static_assert(offsetof(SQVOverlapContourSetPlain, adjustGain) == 8);
static_assert(offsetof(SQVOverlapContourSetPlain, gains) == 16);
static_assert(offsetof(SQVOverlapContourSetPlain, postProcFilterSz) == 80);
static_assert(offsetof(SQVOverlapContourSetPlain, postProcMixDist) == 84);
static_assert(offsetof(SQVOverlapContourSetPlain, tPostProc) == 88);
static_assert(offsetof(SQVOverlapContourSetPlain, fParam) == 92);
static_assert(offsetof(SQVOverlapContourSetPlain, fImgValid) == 96);
static_assert(offsetof(SQVOverlapContourSetPlain, iReserved) == 100);

struct SQVOverlapContourSet : SQVOverlapContourSetPlain {
  uint64_t qPlainSize = sizeof(SQVOverlapContourSetPlain);
  SQVContourGroups contours;
  // 8-bit grey, one frame: the current contour alone.
  SQVImgBuffer imgCurrent;
  // Four float channels, two frames: 0 the main contours but the current one,
  // 1 the secondary contours but the current one.
  SQVImgBuffer imgOthers;

  SQVOverlapContourSet() noexcept = default;
  ~SQVOverlapContourSet() { Reset(); }
  SQVOverlapContourSet(const SQVOverlapContourSet&) = delete;
  SQVOverlapContourSet& operator=(const SQVOverlapContourSet&) = delete;

  // ---------------------------------------------------------------------
  // Life cycle

  // Contours released, frames of both images released, plain part defaults.
  void Reset() noexcept;
  // As Reset, but the contours keep their array memory.
  void Clear() noexcept;
  // Contours, both images and the plain part. 1, or 0 when a copy failed.
  int CopyFrom(const SQVOverlapContourSet& source) noexcept;
  // Contours and plain part; the images stay as they are and fImgValid
  // becomes 0. 1, or 0 when the contours could not be copied.
  int CopyWithoutImages(const SQVOverlapContourSet& source) noexcept;
  // Takes source's contours into a cleared set (keep: adjustGain, powerValue
  // and fParam of an initialised set survive). 1; 0 for an uninitialised
  // source; -1 when the copy failed (set reset).
  int SetContours(const SQVContourGroups& source, int32_t keep) noexcept;
  // Clamps the current contour into the contour list (-1 without contours),
  // the gains, adjustGain and powerValue to 0..1 and the post-processing
  // parameters into their ranges. 1.
  int Validate() noexcept;

  // ---------------------------------------------------------------------
  // Forms. XML: the values as attributes of the caller's element, the
  // contours in its child OverlapContourSet. fileVersion (four numbers of
  // the file, or null) is not needed by the contour reader.
  int ReadXml(platform::xml::Node element, const int32_t* fileVersion);
  int WriteXml(platform::xml::Node element) const;
  // Binary: the 104-byte plain part, then the contours' binary form. Readers
  // validate an initialised set and leave a failed one reset (-1); 0 for an
  // unusable cursor or a null file.
  int ReadFile(std::FILE* file) noexcept;
  int ReadBlock(CQVByteReader& cursor) noexcept;
  int WriteBlock(CQVByteWriter& cursor) const noexcept;

  // ---------------------------------------------------------------------
  // Editing images

  // Brings both images to the contour image space (stale bits dropped for
  // the ones rebuilt). 1; 0 without an image space; -1 when memory failed.
  int PrepareImages() noexcept;
  // Renders the stale images. 1, or the failing step's result.
  int UpdateImages() noexcept;
  // Frame 0 (main) or 1 of imgOthers, converted into dst.
  int GetImage(void* dst, uint32_t dstType, int32_t dstStride, int32_t width, int32_t height,
               int32_t bMain) noexcept;

  // ---------------------------------------------------------------------
  // The black-level map into frame `frame` of a float image of the contour
  // image space. random picks the pixels of the mixing step (null: a
  // generator seeded from the clock); bandPool, when started, runs the edge
  // softening in bands of rows. 1; 0 refused (caller's frame untouched); the
  // contour render's result when it fails.
  int ApplyToImage(SQVImgBuffer* image, int32_t frame, IQVMixRandom* random = nullptr,
                   SQVBandPool* bandPool = nullptr) noexcept;

  // ---------------------------------------------------------------------
  // Editing

  // The editing images that a change to contour index makes stale.
  uint32_t StaleMaskOf(int32_t index) const noexcept;
  // Makes the contour under position (x, y, each 0 <= v < 1 of the image
  // space) current; repeated picks cycle down through stacked contours.
  int PickContour(const float* position) noexcept;
  // Grows (amount > 0) or shrinks contour index by amount pixels. The
  // contour groups' offset result.
  int OffsetContour(int32_t* staleMask, int32_t index, int32_t amount) noexcept;
  // Every contour; unmoved counts the ones that did not move. 1.
  int OffsetAllContours(int32_t* staleMask, int32_t* unmoved, int32_t amount) noexcept;
  // Drops the listed points, keeping 3 points of a closed contour and 2 of
  // an open one.
  int RemovePoints(int32_t* staleMask, const int32_t* indices, uint32_t length) noexcept;
  int RemoveAllContours() noexcept;

 private:
  bool HasContours() const noexcept { return contours.bInit != 0 && contours.groups.count > 0; }
};

// The post-processing passes on interleaved float pixels (stride in floats
// from one row to the next, channels per pixel), exposed for the tests and
// benchmarks.
//
// Box filter: every sample becomes the mean of its channel over the window
// of radius b around it, clamped at the borders; sums in doubles, sliding
// over rows and columns. 1; 0 when memory could not be had (dst untouched).
int QVBlackLevelBoxFilter(const float* src, float* dst, int32_t width, int32_t height, int32_t channels,
                          int64_t stride, int32_t b) noexcept;
// Edge softening deltas of a grey image for rows [row0, row0 + rows): each
// pixel moves towards the weighted mean of the qualifying neighbours of the
// window (kind 1 lower, 2 higher, 3 different), the less the nearer the
// nearest of them. Deltas go to delta (same layout as grey).
void QVBlackLevelSoftenRows(const float* grey, float* delta, int32_t width, int32_t height, int64_t stride,
                            int32_t b, int32_t kind, int32_t row0, int32_t rows) noexcept;
