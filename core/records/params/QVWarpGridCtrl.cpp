#include "core/records/params/QVWarpGridCtrl.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/records/image/QVImgOps.h"
#include "core/records/params/QVWarpGridInternal.h"
#include "core/records/params/QVWarpGridMesh.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "platform/fs/AtomicFile.h"
#include "platform/text/FixedText.h"
#include "platform/text/Format.h"

namespace {

constexpr uint64_t kMaxWorkSize = 0x7FFFFFFFu;
constexpr float kToDegrees = 57.29578f;
constexpr float kToRadians = 0.017453292f;

void StoreInt32(uint8_t* buffer, uint64_t offset, int32_t value) noexcept {
  std::memcpy(buffer + offset, &value, sizeof(value));
}

bool HasType7Init(const SQVUMA_GUICtrlData* record) noexcept {
  return record != nullptr && record->initBuffer != nullptr && record->type == kQVGUICtrlWarpGrid &&
         record->initSize >= kQVWarpGridCtrlInitSize;
}

SQVWarpGridCtrlInit ReadInit(const SQVUMA_GUICtrlData& record) noexcept {
  SQVWarpGridCtrlInit init;
  std::memcpy(&init, record.initBuffer, sizeof(init));
  return init;
}

// Whether the work buffer holds n entries; the product in 64 bits.
bool WorkHolds(const SQVUMA_GUICtrlData& record, uint64_t n) noexcept {
  return record.workBuffer != nullptr && n * kQVWarpPointCtrlSize <= record.workSize;
}

SQVWarpPointCtrl EntryAt(const SQVUMA_GUICtrlData& record, uint64_t i) noexcept {
  SQVWarpPointCtrl entry;
  std::memcpy(&entry, record.workBuffer + i * kQVWarpPointCtrlSize, sizeof(entry));
  return entry;
}

void CameraFromICParam(SQVWarpGridCtrlCamera& camera, const SQVICParam& ic) noexcept {
  camera.bUseIC = ic.bUseIC;
  QVLensPanelFromICParam(&ic, &camera.lens);
  // The matrix, radius and observer lie alike on both sides.
  static_assert(sizeof(camera.ICPolarParam) + sizeof(camera.ICPolarRadius) + sizeof(camera.ICPolarObserver) ==
                offsetof(SQVICParam, ICEquiRectParam00) - offsetof(SQVICParam, ICPolarParam00));
  std::memcpy(camera.ICPolarParam, &ic.ICPolarParam00, sizeof(camera.ICPolarParam));
  camera.ICPolarRadius = ic.ICPolarRadius;
  std::memcpy(camera.ICPolarObserver, &ic.ICPolarObserver0, sizeof(camera.ICPolarObserver));
  const float row0[4] = {ic.ICEquiRectParam00, ic.ICEquiRectParam01, ic.ICEquiRectParam02,
                         ic.ICEquiRectParam03};
  for (int i = 0; i < 4; ++i) camera.ICEquiRectParam0[i] = row0[i] * kToDegrees;
  const float row1[4] = {ic.ICEquiRectParam10, ic.ICEquiRectParam11, ic.ICEquiRectParam12,
                         ic.ICEquiRectParam13};
  std::memcpy(camera.ICEquiRectParam1, row1, sizeof(row1));
  camera.ICEquiRectParam20 = ic.ICEquiRectParam20 > 0.5f ? 1 : 0;
  camera.ICROI_L = ic.ICROI_L;
  camera.ICROI_T = ic.ICROI_T;
  camera.ICROI_W = ic.ICROI_W;
  camera.ICROI_H = ic.ICROI_H;
}

void TakeFlags(SQVWarpGrid& grid, const SQVWarpGridCtrlInit& init) noexcept {
  grid.bKeepRatio = init.bKeepRatio;
  grid.bCWOrientate = init.bCWOrientate;
  grid.bDummyVC = init.bDummyVC;
  grid.bAsGUIDefault = init.bAsGUIDefault;
  grid.bPrjAlignedWS = init.bPrjAlignedWS;
  grid.bVolatileState = init.bVolatileState;
}

// A regular grid (or record) whose point count is not rows x columns cannot
// be worked on by rows and columns.
bool IsInconsistentRegular(int32_t topology, uint64_t rows, uint64_t cols, uint64_t count) noexcept {
  return topology == kQVPtTopoRegular && rows * cols != count;
}

// Resizes one dimension through a fresh mesh; a mesh that cannot be built
// leaves the dimension as it is.
void RebuildThroughMesh(SQVWarpGrid& grid, int32_t columns, int64_t change) noexcept {
  const std::unique_ptr<SQVWarpGridMesh> mesh = QVMakeWarpGridMesh();
  if (!mesh) return;
  mesh->Init();
  if (mesh->Build(grid, kQVWarpGridMeshWidth, kQVWarpGridMeshHeight, kQVWarpGridMeshFurther) == 1) {
    const int64_t bounded =
        std::clamp<int64_t>(change, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    mesh->RebuildGrid(grid, columns, static_cast<int32_t>(bounded));
  }
  mesh->FreeWarpGridMeshBuffers();
}

// A record that shows the caller's work buffer under another init record, so
// that a request can be made of the caller's data without touching it.
struct RequestView {
  SQVWarpGridCtrlInit init;
  SQVUMA_GUICtrlData record{};

  RequestView(const SQVWarpGridCtrlInit& from, int32_t kind, const SQVUMA_GUICtrlData* work) noexcept
      : init(from) {
    init.tRequest = kind;
    record.type = kQVGUICtrlWarpGrid;
    record.initSize = kQVWarpGridCtrlInitSize;
    record.initBuffer = reinterpret_cast<uint8_t*>(&init);
    if (work != nullptr) {
      record.workSize = work->workSize;
      record.workBuffer = work->workBuffer;
    }
  }
  RequestView(const RequestView&) = delete;
  RequestView& operator=(const RequestView&) = delete;
};

}  // namespace

int QVICParamFromWarpGridCtrl(SQVICParam* icParam, const SQVWarpGridCtrlCamera* camera) noexcept {
  if (icParam == nullptr || camera == nullptr) return 0;
  SQVICParam& ic = *icParam;
  ic.bUseIC = camera->bUseIC;
  QVICParamFromLensPanel(&ic, &camera->lens);
  std::memcpy(&ic.ICPolarParam00, camera->ICPolarParam, sizeof(camera->ICPolarParam));
  ic.ICPolarRadius = camera->ICPolarRadius;
  std::memcpy(&ic.ICPolarObserver0, camera->ICPolarObserver, sizeof(camera->ICPolarObserver));
  ic.ICEquiRectParam00 = camera->ICEquiRectParam0[0] * kToRadians;
  ic.ICEquiRectParam01 = camera->ICEquiRectParam0[1] * kToRadians;
  ic.ICEquiRectParam02 = camera->ICEquiRectParam0[2] * kToRadians;
  ic.ICEquiRectParam03 = camera->ICEquiRectParam0[3] * kToRadians;
  ic.ICEquiRectParam10 = camera->ICEquiRectParam1[0];
  ic.ICEquiRectParam11 = camera->ICEquiRectParam1[1];
  ic.ICEquiRectParam12 = camera->ICEquiRectParam1[2];
  ic.ICEquiRectParam13 = camera->ICEquiRectParam1[3];
  ic.ICEquiRectParam20 = camera->ICEquiRectParam20 != 0 ? 1.0f : 0.0f;
  ic.ICROI_L = camera->ICROI_L;
  ic.ICROI_T = camera->ICROI_T;
  ic.ICROI_W = camera->ICROI_W;
  ic.ICROI_H = camera->ICROI_H;
  return 1;
}

int SQVWarpGrid::ToCtrlData(SQVUMA_GUICtrlData* record, const char* name) const noexcept {
  if (!HasType7Init(record)) return 0;
  const uint64_t entries = points.count >= 4 ? points.count : 0;
  const uint64_t need = entries * uint64_t{kQVWarpPointCtrlSize};
  if (entries != 0) {
    if (need > kMaxWorkSize) return -1;
    if (QVCreateWorkBuffer(record, static_cast<size_t>(need), nullptr) != 1) return -1;
  }
  for (uint64_t i = 0; i < entries; ++i) {
    const SQVVCPoint& p = points[i];
    const SQVWarpPointCtrl entry{p.Position, p.Texture, p.TangenteX, p.TangenteY, p.fUse, p.fPos};
    std::memcpy(record->workBuffer + i * kQVWarpPointCtrlSize, &entry, sizeof(entry));
  }
  // Read first so that the front ends' bytes go back as they were.
  SQVWarpGridCtrlInit init = ReadInit(*record);
  init.bKeepRatio = bKeepRatio;
  init.bCWOrientate = bCWOrientate;
  init.bDummyVC = bDummyVC;
  init.bAsGUIDefault = bAsGUIDefault;
  init.bPrjAlignedWS = bPrjAlignedWS;
  init.bVolatileState = bVolatileState;
  init.viewRatio = viewRatio;
  init.tRequest = 0;
  init.tPtTopo = tPtTopo;
  init.tPtInterpolate = tPtInterpolate;
  init.tPtExtrapolate = tPtExtrapolate;
  init.qEntries = static_cast<uint32_t>(entries);
  const bool sized = tPtTopo == kQVPtTopoRegular && entries != 0;
  init.qPtRows = sized ? qPtRows : 0;
  init.qPtCols = sized ? qPtCols : 0;
  CameraFromICParam(init.camera, icParam);
  platform::text::CopyText(init.name, std::string_view(name != nullptr ? name : ""));
  std::memcpy(record->initBuffer, &init, sizeof(init));
  return 1;
}

int SQVWarpGrid::FromCtrlData(int32_t* unchanged, SQVUMA_GUICtrlData* record,
                              uint32_t* requestKind) noexcept {
  if (unchanged != nullptr) *unchanged = 1;
  if (!HasType7Init(record)) {
    if (requestKind != nullptr) *requestKind = kQVGUICtrlWarpGrid;
    return 0;
  }
  SQVWarpGridCtrlInit init = ReadInit(*record);
  if (requestKind != nullptr) *requestKind = static_cast<uint32_t>(init.tRequest);
  // Negative values count as above 6, as unsigned words.
  if (static_cast<uint32_t>(init.tPtTopo) > 6 ||
      static_cast<uint32_t>(init.tRequest) > kQVWarpCtrlLastRequest) {
    return 0;
  }
  const int32_t kind = init.tRequest;
  const uint64_t n = init.qEntries;

  if (kind <= kQVWarpCtrlTakeUse) {
    if (n != points.count || !WorkHolds(*record, n)) return 0;
    for (uint64_t i = 0; i < n; ++i) {
      const SQVWarpPointCtrl e = EntryAt(*record, i);
      SQVVCPoint& p = points[i];
      if (kind == kQVWarpCtrlTakePositions) {
        p.Position = e.Position;
        p.TangenteX = e.TangenteX;
        p.TangenteY = e.TangenteY;
      } else if (kind == kQVWarpCtrlTakeTextures) {
        p.Texture = e.Texture;
      } else {
        p.fUse = e.fUse;
      }
    }
    TakeFlags(*this, init);
    return 1;
  }

  if (kind == kQVWarpCtrlReplace && record->workBuffer == nullptr) return 0;
  if ((kind == kQVWarpCtrlResize || kind == kQVWarpCtrlInterpolation ||
       (kind == kQVWarpCtrlReplace && n == 0)) &&
      IsInconsistentRegular(tPtTopo, qPtRows, qPtCols, points.count)) {
    return 0;
  }

  bool interpolationStep = kind == kQVWarpCtrlInterpolation || (kind == kQVWarpCtrlReplace && n == 0);
  bool cameraStep = kind == kQVWarpCtrlCamera;

  if (kind == kQVWarpCtrlResize) {
    const uint32_t rows = std::max(init.qPtRows, 2u);
    const uint32_t cols = std::max(init.qPtCols, 2u);
    init.qPtRows = rows;
    init.qPtCols = cols;
    std::memcpy(record->initBuffer + offsetof(SQVWarpGridCtrlInit, qPtRows), &rows, sizeof(rows));
    std::memcpy(record->initBuffer + offsetof(SQVWarpGridCtrlInit, qPtCols), &cols, sizeof(cols));
    if (tPtInterpolate == 2 && init.tPtInterpolate == 2) {
      // A four-corner grid asked to stay one keeps its sizes.
    } else if (rows == qPtRows && cols == qPtCols) {
      interpolationStep = true;
    } else {
      tPtInterpolate = init.tPtInterpolate;
      tPtExtrapolate = init.tPtExtrapolate;
      if (cols != qPtCols) RebuildThroughMesh(*this, 1, int64_t{cols} - int64_t{qPtCols});
      if (rows != qPtRows) RebuildThroughMesh(*this, 0, int64_t{rows} - int64_t{qPtRows});
    }
  }

  if (kind == kQVWarpCtrlReplace && n != 0) {
    if (!WorkHolds(*record, n) || IsInconsistentRegular(init.tPtTopo, init.qPtRows, init.qPtCols, n)) {
      return 0;
    }
    Clear();
    if (qv_grid::GrowPoints(*this, n) != 1) return -1;
    for (uint64_t i = 0; i < n; ++i) {
      const SQVWarpPointCtrl e = EntryAt(*record, i);
      SQVVCPoint& p = points[i];
      p = SQVVCPoint{};
      p.Position = e.Position;
      p.Texture = e.Texture;
      p.TangenteX = e.TangenteX;
      p.TangenteY = e.TangenteY;
      p.fUse = e.fUse;
      p.fPos = e.fPos;
    }
    if (init.tPtTopo == kQVPtTopoRegular) {
      qPtRows = init.qPtRows;
      qPtCols = init.qPtCols;
    }
    tPtTopo = init.tPtTopo;
    tPtInterpolate = static_cast<uint32_t>(init.tPtInterpolate) > 2 ? 0 : init.tPtInterpolate;
    tPtExtrapolate = static_cast<uint32_t>(init.tPtExtrapolate) > 2 ? 0 : init.tPtExtrapolate;
    viewRatio = static_cast<double>(init.viewRatio) >= 1e-7 ? init.viewRatio : 1.0f;
    cameraStep = true;
  }

  if (interpolationStep) {
    if (init.tPtInterpolate == 2) {
      bool done = false;
      if (record->workBuffer != nullptr && record->workSize == kQVWarpResampleCtrlSize) {
        SQVWarpResampleCtrl resample;
        std::memcpy(&resample, record->workBuffer, sizeof(resample));
        if (resample.request == 1 && resample.qPtRows > 1 && resample.qPtCols > 1) {
          int result = 0;
          if (resample.bByPosition != 0) result = ResampleByPosition(resample.qPtRows, resample.qPtCols);
          if (result != 1) result = ResampleByTexture(resample.qPtRows, resample.qPtCols);
          done = result == 1;
        }
      }
      if (!done) {
        if (tPtTopo != kQVPtTopoRegular || points.count < 4 || ReduceToCorners() != 1) {
          Reset();
          return -1;
        }
      }
    } else if (init.qPtRows == qPtRows && init.qPtCols == qPtCols) {
      tPtInterpolate = init.tPtInterpolate;
      tPtExtrapolate = init.tPtExtrapolate;
    } else if (MakeDefault(viewRatio, init.tPtTopo, static_cast<uint32_t>(init.tPtInterpolate), init.qPtRows,
                           init.qPtCols) != 1) {
      Reset();
      return -1;
    }
  }

  if (cameraStep) QVICParamFromWarpGridCtrl(&icParam, &init.camera);

  if (unchanged != nullptr) *unchanged = 0;
  TakeFlags(*this, init);
  return 1;
}

int QVNormalizeWarpGridCtrl(SQVUMA_GUICtrlData* ctrlData, const SQVWarpGridCtrlInit* wanted) noexcept {
  if (ctrlData == nullptr || wanted == nullptr) return 0;
  SQVWarpGrid scratch;
  const bool isGridRecord = ctrlData->type == kQVGUICtrlWarpGrid && ctrlData->initBuffer != nullptr &&
                            ctrlData->initSize == kQVWarpGridCtrlInitSize;
  if (isGridRecord && ctrlData->workBuffer != nullptr) {
    const SQVWarpGridCtrlInit init = ReadInit(*ctrlData);
    const uint64_t work = ctrlData->workSize;
    if ((init.tPtTopo == kQVPtTopoCorners && init.qEntries == 4 && work >= 4 * kQVWarpPointCtrlSize) ||
        (init.tPtTopo == kQVPtTopoCornersCentre && init.qEntries == 5 && work >= 5 * kQVWarpPointCtrlSize)) {
      return 1;
    }
    const uint64_t cells = uint64_t{init.qPtRows} * init.qPtCols;
    if (init.tPtTopo == kQVPtTopoRegular && cells > 0 && cells * kQVWarpPointCtrlSize <= work) {
      RequestView load(init, kQVWarpCtrlReplace, ctrlData);
      RequestView resize(*wanted, kQVWarpCtrlResize, nullptr);
      int32_t unchanged = 1;
      if (scratch.FromCtrlData(&unchanged, &load.record, nullptr) == 1 &&
          scratch.FromCtrlData(&unchanged, &resize.record, nullptr) == 1) {
        return scratch.ToCtrlData(ctrlData, nullptr);
      }
    }
  }
  if (scratch.MakeDefault(wanted->viewRatio, wanted->tPtTopo, static_cast<uint32_t>(wanted->tPtInterpolate),
                          wanted->qPtRows, wanted->qPtCols) != 1) {
    return -1;
  }
  if (!isGridRecord && ctrlData->CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0) != 1) return -1;
  return scratch.ToCtrlData(ctrlData, nullptr);
}

