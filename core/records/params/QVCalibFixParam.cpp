#include "core/records/params/QVCalibFixParam.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr uint32_t kSurfaceBits = kQVExtCalibSimpleSurface | kQVExtCalibExtSimpleSurface;

int32_t WithBits(int32_t word, uint32_t clear, uint32_t set) {
  return static_cast<int32_t>((static_cast<uint32_t>(word) & ~clear) | set);
}

}  // namespace

int SetCalibMethodFromCode(SQVCalibOptions& options, int32_t code) noexcept {
  uint32_t set = 0;
  int32_t geometry = 0;
  if (code >= 0 && code <= 2) {
    geometry = code;
  } else if (code == 3) {
    geometry = kQVCorrGeomAnySurfaceLOD;
    set = kQVExtCalibSimpleSurface;
  } else if (code == 4) {
    geometry = kQVCorrGeomAnySurfaceLOD;
    set = kQVExtCalibExtSimpleSurface;
  } else if (code >= 5 && code <= 9) {
    geometry = code - 2;
  } else {
    return 0;
  }
  options.tCorrGeom = geometry;
  options.fExtCalib = WithBits(options.fExtCalib, kSurfaceBits, set);
  return 1;
}

int32_t QVCalibMethodCode(const SQVCalibOptions& options) noexcept {
  const uint32_t bits = static_cast<uint32_t>(options.fExtCalib);
  switch (options.tCorrGeom) {
    case kQVCorrGeomManualSingle:
      return 0;
    case kQVCorrGeomAnySurface:
      return 1;
    case kQVCorrGeomAnySurfaceLOD:
      if ((bits & kQVExtCalibSimpleSurface) != 0) return 3;
      if ((bits & kQVExtCalibExtSimpleSurface) != 0) return 4;
      return 2;
    case kQVCorrGeomExternalData:
    case kQVCorrGeomRoundCave:
    case kQVCorrGeomManualMultiPrj:
    case kQVCorrGeomPreceding:
    case kQVCorrGeomExternal3DModel:
      return options.tCorrGeom + 2;
    default:
      return kQVCalibMethodNone;
  }
}

int SQVCalibOptions::ImportSurvey(const SQVUMA_CalibMethodDesc& in) noexcept {
  tCorrGeom = in.tCorrGeom;
  tCorrColor = in.tCorrColor;
  tCorrAmb = in.tCorrAmb;
  tTexMapping = in.tTexMapping;
  tCamSpaceConvert = in.tCamSpaceConvert;
  fExtCorrColor = in.fExtCorrColor;
  fExtCalib = in.fExtCalib;
  fExtSCCalibCreate = in.fExtSCCalibCreate;
  fDefRenderFeature = in.fDefRenderFeature;
  bKeepCntRatio = in.bKeepCntRatio;
  qImgToB = in.qImgToB;
  brightDlt = in.brightDlt;
  defCntRatio = in.defCntRatio;
  bOrthogonalCnt = in.bOrthogonalCnt;
  minCamCtrlDiff = in.minCamCtrlDiff;
  fCamColorCut = in.fCamColorCut;
  fCamKell = in.fCamKell;
  fPrjKell = in.fPrjKell;
  bUseVignetteEffectFilter = in.bUseVignetteEffectFilter;
  bExtCamOptions = in.bExtCamOptions;
  bAWBCamUsed = in.bAWBCamUsed;
  bSkipMPCamAdjust = in.bSkipMPCamAdjust;
  std::copy(std::begin(in.vDefBgColor), std::end(in.vDefBgColor), vDefBgColor);
  std::copy(std::begin(in.vP2CMapBound), std::end(in.vP2CMapBound), vP2CMapBound);
  fGeomCorrAreaSz = in.fGeomCorrAreaSz;
  patternPadding = std::max(in.patternPadding, 0);
  std::copy(std::begin(in.vPatternCrop), std::end(in.vPatternCrop), vPatternCrop);
  fEdgeBlendLinearize = in.fEdgeBlendLinearize;
  qVisiblePrjRegionExtend = in.qVisiblePrjRegionExtend;
  fFixParam = in.fFixParam;
  tDisplayArrangement = in.tDisplayArrangement;
  std::copy(std::begin(in.vAutoBlacklevelExtend), std::end(in.vAutoBlacklevelExtend), vAutoBlacklevelExtend);
  bCalibExist = in.bCalibExist;
  return 1;
}

