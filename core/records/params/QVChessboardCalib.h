#pragma once
// Lens calibration from views of a chessboard. The record draws a board test
// image with the grid of its inner corners, collects one corner grid per
// camera image in which the board is found, and calibrates the camera over
// all collected views. Front ends see the result as control data of type
// 48. OpenCV stays inside QVChessboardCalib.cpp.
//
// A view's grid holds per corner its place on the board in Position (x, y,
// 0 in units of the square size; x runs mirrored and y starts one square in,
// as the callers expect) and its pixel place in the camera image in
// Texture. boardGrid holds the drawn corners' pixel places in Texture.
//
// Nothing here locks: the agent that owns the record serialises access.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/params/QVLensPanel.h"
#include "core/records/params/QVRecordLists.h"
#include "core/records/params/QVWarpGrid.h"
#include "core/runtime/base/QVArray.h"

struct SQVUMA_GUICtrlData;

inline constexpr uint32_t kQVGUICtrlChessboardCalib = 48;

struct SQVChessboardCalibPlain {
  // Nonzero once image exists.
  int32_t bImage;
  // Byte value of the light squares when drawing.
  int32_t fillValue;
  // Index into squareCounts for drawing.
  int32_t sizeIndex;
  // Pixels kept free on every side when drawing.
  int32_t margin;
  // Kept for the callers.
  int32_t reserved[8];
  SQVLensIntrinsics intrinsics;
  // 1 after a calibration.
  int32_t bValid;
  // Root-mean-square reprojection error in pixels of the last calibration.
  double reprojError;
};
static_assert(std::is_trivially_copyable_v<SQVChessboardCalibPlain>);
static_assert(offsetof(SQVChessboardCalibPlain, intrinsics) == 48);
static_assert(offsetof(SQVChessboardCalibPlain, reprojError) == 96);
static_assert(sizeof(SQVChessboardCalibPlain) == 104);

// Control data 48 (176-byte init buffer).
inline constexpr size_t kQVChessCtrlValue = 0;
inline constexpr size_t kQVChessCtrlViews = 4;
inline constexpr size_t kQVChessCtrlPanel = 8;
inline constexpr size_t kQVChessCtrlReprojError = 120;
static_assert(kQVChessCtrlPanel + kQVLensPanelSize <= kQVChessCtrlReprojError);

struct SQVChessboardCalib : SQVChessboardCalibPlain {
  uint64_t plainSize = sizeof(SQVChessboardCalibPlain);
  // Numbers of squares along the shorter image side, one per drawing size.
  CQVArrayT<int32_t> squareCounts;
  // One corner grid per accepted camera image.
  SQVWarpGridList views;
  // Drawing: the board, one byte per pixel (made by the caller). Camera
  // views: three 8-bit channels of the camera images' size, also the canvas
  // of the corner picture.
  SQVImgBuffer image;
  SQVWarpGrid boardGrid;
  SQVChessboardCalib* next = nullptr;
  SQVChessboardCalib* prev = nullptr;

  SQVChessboardCalib() noexcept;
  SQVChessboardCalib(const SQVChessboardCalib&) = delete;
  SQVChessboardCalib& operator=(const SQVChessboardCalib&) = delete;

  // Releases boardGrid's points, frees image, clears views, frees
  // squareCounts. The plain part stays.
  void Release() noexcept;
  // As Release, but image keeps its frame list's memory and boardGrid its
  // defaults; then the plain part is zeroed.
  void Reset() noexcept;

  // Draws the board of squareCounts[sizeIndex] squares along the shorter
  // side into image's first frame and fills boardGrid. 1; 0 when it cannot
  // draw (no image, no count, too small); -1 when the grid's points cannot
  // be had.
  int32_t DrawBoard() noexcept;

  // Looks for a board of rows x cols squares of size squareSize in the image
  // file path and adds a view. With pathPrefix, a picture of the found
  // corners is written as pathPrefix + folder name + "-" + file name (also
  // when the board is not found). 1 found and added; 0 not found, bad
  // arguments or an image of another size than the first view's; -1 when
  // the image cannot be loaded or decoded or memory runs out.
  int32_t AddView(const char* path, int32_t rows, int32_t cols, float squareSize,
                  const char* pathPrefix) noexcept;

  // Calibrates over all views. 1 calibrated; 0 nothing to calibrate (results
  // unchanged); -1 when the calibration fails or memory runs out.
  int32_t Calibrate() noexcept;

  // Control data 48: value, view count, the intrinsics panel and the
  // reprojection error; the work buffer is freed. 1; 0 for a missing record
  // or init buffer or another type.
  int32_t ToCtrlData(SQVUMA_GUICtrlData* record, int32_t value) const noexcept;
};
