#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "core/environment/QVEnvironment.h"
#include "core/environment/QVSettingsFile.h"
#include "core/environment/tests/QVEnvironmentTestSupport.h"
#include "core/runtime/formats/QVBlockCompression.h"
#include "core/runtime/pools/QVWorkerPool.h"
#include "platform/text/Utf.h"

namespace {

using namespace qvenvtest;

class SettingsFileTest : public EnvironmentTest {
 protected:
  void SetUp() override {
    EnvironmentTest::SetUp();
    SQVSettingsRecords::Init(records_);
    file_ = Root() / "Nuvexa.ini";
  }

  // A settings file with the given sections below Qelvar/Nuvexa.
  int Load(const std::string& sections) {
    WriteBytes(file_, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n  <Nuvexa>\r\n" +
                          sections + "\r\n  </Nuvexa>\r\n</Qelvar>\r\n");
    return QVLoadSettingsFile(env_, records_, file_);
  }

  // Start values that no default equals, to see what the reader touches.
  void MarkErrorHandling() {
    SQVDebugOptions& debug = records_.debug;
    debug.bCatchUnhandled = 7;
    debug.saveErrorDump = 7;
    debug.bShowErrorMessage = 7;
    debug.bAutoRestartOnError = 7;
    debug.autoRestartDelayMs = 1234;
    debug.bLoadLastCalibOnAutoRestart = 7;
    debug.logFileLevel = 7;
  }

  uint32_t ClearFlags() {
    uint32_t flags = 0xFFFF;
    EXPECT_EQ(env_.blocks.GetClientClearFlags(&flags, 5000), 1);
    return flags;
  }

  std::string PrivateDebugFolder() const { return Slash(CacheHome() / "Nuvexa/DebugImages"); }

  // A DataCompression section with the given attributes.
  int LoadCompression(const std::string& attributes) {
    return Load("<RuntimeOptions><Network><NCI><DataCompression " + attributes +
                "/></NCI></Network></RuntimeOptions>");
  }

  // Start values that no default equals, to see what the reader resets.
  void MarkCompression() {
    SQVNciCompressionParam& param = records_.nciCompression;
    param.bCommonUse = 7;
    param.bPrecompressAbsDisplay = 7;
    param.bPrecompressAbsDisplayCalib = 7;
    param.bPrecompressNetPresenter = 7;
    param.qUncompressedDataLimit = 7;
    param.qMinDataCompressionChunk = 7;
    param.threadUseFactor = 7.0f;
    param.compressionMethods = 7;
    param.iCompressLevel = 7;
  }

  void ExpectCompressionDefaults(const char* label) {
    const SQVNciCompressionParam& param = records_.nciCompression;
    EXPECT_EQ(param.bCommonUse, 1) << label;
    EXPECT_EQ(param.bPrecompressAbsDisplay, 1) << label;
    EXPECT_EQ(param.bPrecompressAbsDisplayCalib, 1) << label;
    EXPECT_EQ(param.bPrecompressNetPresenter, 1) << label;
    EXPECT_EQ(param.qUncompressedDataLimit, 256000) << label;
    EXPECT_EQ(param.qMinDataCompressionChunk, 10240) << label;
    EXPECT_EQ(param.threadUseFactor, 1.0f) << label;
    EXPECT_EQ(param.compressionMethods, 48) << label;
    EXPECT_EQ(param.iCompressLevel, 3) << label;
  }

