#include "core/records/optics/QVDeviceOpticsParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;
using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;
using platform::xml::Node;

TEST(QVDeviceOpticsParamTest, FParamSelectsThePartsOfExtendedParameter) {
  struct Case {
    int32_t fParam;
    const char* xml;
  } cases[] = {
      {0, "<D><ExtendedParameter fParam=\"0\"/></D>"},
      {1, "<D><ExtendedParameter fParam=\"1\"><ImageCenter X=\"0.25\" Y=\"0.5\"/></ExtendedParameter></D>"},
      {2, "<D><ExtendedParameter fParam=\"2\"><DevicePos Z=\"-3.125\"/></ExtendedParameter></D>"},
      {7,
       "<D><ExtendedParameter fParam=\"7\"><ImageCenter X=\"0.25\" Y=\"0.5\"/><DevicePos Z=\"-3.125\"/>"
       "</ExtendedParameter></D>"},
  };
  for (const Case& c : cases) {
    SQVExtendedParameter p;
    p.fParam = c.fParam;
    p.ImageCenter = {0.25, 0.5};
    p.DevicePos = {10.0, 20.0, -3.125};
    Document doc;
    Node root = doc.AppendElement("D");
    EXPECT_EQ(QVWriteExtendedParameterXml(p, root), 1) << c.fParam;
    EXPECT_EQ(root.Xml(), c.xml) << c.fParam;
  }
  EXPECT_EQ(QVWriteExtendedParameterXml(SQVExtendedParameter{}, Node()), 0);
}

TEST(QVDeviceOpticsParamTest, ExternParameterWritesOnlyTheNamesThatAreSet) {
  struct Case {
    const char* what;
    const char* pose;
    const char* intrinsic;
    const char* x;
    const char* y;
    const char* xml;
  } cases[] = {
      {"no names", "", "", "", "", "<D><ExternParameter fExtParam=\"9\"/></D>"},
      {"only y displacement", "", "", "", "/d/y.txt",
       "<D><ExternParameter fExtParam=\"9\"><DisplacementFile X=\"\" Y=\"/d/y.txt\"/></ExternParameter></D>"},
      {"all names", "/p.cal", "/i.xml", "/x.txt", "/y.txt",
       "<D><ExternParameter fExtParam=\"9\"><PoseFile name=\"/p.cal\"/><IntrinsicFile name=\"/i.xml\"/>"
       "<DisplacementFile X=\"/x.txt\" Y=\"/y.txt\"/></ExternParameter></D>"},
  };
  for (const Case& c : cases) {
    SQVExternParameter p;
    p.fExtParam = 9;
    CopyText(p.PoseFile, c.pose);
    CopyText(p.IntrinsicFile, c.intrinsic);
    CopyText(p.DisplacementFileX, c.x);
    CopyText(p.DisplacementFileY, c.y);
    Document doc;
    Node root = doc.AppendElement("D");
    EXPECT_EQ(QVWriteExternParameterXml(p, root), 1) << c.what;
    EXPECT_EQ(root.Xml(), c.xml) << c.what;
  }
  Document doc;
  EXPECT_EQ(QVWriteExternParameterXml(SQVExternParameter{}, Node()), 0);
  EXPECT_EQ(QVWriteExternParameterXml(SQVExternParameter{}, doc.AppendElement("D").AppendText("t")), -1);
}

// ---------------------------------------------------------------------------
// Files named by the external parameters

class QVExternFilesTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    logPath_ = Root() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(1);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    TempFolderTest::TearDown();
  }

  std::string Put(const std::string& name, const std::string& bytes) {
    const auto path = Root() / name;
    WriteBytes(path, bytes);
    return path.string();
  }

  std::filesystem::path logPath_;
};

TEST_F(QVExternFilesTest, CheckFilesDropsUnreadableNamesAndLogsThem) {
  SQVExternParameter p;
  const std::string missingPose = (Root() / "gone" / "projector.cal").string();
  CopyText(p.PoseFile, missingPose);
  CopyText(p.IntrinsicFile, Put("intrinsics.xml", "<R/>"));
  CopyText(p.DisplacementFileY, Root().string());  // a folder is no file
  EXPECT_EQ(p.CheckFiles(), 0);
  EXPECT_EQ(TextOf(p.PoseFile), "");
  EXPECT_EQ(TextOf(p.IntrinsicFile), (Root() / "intrinsics.xml").string());
  EXPECT_EQ(TextOf(p.DisplacementFileX), "");
  EXPECT_EQ(TextOf(p.DisplacementFileY), "");
  const std::string log = ReadBytes(logPath_);
  EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
  EXPECT_NE(log.find(missingPose), std::string::npos) << log;
  EXPECT_NE(log.find(Root().string() + "\""), std::string::npos) << log;

  // Nothing to drop: 1, and nothing more is logged.
  const std::string before = ReadBytes(logPath_);
  EXPECT_EQ(p.CheckFiles(), 1);
  EXPECT_EQ(TextOf(p.IntrinsicFile), (Root() / "intrinsics.xml").string());
  SQVExternParameter none;
  EXPECT_EQ(none.CheckFiles(), 1);
  EXPECT_EQ(ReadBytes(logPath_), before);
}

