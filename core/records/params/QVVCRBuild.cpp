#include "core/records/params/QVVCRBuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "core/records/params/QVDesktopDisplay.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "core/runtime/base/QVLogFile.h"
#include "platform/text/FixedText.h"

using platform::text::TextOf;

namespace {

// An extent at most this small proposes no native size.
constexpr double kMinExtent = 1e-7;
// Pixel values are limited to this magnitude while building; far beyond any
// display and far from int64 overflow when a few of them are added.
constexpr int64_t kPixelLimit = int64_t{1} << 40;
// Walking a native size down one pixel at a time ends within about 2 / e
// steps; a tiny extent would make that tens of millions. Past this many steps
// the size that certainly fits is taken.
constexpr int64_t kMaxFitSteps = int64_t{1} << 20;

int64_t Pixels(double v) noexcept {
  if (!(v > -static_cast<double>(kPixelLimit))) return -kPixelLimit;
  if (!(v < static_cast<double>(kPixelLimit))) return kPixelLimit;
  return static_cast<int64_t>(v);
}
int64_t FloorPx(double v) noexcept { return Pixels(std::floor(v)); }
int64_t CeilPx(double v) noexcept { return Pixels(std::ceil(v)); }
int64_t Limit(int64_t v) noexcept { return std::clamp(v, -kPixelLimit, kPixelLimit); }

int32_t ToInt32(int64_t v) noexcept {
  return static_cast<int32_t>(
      std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool IsOdd(int64_t v) noexcept { return (v & 1) != 0; }

// Ids of raw entries may use all their units: compared and logged through a
// view that stops at the array's end.
std::u16string_view IdOf(const char16_t (&id)[260]) noexcept { return TextOf(id); }

struct LogId {
  char16_t text[261] = {};
  explicit LogId(const char16_t (&id)[260]) noexcept { std::memcpy(text, id, sizeof id); }
};

bool FiniteFractions(const SQVVCRRawData& r) noexcept {
  return std::isfinite(r.cntL) && std::isfinite(r.cntT) && std::isfinite(r.cntR) && std::isfinite(r.cntB);
}

// rows or columns of a desktop extent: total / n each, the first (total mod
// n) one pixel more; offsets are running sums.
bool MakeLines(CQVArrayT<SQVVCRGridLine>& lines, int64_t total, uint32_t n) noexcept {
  if (lines.SetCount(n) != 1) return false;
  total = std::max<int64_t>(0, total);
  const int64_t share = total / n;
  const int64_t rest = total % n;
  int64_t offset = 0;
  for (uint32_t i = 0; i < n; ++i) {
    SQVVCRGridLine line;
    line.index = i;
    line.size = share + (static_cast<int64_t>(i) < rest ? 1 : 0);
    line.offset = offset;
    offset += line.size;
    lines[i] = line;
  }
  return true;
}

// The largest content size s at which the extent [start, end] takes no more
// than size pixels; 0 when the extent proposes nothing.
int64_t NativeSize(double start, double end, int64_t size) noexcept {
  const double e = end - start;
  if (!(e > kMinExtent)) return 0;
  int64_t s = std::min<int64_t>(FloorPx(static_cast<double>(size) / e), std::numeric_limits<int32_t>::max());
  // Any s with e * s <= size - 2 fits: ceil and floor add at most 2.
  const int64_t certain = FloorPx(static_cast<double>(size - 2) / e);
  for (int64_t steps = 0; s > 0 && CeilPx(end * static_cast<double>(s)) - FloorPx(start * static_cast<double>(s)) > size;
       ++steps) {
    if (steps >= kMaxFitSteps) {
      s = std::min(s, certain);
      break;
    }
    --s;
  }
  return s;
}

// One cell's pixel rectangle at content size (w, h).
void CellPixels(const SQVVCRGridCell& c, int64_t w, int64_t h, int64_t (&out)[4]) noexcept {
  const double W = static_cast<double>(w);
  const double H = static_cast<double>(h);
  out[0] = FloorPx(W * c.cntL);
  out[1] = FloorPx(H * c.cntT);
  out[2] = CeilPx(W * c.cntR);
  out[3] = CeilPx(H * c.cntB);
}

// Native size per display, one axis (a = 0 horizontal, 1 vertical): the
// cell's rectangle widened to its line's size and kept inside the node's
// outer range, which widens where it cannot.
void FitNative(int64_t (&cell)[4], int64_t (&node)[4], int axis, int64_t size) noexcept {
  int64_t& x0 = cell[axis];
  int64_t& x1 = cell[axis + 2];
  int64_t& X0 = node[axis];
  int64_t& X1 = node[axis + 2];
  const int64_t k = size - (x1 - x0);
  if (k > 0) {
    x0 -= k / 2;
    x1 = x0 + size;
  }
  if (X0 - x0 > 0) {
    const int64_t o = X0 - x0;
    const int64_t r = X1 - x1;
    if (r > o) {
      x0 += o;
      x1 += o;
    } else if (r > 0) {
      x0 += r;
      x1 += r;
      X0 = x0;
    } else {
      X0 = x0;
      if (r < 0) X1 = x1;
    }
  }
  if (x1 - X1 > 0) {
    const int64_t o = x1 - X1;
    const int64_t room = x0 - X0;
    const int64_t shift = room > o ? o : (room > 0 ? room : 0);
    x0 -= shift;
    x1 -= shift;
    X1 = std::max(X1, x1);
  }
}

void MakeRelative(SQVVCRGridNode& node) noexcept {
  for (uint32_t r = 0; r < node.RowCount(); ++r) {
    for (uint32_t c = 0; c < node.ColumnCount(); ++c) {
      SQVVCRGridCell& cell = node.Cell(r, c);
      if (cell.bUsed == 0) continue;
      for (int i = 0; i < 4; ++i) {
        cell.content[i] -= node.content[i % 2];
        cell.outer[i] -= node.outer[i % 2];
      }
    }
  }
}

// Grid-placement pass of one axis: the used lines' pixel ranges against the
// node's outer range [lo, hi].
void PlaceLines(CQVArrayT<SQVVCRGridLine>& lines, int64_t contentSize, uint32_t fMode, int64_t& lo,
                int64_t& hi) noexcept {
  const double S = static_cast<double>(contentSize);
  for (SQVVCRGridLine& line : lines) {
    if (line.qUsed == 0) continue;
    line.pxStart = FloorPx(S * line.cntStart);
    line.pxEnd = CeilPx(S * line.cntEnd);
    if ((fMode & kQVVCRNativeGrid) != 0) {
      const int64_t k = line.size - (line.pxEnd - line.pxStart);
      if (k > 0) {
        line.pxStart -= k / 2;
        if ((fMode & kQVVCREvenEdges) != 0 && IsOdd(line.pxStart)) --line.pxStart;
        line.pxEnd = line.pxStart + line.size;
      }
      if (lo - line.pxStart > 0) {
        const int64_t o = lo - line.pxStart;
        const int64_t r = hi - line.pxEnd;
        if (std::min(o, r) <= 0) {
          lo = line.pxStart;
          if (r < 0) hi = line.pxEnd;
        } else {
          const int64_t shift = o < r ? o : r;
          line.pxStart += shift;
          line.pxEnd += shift;
          lo = line.pxStart;
        }
      }
      if (line.pxEnd - hi > 0) {
        const int64_t shift = std::min(line.pxEnd - hi, line.pxStart - lo);
        if (shift > 0) {
          line.pxStart -= shift;
          line.pxEnd -= shift;
        }
        hi = line.pxEnd;
      }
    } else if ((fMode & kQVVCREvenEdges) != 0) {
      if (IsOdd(line.pxStart)) --line.pxStart;
      if (IsOdd(line.pxEnd)) ++line.pxEnd;
      lo = std::min(lo, line.pxStart);
      hi = std::max(hi, line.pxEnd);
    }
  }
  // Overlaps only between neighbouring lines that both hold outputs: an
  // empty line has no pixel range.
  for (uint64_t i = 0; i < lines.count; ++i) {
    SQVVCRGridLine& line = lines[i];
    line.overlap = i > 0 && line.qUsed != 0 && lines[i - 1].qUsed != 0 ? lines[i - 1].pxEnd - line.pxStart : 0;
  }
}

}  // namespace

void SQVVCRGridNode::Reset() noexcept {
  rows.Release();
  columns.Release();
  delete[] cells;
  delete[] cellRows;
  cells = nullptr;
  cellRows = nullptr;
}

void SQVVCRGridNode::Delete(SQVVCRGridNode* node) noexcept { delete node; }

void FreeVCRItemList(SQVVCRGridNode*& head) noexcept {
  while (head != nullptr) {
    SQVVCRGridNode* next = head->next;
    SQVVCRGridNode::Delete(head);
    head = next;
  }
}

int32_t SQVVCRGridNode::PlaceGrid(int64_t width, int64_t height) noexcept {
  PlaceLines(columns, width, fMode, outer[0], outer[2]);
  PlaceLines(rows, height, fMode, outer[1], outer[3]);
  const uint32_t nr = RowCount();
  const uint32_t nc = ColumnCount();
  for (uint32_t r = 0; r < nr; ++r) {
    for (uint32_t c = 0; c < nc; ++c) {
      SQVVCRGridCell& cell = Cell(r, c);
      if (cell.bUsed == 0) continue;
      CellPixels(cell, width, height, cell.content);
      cell.outer[0] = columns[c].pxStart;
      cell.outer[1] = rows[r].pxStart;
      cell.outer[2] = columns[c].pxEnd;
      cell.outer[3] = rows[r].pxEnd;
    }
  }
  for (uint32_t r = 0; r < nr; ++r) {
    for (uint32_t c = 0; c < nc; ++c) {
      SQVVCRGridCell& cell = Cell(r, c);
      if (cell.bUsed == 0) continue;
      // Overlaps with neighbours that show something; 0 beside an empty cell.
      const SQVVCRGridCell* left = c > 0 && Cell(r, c - 1).bUsed != 0 ? &Cell(r, c - 1) : nullptr;
      const SQVVCRGridCell* right = c + 1 < nc && Cell(r, c + 1).bUsed != 0 ? &Cell(r, c + 1) : nullptr;
      const SQVVCRGridCell* up = r > 0 && Cell(r - 1, c).bUsed != 0 ? &Cell(r - 1, c) : nullptr;
      const SQVVCRGridCell* down = r + 1 < nr && Cell(r + 1, c).bUsed != 0 ? &Cell(r + 1, c) : nullptr;
      cell.overlap[0] = left != nullptr ? left->content[2] - cell.content[0] : 0;
      cell.overlap[1] = up != nullptr ? up->content[3] - cell.content[1] : 0;
      cell.overlap[2] = right != nullptr ? cell.content[2] - right->content[0] : 0;
      cell.overlap[3] = down != nullptr ? cell.content[3] - down->content[1] : 0;
      cell.margin[0] = cell.content[0] - cell.outer[0];
      cell.margin[1] = cell.content[1] - cell.outer[1];
      cell.margin[2] = cell.outer[2] - cell.content[2];
      cell.margin[3] = cell.outer[3] - cell.content[3];
    }
  }
  MakeRelative(*this);
  return 1;
}

namespace {

// Grid nodes of every root entry with their children; 0 or an error code.
int32_t MakeNodes(const CQVArrayT<SQVVCRRawData>& raw, uint32_t mode, SQVVCRGridNode*& head) {
  SQVVCRGridNode* tail = nullptr;
  for (const SQVVCRRawData& root : raw) {
    if (root.parentHWID[0] != u'\0') continue;
    SQVVCRGridNode* node = new (std::nothrow) SQVVCRGridNode;
    if (node == nullptr) return kQVErrCreateResource;
    node->prev = tail;
    (tail != nullptr ? tail->next : head) = node;
    tail = node;
    node->raw = &root;
    node->fMode = mode;
    // The grid is checked before it divides or sizes anything: a desktop
    // display has at most as many parts as QVDesktopDisplay allows.
    const uint64_t nr = root.gridR;
    const uint64_t nc = root.gridC;
    if (nr == 0 || nc == 0 || nr * nc > kQVMaxDesktopDisplayParts) {
      LogPrintf(1, 1, "VCR build: desktop display \"%S\" has a grid of %u x %u outputs; refused.",
                LogId(root.hwID).text, root.gridR, root.gridC);
      return kQVErrCreateResource;
    }
    if (!MakeLines(node->rows, root.desktH, root.gridR) || !MakeLines(node->columns, root.desktW, root.gridC)) {
      return kQVErrCreateResource;
    }
    node->cells = new (std::nothrow) SQVVCRGridCell[nr * nc]();
    node->cellRows = new (std::nothrow) SQVVCRGridCell*[nr];
    if (node->cells == nullptr || node->cellRows == nullptr) return kQVErrCreateResource;
    for (uint64_t r = 0; r < nr; ++r) node->cellRows[r] = node->cells + r * nc;

    for (const SQVVCRRawData& child : raw) {
      if (child.parentHWID[0] == u'\0' || IdOf(child.parentHWID) != IdOf(root.hwID)) continue;
      if (child.gridR >= nr || child.gridC >= nc) {
        LogPrintf(1, 1, "VCR build: output \"%S\" at row %u, column %u lies outside the %u x %u grid of \"%S\"; "
                        "skipped.",
                  LogId(child.hwID).text, child.gridR, child.gridC, root.gridR, root.gridC, LogId(root.hwID).text);
        continue;
      }
      if (!FiniteFractions(child)) {
        LogPrintf(1, 1, "VCR build: output \"%S\" has no finite content rectangle; skipped.", LogId(child.hwID).text);
        continue;
      }
      SQVVCRGridCell& cell = node->Cell(child.gridR, child.gridC);
      cell.bUsed = 1;
      cell.cntL = child.cntL;
      cell.cntT = child.cntT;
      cell.cntR = child.cntR;
      cell.cntB = child.cntB;
      cell.centreX = (cell.cntR - cell.cntL) * 0.5 + cell.cntL;
      cell.centreY = (cell.cntB - cell.cntT) * 0.5 + cell.cntT;
      std::memcpy(cell.hwID, child.hwID, sizeof cell.hwID);
      if (node->qChild == 0) {
        node->cntL = cell.cntL;
        node->cntT = cell.cntT;
        node->cntR = cell.cntR;
        node->cntB = cell.cntB;
      } else {
        node->cntL = std::min(node->cntL, cell.cntL);
        node->cntT = std::min(node->cntT, cell.cntT);
        node->cntR = std::max(node->cntR, cell.cntR);
        node->cntB = std::max(node->cntB, cell.cntB);
      }
      ++node->qChild;
    }
  }
  return head == nullptr ? kQVErrObjectNotFound : 0;
}

// tState, fMode and the lines' use (with their fraction ranges in grid mode).
void ClassifyNode(SQVVCRGridNode& node) noexcept {
  const uint32_t nr = node.RowCount();
  const uint32_t nc = node.ColumnCount();
  if (node.qChild == 1) {
    node.tState = kQVVCRStateSingle;
  } else {
    bool ordered = true;
    for (uint32_t r = 0; r < nr && ordered; ++r) {
      const SQVVCRGridCell* previous = nullptr;
      for (uint32_t c = 0; c < nc; ++c) {
        const SQVVCRGridCell& cell = node.Cell(r, c);
        if (cell.bUsed == 0) continue;
        if (previous != nullptr && previous->centreX > cell.centreX) ordered = false;
        previous = &cell;
      }
    }
    for (uint32_t c = 0; c < nc && ordered; ++c) {
      const SQVVCRGridCell* previous = nullptr;
      for (uint32_t r = 0; r < nr; ++r) {
        const SQVVCRGridCell& cell = node.Cell(r, c);
        if (cell.bUsed == 0) continue;
        if (previous != nullptr && previous->centreY > cell.centreY) ordered = false;
        previous = &cell;
      }
    }
    node.tState = ordered ? kQVVCRStateGrid : kQVVCRStateDisordered;
  }
  node.fMode &= node.tState;
  for (SQVVCRGridLine& line : node.rows) line.qUsed = 0;
  for (SQVVCRGridLine& line : node.columns) line.qUsed = 0;
  const bool grid = (node.fMode & kQVVCRGridPlacement) != 0;
  for (uint32_t r = 0; r < nr; ++r) {
    for (uint32_t c = 0; c < nc; ++c) {
      const SQVVCRGridCell& cell = node.Cell(r, c);
      if (cell.bUsed == 0) continue;
      SQVVCRGridLine& row = node.rows[r];
      SQVVCRGridLine& col = node.columns[c];
      if (grid) {
        row.cntStart = row.qUsed == 0 ? cell.cntT : std::min(row.cntStart, cell.cntT);
        row.cntEnd = row.qUsed == 0 ? cell.cntB : std::max(row.cntEnd, cell.cntB);
        col.cntStart = col.qUsed == 0 ? cell.cntL : std::min(col.cntStart, cell.cntL);
        col.cntEnd = col.qUsed == 0 ? cell.cntR : std::max(col.cntEnd, cell.cntR);
      }
      ++row.qUsed;
      ++col.qUsed;
    }
  }
}

// The node's native content size; 0, 0 when it proposes none.
void ProposeNative(SQVVCRGridNode& node) noexcept {
  node.nativeW = 0;
  node.nativeH = 0;
  int64_t w = std::numeric_limits<int64_t>::max();
  int64_t h = std::numeric_limits<int64_t>::max();
  if ((node.fMode & kQVVCRGridPlacement) != 0) {
    for (const SQVVCRGridLine& col : node.columns) {
      if (col.qUsed == 0) continue;
      if (!(col.cntEnd - col.cntStart > kMinExtent)) return;
      w = std::min(w, NativeSize(col.cntStart, col.cntEnd, col.size));
    }
    for (const SQVVCRGridLine& row : node.rows) {
      if (row.qUsed == 0) continue;
      if (!(row.cntEnd - row.cntStart > kMinExtent)) return;
      h = std::min(h, NativeSize(row.cntStart, row.cntEnd, row.size));
    }
  } else if ((node.fMode & (kQVVCRNativeSingle | kQVVCRNativeGrid)) != 0) {
    for (uint32_t r = 0; r < node.RowCount(); ++r) {
      for (uint32_t c = 0; c < node.ColumnCount(); ++c) {
        const SQVVCRGridCell& cell = node.Cell(r, c);
        if (cell.bUsed == 0) continue;
        const double top = std::min(cell.cntT, cell.cntB);
        const double bottom = std::max(cell.cntT, cell.cntB);
        if (!(cell.cntR - cell.cntL > kMinExtent) || !(bottom - top > kMinExtent)) return;
        w = std::min(w, NativeSize(cell.cntL, cell.cntR, node.columns[c].size));
        h = std::min(h, NativeSize(top, bottom, node.rows[r].size));
      }
    }
  } else {
    return;
  }
  if (w == std::numeric_limits<int64_t>::max() || h == std::numeric_limits<int64_t>::max()) return;
  node.nativeW = w;
  node.nativeH = h;
}

// Content and outer rectangle of the node and of its cells; 0 or 117.
int32_t PlaceNode(SQVVCRGridNode& node, int64_t W, int64_t H) noexcept {
  int64_t j = -1, b = -1, i = -1, d = -1;
  for (uint32_t c = 0; c < node.ColumnCount(); ++c) {
    if (node.columns[c].qUsed == 0) continue;
    if (j < 0) j = c;
    b = c;
  }
  for (uint32_t r = 0; r < node.RowCount(); ++r) {
    if (node.rows[r].qUsed == 0) continue;
    if (i < 0) i = r;
    d = r;
  }
  if (j < 0 || i < 0) return kQVErrCalculation;
  const double Wd = static_cast<double>(W);
  const double Hd = static_cast<double>(H);
  node.content[0] = FloorPx(Wd * node.cntL);
  node.content[1] = FloorPx(Hd * node.cntT);
  node.content[2] = CeilPx(Wd * node.cntR);
  node.content[3] = CeilPx(Hd * node.cntB);
  std::copy(std::begin(node.content), std::end(node.content), std::begin(node.outer));

  const bool native = (node.fMode & (kQVVCRNativeSingle | kQVVCRNativeGrid)) != 0;
  const int64_t lastCol = node.ColumnCount() - 1;
  const int64_t lastRow = node.RowCount() - 1;
  const int64_t u = native ? node.columns[static_cast<uint64_t>(j)].size
                           : (node.outer[2] - node.outer[0]) / (b - j + 1);
  const int64_t v = native ? node.rows[static_cast<uint64_t>(i)].size
                           : (node.outer[3] - node.outer[1]) / (d - i + 1);
  node.outer[0] = Limit(node.outer[0] - j * u);
  node.outer[2] = Limit(node.outer[2] + (lastCol - b) * u);
  node.outer[1] = Limit(node.outer[1] - i * v);
  node.outer[3] = Limit(node.outer[3] + (lastRow - d) * v);
  for (int axis = 0; axis < 2; ++axis) {
    if (IsOdd(node.outer[axis + 2] - node.outer[axis])) {
      if (node.outer[axis] < 1) {
        ++node.outer[axis + 2];
      } else {
        --node.outer[axis];
      }
    }
  }

  if ((node.fMode & kQVVCRGridPlacement) != 0) {
    node.PlaceGrid(W, H);
    return 0;
  }
  for (uint32_t r = 0; r < node.RowCount(); ++r) {
    for (uint32_t c = 0; c < node.ColumnCount(); ++c) {
      SQVVCRGridCell& cell = node.Cell(r, c);
      if (cell.bUsed == 0) continue;
      CellPixels(cell, W, H, cell.content);
      std::copy(std::begin(cell.content), std::end(cell.content), std::begin(cell.outer));
      if (native) {
        FitNative(cell.outer, node.outer, 0, node.columns[c].size);
        FitNative(cell.outer, node.outer, 1, node.rows[r].size);
      }
    }
  }
  MakeRelative(node);
  return 0;
}

SQVVCRGroup MakeGroup(int32_t tEl, int32_t id, int32_t parent, const int64_t (&rect)[4],
                      const int64_t (&pure)[4], int64_t originX, int64_t originY) noexcept {
  SQVVCRGroup g;
  g.el.tEl = tEl;
  g.id = id;
  g.el.idParent = parent;
  g.el.left = ToInt32(rect[0] - originX);
  g.el.top = ToInt32(rect[1] - originY);
  g.el.width = ToInt32(rect[2] - rect[0]);
  g.el.height = ToInt32(rect[3] - rect[1]);
  g.el.pureL = ToInt32(pure[0] - originX);
  g.el.pureT = ToInt32(pure[1] - originY);
  g.el.pureW = ToInt32(pure[2] - pure[0]);
  g.el.pureH = ToInt32(pure[3] - pure[1]);
  return g;
}

int32_t NextId(SQVVCRDef& def) noexcept {
  ++def.iNextId;
  if (def.iNextId < 0) def.iNextId = 1;
  return def.iNextId;
}

// Steps 7 to 9: root canvas, cores, groups and displays; 0 or an error code.
int32_t MakeTree(SQVVCRDef& def, SQVVCRGridNode* head, int64_t W, int64_t H) {
  int64_t w = 0, v = 0, X = W, Y = H;
  uint64_t displays = 0;
  uint64_t nodes = 0;
  for (SQVVCRGridNode* n = head; n != nullptr; n = n->next) {
    ++nodes;
    if (n->qChild == 0) continue;
    w = std::min(w, n->outer[0]);
    v = std::min(v, n->outer[1]);
    X = std::max(X, n->outer[2]);
    Y = std::max(Y, n->outer[3]);
    for (uint32_t r = 0; r < n->RowCount(); ++r) {
      for (uint32_t c = 0; c < n->ColumnCount(); ++c) displays += n->Cell(r, c).bUsed != 0 ? 1 : 0;
    }
  }
  def.shiftX = ToInt32(-w);
  def.shiftY = ToInt32(-v);
  if (w < 0 || v < 0) {
    for (SQVVCRGridNode* n = head; n != nullptr; n = n->next) {
      for (int k = 0; k < 4; ++k) {
        n->content[k] -= k % 2 == 0 ? w : v;
        n->outer[k] -= k % 2 == 0 ? w : v;
      }
    }
  }
  const int64_t rootW = std::max<int64_t>(0, X - w);
  const int64_t rootH = std::max<int64_t>(0, Y - v);

  // Cores in order of first appearance; an empty name is one core too.
  SQVVCRGridNode** cores = new (std::nothrow) SQVVCRGridNode*[nodes];
  if (cores == nullptr) return kQVErrCreateDynamicList;
  uint64_t qCores = 0;
  for (SQVVCRGridNode* n = head; n != nullptr; n = n->next) {
    bool seen = false;
    for (uint64_t k = 0; k < qCores && !seen; ++k) seen = TextOf(cores[k]->raw->core) == TextOf(n->raw->core);
    if (!seen) cores[qCores++] = n;
  }

  int32_t result = 0;
  if (def.Group.SetCapacity(1 + qCores + nodes + 5, false) != 1 ||
      def.Display.SetCapacity(displays + 5, false) != 1) {
    result = kQVErrCreateDynamicList;
  }
  if (result == 0) {
    const int64_t rootRect[4] = {0, 0, rootW, rootH};
    SQVVCRGroup root = MakeGroup(kQVVCRRoot, NextId(def), 0, rootRect, rootRect, 0, 0);
    root.el.idParent = root.id;
    def.Group.Append(&root);
  }
  for (uint64_t k = 0; k < qCores && result == 0; ++k) {
    const std::string_view coreName = TextOf(cores[k]->raw->core);
    int64_t box[4] = {0, 0, 0, 0};
    bool first = true;
    for (SQVVCRGridNode* n = head; n != nullptr; n = n->next) {
      if (TextOf(n->raw->core) != coreName) continue;
      for (int e = 0; e < 4; ++e) {
        box[e] = first ? n->outer[e] : (e < 2 ? std::min(box[e], n->outer[e]) : std::max(box[e], n->outer[e]));
      }
      first = false;
    }
    SQVVCRGroup core = MakeGroup(kQVVCRCoreGroup, NextId(def), def.Group[0].id, box, box, 0, 0);
    platform::text::CopyText(core.el.hwID, coreName);
    def.Group.Append(&core);
    const int32_t coreId = core.id;

    for (SQVVCRGridNode* n = head; n != nullptr && result == 0; n = n->next) {
      if (TextOf(n->raw->core) != coreName) continue;
      SQVVCRGroup desk = MakeGroup(kQVVCRDisplayGroup, NextId(def), coreId, n->outer, n->content, box[0], box[1]);
      desk.el.fParam = n->fMode;
      std::memcpy(desk.el.hwID, n->raw->hwID, sizeof desk.el.hwID);
      desk.el.hwID[259] = u'\0';
      desk.qRow = static_cast<int32_t>(n->RowCount());
      desk.qCol = static_cast<int32_t>(n->ColumnCount());
      if (desk.id < 0) {
        result = kQVErrInitObject;
        break;
      }
      def.Group.Append(&desk);
      const uint32_t nr = n->RowCount();
      const uint32_t nc = n->ColumnCount();
      for (uint32_t r = 0; r < nr && result == 0; ++r) {
        for (uint32_t c = 0; c < nc; ++c) {
          const SQVVCRGridCell& cell = n->Cell(r, c);
          if (cell.bUsed == 0) continue;
          if (cell.hwID[0] == u'\0') {
            result = kQVErrInitObject;
            break;
          }
          SQVVCRDisplay d;
          d.el.tEl = kQVVCRDisplay;
          std::memcpy(d.el.hwID, cell.hwID, sizeof d.el.hwID);
          d.el.hwID[259] = u'\0';
          d.el.idParent = desk.id;
          d.el.iRow = static_cast<int32_t>(r);
          d.el.iCol = static_cast<int32_t>(c);
          d.el.left = ToInt32(cell.outer[0]);
          d.el.top = ToInt32(cell.outer[1]);
          d.el.width = ToInt32(cell.outer[2] - cell.outer[0]);
          d.el.height = ToInt32(cell.outer[3] - cell.outer[1]);
          d.el.pureL = ToInt32(cell.content[0]);
          d.el.pureT = ToInt32(cell.content[1]);
          d.el.pureW = ToInt32(cell.content[2] - cell.content[0]);
          d.el.pureH = ToInt32(cell.content[3] - cell.content[1]);
          d.leftPO = ToInt32(cell.overlap[0]);
          d.topPO = ToInt32(cell.overlap[1]);
          d.rightPO = ToInt32(cell.overlap[2]);
          d.bottomPO = ToInt32(cell.overlap[3]);
          d.leftPOS = ToInt32(cell.margin[0]);
          d.topPOS = ToInt32(cell.margin[1]);
          d.rightPOS = ToInt32(cell.margin[2]);
          d.bottomPOS = ToInt32(cell.margin[3]);
          d.leftO = c > 0 ? ToInt32(n->columns[c].overlap) : 0;
          d.topO = r > 0 ? ToInt32(n->rows[r].overlap) : 0;
          d.rightO = c + 1 < nc ? ToInt32(n->columns[c + 1].overlap) : 0;
          d.bottomO = r + 1 < nr ? ToInt32(n->rows[r + 1].overlap) : 0;
          def.Display.Append(&d);
        }
      }
    }
  }
  delete[] cores;
  return result;
}

}  // namespace

int32_t SQVVCRDef::BuildFromRawData(uint32_t mode, const CQVArrayT<SQVVCRRawData>& raw, int32_t bKeepDefault,
                                    int32_t width, int32_t height, int32_t* error) noexcept {
  // The source may be this definition's own raw data, which the reset frees.
  CQVArrayT<SQVVCRRawData> own;
  const CQVArrayT<SQVVCRRawData>* source = &raw;
  if (&raw == &RawData) {
    own = std::move(RawData);
    source = &own;
  }
  const int32_t keptW = defRootW;
  const int32_t keptH = defRootH;
  Reset();
  fCntSpaceMode = mode & kQVVCRModeMask;

  SQVVCRGridNode* head = nullptr;
  int32_t code = MakeNodes(*source, fCntSpaceMode, head);
  int64_t W = 0;
  int64_t H = 0;
  if (code == 0) {
    for (SQVVCRGridNode* n = head; n != nullptr; n = n->next) ClassifyNode(*n);
    if (bKeepDefault != 0 && width >= 1 && height >= 1) {
      W = width;
      H = height;
    } else {
      for (SQVVCRGridNode* n = head; n != nullptr; n = n->next) {
        ProposeNative(*n);
        if (n->nativeW < 1 || n->nativeH < 1) continue;
        W = W == 0 ? n->nativeW : std::min(W, n->nativeW);
        H = H == 0 ? n->nativeH : std::min(H, n->nativeH);
      }
      if (W == 0 || H == 0) {
        if (width >= 1 && height >= 1) {
          W = width;
          H = height;
        } else {
          code = kQVErrCalculation;
        }
      }
    }
  }
  for (SQVVCRGridNode* n = head; n != nullptr && code == 0; n = n->next) code = PlaceNode(*n, W, H);
  if (code == 0) code = MakeTree(*this, head, W, H);
  if (code == 0 && RawData.CopyFrom(*source) != 1) code = kQVErrCreateDynamicList;
  FreeVCRItemList(head);
  if (code != 0) {
    Reset();
    if (error != nullptr) *error = code;
    return -1;
  }
  if (bKeepDefault != 0) {
    defRootW = keptW;
    defRootH = keptH;
  } else {
    defRootW = Group[0].el.width;
    defRootH = Group[0].el.height;
  }
  if (error != nullptr) *error = 0;
  return 1;
}
