#pragma once
// Options of the pose files the 3D-model code writes. The library
// initialisation sets the built-in defaults; the settings file may replace
// them (ProcessOptions/Model3D/PoseFile).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct SQVPoseFileOptions {
  char rootName[72];
  char fileExtension[72];
  int32_t bWithIntrinsic;
  int32_t bSymmetricFrustrum;
  int32_t bClearedDistorsion;
  int32_t bTransposed;
  int32_t bWriteSurveySet;
};
static_assert(sizeof(SQVPoseFileOptions) == 164);
static_assert(offsetof(SQVPoseFileOptions, fileExtension) == 72);
static_assert(offsetof(SQVPoseFileOptions, bWithIntrinsic) == 144);
static_assert(offsetof(SQVPoseFileOptions, bWriteSurveySet) == 160);
static_assert(std::is_trivially_copyable_v<SQVPoseFileOptions>);

inline void QVSetPoseFileOptionDefaults(SQVPoseFileOptions* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof *options);
  std::memcpy(options->rootName, "Qelvar", 7);
  std::memcpy(options->fileExtension, "cal", 4);
  options->bWithIntrinsic = 1;
  options->bSymmetricFrustrum = 0;
  options->bClearedDistorsion = 0;
  options->bTransposed = 1;
  options->bWriteSurveySet = 1;
}
