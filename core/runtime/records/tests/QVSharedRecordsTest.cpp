// Defaults of the shared records and their clean-up functions. The defaults
// are checked as whole byte images: every field the table names, in order and
// without gaps, and every other byte zero, so a field that is left unset or
// moved shows up.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "core/runtime/records/QVExtrapolateParam.h"
#include "core/runtime/records/QVGeomCorrParam.h"
#include "core/runtime/records/QVMediaRecords.h"
#include "core/runtime/records/QVNetCommand.h"
#include "core/runtime/records/QVCalibProjection.h"
#include "core/runtime/records/QVModel3DSettings.h"
#include "core/runtime/records/QVTransceiverRecord.h"
#include "core/runtime/records/QVTriangulation.h"

namespace {

enum class Kind { kI32, kU32, kF32, kF64, kZero };

struct FieldDefault {
  const char* name;
  size_t offset;
  size_t size;
  Kind kind;
  double value;
};

#define QV_FIELD(T, f, kind, v) \
  FieldDefault { #f, offsetof(T, f), sizeof(T::f), kind, v }

// The bytes a field of that kind and value has in the record.
std::vector<uint8_t> FieldBytes(const FieldDefault& f) {
  std::vector<uint8_t> bytes(f.size, 0);
  switch (f.kind) {
    case Kind::kI32: {
      const int32_t v = static_cast<int32_t>(f.value);
      std::memcpy(bytes.data(), &v, sizeof v);
      break;
    }
    case Kind::kU32: {
      const uint32_t v = static_cast<uint32_t>(f.value);
      std::memcpy(bytes.data(), &v, sizeof v);
      break;
    }
    case Kind::kF32: {
      const float v = static_cast<float>(f.value);
      std::memcpy(bytes.data(), &v, sizeof v);
      break;
    }
    case Kind::kF64:
      std::memcpy(bytes.data(), &f.value, sizeof f.value);
      break;
    case Kind::kZero:
      break;
  }
  return bytes;
}

// The table must describe the record field by field: each entry starts where
// the previous one ended and the last ends at the record's end.
template <typename T>
void ExpectImage(const T& record, const std::vector<FieldDefault>& table) {
  static_assert(std::is_trivially_copyable_v<T>);
  size_t next = 0;
  for (const FieldDefault& f : table) {
    EXPECT_EQ(f.offset, next) << "field out of order or gap before " << f.name;
    next = f.offset + f.size;
    const std::vector<uint8_t> want = FieldBytes(f);
    const auto* have = reinterpret_cast<const uint8_t*>(&record) + f.offset;
    EXPECT_EQ(std::memcmp(have, want.data(), f.size), 0) << f.name;
  }
  EXPECT_EQ(next, sizeof(T)) << "table does not reach the record's end";
}

// A record full of garbage, so an initialiser that misses a field is caught.
template <typename T>
T Garbage() {
  T record;
  std::memset(static_cast<void*>(&record), 0xAB, sizeof record);
  return record;
}

std::vector<FieldDefault> GeomCorrDefaults() {
  using T = SQVGeomCorrParam;
  return {
      QV_FIELD(T, validBubbleSzFactor, Kind::kF32, 0.5),
      QV_FIELD(T, minBubbleDimSz, Kind::kF32, 3.0),
      QV_FIELD(T, bValidateBubbleOneSide, Kind::kI32, 1),
      QV_FIELD(T, bExtLoD0FillOneByOne, Kind::kI32, 0),
      QV_FIELD(T, qExtLoD0PtsPerQuarter, Kind::kI32, 12),
      QV_FIELD(T, maxExtLoD0ExtrapolateError, Kind::kF32, 1e-7),
      QV_FIELD(T, maxExtLod0ExtrapolateIterateQ, Kind::kI32, 20),
      QV_FIELD(T, maxExtLoD0ExtrapolateLinearizeAngle, Kind::kI32, 1),
      QV_FIELD(T, bExtrapolateAbsentBubbles, Kind::kI32, 1),
      QV_FIELD(T, bDetectOutsideCamSpace, Kind::kI32, 0),
      QV_FIELD(T, MaxBubbleExtrapolateDist, Kind::kI32, 5),
      QV_FIELD(T, qPtsPerQuarter, Kind::kI32, 32),
      QV_FIELD(T, qHomoHypothesis, Kind::kI32, 1),
      QV_FIELD(T, qStagePerSector, Kind::kI32, 5),
      QV_FIELD(T, bEraseBadSector, Kind::kI32, 0),
      QV_FIELD(T, maxAngleDiff, Kind::kF32, 45.0),
      QV_FIELD(T, P2CGenFltSz, Kind::kI32, 3),
      QV_FIELD(T, P2CGenSigma, Kind::kF32, 0.6),
      QV_FIELD(T, unnamed1, Kind::kF64, 90.0),
      QV_FIELD(T, unnamed2, Kind::kF64, 1.0),
      QV_FIELD(T, unnamed3, Kind::kF64, 100.0),
      QV_FIELD(T, AreaSizeFactor, Kind::kF32, 1.2),
      QV_FIELD(T, word1, Kind::kI32, 0),
      QV_FIELD(T, bWithLNSHyp, Kind::kI32, 0),
      QV_FIELD(T, bExtLoD0Hyp, Kind::kI32, 0),
      QV_FIELD(T, bRegularise, Kind::kI32, 0),
      QV_FIELD(T, bUseContourBasedEdgeBlend, Kind::kI32, 0),
      QV_FIELD(T, bUseHighQualityEdgeBlend, Kind::kI32, 0),
      QV_FIELD(T, bUsePointBasedC2PMapping, Kind::kI32, 0),
      QV_FIELD(T, bExtAreaDetection, Kind::kI32, 1),
      QV_FIELD(T, bExtLineDetection, Kind::kI32, 1),
      QV_FIELD(T, bFilterLineImages, Kind::kI32, 0),
      QV_FIELD(T, word2, Kind::kI32, 0),
      QV_FIELD(T, EdgeBlendLinearisationFactor, Kind::kF32, 0.0),
      QV_FIELD(T, word3, Kind::kI32, 0),
      QV_FIELD(T, word4, Kind::kI32, 0),
      QV_FIELD(T, bSaveIndividualPrjCalib, Kind::kI32, 0),
      QV_FIELD(T, word5, Kind::kI32, 0),
      QV_FIELD(T, CameraImagePerSampleQ, Kind::kI32, 3),
      QV_FIELD(T, word6, Kind::kI32, 0),
      QV_FIELD(T, tExtBubbleDetectMethod, Kind::kI32, 0),
      QV_FIELD(T, bubbleDetectCalcNoise, Kind::kF64, 1.0),
  };
}

std::vector<FieldDefault> ExtrapolateDefaults(uint32_t optionBits) {
  using T = SQVExtrapolateParam;
  return {
      QV_FIELD(T, bFilled, Kind::kI32, 0),
      QV_FIELD(T, tExtrapolate, Kind::kI32, 6),
      QV_FIELD(T, testImageFile, Kind::kZero, 0),
      QV_FIELD(T, cropMaskFile, Kind::kZero, 0),
      QV_FIELD(T, saveFile, Kind::kZero, 0),
      QV_FIELD(T, bBubbleCropOnly, Kind::kI32, 0),
      QV_FIELD(T, qGridPtExtrapolateDist, Kind::kI32, -1),
      QV_FIELD(T, gridPtExtrapolatePolyOrder, Kind::kI32, 4),
      QV_FIELD(T, tVCPseudoPtExtrapolate, Kind::kI32, 0),
      QV_FIELD(T, bubbleValidateAbsDimDiffMax, Kind::kF32, 3.0),
      QV_FIELD(T, bubbleValidatePolyOrder, Kind::kI32, 1),
      QV_FIELD(T, fExtParam, Kind::kU32, static_cast<double>(optionBits)),
      QV_FIELD(T, polyOrderDetectErrMax, Kind::kF64, 0.1),
      QV_FIELD(T, polyOrderDetectErrDiff, Kind::kF64, 0.001),
      QV_FIELD(T, gridPtSetUseFactor, Kind::kF64, 0.4),
      QV_FIELD(T, ellipseBoundDetectPtExtend, Kind::kF64, 0.0),
      QV_FIELD(T, paramPtExtrapolatePolyOrderMax, Kind::kI32, 5),
      QV_FIELD(T, reserved, Kind::kI32, 0),
      QV_FIELD(T, radiusDome, Kind::kF64, 10000.0),
      QV_FIELD(T, meshCurveValidationFactor, Kind::kF64, 0.01),
      QV_FIELD(T, maxMeshCurveValidationItQ, Kind::kI32, 1000),
      QV_FIELD(T, tEllipseExtrapolate, Kind::kI32, 0),
  };
}

TEST(QVSharedRecordsTest, GeomCorrInitGivesTheSettingsStartValues) {
  SQVGeomCorrParam param = Garbage<SQVGeomCorrParam>();
  SQVGeomCorrParam::Init(param);
  ExpectImage(param, GeomCorrDefaults());
}

TEST(QVSharedRecordsTest, GeomCorrNormalizeRaisesOnlyTheAreaSizeFactor) {
  struct Case {
    float given;
    float stored;
  };
  const Case cases[] = {
      {0.05f, 0.1f}, {-3.0f, 0.1f}, {std::numeric_limits<float>::quiet_NaN(), 0.1f},
      {0.1f, 0.1f},  {7.5f, 7.5f},
  };
  for (const Case& c : cases) {
    SQVGeomCorrParam param;
    SQVGeomCorrParam::Init(param);
    // The other fields out of any range: Normalize must leave them alone.
    param.qPtsPerQuarter = -40;
    param.bRegularise = 7;
    param.AreaSizeFactor = c.given;
    SQVGeomCorrParam expected = param;
    expected.AreaSizeFactor = c.stored;
    SQVGeomCorrParam::Normalize(param);
    EXPECT_EQ(std::memcmp(&param, &expected, sizeof param), 0) << "given " << c.given;
  }
}

TEST(QVSharedRecordsTest, ExtrapolateSettingsDefaultsDifferFromInitOnlyInOptionBits) {
  SQVExtrapolateParam settings = Garbage<SQVExtrapolateParam>();
  SQVExtrapolateParam::InitSettingsDefault(settings);
  ExpectImage(settings, ExtrapolateDefaults(30));

  SQVExtrapolateParam general = Garbage<SQVExtrapolateParam>();
  SQVExtrapolateParam::Init(general);
  ExpectImage(general, ExtrapolateDefaults(22));
}

TEST(QVSharedRecordsTest, Model3DSettingsInitGivesTheSectionDefaults) {
  using T = SQVModel3DSettings;
  T settings = Garbage<T>();
  T::Init(settings);
  ExpectImage(settings, {
                            QV_FIELD(T, Min, Kind::kF32, 1.0),
                            QV_FIELD(T, Max, Kind::kF32, 1.0),
                            QV_FIELD(T, bIndexedList, Kind::kI32, 1),
                            QV_FIELD(T, bUseVertexBuffer, Kind::kI32, 1),
                            QV_FIELD(T, ConsolidateQ, Kind::kI32, 0),
                            QV_FIELD(T, maxVertexPerSubMeshQ, Kind::kI32, 200000),
                            QV_FIELD(T, maxSmallHoleContourQ, Kind::kI32, 20),
                            QV_FIELD(T, smallHoleSearchSz, Kind::kI32, 1),
                            QV_FIELD(T, smallHoleDetectAngle, Kind::kI32, 10),
                            QV_FIELD(T, edgeDiff, Kind::kF32, 0.1),
                            QV_FIELD(T, maxIterationQ, Kind::kI32, 10),
                            QV_FIELD(T, bFillAbsentDisplValues, Kind::kI32, 1),
                        });
}

TEST(QVSharedRecordsTest, CalibProjectionDefaultsFillTheWholeBlock) {
  float projection[kQVDx9ProjectionValueQ];
  for (float& v : projection) v = 42.0f;
  EXPECT_EQ(QVSetCalibProjectionDefaults(projection), 1);
  const float expected[kQVDx9ProjectionValueQ] = {
      0, 0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 1.0f, 0, 0, -0.5f, 0.5f, -0.5f, 0.5f, 0, -0.01f, 0.01f, 0, 0, 0,
  };
  for (int i = 0; i < kQVDx9ProjectionValueQ; ++i) EXPECT_EQ(projection[i], expected[i]) << "value " << i;
}

TEST(QVSharedRecordsTest, TransceiverRecordIsZeroedWhole) {
  struct LocalRequest {
    int32_t kind;
    uint32_t flags;
    double value;
    char name[72];
  };
  LocalRequest record = Garbage<LocalRequest>();
  QVClearTransceiverRecord(&record);
  const LocalRequest zero{};
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
  QVClearTransceiverRecord(static_cast<LocalRequest*>(nullptr));
}

// Every list malloc'ed as the library would; a list left behind shows up as
// a leak under AddressSanitizer, one freed twice as a double free.
TEST(QVSharedRecordsTest, FreeTriangulationFreesEveryListAndZeroesTheRecord) {
  SQVTriangulateIO record{};
  auto doubles = [](size_t n) { return static_cast<double*>(std::malloc(n * sizeof(double))); };
  auto ints = [](size_t n) { return static_cast<int32_t*>(std::malloc(n * sizeof(int32_t))); };
  record.pointlist = doubles(8);
  record.pointattributelist = doubles(4);
  record.pointmarkerlist = ints(4);
  record.numberofpoints = 4;
  record.numberofpointattributes = 1;
  record.trianglelist = ints(6);
  record.triangleattributelist = doubles(2);
  record.trianglearealist = doubles(2);
  record.neighborlist = ints(6);
  record.numberoftriangles = 2;
  record.numberofcorners = 3;
  record.numberoftriangleattributes = 1;
  record.segmentlist = ints(8);
  record.segmentmarkerlist = ints(4);
  record.numberofsegments = 4;
  record.holelist = doubles(2);
  record.numberofholes = 1;
  record.regionlist = doubles(4);
  record.numberofregions = 1;
  record.edgelist = ints(10);
  record.edgemarkerlist = ints(5);
  record.normlist = doubles(10);
  record.numberofedges = 5;

  QVFreeTriangulation(&record);
  const SQVTriangulateIO zero{};
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);

  // A partly filled record (as the output of a call with few switches) and a
  // record freed a second time are both fine.
  record.trianglelist = ints(3);
  record.numberoftriangles = 1;
  QVFreeTriangulation(&record);
  QVFreeTriangulation(&record);
  EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
  QVFreeTriangulation(nullptr);
}

TEST(QVSharedRecordsTest, NetCommandDeleteFreesPayloadAndRecord) {
  auto* command = new SQVNetCommand{};
  EXPECT_EQ(command->qPlainSize, 136u);
  EXPECT_EQ(command->payload.elementSize, 1u);
  ASSERT_EQ(command->payload.Extend(5000), 1);
  std::memset(command->payload.buffer, 0x5A, 5000);
  SQVNetCommand::Delete(command);

  // An empty payload and no record at all.
  SQVNetCommand::Delete(new SQVNetCommand{});
  SQVNetCommand::Delete(nullptr);
}

// Counts the references given back to it.
class CountingFrame : public IQVMediaFrame {
 public:
  uint32_t AddRef() override { return ++refs; }
  uint32_t Release() override {
    ++released;
    return --refs;
  }
  uint32_t refs = 2;
  int released = 0;
};

TEST(QVSharedRecordsTest, MediaFrameSlotReleasesOneReferencePerFlag) {
  struct Case {
    int32_t bRef1;
    int32_t bRef2;
    int released;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}, {-1, 7, 2}};
  for (const Case& c : cases) {
    CountingFrame frame;
    SQVMediaFrameSlot slot = Garbage<SQVMediaFrameSlot>();
    SQVMediaFrameSlot::Init(&slot);
    const SQVMediaFrameSlot zero{};
    EXPECT_EQ(std::memcmp(&slot, &zero, sizeof slot), 0);
    slot.pFrame = &frame;
    slot.bRef1 = c.bRef1;
    slot.bRef2 = c.bRef2;
    SQVMediaFrameSlot::Release(&slot);
    EXPECT_EQ(frame.released, c.released) << c.bRef1 << "/" << c.bRef2;
    EXPECT_EQ(std::memcmp(&slot, &zero, sizeof slot), 0);
  }
}

