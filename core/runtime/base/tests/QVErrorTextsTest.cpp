#include "core/runtime/base/QVErrorTexts.h"

#include <gtest/gtest.h>

#include <string>

TEST(QVErrorTexts, KnownCodesGiveTheirTextsExactly) {
  EXPECT_STREQ(QVGetErrorDesc(0), "OK.");
  EXPECT_STREQ(QVGetErrorDesc(5), "Reqired parameter missing.");
  EXPECT_STREQ(QVGetErrorDesc(76), "Entity destroyed via HardKill.");
  EXPECT_STREQ(QVGetErrorDesc(104), "Runtime environment couldn't save thumbnail information file.");
  EXPECT_STREQ(QVGetErrorDesc(113), "A requested cache is in use and couldn't be manipulated.");
  EXPECT_STREQ(QVGetErrorDesc(137), "Could not send request body data.");
}

TEST(QVErrorTexts, CodesOutsideTheTableReadAsUndefined) {
  for (int code : {-1, 105, 112, 138, 139, 100000}) {
    EXPECT_STREQ(QVGetErrorDesc(code), "Undefined error.") << code;
  }
}
