#pragma once
// Records the calibration and 3D-model agents keep beside the calibration
// data: the parameters of a 3D-model treatment with its options block, the
// status a calibration agent publishes for its front end (SQVAgentStatus,
// QVCalibStatus.h), and the release of one display calibration of a set.
//
// What the bounds, the count word, the option mask and the status words
// mean is up to the agents that fill and read them; these records only keep
// them.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/records/params/QVCalibStatus.h"
#include "core/runtime/records/QVModel3DSettings.h"

struct SQVDisplayCalib;
struct SQVUMA_GUICtrlData;

// The 3D-model options: the fields of the settings section
// ProcessOptions/Model3D (the settings reader bounds them), one record under
// both names.
using SQVModel3DOptions = SQVModel3DSettings;

struct SQVModelComputeParam {
  int32_t bTreatment;
  int32_t idModel;
  // Narrow (UTF-8) paths.
  char filePath1[260];
  char filePath2[260];
  float bounds[4];
  int32_t qCount;
  // Ten bits used.
  int32_t fOptions;
  SQVModel3DOptions options;

  SQVModelComputeParam() noexcept { Reset(); }

  // The defaults (as Reset); the record itself.
  SQVModelComputeParam& Init() noexcept {
    Reset();
    return *this;
  }
  // Built-in defaults, whatever the settings file says: no treatment, model
  // 0, no paths, bounds -1000, 1000, 1000, -1000, count 1, no options, the
  // options block's own defaults.
  void Reset() noexcept;

  // Control data 43 (treatment flag, first path) or 44 (model id, second
  // path, count word, option mask and the three small-hole options), chosen
  // by the record's type; the work buffer is freed. 1; 0 for a missing
  // record or init buffer; -1 for another type. Defined in
  // QVModelComputeCtrl.cpp.
  int32_t ToCtrlData(SQVUMA_GUICtrlData* record) const noexcept;
  // Takes the front end's values back. *unchanged is 0 when a value had to
  // be corrected or refused (type 43) or the model id differs (type 44; the
  // id itself is never taken). A path without its end mark inside its 260
  // bytes is refused. The small-hole contour count is at least 8, compared
  // as a signed number. 1; 0 for a missing record or init buffer; -1 for
  // another type (*unchanged 0).
  int32_t FromCtrlData(int32_t* unchanged, const SQVUMA_GUICtrlData* record) noexcept;
};
static_assert(std::is_standard_layout_v<SQVModelComputeParam>);
static_assert(std::is_trivially_copyable_v<SQVModelComputeParam>);
static_assert(offsetof(SQVModelComputeParam, filePath1) == 8);
static_assert(offsetof(SQVModelComputeParam, filePath2) == 268);
static_assert(offsetof(SQVModelComputeParam, bounds) == 528);
static_assert(offsetof(SQVModelComputeParam, qCount) == 544);
static_assert(offsetof(SQVModelComputeParam, fOptions) == 548);
static_assert(offsetof(SQVModelComputeParam, options) == 552);
static_assert(sizeof(SQVModelComputeParam) == 600);

// Frees what a display calibration owns (both contour sets with the overlap
// set's images, the calibration bitmap, the working image, the surface
// areas) and the record itself. The record must not be in a list any more;
// null is ignored.
void DeleteDisplayCalibRecord(SQVDisplayCalib* displayCalib) noexcept;