  SQVSettingsRecords records_;
  fs::path file_;
};

TEST_F(SettingsFileTest, StartValuesAreTheDefaults) {
  const SQVDebugOptions& debug = records_.debug;
  EXPECT_EQ(debug.defaultSavePath[0], '\0');
  EXPECT_EQ(debug.bPermitSaving, 0);
  EXPECT_EQ(debug.bCatchUnhandled, 1);
  EXPECT_EQ(debug.saveErrorDump, kQVErrNothingToDo);
  EXPECT_EQ(debug.bAutoRestartOnError, kQVErrNothingToDo);
  EXPECT_EQ(debug.autoRestartDelayMs, 2000);
  EXPECT_EQ(debug.bLoadLastCalibOnAutoRestart, 1);
  EXPECT_EQ(debug.logFileLevel, 0);
}

TEST_F(SettingsFileTest, MissingOrEmptyPathReadsNothing) {
  MarkErrorHandling();
  EXPECT_EQ(QVLoadSettingsFile(env_, records_, Root() / "none.ini"), 0);
  EXPECT_EQ(QVLoadSettingsFile(env_, records_, ""), 0);
  EXPECT_EQ(records_.debug.autoRestartDelayMs, 1234);
  EXPECT_EQ(records_.debug.defaultSavePath[0], '\0');
}

TEST_F(SettingsFileTest, MalformedXmlAppliesNothingAndKeepsTheParseError) {
  MarkErrorHandling();
  ASSERT_EQ(env_.blocks.SetClientClearFlags(0x55), 1);
  WriteBytes(
      file_,
      "<Qelvar>\r\n  <Nuvexa>\r\n    <DebugOptions><ErrorHandling LogFileLevel=\"3\">\r\n</Qelvar>\r\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(QVLoadSettingsFile(env_, records_, file_), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(records_.debug.logFileLevel, 7);
  EXPECT_EQ(records_.debug.autoRestartDelayMs, 1234);
  EXPECT_EQ(records_.debug.defaultSavePath[0], '\0');
  EXPECT_EQ(ClearFlags(), 0x55u);
  const auto kept = env_.KeptLogMessages();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].severity, 2);
  EXPECT_EQ(kept[0].noticeCode, 91) << "a notice: the user learns of it whatever the log level";
  EXPECT_NE(kept[0].text.find(" at Nuvexa.ini at line 4, column 3\n</Qelvar>\n"), std::string::npos)
      << kept[0].text;
  EXPECT_NE(kept[0].text.find("\"" + file_.string() + "\" is not used"), std::string::npos) << kept[0].text;
}

TEST_F(SettingsFileTest, EmptyFileIsNotWellFormed) {
  WriteBytes(file_, "");
  EXPECT_EQ(QVLoadSettingsFile(env_, records_, file_), -1);
  EXPECT_EQ(env_.KeptLogMessages().size(), 1u);
}

TEST_F(SettingsFileTest, OtherRootCountsEveryRecordAsMissing) {
  MarkErrorHandling();
  ASSERT_EQ(env_.blocks.SetClientClearFlags(0x55), 1);
  WriteBytes(file_,
            "<Other><Nuvexa><DebugOptions><Image PermitSaving=\"1\"/></DebugOptions></Nuvexa></Other>");
  ASSERT_EQ(QVLoadSettingsFile(env_, records_, file_), 1);
  const SQVDebugOptions& debug = records_.debug;
  EXPECT_EQ(std::string(debug.defaultSavePath), PrivateDebugFolder());
  EXPECT_FALSE(fs::exists(PrivateDebugFolder())) << "made by the first image saved, not by the reader";
  EXPECT_EQ(debug.bPermitSaving, 0);
  // The ErrorHandling values keep their start values.
  EXPECT_EQ(debug.bCatchUnhandled, 7);
  EXPECT_EQ(debug.autoRestartDelayMs, 1234);
  EXPECT_EQ(debug.logFileLevel, 7);
  // The clean-up mask is stored also without its section.
  EXPECT_EQ(ClearFlags(), 0u);

  // Qelvar without Nuvexa is the same.
  MarkErrorHandling();
  WriteBytes(file_, "<Qelvar><DebugOptions><ErrorHandling LogFileLevel=\"3\"/></DebugOptions></Qelvar>");
  ASSERT_EQ(QVLoadSettingsFile(env_, records_, file_), 1);
  EXPECT_EQ(records_.debug.logFileLevel, 7);
}

TEST_F(SettingsFileTest, AutoRestartDelayIsHeldInMilliseconds) {
  struct Case {
    const char* section;
    int32_t held;
  } const cases[] = {
      {"<DebugOptions><ErrorHandling AutoRestartDelay=\"90\"/></DebugOptions>", 60000},
      {"<DebugOptions><ErrorHandling AutoRestartDelay=\"-5\"/></DebugOptions>", 0},
      {"<DebugOptions><ErrorHandling AutoRestartDelay=\"7\"/></DebugOptions>", 7000},
      {"<DebugOptions><ErrorHandling/></DebugOptions>", 2000},
      {"<DebugOptions><ErrorHandling AutoRestartDelay=\"soon\"/></DebugOptions>", 2000},
      {"<DebugOptions><ErrorHandling autorestartdelay=\"9\"/></DebugOptions>",
       2000},  // names are case-sensitive
      {"<DebugOptions/>", 1234},
  };
  for (const Case& c : cases) {
    MarkErrorHandling();
    ASSERT_EQ(Load(c.section), 1) << c.section;
    EXPECT_EQ(records_.debug.autoRestartDelayMs, c.held) << c.section;
  }
}