int QVExportWarpPointList(const SQVWarpPointListRequest* request) noexcept {
  if (request == nullptr || request->tExport != 0) return 0;
  const std::string_view fileName = platform::text::TextOf(request->fileName);
  const SQVUMA_GUICtrlData* data = request->ctrlData;
  if (fileName.empty() || data == nullptr || data->type != kQVGUICtrlWarpGrid ||
      data->initBuffer == nullptr || data->initSize != kQVWarpGridCtrlInitSize ||
      data->workBuffer == nullptr) {
    return 0;
  }
  const SQVWarpGridCtrlInit init = ReadInit(*data);
  SQVWarpGrid grid;
  int32_t unchanged = 1;
  RequestView load(init, kQVWarpCtrlReplace, data);
  if (grid.FromCtrlData(&unchanged, &load.record, nullptr) != 1) return -1;

  const bool rowsWanted = request->qPtRows >= 2 && static_cast<uint32_t>(request->qPtRows) != init.qPtRows;
  const bool colsWanted = request->qPtCols > 1 && static_cast<uint32_t>(request->qPtCols) != init.qPtCols;
  if (init.tPtTopo == kQVPtTopoRegular && (rowsWanted || colsWanted)) {
    // A size that is not asked for stays the grid's own.
    RequestView resize(init, kQVWarpCtrlResize, nullptr);
    if (rowsWanted) resize.init.qPtRows = static_cast<uint32_t>(request->qPtRows);
    if (colsWanted) resize.init.qPtCols = static_cast<uint32_t>(request->qPtCols);
    if (grid.FromCtrlData(&unchanged, &resize.record, nullptr) != 1) return -1;
  }

  const uint32_t w = request->outW >= 2 ? static_cast<uint32_t>(request->outW) : 1u;
  const uint32_t h = request->outH >= 2 ? static_cast<uint32_t>(request->outH) : 1u;
  try {
    std::string text = platform::text::Format("%u\n%u\n%u\n%u\n%u\n%u\n%u\n%u\n%u\n%u\n%u\n", 0u,
                                              grid.qPtRows, grid.qPtCols, w, h, w, h, 1u, 1u, 1u, 1u);
    for (const SQVVCPoint& p : grid.points) {
      const double x = QVRound4((static_cast<double>(p.Position.X) + 0.5) * w);
      const double y = QVRound4((0.5 - static_cast<double>(p.Position.Y)) * h);
      platform::text::AppendFormat(text, "%8.6f\t%8.6f\n", x, y);
    }
    text += '\n';
    return platform::fs::WriteFileAtomic(std::filesystem::path(std::string(fileName)), text).Ok() ? 1 : -1;
  } catch (...) {
    return -1;
  }
}

