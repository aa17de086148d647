#pragma once
// Working data of building a VCR definition from raw display data: one grid
// node per desktop display (root raw entry), with its rows, columns and cells.
// They live for one SQVVCRDef::BuildFromRawData call. Pixel values are kept
// 64-bit here: raw data comes from files, and a content size at the int32
// limit times a fraction must not overflow before it is clamped into the
// definition.

#include <cstdint>
#include <type_traits>

#include "core/records/params/QVVCRDef.h"

// A grid row or column.
struct SQVVCRGridLine {
  // Used cells in the line.
  int32_t qUsed = 0;
  uint32_t index = 0;
  // Content pixels covered by the line (grid placement).
  int64_t pxStart = 0;
  int64_t pxEnd = 0;
  // Fractions of the content space covered by its used cells.
  double cntStart = 0.0;
  double cntEnd = 0.0;
  // The line's share of the desktop display and its start on it.
  int64_t size = 0;
  int64_t offset = 0;
  // Pixels shared with the previous line.
  int64_t overlap = 0;
};
static_assert(std::is_trivially_copyable_v<SQVVCRGridLine>);

// Rectangles are x0, y0, x1, y1; sides left, top, right, bottom.
struct SQVVCRGridCell {
  int32_t bUsed = 0;
  double cntL = 0.0;
  double cntT = 0.0;
  double cntR = 0.0;
  double cntB = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;
  int64_t content[4] = {};
  int64_t outer[4] = {};
  // Overlap of the content rectangle with the neighbour on each side.
  int64_t overlap[4] = {};
  // Margin between content and outer rectangle on each side.
  int64_t margin[4] = {};
  char16_t hwID[260] = {};
};
static_assert(std::is_trivially_copyable_v<SQVVCRGridCell>);

// tState values: the mode bits a node allows.
inline constexpr uint32_t kQVVCRStateSingle = 3;
inline constexpr uint32_t kQVVCRStateGrid = 29;
inline constexpr uint32_t kQVVCRStateDisordered = 5;

struct SQVVCRGridNode {
  const SQVVCRRawData* raw = nullptr;
  int32_t qChild = 0;
  // Bounding box of the children's content rectangles (fractions).
  double cntL = 0.0;
  double cntT = 0.0;
  double cntR = 0.0;
  double cntB = 0.0;
  uint32_t tState = 0;
  uint32_t fMode = 0;
  int64_t nativeW = 0;
  int64_t nativeH = 0;
  int64_t content[4] = {};
  int64_t outer[4] = {};
  CQVArrayT<SQVVCRGridLine> rows;
  CQVArrayT<SQVVCRGridLine> columns;
  // rows x columns cells, row-major, and a pointer to each row's first.
  SQVVCRGridCell* cells = nullptr;
  SQVVCRGridCell** cellRows = nullptr;
  SQVVCRGridNode* next = nullptr;
  SQVVCRGridNode* prev = nullptr;

  SQVVCRGridNode() noexcept = default;
  ~SQVVCRGridNode() { Reset(); }
  SQVVCRGridNode(const SQVVCRGridNode&) = delete;
  SQVVCRGridNode& operator=(const SQVVCRGridNode&) = delete;

  uint32_t RowCount() const noexcept { return static_cast<uint32_t>(rows.count); }
  uint32_t ColumnCount() const noexcept { return static_cast<uint32_t>(columns.count); }
  SQVVCRGridCell& Cell(uint32_t row, uint32_t col) noexcept { return cellRows[row][col]; }

  // Frees lines and cells; the links stay.
  void Reset() noexcept;
  // Reset and delete; null is ignored.
  static void Delete(SQVVCRGridNode* node) noexcept;

  // Grid placement at content size (width, height): every used column and
  // row gets its pixel range (widened to the native line size with mode 4,
  // to even edges with mode 16), neighbouring lines their overlap, every
  // used cell its content and outer rectangle, overlaps and margins, made
  // relative to the node's content and outer origin. 1.
  int32_t PlaceGrid(int64_t width, int64_t height) noexcept;
};

// Deletes every node of the list and sets the head to null.
void FreeVCRItemList(SQVVCRGridNode*& head) noexcept;