TEST_F(SettingsFileTest, ErrorHandlingValues) {
  MarkErrorHandling();
  ASSERT_EQ(Load("<DebugOptions><ErrorHandling CatchUnhandled=\"2\" SaveErrorDump=\"3\" "
                 "LogFileLevel=\"letters\" ShowErrorMessage=\"1\"/></DebugOptions>"),
            1);
  const SQVDebugOptions& debug = records_.debug;
  EXPECT_EQ(debug.bCatchUnhandled, 1);
  EXPECT_EQ(debug.saveErrorDump, kQVErrWrongParamContainer);
  EXPECT_EQ(debug.bShowErrorMessage, kQVErrNothingToDo);
  EXPECT_EQ(debug.logFileLevel, 0);  // not given, section there: the default
  EXPECT_EQ(debug.bAutoRestartOnError, kQVErrNothingToDo);
  EXPECT_EQ(debug.bLoadLastCalibOnAutoRestart, 1);

  MarkErrorHandling();
  ASSERT_EQ(Load("<DebugOptions><ErrorHandling LogFileLevel=\"-4\"/></DebugOptions>"), 1);
  EXPECT_EQ(records_.debug.logFileLevel, 0);
  ASSERT_EQ(Load("<DebugOptions><ErrorHandling LogFileLevel=\"5\"/></DebugOptions>"), 1);
  EXPECT_EQ(records_.debug.logFileLevel, 5);
}

TEST_F(SettingsFileTest, FirstMatchingSectionInDocumentOrderIsUsed) {
  ASSERT_EQ(Load("<DebugOptions><ErrorHandling LogFileLevel=\"2\"/></DebugOptions>"
                 "<DebugOptions><ErrorHandling LogFileLevel=\"9\"/></DebugOptions>"),
            1);
  EXPECT_EQ(records_.debug.logFileLevel, 2);
}

