#pragma once
// Geometric-correction options: the settings section
// ProcessOptions/GeometricCorrection/LoD names each field by its key. The
// geometry estimation also reads the fields that have no key; they only need
// their start values here. The environment keeps the block in force.

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SQVGeomCorrParam {
  float validBubbleSzFactor;
  float minBubbleDimSz;
  int32_t bValidateBubbleOneSide;
  int32_t bExtLoD0FillOneByOne;
  int32_t qExtLoD0PtsPerQuarter;
  float maxExtLoD0ExtrapolateError;
  int32_t maxExtLod0ExtrapolateIterateQ;
  int32_t maxExtLoD0ExtrapolateLinearizeAngle;  // degrees
  int32_t bExtrapolateAbsentBubbles;
  int32_t bDetectOutsideCamSpace;
  int32_t MaxBubbleExtrapolateDist;
  int32_t qPtsPerQuarter;
  int32_t qHomoHypothesis;
  int32_t qStagePerSector;
  int32_t bEraseBadSector;
  float maxAngleDiff;  // degrees
  int32_t P2CGenFltSz;
  float P2CGenSigma;
  double unnamed1;  // 90.0
  double unnamed2;  // 1.0
  double unnamed3;  // 100.0
  float AreaSizeFactor;
  int32_t word1;
  int32_t bWithLNSHyp;
  int32_t bExtLoD0Hyp;
  int32_t bRegularise;
  int32_t bUseContourBasedEdgeBlend;
  int32_t bUseHighQualityEdgeBlend;
  int32_t bUsePointBasedC2PMapping;
  int32_t bExtAreaDetection;
  int32_t bExtLineDetection;
  int32_t bFilterLineImages;
  int32_t word2;
  float EdgeBlendLinearisationFactor;
  int32_t word3;
  int32_t word4;
  int32_t bSaveIndividualPrjCalib;
  int32_t word5;
  int32_t CameraImagePerSampleQ;
  int32_t word6;
  int32_t tExtBubbleDetectMethod;
  double bubbleDetectCalcNoise;

  // The values the settings reader starts from; a missing section leaves
  // exactly these.
  static void Init(SQVGeomCorrParam& param);
  // Limits a stored block: AreaSizeFactor at least 0.1.
  static void Normalize(SQVGeomCorrParam& param);
};
static_assert(offsetof(SQVGeomCorrParam, P2CGenSigma) == 68);
static_assert(offsetof(SQVGeomCorrParam, unnamed1) == 72);
static_assert(offsetof(SQVGeomCorrParam, AreaSizeFactor) == 96);
static_assert(offsetof(SQVGeomCorrParam, word2) == 140);
static_assert(offsetof(SQVGeomCorrParam, EdgeBlendLinearisationFactor) == 144);
static_assert(offsetof(SQVGeomCorrParam, tExtBubbleDetectMethod) == 172);
static_assert(offsetof(SQVGeomCorrParam, bubbleDetectCalcNoise) == 176);
static_assert(sizeof(SQVGeomCorrParam) == 184);
static_assert(std::is_trivially_copyable_v<SQVGeomCorrParam>);