int QVWarpGridSetToCtrlData(const SQVWarpGridSet* set, SQVUMA_GUICtrlData* record) noexcept {
  if (record == nullptr || record->initBuffer == nullptr || record->type != kQVGUICtrlWarpGridSet ||
      record->initSize < 20) {
    return 0;
  }
  std::memset(record->initBuffer, 0, record->initSize);
  if (set == nullptr || set->valid == 0 || set->mainGrid.points.IsEmpty()) {
    QVDestroyWorkBuffer(record);
    return 1;
  }
  const size_t further = set->furtherGrids.size();
  const auto gridAt = [&](size_t g) -> const SQVWarpGrid& {
    return g == 0 ? set->mainGrid : set->furtherGrids[g - 1];
  };
  uint64_t need = kQVWarpGridCtrlInitSize * (uint64_t{further} + 1);
  for (size_t g = 0; g <= further; ++g) need += kQVWarpPointCtrlSize * gridAt(g).points.count;
  if (need > kMaxWorkSize) return -1;
  if (QVCreateWorkBuffer(record, static_cast<uint32_t>(need), nullptr) != 1) return -1;
  // Space of a grid whose points are not written (fewer than four) stays zero.
  std::memset(record->workBuffer, 0, static_cast<size_t>(need));
  uint64_t at = 0;
  for (size_t g = 0; g <= further; ++g) {
    const SQVWarpGrid& grid = gridAt(g);
    const uint64_t pointBytes = kQVWarpPointCtrlSize * grid.points.count;
    // A type-7 record whose buffers lie inside ours and are exactly large
    // enough, so the grid writes in place.
    SQVUMA_GUICtrlData view{};
    view.type = kQVGUICtrlWarpGrid;
    view.initSize = kQVWarpGridCtrlInitSize;
    view.initBuffer = record->workBuffer + at;
    view.workSize = static_cast<uint32_t>(pointBytes);
    view.workBuffer = pointBytes != 0 ? record->workBuffer + at + kQVWarpGridCtrlInitSize : nullptr;
    // A name without its NUL is taken up to the end of its vector.
    char nameText[kQVWarpGridCtrlNameSize] = {};
    const char* name = nullptr;
    if (g > 0 && g - 1 < set->furtherNames.size() && !set->furtherNames[g - 1].empty()) {
      const std::vector<char>& given = set->furtherNames[g - 1];
      platform::text::CopyText(nameText,
                               std::string_view(given.data(), platform::text::BoundedLength(given.data(), given.size())));
      name = nameText;
    }
    uint8_t* const ownWork = view.workBuffer;
    if (grid.ToCtrlData(&view, name) != 1 || view.workBuffer != ownWork) {
      // A grid that replaced the buffer it was given has written elsewhere.
      if (view.workBuffer != ownWork) QVDestroyWorkBuffer(&view);
      QVDestroyWorkBuffer(record);
      return -1;
    }
    at += kQVWarpGridCtrlInitSize + pointBytes;
  }
  StoreInt32(record->initBuffer, 0, 1);
  for (int i = 0; i < 3; ++i) StoreInt32(record->initBuffer, 4 + 4 * static_cast<uint64_t>(i), set->values[i]);
  StoreInt32(record->initBuffer, 16, static_cast<int32_t>(further));
  return 1;
}
