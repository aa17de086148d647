#include "core/project/QVTaskScriptWriter.h"
#include "core/runtime/base/QVErrorCodes.h"

#include <gtest/gtest.h>

namespace {

TEST(QVTaskScriptWriterTest, HeaderIsThreeLinesWithCrLfAppendedToWhatIsThere) {
  SQVTaskScriptWriter writer;
  writer.text = "x";
  int32_t error = -1;
  ASSERT_EQ(writer.AppendHeader(nullptr, 1, 0, 0, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_EQ(writer.text,
            "x<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
            "<Qelvar>\r\n"
            "  <File version=\"1.0.0\" build=\"11064\" />\r\n");
}

TEST(QVTaskScriptWriterTest, AProjectHeaderIsRefusedUntilProjectsExist) {
  SQVTaskScriptWriter writer;
  int32_t error = 0;
  EXPECT_EQ(writer.AppendHeader(reinterpret_cast<const SQVProject*>(&writer), 1, 0, 0, &error), -2);
  EXPECT_EQ(error, kQVErrParamMismatch);
  EXPECT_TRUE(writer.text.empty());
}

}  // namespace
