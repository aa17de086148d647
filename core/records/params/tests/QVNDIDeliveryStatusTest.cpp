// The NDI input's delivery status: its initialiser.

#include "core/records/params/QVNDIDeliveryStatus.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(QVNDIDeliveryStatusTest, InitOverAFilledRecordLeavesNoneOfItsValues) {
  SQVNDIDeliveryStatus s;
  std::memset(static_cast<void*>(&s), 0xA5, sizeof(s));
  ASSERT_EQ(s.fmtReceived.Init(1920, 1080, 1, "cam", 0, 400000, 0, 0), 1);
  s.fmtDelivered = s.fmtReceived;
  EXPECT_EQ(s.Init(), 0);

  // The expected bytes: zero but for the four values.
  uint8_t expected[sizeof(SQVNDIDeliveryStatus)] = {};
  const int32_t minusOne = -1;
  const uint32_t infinite = 0xFFFFFFFFu;
  const uint32_t interval = 1000;
  std::memcpy(expected + offsetof(SQVNDIDeliveryStatus, fmtReceived) + offsetof(SQVImgFormat, tDesired),
              &minusOne, 4);
  std::memcpy(expected + offsetof(SQVNDIDeliveryStatus, fmtDelivered) + offsetof(SQVImgFormat, tDesired),
              &minusOne, 4);
  std::memcpy(expected + offsetof(SQVNDIDeliveryStatus, tmLockWait), &infinite, 4);
  std::memcpy(expected + offsetof(SQVNDIDeliveryStatus, tmFrameInterval), &interval, 4);
  EXPECT_EQ(std::memcmp(&s, expected, sizeof(s)), 0);

  EXPECT_EQ(s.fmtReceived.tDesired, -1);
  EXPECT_EQ(s.fmtDelivered.tDesired, -1);
  EXPECT_EQ(s.tmLockWait, 0xFFFFFFFFu);
  EXPECT_EQ(s.tmFrameInterval, 1000u);
  // A fresh record's formats are no valid formats.
  EXPECT_EQ(s.fmtReceived.IsValid(), 0);
  EXPECT_EQ(s.fmtDelivered.IsValid(), 0);

  SQVNDIDeliveryStatus fresh;
  EXPECT_EQ(std::memcmp(&fresh, expected, sizeof(fresh)), 0);
}

}  // namespace
