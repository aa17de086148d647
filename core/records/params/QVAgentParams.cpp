#include "core/records/params/QVAgentParams.h"

#include <cstring>

#include "core/records/params/QVDisplayCalib.h"

void SQVModelComputeParam::Reset() noexcept {
  bTreatment = 0;
  idModel = 0;
  std::memset(filePath1, 0, sizeof filePath1);
  std::memset(filePath2, 0, sizeof filePath2);
  bounds[0] = -1000.0f;
  bounds[1] = 1000.0f;
  bounds[2] = 1000.0f;
  bounds[3] = -1000.0f;
  qCount = 1;
  fOptions = 0;
  SQVModel3DOptions::Init(options);
}

void DeleteDisplayCalibRecord(SQVDisplayCalib* displayCalib) noexcept {
  if (displayCalib == nullptr) return;
  SQVOverlapContourSet& blacklevel = displayCalib->BlacklevelContourSet;
  blacklevel.Reset();
  blacklevel.imgCurrent.Free();
  blacklevel.imgOthers.Free();
  blacklevel.contours.Free();
  displayCalib->OverlapContourSet.Free();
  displayCalib->CalibBmp.Free();
  displayCalib->auxBmp.Free();
  displayCalib->topology.ReleaseAreas();
  SQVDisplayCalib::Delete(displayCalib);
}
