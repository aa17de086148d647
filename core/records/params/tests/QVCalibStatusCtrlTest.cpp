// The status record of a calibration run as control data of type 37.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/records/params/QVCalibStatus.h"
#include "core/runtime/ctrldata/QVGUICtrlData.h"

namespace {

void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, sizeof v); }

TEST(QVCalibStatusCtrlTest, GoldenBytes) {
  SQVCalibStatus status;
  InitStatusRecord(&status);
  status.id = 3;
  status.code = 19;
  status.mode = 2;
  status.state = 5;
  status.fFlags = 0x40;
  status.further1 = 7;
  status.mark = -1;
  status.further2 = 9;
  // Texts end at their terminator: what lies behind it is not copied.
  status.text[0] = u'O';
  status.text[1] = u'k';
  status.text[3] = u'z';
  std::memcpy(status.coreName, "core-1\0junk", 11);
  for (char16_t& c : status.text2) c = u'\u20ac';  // no terminator: all 128 units
  status.value = 0x0102030405060708;
  for (int32_t i = 0; i < 5; ++i) status.counters[i] = 100 + i;

  SQVUMA_GUICtrlData ctrl{};
  ASSERT_EQ(ctrl.CreateInitBuffer(kQVGUICtrlCalibStatus, nullptr, 0), 1);
  ASSERT_EQ(ctrl.initSize, 648u);
  std::memset(ctrl.initBuffer, 0xCD, ctrl.initSize);  // stale bytes are overwritten
  ASSERT_EQ(status.ToGuiCtrl(&ctrl), 1);

  std::vector<uint8_t> golden(648, 0);
  PutWord(golden, 0, 3);
  PutWord(golden, 4, 19);
  PutWord(golden, 8, 2);
  PutWord(golden, 16, 5);
  PutWord(golden, 20, 0x40);
  PutWord(golden, 24, 7);
  PutWord(golden, 28, -1);
  PutWord(golden, 32, 9);
  golden[36] = 'O';
  golden[38] = 'k';
  std::memcpy(golden.data() + 292, "core-1", 6);
  for (size_t i = 0; i < 128; ++i) {
    golden[364 + 2 * i] = 0xac;
    golden[365 + 2 * i] = 0x20;
  }
  const uint8_t value[8] = {8, 7, 6, 5, 4, 3, 2, 1};  // little-endian at the unaligned 620
  std::memcpy(golden.data() + 620, value, 8);
  for (int32_t i = 0; i < 5; ++i) PutWord(golden, 628 + 4 * static_cast<size_t>(i), 100 + i);
  EXPECT_EQ(std::vector<uint8_t>(ctrl.initBuffer, ctrl.initBuffer + 648), golden);
  QVDestroy(&ctrl);
}

TEST(QVCalibStatusCtrlTest, Refusals) {
  SQVCalibStatus status;
  InitStatusRecord(&status);
  SQVUMA_GUICtrlData noInit{};
  noInit.type = kQVGUICtrlCalibStatus;
  SQVUMA_GUICtrlData otherType{};
  ASSERT_EQ(otherType.CreateInitBuffer(36, nullptr, 0), 1);
  EXPECT_EQ(status.ToGuiCtrl(nullptr), 0);
  EXPECT_EQ(status.ToGuiCtrl(&noInit), 0);
  EXPECT_EQ(status.ToGuiCtrl(&otherType), -1);
  // A record marked 37 whose buffer is too short for the layout.
  otherType.type = kQVGUICtrlCalibStatus;
  EXPECT_EQ(status.ToGuiCtrl(&otherType), 0);
  QVDestroy(&otherType);
}

}  // namespace
