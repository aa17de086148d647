#include "core/runtime/base/QVDataSetRequests.h"

#include <gtest/gtest.h>

TEST(QVDataSetRequests, NumbersAreTheSystemsOwn) {
  static_assert(kQVReqProgressLog == 3);
  static_assert(kQVReqResourcePolicy == 5);
  static_assert(kQVReqDisplayResource == 18 && kQVReqCameraResource == 19);
  static_assert(kQVReqFrontendRequest == 115);
  static_assert(kQVReqChangeMask == 117);
  static_assert(kQVReqForgetAgent == 121);
  static_assert(kQVReqNewFrame == 150);
  static_assert(kQVReqWakeEvent == 227);
}

TEST(QVDataSetRequests, EveryRowLiesInTheNumberingAndHasItsName) {
  uint32_t previous = 0;
#define QV_CHECK_ROW(code, name)                  \
  EXPECT_GE(code, kQVReqFirst);                   \
  EXPECT_LE(code, kQVReqLast);                    \
  EXPECT_GT(code, previous) << "ascending, once"; \
  previous = code;                                \
  EXPECT_STREQ(QVDataSetRequestName(code), #name);
  QV_DATASET_REQUEST_LIST(QV_CHECK_ROW)
#undef QV_CHECK_ROW
  EXPECT_EQ(QVDataSetRequestName(0), nullptr);
  EXPECT_EQ(QVDataSetRequestName(kQVReqLast + 1), nullptr);
}