TEST_F(SettingsFileTest, ClientClearFlagsFromLetters) {
  struct Case {
    const char* section;
    uint32_t flags;
  } const cases[] = {
      {"<Maintenance><Client ClearRTData_AbsDisplay=\"rpx\"/></Maintenance>", 0x0A},
      {"<Maintenance><Client ClearRTData_AbsDisplay=\"CLS\"/></Maintenance>", 0x85},
      {"<Maintenance><Client ClearRTData_AbsDisplay=\"\"/></Maintenance>", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(env_.blocks.SetClientClearFlags(0x55), 1);
    ASSERT_EQ(Load(c.section), 1) << c.section;
    EXPECT_EQ(ClearFlags(), c.flags) << c.section;
  }
}

TEST(QVSettingsTextTest, MeshCullModeTextBecomesItsNumber) {
  EXPECT_EQ(QVMeshCullModeFromText("cw"), 2);
  EXPECT_EQ(QVMeshCullModeFromText("CCW"), 3);
  EXPECT_EQ(QVMeshCullModeFromText("Model"), 0);
  EXPECT_EQ(QVMeshCullModeFromText("none"), 1);
  EXPECT_EQ(QVMeshCullModeFromText(""), 1);
}

TEST_F(SettingsFileTest, PermitSavingNeedsAnExistingFolder) {
  const fs::path existing = Root() / "dbg";
  fs::create_directories(existing);
  WriteBytes(Root() / "a-file", "x");
  struct Case {
    std::string path;
    int32_t permit;
  } const cases[] = {
      {existing.string(), 1},
      {(Root() / "missing").string(), 0},
      {(Root() / "a-file").string(), 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load("<DebugOptions><DefaultSavePath Path=\"" + c.path +
                   "\"/><Image PermitSaving=\"1\"/></DebugOptions>"),
              1);
    EXPECT_EQ(records_.debug.bPermitSaving, c.permit) << c.path;
    EXPECT_EQ(std::string(records_.debug.defaultSavePath), c.path + "/");
  }
  // The private default folder is made by the first image saved, so saving
  // may be permitted there before it exists.
  ASSERT_EQ(Load("<DebugOptions><Image PermitSaving=\"1\"/></DebugOptions>"), 1);
  EXPECT_EQ(records_.debug.bPermitSaving, 1);
  EXPECT_EQ(std::string(records_.debug.defaultSavePath), PrivateDebugFolder());
}

TEST_F(SettingsFileTest, ReadingTheSettingsCreatesNoDebugImageFolder) {
  for (const char* text : {"<DebugOptions/>", "<DebugOptions><Image PermitSaving=\"1\"/></DebugOptions>"}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(Load(text), 1);
    EXPECT_EQ(std::string(records_.debug.defaultSavePath), PrivateDebugFolder());
    EXPECT_FALSE(fs::exists(CacheHome() / "Nuvexa/DebugImages"));
  }
}

TEST_F(SettingsFileTest, TheFirstDebugImageSavedCreatesThePrivateFolderOwnerOnly) {
  ASSERT_EQ(Load("<DebugOptions/>"), 1);
  EXPECT_EQ(QVEnsureDebugImageFolder(records_.debug), 0) << "saving is not permitted";
  EXPECT_FALSE(fs::exists(CacheHome() / "Nuvexa/DebugImages"));

  ASSERT_EQ(Load("<DebugOptions><Image PermitSaving=\"1\"/></DebugOptions>"), 1);
  EXPECT_EQ(QVEnsureDebugImageFolder(records_.debug), 1);
  EXPECT_TRUE(fs::is_directory(CacheHome() / "Nuvexa/DebugImages"));
  EXPECT_EQ(platform::testsupport::ModeOf(CacheHome() / "Nuvexa/DebugImages"), 0700u);
  // One an earlier run left looser is made private again.
  fs::permissions(CacheHome() / "Nuvexa/DebugImages", fs::perms(0755), fs::perm_options::replace);
  EXPECT_EQ(QVEnsureDebugImageFolder(records_.debug), 1);
  EXPECT_EQ(platform::testsupport::ModeOf(CacheHome() / "Nuvexa/DebugImages"), 0700u);

  // A folder the settings name is used as it is, never made.
  const fs::path named = Root() / "dbg";
  fs::create_directories(named);
  ASSERT_EQ(Load("<DebugOptions><DefaultSavePath Path=\"" + named.string() +
                 "\"/><Image PermitSaving=\"1\"/></DebugOptions>"),
            1);
  EXPECT_EQ(QVEnsureDebugImageFolder(records_.debug), 1);
  fs::remove(named);
  EXPECT_EQ(QVEnsureDebugImageFolder(records_.debug), -2);
  EXPECT_FALSE(fs::exists(named));
}

TEST_F(SettingsFileTest, DefaultSavePathForms) {
  const std::string documents = Documents().string();
  struct Case {
    const char* label;
    std::string attribute;
    std::string expected;
  } const cases[] = {
      {"relative below Documents", "Path=\"images\"", documents + "/images/"},
      {"relative with backslashes", "Path=\"dbg\\images\"", documents + "/dbg/images/"},
      {"absolute", "Path=\"/srv/dbg\"", "/srv/dbg/"},
      {"absolute with its slash", "Path=\"/srv/dbg/\"", "/srv/dbg/"},
      {"empty is the Documents folder", "Path=\"\"", documents + "/"},
      {"drive letter names nothing here", "Path=\"D:\\dbg\"", PrivateDebugFolder()},
      {"attribute missing", "", PrivateDebugFolder()},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Load("<DebugOptions><DefaultSavePath " + c.attribute + "/></DebugOptions>"), 1) << c.label;
    EXPECT_EQ(std::string(records_.debug.defaultSavePath), c.expected) << c.label;
    EXPECT_EQ(std::u16string(records_.debug.defaultSavePathW), platform::text::Utf8ToUtf16(c.expected))
        << c.label;
  }
  bool keptDriveMessage = false;
  for (const auto& message : env_.KeptLogMessages()) {
    keptDriveMessage = keptDriveMessage || message.text.find("D:\\dbg") != std::string::npos;
  }
  EXPECT_TRUE(keptDriveMessage);
}

TEST_F(SettingsFileTest, OtherDebugSwitches) {
  ASSERT_EQ(Load("<DebugOptions><Camera bShowStreamDuringCalib=\"1\"/><Calibration bLoadOnError=\"3\"/>"
                 "</DebugOptions>"),
            1);
  EXPECT_EQ(records_.debug.bShowStreamDuringCalib, 1);
  EXPECT_EQ(records_.debug.bLoadOnError, kQVErrNothingToDo);
  ASSERT_EQ(Load(""), 1);
  EXPECT_EQ(records_.debug.bShowStreamDuringCalib, 0);
  EXPECT_EQ(records_.debug.bLoadOnError, kQVErrNone);
}