namespace {

// A displacement file as the multi-projector calibration writes it.
std::string DisplacementText(int32_t w, const std::vector<std::vector<double>>& rows,
                             const char* width = nullptr, const char* height = nullptr) {
  std::string text = (width != nullptr ? std::string(width) : std::to_string(w)) + "\r\n" +
                     (height != nullptr ? std::string(height) : std::to_string(rows.size())) + "\r\n";
  for (const auto& row : rows) {
    for (double v : row) {
      char buf[32];
      if (v == -1.0) {
        text += "-1 ";
      } else {
        std::snprintf(buf, sizeof buf, "%1.9f ", v);
        text += buf;
      }
    }
    text += "\r\n";
  }
  return text;
}

float Sample(const SQVImgBuffer& map, int32_t x, int32_t y, int32_t c) {
  float v = 0.0f;
  const SQVImgFrame* frame = map.GetFrame(0);
  std::memcpy(&v,
              frame->pData + static_cast<size_t>(y) * map.fmt.BytPerLn +
                  (static_cast<size_t>(x) * map.fmt.ChnPerPx + c) * sizeof(float),
              sizeof v);
  return v;
}

// Every sample of frame 0 (float rows carry no padding).
void FillFloats(SQVImgBuffer& map, float value) {
  SQVImgFrame* frame = map.GetFrame(0);
  for (uint32_t i = 0; i + sizeof value <= frame->qBytes; i += sizeof value) {
    std::memcpy(frame->pData + i, &value, sizeof value);
  }
}

}  // namespace

TEST_F(QVExternFilesTest, DisplacementHeaderAndRowChecks) {
  const std::vector<std::vector<double>> rows(12, std::vector<double>(64, -1.0));
  const std::string valid = DisplacementText(64, rows);
  struct Case {
    const char* what;
    std::string content;
    int32_t result;
  } cases[] = {
      {"as written", valid, 1},
      {"width line 64 with CR", "64\r\n12\r\n" + valid.substr(valid.find("\n", 4) + 1), 1},
      {"width line 64 without CR", "64\n12\r\n" + valid.substr(valid.find("\n", 4) + 1), 0},
      {"width line padded", "064\n012\n" + valid.substr(valid.find("\n", 4) + 1), 1},
      {"other width", DisplacementText(64, rows, "65"), 0},
      {"other height", DisplacementText(64, rows, nullptr, "11"), 0},
      {"width not a number", DisplacementText(64, rows, "abc"), 0},
      {"one row short",
       DisplacementText(64, std::vector<std::vector<double>>(11, std::vector<double>(64, -1.0)), nullptr,
                        "12"),
       0},
      {"last row without line end", valid.substr(0, valid.size() - 2), 1},
      {"empty file", "", 0},
  };
  for (int32_t fill : {0, 1}) {
    for (const Case& c : cases) {
      SQVExternParameter p;
      CopyText(p.DisplacementFileX, Put("x.txt", c.content));
      SQVImgBuffer map;
      EXPECT_EQ(QVReadDisplacementFile(p, map, 64, 12, 1, fill, 0), c.result) << c.what << " fill " << fill;
    }
  }
  SQVExternParameter p;
  CopyText(p.DisplacementFileX, Put("x.txt", valid));
  SQVImgBuffer map;
  EXPECT_EQ(QVReadDisplacementFile(p, map, 64, 12, 0, 1, 0), 0) << "no y file named";
  EXPECT_EQ(QVReadDisplacementFile(p, map, 0, 12, 1, 1, 0), 0);
  EXPECT_EQ(QVReadDisplacementFile(p, map, 64, -1, 1, 0, 0), 0);
  CopyText(p.DisplacementFileX, (Root() / "missing.txt").string());
  EXPECT_EQ(QVReadDisplacementFile(p, map, 64, 12, 1, 0, 0), 0);
}

TEST_F(QVExternFilesTest, DisplacementValuesGoIntoTheMap) {
  // 4 x 2, every value absent but pixel (2, 1). The header lines are padded
  // to the three characters the reader needs.
  SQVExternParameter p;
  CopyText(p.DisplacementFileX,
           Put("x.txt", DisplacementText(4, {{-1, -1, -1, -1}, {-1, -1, 0.875, -1}}, "004", "002")));
  CopyText(p.DisplacementFileY,
           Put("y.txt", DisplacementText(4, {{-1, -1, -1, -1}, {-1, -1, 0.25, -1}}, "004", "002")));
  SQVImgBuffer map;
  ASSERT_EQ(QVReadDisplacementFile(p, map, 4, 2, 1, 1, 0), 1);
  ASSERT_EQ(QVReadDisplacementFile(p, map, 4, 2, 0, 1, 0), 1);
  EXPECT_EQ(map.fmt.tImage, kQVImgFloatBGR);
  EXPECT_EQ(map.GetFrame(0)->tFill, 1);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      if (x == 2 && y == 1) {
        EXPECT_FLOAT_EQ(Sample(map, x, y, 0), 0.875f * 4 - 2);
        EXPECT_FLOAT_EQ(Sample(map, x, y, 1), 0.25f * 2 - 1);
        EXPECT_EQ(Sample(map, x, y, 2), 2.0f);
      } else {
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(Sample(map, x, y, c), 0.0f) << x << "," << y;
      }
    }
  }
}

