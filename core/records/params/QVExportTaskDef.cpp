#include "core/records/params/QVExportTaskDef.h"

const char* const kQVTaskTypeNames[kQVTaskTypeCount] = {"none", "export", "import", "convert"};

const char* const kQVExportFormatNames[kQVExportFormatNameCount] = {
    "none",
    "vwf separated",
    "vwf",
    "DWM",
    "x-file",
    "openwarp",
    "mips",
    "pulse",
    "MPCDIv1",
    "MPCDI",
    "SGC",
    "openEXR",
    "DISI",
    "DISIX",
    "NLIM",
    "CalibData",
    "Warper4K",
    "Norxe",
    "DELTA",
    "limit file conversion",
    "custom content space conversion",
    "observer conversion",
    "exclude compound display",
    "add vc to P2C",
    "camera content space translation",
    "pseudo 3D plane",
    "pseudo 3D sphere",
    "pseudo 3D equirectangular",
    "pseudo 3D cylinder",
    "merge calibration",
    "auto frustum",
    "clone calibration",
    "apply vc",
    "remove P2C outlier",
    "smooth P2C",
    "split display",
    "create custom display",
    "copy WB",
    "PrjSpace blending",
    "PrjSpace blacklevel",
    "PrjSpace overlap",
    "Crop Display Geometry",
    "Crop Display Geometry with Projector Mask",
    "delete calibration",
    "pixel area light distribution",
    "mapped light distribution",
    "recalculate blending",
    "recalculate blacklevel",
    "calib mask to present mask",
    "delete present mask",
    "manual to camera calibration",
    "camera calib to manual calib",
    "limit mapping conversion",
    "undefined",
};

const char* const kQVCntSpaceModeNames[kQVCntSpaceModeCount] = {"fix", "display dim", "grid display dim",
                                                                "grid overlap", "grid even overlap"};

void SQVExportTaskDef::Reset() noexcept {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  tConvert = kQVExportFormatVwf;
  qGridDimX = 21;
  qGridDimY = 21;
  fGammaCorr = 1.0f;
  source.Reset();
}

bool QVIsDeviceTransferFormat(uint32_t format) noexcept {
  return format == kQVExportFormatMips || format == kQVExportFormatPulse || format == kQVExportFormatWarper4K ||
         format == kQVExportFormatNorxe;
}

bool QVIsTransferSuitable(const SQVTransferTaskDef& t) noexcept {
  const bool hasFile = t.strDestFileName[0] != 0;
  if (t.tFormat == static_cast<uint32_t>(kQVExportFormatDWM) || t.tFormat == 0 ||
      t.tFormat > static_cast<uint32_t>(kQVExportFormatLastExport)) {
    return false;
  }
  if (QVIsDeviceTransferFormat(t.tFormat)) return hasFile || (t.strDestCore[0] != '\0' && t.strDevice[0] != 0);
  return hasFile;
}

void SQVExportDefinitionSet::Reset() noexcept {
  bLoaded = 0;
  std::memset(strFileName, 0, sizeof(strFileName));
  main.Reset();
  request.Reset();
  entries.Clear();
  transfers.Clear();
}

void SQVExportDefinitionSet::Release() noexcept {
  entries.Release();
  transfers.Release();
}
