#include "core/records/params/QVExportTaskDef.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;

TEST(ExportTaskDef, ResetValues) {
  SQVExportTaskDef task;
  std::memset(static_cast<void*>(&task), 0x5A, sizeof(task));
  task.Reset();
  EXPECT_EQ(task.tRequest, 0);
  EXPECT_EQ(task.tOrgRequest, 0);
  EXPECT_EQ(task.fExtend, 0u);
  EXPECT_EQ(task.tConvert, 2);
  EXPECT_EQ(task.qGridDimX, 21);
  EXPECT_EQ(task.qGridDimY, 21);
  EXPECT_EQ(task.fGammaCorr, 1.0f);
  EXPECT_EQ(task.source.bValid, 0);
  EXPECT_EQ(task.source.tSource, kQVSourceUndef);
  EXPECT_EQ(task.source.id, -1);
  EXPECT_EQ(task.source.idString[0], '\0');
  EXPECT_EQ(task.hMonitor, 0u);
  EXPECT_EQ(task.strPath[0], '\0');
  EXPECT_EQ(task.displayID[259], u'\0');
  EXPECT_EQ(task.engineCount, 0);
  // Construction and Init give the same bytes.
  const SQVExportTaskDef fresh;
  EXPECT_EQ(std::memcmp(&fresh, &task, sizeof(task)), 0);
  SQVExportTaskDef initialised;
  initialised.tConvert = 7;
  initialised.Init();
  EXPECT_EQ(std::memcmp(&fresh, &initialised, sizeof(task)), 0);
}

TEST(ExportTaskDef, FormatTableHasItsNumbers) {
  EXPECT_STREQ(kQVExportFormatNames[kQVExportFormatNone], "none");
  EXPECT_STREQ(kQVExportFormatNames[kQVExportFormatDWM], "DWM");
  EXPECT_STREQ(kQVExportFormatNames[kQVExportFormatLastExport], "DELTA");
  EXPECT_STREQ(kQVExportFormatNames[19], "limit file conversion");
  EXPECT_STREQ(kQVExportFormatNames[kQVExportFormatLastUsable], "limit mapping conversion");
  EXPECT_STREQ(kQVExportFormatNames[kQVExportFormatUndefined], "undefined");
  EXPECT_STREQ(kQVTaskTypeNames[kQVTaskConvert], "convert");
}

TEST(ExportDefinitionSet, ResetKeepsListMemoryReleaseFreesIt) {
  SQVExportDefinitionSet set;
  set.bLoaded = 1;
  pt::CopyText(set.strFileName, std::string_view("/x.ini"));
  set.main.tRequest = 1;
  set.request.qGridDimX = 3;
  SQVExportTaskEntry entry;
  ASSERT_NE(set.entries.Append(&entry), nullptr);
  SQVTransferTaskDef transfer;
  ASSERT_NE(set.transfers.Append(&transfer), nullptr);
  set.Reset();
  EXPECT_EQ(set.bLoaded, 0u);
  EXPECT_EQ(set.strFileName[0], '\0');
  EXPECT_EQ(set.main.tRequest, 0);
  EXPECT_EQ(set.request.qGridDimX, 21);
  EXPECT_EQ(set.entries.count, 0u);
  EXPECT_NE(set.entries.buffer, nullptr);
  set.Release();
  EXPECT_EQ(set.entries.buffer, nullptr);
  EXPECT_EQ(set.transfers.buffer, nullptr);
  EXPECT_EQ(set.cbPlain, 4 + 260 + 2 * sizeof(SQVExportTaskDef));
}

}  // namespace
