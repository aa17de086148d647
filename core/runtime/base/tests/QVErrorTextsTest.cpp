#include "core/runtime/base/QVErrorTexts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testsupport/Golden.h"

TEST(QVErrorTexts, KnownCodesGiveTheirTextsExactly) {
  EXPECT_STREQ(QVGetErrorDesc(kQVErrNone), "OK.");
  EXPECT_STREQ(QVGetErrorDesc(kQVErrParamMissing), "Reqired parameter missing.");
  EXPECT_STREQ(QVGetErrorDesc(kQVErrHardKill), "Entity destroyed via HardKill.");
  EXPECT_STREQ(QVGetErrorDesc(kQVErrSaveThumbnailFile),
               "Runtime environment couldn't save thumbnail information file.");
  EXPECT_STREQ(QVGetErrorDesc(kQVErrCacheInUse), "A requested cache is in use and couldn't be manipulated.");
  EXPECT_STREQ(QVGetErrorDesc(kQVErrSendRequestBody), "Could not send request body data.");
}

TEST(QVErrorTexts, CodesOutsideTheTableReadAsUndefined) {
  for (int code : {-1, 105, 112, 138, 139, 100000}) {
    EXPECT_STREQ(QVGetErrorDesc(code), "Undefined error.") << code;
  }
}

// Every code from 0 to one past the table, "code<TAB>text" a line: the texts
// byte for byte as the front ends have always shown them.
TEST(QVErrorTexts, EveryTextMatchesTheGoldenTable) {
  std::string produced;
  for (int code = 0; code <= kQVErrorTextCount; ++code) {
    produced += std::to_string(code) + "\t" + QVGetErrorDesc(code) + "\n";
  }
  EXPECT_TRUE(platform::testsupport::MatchesGolden(
      produced, platform::testsupport::SourcePath("core/runtime/base/tests/data/error-texts.txt")));
}

TEST(QVErrorTexts, NamesAndNumbersStandInOneRow) {
  static_assert(kQVErrNone == 0);
  static_assert(kQVErrWrongParamContainer == 3);
  static_assert(kQVErrParamMismatch == 13);
  static_assert(kQVErrAlreadyExists == 41);
  static_assert(kQVErrCreateDynamicList == 43);
  static_assert(kQVErrSaveThumbnailFile == 104);
  static_assert(kQVErrCacheInUse == 113);
  static_assert(kQVErrUndefined == 138);
  EXPECT_STREQ(QVGetErrorName(kQVErrParamMissing), "kQVErrParamMissing");
  EXPECT_STREQ(QVGetErrorName(kQVErrUndefined), "kQVErrUndefined");
  EXPECT_EQ(QVGetErrorName(105), nullptr) << "codes 105 to 112 have no row";
  EXPECT_EQ(QVGetErrorName(-1), nullptr);
  EXPECT_EQ(QVGetErrorName(kQVErrorTextCount), nullptr);
}

TEST(QVErrorTexts, SetErrorWritesOnlyThroughAGivenPointer) {
  int32_t error = -1;
  QVSetError(&error, kQVErrAlreadyExists);
  EXPECT_EQ(error, kQVErrAlreadyExists);
  uint32_t unsignedError = 0;
  QVSetError(&unsignedError, kQVErrTimeout);
  EXPECT_EQ(unsignedError, static_cast<uint32_t>(kQVErrTimeout));
  const int32_t handedOn = kQVErrCalculation;
  QVSetError(&error, handedOn);
  EXPECT_EQ(error, kQVErrCalculation);
  QVSetError(static_cast<int32_t*>(nullptr), kQVErrNone);
}
