#include "core/records/params/QVExportTaskDef.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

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
  EXPECT_EQ(task.source.bValid, 0u);
  EXPECT_EQ(task.source.tSource, kQVSourceUndefined);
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

TEST(DataSource, SetClampsAndDecidesValidity) {
  struct Case {
    int32_t kind;
    int32_t id;
    const char* text;
    int32_t storedKind;
    int32_t storedId;
    uint32_t valid;
  };
  const std::string tooLong(72, 't');
  const Case cases[] = {
      {-1, 3, nullptr, 0, 3, 0},  // the kind passed in decides: invalid
      {0, 3, nullptr, 0, 3, 1},
      {0, -1, nullptr, 0, -1, 0},
      {1, -7, nullptr, 1, -1, 1},
      {2, 0, "", 2, 0, 0},
      {2, 0, "10.0.0.1", 2, 0, 1},
      {2, -1, "10.0.0.1", 2, -1, 0},
      {3, -1, nullptr, 3, -1, 1},
      {4, 5, nullptr, 4, 5, 0},
      {4, 5, "project", 4, 5, 1},
      {4, 5, tooLong.c_str(), 4, 5, 0},  // does not fit: as if not given
      {5, 1, "x", 5, 1, 0},
      {9, 1, "x", 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << "/" << c.id << "/" << (c.text ? c.text : "(null)"));
    SQVDataSource source;
    EXPECT_EQ(source.Set(c.kind, c.id, c.text), c.valid);
    EXPECT_EQ(source.bValid, c.valid);
    EXPECT_EQ(source.tSource, c.storedKind);
    EXPECT_EQ(source.id, c.storedId);
    if (c.text != nullptr && std::strlen(c.text) < 72) {
      EXPECT_EQ(pt::TextOf(source.idString), c.text);
    } else {
      EXPECT_EQ(source.idString[0], '\0');
    }
  }
}

TEST(DataSource, ReadXml) {
  struct Case {
    const char* element;
    int32_t kind;
    int32_t id;
    const char* text;
    uint32_t valid;
  };
  const Case cases[] = {
      {"<source tSource=\"NetWork\" id=\"4\" idString=\"10.0.0.7\"/>", 2, 4, "10.0.0.7", 1},
      {"<source tSource=\"gui\"/>", 1, -1, "", 1},
      {"<source tSource=\"undef\" id=\"2\"/>", 5, 2, "", 0},
      {"<source tSource=\"core\" id=\"x\"/>", 0, -1, "", 0},
      {"<source id=\"-9\" idString=\"a&amp;b\"/>", 5, -1, "a&b", 0},
      {"<source tSource=\"PROJECTDESIGN\" idString=\"p\"/>", 4, -1, "p", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    platform::xml::Document doc;
    ASSERT_TRUE(doc.LoadXml(std::string_view(c.element)));
    SQVDataSource source;
    source.Set(3, 8, "old");
    EXPECT_EQ(source.ReadXml(doc.Root()), c.valid);
    EXPECT_EQ(source.tSource, c.kind);
    EXPECT_EQ(source.id, c.id);
    EXPECT_EQ(pt::TextOf(source.idString), c.text);
  }
  SQVDataSource source;
  source.Set(1, 1, "x");
  EXPECT_EQ(source.ReadXml(platform::xml::Node()), 0u);
  EXPECT_EQ(source.tSource, 5);
  EXPECT_EQ(source.idString[0], '\0');
  EXPECT_STREQ(QVDataSourceKindName(4), "projectdesign");
  EXPECT_STREQ(QVDataSourceKindName(7), "undef");
  EXPECT_STREQ(QVDataSourceKindName(-1), "undef");
}

}  // namespace
