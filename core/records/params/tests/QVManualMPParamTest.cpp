#include "core/records/params/QVManualMPParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"

namespace {

using qvtest::Record;

SQVManualMPCtrlInit InitOf(const Record& r) {
  SQVManualMPCtrlInit h{};
  std::memcpy(&h, r.d.initBuffer, sizeof(h));
  return h;
}

SQVManualMPCtrlEntry EntryOf(const Record& r, size_t i) {
  SQVManualMPCtrlEntry e{};
  std::memcpy(&e, r.d.workBuffer + i * kQVManualMPCtrlEntrySize, sizeof(e));
  return e;
}

SQVManualMPDisplay Display(int32_t index, const char16_t* name) {
  SQVManualMPDisplay d;
  d.index = index;
  d.display.iSysEnum = index + 10;
  d.display.rDimW = 1920;
  d.display.rDimH = 1200;
  d.display.geomValue[1] = 77;
  d.display.devWord[1] = 88;
  d.display.tDevClass = 3;
  std::u16string text(name);
  std::memcpy(d.display.descStr, text.data(), text.size() * sizeof(char16_t));
  std::strcpy(d.coreName, "render-2");
  return d;
}

void ExpectResetPlain(const SQVManualMPParam& p) {
  EXPECT_EQ(p.bValid, 0);
  EXPECT_EQ(p.bOwnExtent, 0);
  EXPECT_EQ(p.thirdWord, 0);
  EXPECT_EQ(p.tArrangement, kQVManualMPHorizontal);
  EXPECT_EQ(p.camRatio, 1.7777778f);
  EXPECT_EQ(p.cntRatio, 1.3333334f);
  EXPECT_EQ(p.marginH, 100.0f);
  EXPECT_EQ(p.marginV, 100.0f);
  EXPECT_EQ(p.gapH, 100.0f);
  EXPECT_EQ(p.gapV, 100.0f);
  EXPECT_EQ(p.rows, 2);
  EXPECT_EQ(p.cols, 2);
  EXPECT_EQ(p.canvasW, 0.0f);
  EXPECT_EQ(p.contentArea.index, -1);
  EXPECT_EQ(p.contentArea.tUse, kQVManualMPWarpBicubic);
  EXPECT_EQ(p.contentArea.typeCode, 47);
  EXPECT_EQ(p.contentArea.id, -1);
  EXPECT_EQ(p.contentArea.display.iSysEnum, -1);
  EXPECT_EQ(p.contentArea.display.tDevClass, kQVDevClassDefault);
  EXPECT_STREQ(p.contentArea.coreName, "");
  EXPECT_STREQ(p.presetPath, "");
}

TEST(QVManualMPParamTest, NewAndResetRecordsHoldTheDefaults) {
  SQVManualMPParam p;
  ExpectResetPlain(p);
  EXPECT_EQ(p.qPlainSize, sizeof(SQVManualMPParamPlain));
  EXPECT_EQ(p.displays.elementSize, 1560u);
  EXPECT_EQ(p.displays.count, 0u);

  // Reset keeps the displays; Release empties them and keeps the element size.
  const SQVManualMPDisplay d = Display(0, u"left");
  ASSERT_NE(p.displays.Append(&d), nullptr);
  ASSERT_NE(p.displays.Append(&d), nullptr);
  p.InitForCount(2);
  std::strcpy(p.presetPath, "/presets/wall.txt");
  p.contentArea.id = 5;
  p.Reset();
  ExpectResetPlain(p);
  EXPECT_EQ(p.displays.count, 2u);
  p.Release();
  EXPECT_EQ(p.displays.count, 0u);
  EXPECT_EQ(p.displays.buffer, nullptr);
  EXPECT_EQ(p.displays.elementSize, 1560u);
}

TEST(QVManualMPParamTest, InitForCountGivesAGridThatHoldsEveryDisplay) {
  struct Case {
    int32_t count;
    int32_t rows, cols;
  };
  const Case cases[] = {
      {-3, 1, 1}, {0, 1, 1}, {1, 1, 1},  {2, 1, 2},  {3, 2, 2},  {5, 2, 3},
      {7, 3, 3},  {9, 3, 3}, {10, 3, 4}, {12, 3, 4}, {17, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    SQVManualMPParam p;
    p.thirdWord = 9;
    std::strcpy(p.presetPath, "x");
    p.InitForCount(c.count);
    EXPECT_EQ(p.rows, c.rows);
    EXPECT_EQ(p.cols, c.cols);
    EXPECT_GE(int64_t{p.rows} * p.cols, int64_t{c.count});
    EXPECT_EQ(p.bValid, 1);
    EXPECT_EQ(p.tArrangement, kQVManualMPGrid);
    EXPECT_EQ(p.thirdWord, 0);
    EXPECT_EQ(p.camRatio, 1.0f);
    EXPECT_EQ(p.cntRatio, 1.0f);
    EXPECT_EQ(p.marginH + p.marginV + p.gapH + p.gapV, 0.0f);
    EXPECT_EQ(p.canvasW, 3072.0f);
    EXPECT_EQ(p.canvasH, 3072.0f);
    EXPECT_EQ(p.contentArea.index, -1);
    EXPECT_EQ(p.contentArea.x, 0.0f);
    EXPECT_EQ(p.contentArea.width, 1.0f);
    EXPECT_EQ(p.contentArea.height, 1.0f);
    EXPECT_EQ(p.contentArea.typeCode, 47);
    EXPECT_STREQ(p.presetPath, "");
  }
}

TEST(QVManualMPParamTest, CopyTakesTheDisplaysAndThenThePlainPart) {
  SQVManualMPParam from;
  from.InitForCount(3);
  from.contentArea.display.rDimW = 640;
  std::strcpy(from.presetPath, "/presets/a.txt");
  for (int32_t i = 0; i < 3; ++i) {
    const SQVManualMPDisplay d = Display(i, u"screen");
    ASSERT_NE(from.displays.Append(&d), nullptr);
  }
  SQVManualMPParam to;
  ASSERT_EQ(to.CopyFrom(from), 1);
  EXPECT_EQ(0, std::memcmp(static_cast<const SQVManualMPParamPlain*>(&to),
                           static_cast<const SQVManualMPParamPlain*>(&from), sizeof(SQVManualMPParamPlain)));
  ASSERT_EQ(to.displays.count, 3u);
  EXPECT_EQ(0, std::memcmp(to.displays.buffer, from.displays.buffer, 3 * sizeof(SQVManualMPDisplay)));

  // A list of another element size copies nothing, the plain part included.
  SQVManualMPParam other;
  other.displays.elementSize = 1456;
  other.InitForCount(4);
  EXPECT_EQ(to.CopyFrom(other), 0);
  EXPECT_EQ(to.rows, 2);
  EXPECT_EQ(to.cols, 2);
  EXPECT_STREQ(to.presetPath, "/presets/a.txt");
  EXPECT_EQ(to.displays.count, 3u);
}

TEST(QVManualMPParamTest, ValidRecordGoesToTheFrontEndWithItsDisplays) {
  SQVManualMPParam p;
  p.InitForCount(2);
  p.bOwnExtent = 1;
  p.thirdWord = 4;
  p.marginH = 12.5f;
  p.gapV = 30.0f;
  std::strcpy(p.presetPath, "/presets/wall.txt");
  SQVManualMPDisplay left = Display(0, u"Links \u00DC");
  // A name that fills descStr without a terminator: copied whole, and nothing
  // after it read.
  SQVManualMPDisplay right = Display(1, u"");
  for (char16_t& unit : right.display.descStr) unit = u'R';
  ASSERT_NE(p.displays.Append(&left), nullptr);
  ASSERT_NE(p.displays.Append(&right), nullptr);

  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlManualMP, nullptr, 0), 1);
  ASSERT_EQ(r.d.initSize, 312u);
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  const SQVManualMPCtrlInit h = InitOf(r);
  EXPECT_EQ(h.bValid, 1);
  EXPECT_EQ(h.bOwnExtent, 1);
  EXPECT_EQ(h.thirdWord, 4);
  EXPECT_EQ(h.tArrangement, kQVManualMPGrid);
  EXPECT_EQ(h.camRatio, 1.0f);
  EXPECT_EQ(h.marginH, 12.5f);
  EXPECT_EQ(h.gapV, 30.0f);
  EXPECT_EQ(h.rows, 1);
  EXPECT_EQ(h.cols, 2);
  EXPECT_STREQ(h.presetPath, "/presets/wall.txt");
  EXPECT_EQ(h.qDisplays, 2u);
  ASSERT_EQ(r.d.workSize, 2u * 620);

