// Validity, checked assignment and the survey export of the extrapolation
// parameters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "core/runtime/records/QVExtrapolateParam.h"

namespace {

SQVExtrapolateParam Filled() {
  SQVExtrapolateParam p;
  SQVExtrapolateParam::Init(p);
  p.bFilled = 1;
  return p;
}

SQVExtrapolateParam InitRecord() {
  SQVExtrapolateParam p;
  SQVExtrapolateParam::Init(p);
  return p;
}

bool SameBytes(const SQVExtrapolateParam& a, const SQVExtrapolateParam& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct RangeCase {
  const char* what;
  std::function<void(SQVExtrapolateParam&)> change;
  bool valid;
};

TEST(QVExtrapolateParamTest, IsValidChecksEveryRangeAtItsEdges) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const RangeCase cases[] = {
      {"as filled", [](auto&) {}, true},
      {"not filled", [](auto& p) { p.bFilled = 0; }, false},
      {"method 8", [](auto& p) { p.tExtrapolate = 8; }, true},
      {"method 9", [](auto& p) { p.tExtrapolate = 9; }, false},
      {"method -1", [](auto& p) { p.tExtrapolate = -1; }, false},
      {"grid order 0", [](auto& p) { p.gridPtExtrapolatePolyOrder = 0; }, false},
      {"pseudo 2", [](auto& p) { p.tVCPseudoPtExtrapolate = 2; }, true},
      {"pseudo 3", [](auto& p) { p.tVCPseudoPtExtrapolate = 3; }, false},
      {"pseudo -1", [](auto& p) { p.tVCPseudoPtExtrapolate = -1; }, false},
      {"dim diff 0.1", [](auto& p) { p.bubbleValidateAbsDimDiffMax = 0.1f; }, true},
      {"dim diff 0.09", [](auto& p) { p.bubbleValidateAbsDimDiffMax = 0.09f; }, false},
      {"dim diff NaN", [](auto& p) { p.bubbleValidateAbsDimDiffMax = std::nanf(""); }, false},
      {"validate order 0", [](auto& p) { p.bubbleValidatePolyOrder = 0; }, false},
      {"err max 0", [](auto& p) { p.polyOrderDetectErrMax = 0.0; }, true},
      {"err max negative", [](auto& p) { p.polyOrderDetectErrMax = -1e-9; }, false},
      {"err diff negative", [](auto& p) { p.polyOrderDetectErrDiff = -1.0; }, false},
      {"use factor 1", [](auto& p) { p.gridPtSetUseFactor = 1.0; }, true},
      {"use factor above 1", [](auto& p) { p.gridPtSetUseFactor = 1.0000001; }, false},
      {"use factor 0", [](auto& p) { p.gridPtSetUseFactor = 0.0; }, false},
      {"use factor NaN", [=](auto& p) { p.gridPtSetUseFactor = kNaN; }, false},
      {"ellipse extend negative", [](auto& p) { p.ellipseBoundDetectPtExtend = -0.5; }, false},
      {"param order max 0", [](auto& p) { p.paramPtExtrapolatePolyOrderMax = 0; }, false},
      {"dome 1", [](auto& p) { p.radiusDome = 1.0; }, true},
      {"dome 0.99", [](auto& p) { p.radiusDome = 0.99; }, false},
      {"curve factor negative", [](auto& p) { p.meshCurveValidationFactor = -0.01; }, false},
      {"iterations 0", [](auto& p) { p.maxMeshCurveValidationItQ = 0; }, false},
      {"ellipse mode 1", [](auto& p) { p.tEllipseExtrapolate = 1; }, true},
      {"ellipse mode 2", [](auto& p) { p.tEllipseExtrapolate = 2; }, false},
      {"distance and paths unchecked",
       [](auto& p) {
         p.qGridPtExtrapolateDist = -12345;
         std::memset(p.saveFile, 'x', 200);
       },
       true},
  };
  for (const RangeCase& c : cases) {
    SQVExtrapolateParam p = Filled();
    c.change(p);
    EXPECT_EQ(SQVExtrapolateParam::IsValid(p), c.valid) << c.what;
  }
}

TEST(QVExtrapolateParamTest, AssignCheckedTakesAValidSourceFilledWithMaskedBits) {
  SQVExtrapolateParam source = InitRecord();
  source.bFilled = 0;  // the first word is never taken
  source.tExtrapolate = 2;
  source.fExtParam = 0xFFFFFFFFu;
  source.gridPtSetUseFactor = 0.75;
  std::strcpy(source.saveFile, "/data/scan.bdi");

  SQVExtrapolateParam param = Filled();
  ASSERT_EQ(SQVExtrapolateParam::AssignChecked(param, source), 1);
  SQVExtrapolateParam expected = source;
  expected.bFilled = 1;
  expected.fExtParam = kQVExtParamBits;
  EXPECT_TRUE(SameBytes(param, expected));

  // Assigning a record to itself works on its own copy.
  ASSERT_EQ(SQVExtrapolateParam::AssignChecked(param, param), 1);
  EXPECT_TRUE(SameBytes(param, expected));
}

TEST(QVExtrapolateParamTest, AssignCheckedRefusesAnInvalidSourceAndLeavesInitialValues) {
  SQVExtrapolateParam source = Filled();
  source.gridPtSetUseFactor = 0.0;
  source.tExtrapolate = 1;
  SQVExtrapolateParam param = Filled();
  param.radiusDome = 55.0;
  EXPECT_EQ(SQVExtrapolateParam::AssignChecked(param, source), 0);
  EXPECT_TRUE(SameBytes(param, InitRecord()));
}

TEST(QVExtrapolateParamTest, AssignCheckedCutsAnUnterminatedPathBetweenCharacters) {
  // 258 ASCII bytes, then a two-byte character across the 259-byte limit,
  // and no NUL anywhere in the field.
  SQVExtrapolateParam source = Filled();
  std::memset(source.testImageFile, 'a', 258);
  source.testImageFile[258] = static_cast<char>(0xC3);
  source.testImageFile[259] = static_cast<char>(0xA9);
  std::memset(source.cropMaskFile, 'b', sizeof source.cropMaskFile);

  SQVExtrapolateParam param;
  ASSERT_EQ(SQVExtrapolateParam::AssignChecked(param, source), 1);
  EXPECT_EQ(std::string(param.testImageFile), std::string(258, 'a'));
  EXPECT_EQ(param.testImageFile[259], '\0');
  EXPECT_EQ(std::string(param.cropMaskFile), std::string(259, 'b'));
}

TEST(QVExtrapolateParamTest, ExportSurveyCopiesOnlyAFilledRecordOverTheSettingsDefaults) {
  SQVExtrapolateParam settings;
  SQVExtrapolateParam::InitSettingsDefault(settings);

  SQVExtrapolateParam unfilled = InitRecord();
  unfilled.radiusDome = 42.0;
  SQVExtrapolateParam target = Filled();
  target.tExtrapolate = 3;
  EXPECT_EQ(SQVExtrapolateParam::ExportSurvey(unfilled, target), 0);
  EXPECT_TRUE(SameBytes(target, settings));

  SQVExtrapolateParam filled = Filled();
  filled.fExtParam = 0xFFFF;  // copied as it is
  filled.radiusDome = 42.0;
  std::strcpy(filled.cropMaskFile, "mask.png");
  EXPECT_EQ(SQVExtrapolateParam::ExportSurvey(filled, target), 1);
  SQVExtrapolateParam expected = filled;
  expected.bFilled = 0;
  EXPECT_TRUE(SameBytes(target, expected));
}

}  // namespace
