// The colour state record under its three names, and the opaque blocks of
// the create parameters that carry it and the calibration options.

#include "core/records/params/QVPresentColorParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace {

static_assert(std::is_same_v<SQVCorrParam, SQVPresentColorParam>);
static_assert(std::is_same_v<SQVColorAdjustParam, SQVPresentColorParam>);

// One 32-bit word of the record's image.
struct Word {
  const char* name;
  bool isFloat;
  double value;
};

TEST(QVPresentColorParamTest, InitGivesTheDefaultsWordByWordAndReturnsTheRecord) {
  // In record order: three flag sets, index, two kinds, the calibration
  // flags, the 27 values, the ratio flag, the switch set, four switches,
  // the second-level flag.
  std::vector<Word> words = {{"fAvail", false, 0},     {"fActive", false, 0},   {"fPanel", false, 0},
                             {"iIndex", false, -1},    {"tCorrColor", false, 0}, {"tCorrGeom", false, 0},
                             {"fExtCalib", false, 0}};
  const double values[27] = {1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (double v : values) words.push_back({"value", true, v});
  words.push_back({"bKeepCntRatio", false, 1});
  words.push_back({"tSwitchSet", false, 0});
  for (int i = 0; i < 4; ++i) words.push_back({"bSwitch", false, 0});
  words.push_back({"bLevel2", false, 0});
  ASSERT_EQ(words.size() * 4, sizeof(SQVPresentColorParam));

  SQVPresentColorParam param;
  std::memset(&param, 0xAB, sizeof param);
  SQVPresentColorParam& returned = SQVPresentColorParam::Init(param);
  EXPECT_EQ(&returned, &param);
  const auto* image = reinterpret_cast<const uint8_t*>(&param);
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(testing::Message() << words[i].name << " at " << i * 4);
    if (words[i].isFloat) {
      float v;
      std::memcpy(&v, image + i * 4, 4);
      EXPECT_EQ(v, static_cast<float>(words[i].value));
    } else {
      int32_t v;
      std::memcpy(&v, image + i * 4, 4);
      EXPECT_EQ(v, static_cast<int32_t>(words[i].value));
    }
  }
}

TEST(QVPresentColorParamTest, CreateParameterBlocksCarryTheTypedRecordsUnchanged) {
  SQVPresentColorParam colour;
  SQVPresentColorParam::Init(colour);
  colour.fActive = 0x105;
  colour.vValue[21] = 0.25f;
  SQVCorrectionRecordBlock block;
  QVPutCorrectionRecord(&block, colour);
  EXPECT_EQ(std::memcmp(block.bytes, &colour, sizeof colour), 0);
  SQVPresentColorParam back;
  std::memset(&back, 0, sizeof back);
  QVGetCorrectionRecord(block, &back);
  EXPECT_EQ(std::memcmp(&back, &colour, sizeof colour), 0);

  SQVCalibOptions options;
  options.SetDefaults();
  options.tCorrGeom = kQVCorrGeomManualMultiPrj;
  SQVCalibAgentRecordBlock agentBlock;
  QVPutCalibAgentRecord(&agentBlock, options);
  SQVCalibOptions optionsBack;
  QVGetCalibAgentRecord(agentBlock, &optionsBack);
  EXPECT_EQ(std::memcmp(&optionsBack, &options, sizeof options), 0);
  // A null target is ignored.
  QVPutCorrectionRecord(nullptr, colour);
  QVGetCalibAgentRecord(agentBlock, nullptr);
}

}  // namespace