  const SQVManualMPCtrlEntry a = EntryOf(r, 0);
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(a.iSysEnum, 10);
  EXPECT_EQ(a.rDimW, 1920);
  EXPECT_EQ(a.rDimH, 1200);
  EXPECT_EQ(a.geomValue1, 77);
  EXPECT_EQ(a.devWord1, 88);
  EXPECT_EQ(a.tDevClass, 3);
  EXPECT_EQ(std::u16string(a.descStr), u"Links \u00DC");
  for (size_t i = 8; i < 260; ++i) ASSERT_EQ(a.descStr[i], 0) << "unit " << i;
  EXPECT_STREQ(a.coreName, "render-2");

  const SQVManualMPCtrlEntry b = EntryOf(r, 1);
  EXPECT_EQ(std::u16string(b.descStr), std::u16string(128, u'R'));
  for (size_t i = 128; i < 260; ++i) ASSERT_EQ(b.descStr[i], 0) << "unit " << i;

  // Without displays the work buffer goes.
  p.displays.count = 0;
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  EXPECT_EQ(InitOf(r).qDisplays, 0u);
  EXPECT_EQ(r.d.workBuffer, nullptr);
}

TEST(QVManualMPParamTest, RecordWithoutArrangementGivesTheFrontEndDefaults) {
  SQVManualMPParam p;
  const SQVManualMPDisplay d = Display(0, u"x");
  ASSERT_NE(p.displays.Append(&d), nullptr);
  std::strcpy(p.presetPath, "/not/shown");
  Record r;
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlManualMP, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, 64, nullptr), 1);
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  const SQVManualMPCtrlInit h = InitOf(r);
  EXPECT_EQ(h.bValid, 0);
  EXPECT_EQ(h.tArrangement, 0);
  EXPECT_EQ(h.camRatio, 16.0f / 9.0f);
  EXPECT_EQ(h.cntRatio, 4.0f / 3.0f);
  EXPECT_EQ(h.marginH, 100.0f);
  EXPECT_EQ(h.marginV, 100.0f);
  EXPECT_EQ(h.gapH, 200.0f) << "the record holds 100";
  EXPECT_EQ(h.gapV, 200.0f);
  EXPECT_EQ(h.rows, 2);
  EXPECT_EQ(h.cols, 2);
  EXPECT_STREQ(h.presetPath, "");
  EXPECT_EQ(h.qDisplays, 0u);
  EXPECT_EQ(r.d.workBuffer, nullptr);
}

TEST(QVManualMPParamTest, OtherControlDataIsLeftAlone) {
  SQVManualMPParam p;
  p.InitForCount(4);
  EXPECT_EQ(p.ToCtrlData(nullptr), 0);
  Record noInit;
  noInit.d.type = kQVGUICtrlManualMP;
  EXPECT_EQ(p.ToCtrlData(&noInit.d), 0);
  Record other;
  ASSERT_EQ(other.d.CreateInitBuffer(kQVGUICtrlWarpGrid, nullptr, 0), 1);
  ASSERT_EQ(QVCreateWorkBuffer(&other.d, 48, nullptr), 1);
  std::memset(other.d.initBuffer, 0x11, other.d.initSize);
  EXPECT_EQ(p.ToCtrlData(&other.d), 0);
  for (uint32_t i = 0; i < other.d.initSize; ++i) ASSERT_EQ(other.d.initBuffer[i], 0x11);
  EXPECT_EQ(other.d.workSize, 48u);
}

}  // namespace