TEST_F(SettingsFileTest, CompressionStartValuesAreTheDefaults) {
  ExpectCompressionDefaults("start values");
  // Every reading resets the record: a file without the section, or with an
  // empty one, gives the defaults again.
  for (const char* sections : {"", "<RuntimeOptions><Network><NCI/></Network></RuntimeOptions>",
                               "<RuntimeOptions><Network><NCI><DataCompression/></NCI></Network>"
                               "</RuntimeOptions>"}) {
    MarkCompression();
    ASSERT_EQ(Load(sections), 1) << sections;
    ExpectCompressionDefaults(sections);
  }
}

TEST_F(SettingsFileTest, CompressionMethodsAreHeldAsMethodBits) {
  struct Case {
    const char* attributes;
    int32_t methods;
    int32_t switches;  // bCommonUse, bPrecompressAbsDisplay and bPrecompressNetPresenter
  } const cases[] = {
      {"compressionMethods=\"6\"", 48, 1},   // LZO and chunked
      {"compressionMethods=\"5\"", 40, 1},   // zlib and chunked
      {"compressionMethods=\"1\"", 8, 1},    // zlib
      {"compressionMethods=\"2\"", 16, 1},   // LZO
      {"compressionMethods=\"3\"", 24, 1},   // LZO and zlib
      {"compressionMethods=\"7\"", 56, 1},   // all three
      {"compressionMethods=\"14\"", 48, 1},  // only the low three bits count
      {"compressionMethods=\"4\"", 0, 0},    // chunked alone: nothing
      {"compressionMethods=\"12\"", 0, 0},
      {"compressionMethods=\"0\"", 0, 0},
      {"compressionMethods=\"8\"", 0, 0},
      {"compressionMethods=\"-1\"", 56, 1},  // bits of the 32-bit value
      {"compressionMethods=\"lzo\"", 48, 1},
      {"compressionMethods=\"\"", 48, 1},
      {"", 48, 1},
      // A switch written as on is cleared as well.
      {"compressionMethods=\"4\" bCommonUse=\"1\" bPrecompressAbsDisplay=\"1\" "
       "bPrecompressNetPresenter=\"1\"",
       0, 0},
  };
  for (const Case& c : cases) {
    MarkCompression();
    ASSERT_EQ(LoadCompression(c.attributes), 1) << c.attributes;
    const SQVNciCompressionParam& param = records_.nciCompression;
    EXPECT_EQ(param.compressionMethods, c.methods) << c.attributes;
    EXPECT_EQ(param.bCommonUse, c.switches) << c.attributes;
    EXPECT_EQ(param.bPrecompressAbsDisplay, c.switches) << c.attributes;
    EXPECT_EQ(param.bPrecompressNetPresenter, c.switches) << c.attributes;
    // The calibration data switch is never cleared by the methods.
    EXPECT_EQ(param.bPrecompressAbsDisplayCalib, 1) << c.attributes;
  }

  // Switches written as off stay off whatever the methods.
  ASSERT_EQ(LoadCompression("compressionMethods=\"6\" bCommonUse=\"0\" bPrecompressAbsDisplayCalib=\"0\""),
            1);
  EXPECT_EQ(records_.nciCompression.bCommonUse, 0);
  EXPECT_EQ(records_.nciCompression.bPrecompressAbsDisplayCalib, 0);
  EXPECT_EQ(records_.nciCompression.bPrecompressAbsDisplay, 1);
  ASSERT_EQ(LoadCompression("compressionMethods=\"0\" bPrecompressAbsDisplayCalib=\"0\""), 1);
  EXPECT_EQ(records_.nciCompression.bPrecompressAbsDisplayCalib, 0);
}