int SQVCalibOptions::ApplyFixedParams(const SQVCalibFixParam& request, uint32_t allowedMask) noexcept {
  const uint32_t given = request.fGiven & allowedMask;
  uint32_t fixed = 0;
  int result = 1;
  if ((given & kQVFixMethod) != 0) {
    if (SetCalibMethodFromCode(*this, request.methodCode) == 1) {
      fixed |= kQVFixMethod;
    } else {
      result = 0;
    }
  }
  if ((given & kQVFixCamSpaceConvert) != 0) {
    tCamSpaceConvert = request.tCamSpaceConvert;
    fixed |= kQVFixCamSpaceConvert;
  }
  if ((given & kQVFixDisplayArrangement) != 0) {
    tDisplayArrangement = request.tDisplayArrangement;
    fixed |= kQVFixDisplayArrangement;
  }
  if ((given & kQVFixDefCntRatio) != 0) {
    defCntRatio = request.defCntRatio;
    fixed |= kQVFixDefCntRatio;
  }
  if ((given & kQVFixGeomCorrAreaSz) != 0) {
    fGeomCorrAreaSz = request.fGeomCorrAreaSz;
    fixed |= kQVFixGeomCorrAreaSz;
  }
  if ((given & kQVFixPatternPadding) != 0) {
    patternPadding = request.patternPadding;
    fixed |= kQVFixPatternPadding;
  }
  if ((given & kQVFixEdgeBlendLinearize) != 0) {
    fEdgeBlendLinearize = request.fEdgeBlendLinearize;
    fixed |= kQVFixEdgeBlendLinearize;
  }
  if ((given & kQVFixExtCalib) != 0) {
    // The surface bits lie in the kept part: the method code decides them.
    fExtCalib = WithBits(fExtCalib, kQVFixExtCalibRequestBits,
                         static_cast<uint32_t>(request.fExtCalib) & kQVFixExtCalibRequestBits);
    fixed |= kQVFixExtCalib;
  }
  if ((given & kQVFixExtSCCalibCreate) != 0) {
    fExtSCCalibCreate = request.fExtSCCalibCreate;
    fixed |= kQVFixExtSCCalibCreate;
  }
  fFixParam = static_cast<int32_t>(fixed);
  return result;
}

int SQVCalibOptions::ExportFixedParams(SQVCalibFixParam& request) const noexcept {
  const uint32_t wanted = request.fGiven;
  int result = 1;
  if ((wanted & kQVFixMethod) != 0) {
    request.methodCode = QVCalibMethodCode(*this);
    if (request.methodCode == kQVCalibMethodNone) result = 0;
  }
  if ((wanted & kQVFixCamSpaceConvert) != 0) request.tCamSpaceConvert = tCamSpaceConvert;
  if ((wanted & kQVFixDisplayArrangement) != 0) request.tDisplayArrangement = tDisplayArrangement;
  if ((wanted & kQVFixDefCntRatio) != 0) request.defCntRatio = defCntRatio;
  if ((wanted & kQVFixGeomCorrAreaSz) != 0) request.fGeomCorrAreaSz = fGeomCorrAreaSz;
  if ((wanted & kQVFixPatternPadding) != 0) request.patternPadding = patternPadding;
  if ((wanted & kQVFixEdgeBlendLinearize) != 0) request.fEdgeBlendLinearize = fEdgeBlendLinearize;
  if ((wanted & kQVFixExtCalib) != 0) {
    request.fExtCalib = static_cast<int32_t>(static_cast<uint32_t>(fExtCalib) & kQVFixExtCalibRequestBits);
  }
  if ((wanted & kQVFixExtSCCalibCreate) != 0) request.fExtSCCalibCreate = fExtSCCalibCreate;
  return result;
}

int SQVCalibOptions::SetAnySurfaceGeometry() noexcept {
  if (tCorrGeom != kQVCorrGeomAnySurface) {
    tCorrGeom = kQVCorrGeomAnySurface;
    fExtCalib = WithBits(fExtCalib, kSurfaceBits, 0);
  }
  return 1;
}