TEST_F(QVExternFilesTest, DisplacementIntoAnExistingMapKeepsItsOtherValues) {
  SQVImgFormat format;
  ASSERT_EQ(format.Init(10, 100, kQVImgFloatBGRA, nullptr, 0, 0, 0, 0), 1);
  SQVImgBuffer map;
  ASSERT_EQ(map.Create(&format, 1), 1);
  FillFloats(map, 7.0f);
  std::vector<std::vector<double>> rows(100, std::vector<double>(10, -1.0));
  rows[0][3] = 0.25;
  SQVExternParameter p;
  CopyText(p.DisplacementFileY, Put("y.txt", DisplacementText(10, rows)));
  ASSERT_EQ(QVReadDisplacementFile(p, map, 10, 100, 0, 1, kQVDisplacementFlipY), 1);
  EXPECT_EQ(map.fmt.tImage, kQVImgFloatBGRA) << "a usable map is not rebuilt";
  EXPECT_FLOAT_EQ(Sample(map, 3, 0, 1), 75.0f);
  EXPECT_EQ(Sample(map, 3, 0, 0), 7.0f);
  EXPECT_EQ(Sample(map, 3, 0, 2), 8.0f);
  EXPECT_EQ(Sample(map, 3, 0, 3), 7.0f);
  EXPECT_EQ(Sample(map, 4, 0, 1), 7.0f);

  // Without the flag the same value counts from the top.
  ASSERT_EQ(QVReadDisplacementFile(p, map, 10, 100, 0, 1, 0), 1);
  EXPECT_FLOAT_EQ(Sample(map, 3, 0, 1), 25.0f);

  // A map of another size is rebuilt, cleared.
  SQVImgBuffer other;
  ASSERT_EQ(format.Init(20, 100, kQVImgFloatBGR, nullptr, 0, 0, 0, 0), 1);
  ASSERT_EQ(other.Create(&format, 1), 1);
  FillFloats(other, 7.0f);
  ASSERT_EQ(QVReadDisplacementFile(p, other, 10, 100, 0, 1, 0), 1);
  EXPECT_EQ(other.fmt.Width, 10);
  EXPECT_EQ(Sample(other, 4, 0, 1), 0.0f);
}

TEST_F(QVExternFilesTest, DisplacementTokensAndBounds) {
  // Columns follow single spaces, an empty token included; a token of one
  // character or one that does not convert gives no value.
  std::string content = "010\r\n002\r\n";
  content += "0.5  0.25 ab 1 +0.125 -1 -1 -1 0.75 0.5\r\n";  // 11 tokens: the last is beyond W
  content += "\r\n";                                         // a row without values
  SQVExternParameter p;
  CopyText(p.DisplacementFileX, Put("x.txt", content));
  SQVImgBuffer map;
  ASSERT_EQ(QVReadDisplacementFile(p, map, 10, 2, 1, 1, 0), 1);
  const float expected[10] = {0.5f * 10 - 0, 0, 0.25f * 10 - 2, 0, 0, 0.125f * 10 - 5, 0, 0, 0,
                              0.75f * 10 - 9};
  const float counted[10] = {1, 0, 1, 0, 0, 1, 0, 0, 0, 1};
  for (int32_t x = 0; x < 10; ++x) {
    EXPECT_FLOAT_EQ(Sample(map, x, 0, 0), expected[x]) << x;
    EXPECT_EQ(Sample(map, x, 0, 2), counted[x]) << x;
    EXPECT_EQ(Sample(map, x, 1, 2), 0.0f) << x;
  }

  // A file larger than W x H values can fill is refused unread.
  std::vector<std::vector<double>> rows(10, std::vector<double>(10, 0.123456789));
  const std::string valid = DisplacementText(10, rows);
  CopyText(p.DisplacementFileX, Put("big.txt", valid + std::string(4096, ' ')));
  EXPECT_EQ(QVReadDisplacementFile(p, map, 10, 10, 1, 0, 0), 0);
  CopyText(p.DisplacementFileX, Put("ok.txt", valid + std::string(64, ' ')));
  EXPECT_EQ(QVReadDisplacementFile(p, map, 10, 10, 1, 0, 0), 1);
  // A size no map can have.
  EXPECT_EQ(QVReadDisplacementFile(p, map, 100000, 100000, 1, 0, 0), 0);
}