TEST_F(SettingsFileTest, CompressionLimitsAndClamps) {
  struct Case {
    const char* attributes;
    int64_t dataLimit;
    int64_t minChunk;
    float factor;
    int32_t level;
  } const cases[] = {
      {"qUncompressedDataLimit=\"-1\"", 0, 10240, 1.0f, 3},
      {"qUncompressedDataLimit=\"0\"", 0, 10240, 1.0f, 3},
      {"qUncompressedDataLimit=\"2147483647\"", 2147483647, 10240, 1.0f, 3},
      {"qUncompressedDataLimit=\"2147483648\"", 256000, 10240, 1.0f, 3},  // not a 32-bit value
      {"qMinDataCompressionChunk=\"0\"", 256000, 10240, 1.0f, 3},
      {"qMinDataCompressionChunk=\"-5\"", 256000, 10240, 1.0f, 3},
      {"qMinDataCompressionChunk=\"1\"", 256000, 1, 1.0f, 3},
      {"qMinDataCompressionChunk=\"65536\"", 256000, 65536, 1.0f, 3},
      {"threadUseFactor=\"0.1\"", 256000, 10240, 0.2f, 3},
      {"threadUseFactor=\"0.2\"", 256000, 10240, 0.2f, 3},
      {"threadUseFactor=\"2.5\"", 256000, 10240, 2.5f, 3},
      {"threadUseFactor=\"7\"", 256000, 10240, 5.0f, 3},
      {"threadUseFactor=\"-1\"", 256000, 10240, 0.2f, 3},
      {"threadUseFactor=\"1,5\"", 256000, 10240, 1.0f, 3},  // a comma is no decimal point
      {"iCompressLevel=\"0\"", 256000, 10240, 1.0f, 1},
      {"iCompressLevel=\"6\"", 256000, 10240, 1.0f, 6},
      {"iCompressLevel=\"12\"", 256000, 10240, 1.0f, 9},
  };
  for (const Case& c : cases) {
    MarkCompression();
    ASSERT_EQ(LoadCompression(c.attributes), 1) << c.attributes;
    const SQVNciCompressionParam& param = records_.nciCompression;
    EXPECT_EQ(param.qUncompressedDataLimit, c.dataLimit) << c.attributes;
    EXPECT_EQ(param.qMinDataCompressionChunk, c.minChunk) << c.attributes;
    EXPECT_EQ(param.threadUseFactor, c.factor) << c.attributes;
    EXPECT_EQ(param.iCompressLevel, c.level) << c.attributes;
    EXPECT_EQ(param.compressionMethods, 48) << c.attributes;
  }
}

// The held options go to the compressor as they are. With compressionMethods
// 4 in the file nothing is compressed, even with a pool for chunked work and
// data that shrink well.
TEST_F(SettingsFileTest, CompressionMethods4InTheSettingsGivesNothingCompressed) {
  SQVWorkerPool pool;
  ASSERT_EQ(pool.Start(4), 1);
  int context = 0;
  const std::vector<uint8_t> data(300000, 0x5A);  // above the default limit

  const auto compress = [&](uint32_t* kind, CQVArrayT<uint8_t>& out) {
    const SQVNciCompressionParam& param = records_.nciCompression;
    ASSERT_GT(static_cast<int64_t>(data.size()), param.qUncompressedDataLimit);
    int32_t error = -1;
    ASSERT_EQ(QVCompressBuffer(out, kind, data.data(), data.size(), &pool, &context,
                               static_cast<uint32_t>(param.compressionMethods), param.iCompressLevel,
                               static_cast<uint64_t>(param.qMinDataCompressionChunk), param.threadUseFactor,
                               30000, &error),
              1);
    EXPECT_EQ(error, kQVErrNone);
  };

  ASSERT_EQ(LoadCompression("compressionMethods=\"4\""), 1);
  EXPECT_EQ(records_.nciCompression.compressionMethods, 0);
  EXPECT_EQ(records_.nciCompression.bCommonUse, 0);
  uint32_t kind = 99;
  CQVArrayT<uint8_t> out;
  compress(&kind, out);
  EXPECT_EQ(kind, kQVCompressStored);
  ASSERT_EQ(out.count, data.size());
  EXPECT_EQ(std::memcmp(out.buffer, data.data(), data.size()), 0);

  // The same data with the default methods come out as a chunked block.
  ASSERT_EQ(LoadCompression(""), 1);
  CQVArrayT<uint8_t> packed;
  compress(&kind, packed);
  EXPECT_EQ(kind, kQVCompressChunked);
  EXPECT_LT(packed.count, data.size());
  pool.Stop(5000);
}

TEST_F(SettingsFileTest, ByteOrderMarkAndLineEndsDoNotMatter) {
  WriteBytes(file_,
             "\xEF\xBB\xBF<Qelvar>\n<Nuvexa>\r\n<DebugOptions>\n<ErrorHandling LogFileLevel=\"4\"/>"
             "</DebugOptions></Nuvexa></Qelvar>");
  ASSERT_EQ(QVLoadSettingsFile(env_, records_, file_), 1);
  EXPECT_EQ(records_.debug.logFileLevel, 4);
}

}  // namespace