TEST(QVSharedRecordsTest, MediaFrameSlotWithoutFrameIsOnlyZeroed) {
  SQVMediaFrameSlot slot{};
  slot.bRef1 = 1;
  slot.bRef2 = 1;
  SQVMediaFrameSlot::Release(&slot);
  const SQVMediaFrameSlot zero{};
  EXPECT_EQ(std::memcmp(&slot, &zero, sizeof slot), 0);
  SQVMediaFrameSlot::Release(nullptr);
  SQVMediaFrameSlot::Init(nullptr);
}

TEST(QVSharedRecordsTest, RendererAudioClampHoldsLevelsBalanceAndTrack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    SQVRendererAudioParam given;
    int32_t trackCount;
    SQVRendererAudioParam expected;
  };
  const Case cases[] = {
      {"InRangeStays", {1, {0.25, 0.75}, -0.5}, 3, {1, {0.25, 0.75}, -0.5}},
      {"LevelsAndBalanceClamped", {0, {-0.5, 1.5}, 2.0}, 3, {0, {0.0, 1.0}, 1.0}},
      {"BalanceClampedLeft", {0, {0.0, 1.0}, -3.0}, 3, {0, {0.0, 1.0}, -1.0}},
      {"NaNBecomesZero", {0, {nan, nan}, nan}, 3, {0, {0.0, 0.0}, 0.0}},
      {"NoTracksGivesNone", {2, {0.5, 0.5}, 0.0}, 0, {-1, {0.5, 0.5}, 0.0}},
      {"NegativeCountGivesNone", {0, {0.5, 0.5}, 0.0}, -4, {-1, {0.5, 0.5}, 0.0}},
      {"IndexAtCountGivesLast", {3, {0.5, 0.5}, 0.0}, 3, {2, {0.5, 0.5}, 0.0}},
      {"IndexPastCountGivesLast", {17, {0.5, 0.5}, 0.0}, 3, {2, {0.5, 0.5}, 0.0}},
      {"NegativeIndexWithTracksStays", {-5, {0.5, 0.5}, 0.0}, 3, {-5, {0.5, 0.5}, 0.0}},
  };
  for (const Case& c : cases) {
    SQVRendererAudioParam param = c.given;
    SQVRendererAudioParam::Clamp(param, c.trackCount);
    EXPECT_EQ(param.iAudioTrack, c.expected.iAudioTrack) << c.name;
    EXPECT_EQ(param.levels[0], c.expected.levels[0]) << c.name;
    EXPECT_EQ(param.levels[1], c.expected.levels[1]) << c.name;
    EXPECT_EQ(param.balance, c.expected.balance) << c.name;
  }
}

}  // namespace
