#pragma once
// A display plane described by one planar homography (the level-0 plane of a
// calibration set): fitted from warp-grid control points or from
// camera-to-projector maps, used to fill correction maps and project points.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/runtime/base/QVArray.h"
#include "platform/xml/Node.h"

struct SQVVCPoint;
struct SQVImgBuffer;
struct SQVImgFrame;

// Every homography is fitted with all points (least squares) and this
// reprojection threshold.
inline constexpr double kQVHomographyReprojThreshold = 3.0;

struct SQVDisplayHomography {
  int32_t bFilled = 0;
  uint32_t pad0 = 0;  // written as zero
  double dispStartX = 0.0;
  double dispStartY = 0.0;
  double dispScaleX = 1.0;
  double dispScaleY = 1.0;
  // Row-major 3 x 3.
  float HomoMat[9] = {};
  uint32_t pad1 = 0;  // written as zero

  // Not filled, start 0, scale 1, zero matrix.
  void Reset() noexcept;

  // Resets the record, then takes the attributes _bFilled, dispStartX,
  // dispStartY, dispScaleX, dispScaleY and _HomoMat3x30 ... _HomoMat3x38
  // (numbers in the C form); one that is missing or does not convert keeps
  // its reset value. 1 read; 0 when element is null (the record reset).
  int ReadXml(platform::xml::Node element);
  // Sets those 14 attributes on element in that order (an attribute already
  // there is replaced in place). 1 written; 0 when element is not an element
  // (nothing written); -1 when the XML layer refused a value (a matrix entry
  // that is not finite; those before it stay).
  int WriteXml(platform::xml::Node element) const;

  // Fits position -> texture over every point, whatever its use flags. 1
  // fitted (start 0, scale 1, filled); 0 for fewer than 4 points (the record
  // unchanged); -1 when no homography could be had (the record reset).
  int Fit(const CQVArrayT<SQVVCPoint>& points) noexcept;

  // Fits map value -> normalised pixel position (column / width, row /
  // height) over count correction maps of image type 6, each read in its
  // first frame. Pixels of the first map whose third channel is above
  // threshold are valid; every 101st candidate is taken, a candidate being
  // any valid pixel for one map, else one valid in another map too or lying
  // near an edge of the map or (scaled by dispW x dispH) of the display.
  // With fewer than 4 taken, every valid pixel is taken instead (every
  // 101st from 10000 on). 1 fitted; 0 for no maps, no display size; -1 when
  // a map is not a type-6 map of the first map's size with a frame that
  // holds it, fewer than 4 valid pixels remain or no homography could be
  // had. A filled record is reset unless the result is 0.
  int FitFromMaps(const SQVImgBuffer* const* maps, int32_t count, int32_t dispW, int32_t dispH,
                  float threshold) noexcept;

  // Writes every pixel of mapFrame (a frame of map): (0, 0, 0) where the
  // weight pixel's third channel is below threshold, else the homography of
  // (column * dispScaleX / width + dispStartX, row * dispScaleY / height +
  // dispStartY, 1) divided by its third value, plus the offsets, and 1; a
  // zero third value gives (1 + xOffset, 1 + yOffset, 1). Channels past the
  // third are left alone. 1 filled; 0 refused: not filled, an argument
  // null, a format that is not valid or not of at least three float
  // channels, a weight image of another width or height than the map, or a
  // frame smaller than its format's frame size.
  int FillMap(const SQVImgBuffer* map, SQVImgFrame* mapFrame, const SQVImgBuffer* weight,
              const SQVImgFrame* weightFrame, float threshold, float xOffset, float yOffset) const noexcept;
  // FillMap on frame mapIndex of map and frame weightIndex of weight; the
  // map frame's fill state becomes 1 when that returned 1, else 0. 0 (the
  // map frame, when there is one, marked empty) when the record is not
  // filled or either frame is missing.
  int FillMapFrame(SQVImgBuffer* map, int32_t mapIndex, const SQVImgBuffer* weight, int32_t weightIndex,
                   float threshold, float xOffset, float yOffset) const noexcept;

  // out = HomoMat * in, divided by its third value (then 1). Start and scale
  // are not applied. 1 projected; 0 when not filled, or at infinity (out
  // then holds the undivided product).
  int ProjectPoint(float* out, const float* in) const noexcept;
};
static_assert(std::is_trivially_copyable_v<SQVDisplayHomography>);
static_assert(std::is_standard_layout_v<SQVDisplayHomography>);
static_assert(sizeof(SQVDisplayHomography) == 80);
static_assert(offsetof(SQVDisplayHomography, dispStartX) == 8);
static_assert(offsetof(SQVDisplayHomography, dispStartY) == 16);
static_assert(offsetof(SQVDisplayHomography, dispScaleX) == 24);
static_assert(offsetof(SQVDisplayHomography, dispScaleY) == 32);
static_assert(offsetof(SQVDisplayHomography, HomoMat) == 40);
static_assert(offsetof(SQVDisplayHomography, pad1) == 76);
