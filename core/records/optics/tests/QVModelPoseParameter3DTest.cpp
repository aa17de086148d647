#include "core/records/optics/QVModelPoseParameter3D.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/xml/Document.h"

using platform::xml::Document;

namespace {

// A pose with every written field set to a value that decimal text cannot
// hold exactly.
SQVModelPoseParameter3D RichPose(int32_t readable) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.typ = 0;
  p.bFixLookAt = 5;
  p.width = 1920.123456;
  p.height = 1080.5;
  p.EyePoint = {0.1, -2.0 / 3.0, 1e-9, 1.0};
  p.ViewDir = {std::numbers::pi, 0.3, -1.0 / 7.0, 1.0};
  p.DevX = {1.0 / 3.0, 0.0, -0.0, 1.0};
  p.DevY = {1e-12, 12345.678901234, 2.5, 1.0};
  p.ViewSize = {1.7777777777, 1.0 / 9.0};
  p.Center = {0.51234567891, 0.49};
  p.DefDist = {100.125, 1.0 / 3.0};
  p.openAngle = std::numbers::pi / 3.0;
  p.borderPx = -7;
  p.bAvailable = 1;
  p.Error = {0.123456789, 2.5};
  p.Translation = {-1.0 / 3.0, 2.0 / 3.0, 1e5 / 7.0};
  p.Rotation = {0.01, -0.02, std::numbers::sqrt2};
  p.Addon = {std::numbers::pi / 5.0, 1.0 / 6.0};
  p.bReadable = readable;
  return p;
}

std::string WriteOne(const SQVModelPoseParameter3D& pose, int32_t indent = 0, int32_t blank = 0) {
  CQVModelPoseArray poses;
  poses.Append(&pose);
  std::string text;
  EXPECT_EQ(QVWriteModelPoseXmlText(text, poses, indent, blank), 1);
  return text;
}

// Reads the poses of a ModelPoseParameter3D element given as text inside a
// <Root> element.
int32_t ReadText(const std::string& body, CQVModelPoseArray& poses) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml("<Root>" + body + "</Root>").Ok()) << body;
  return QVReadModelPoseXml(poses, doc.Root());
}

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

}  // namespace

TEST(QVModelPoseParameter3DTest, ValidityUsesTheWidenedFloatBound) {
  struct Case {
    const char* what;
    double viewSizeX;
    double width;
    int32_t filled;
    int32_t valid;
  } cases[] = {
      {"double 1e-7 is below the float bound", 1e-7, 100, 1, 0},
      {"just above the float bound", 1.0000000117e-7, 100, 1, 1},
      {"negative extent counts by magnitude", -0.5, 100, 1, 1},
      {"zero width", 1.0, 0, 1, 0},
      {"not filled", 1.0, 100, 0, 0},
  };
  for (const Case& c : cases) {
    SQVModelPoseParameter3D p;
    p.bFilled = c.filled;
    p.width = c.width;
    p.height = 50;
    p.ViewSize = {c.viewSizeX, 1.0};
    EXPECT_EQ(p.IsValid(), c.valid) << c.what;
  }
}

TEST(QVModelPoseParameter3DTest, ReadableResolutionElementHasTheFileLines) {
  SQVModelPoseParameter3D p;
  p.bFilled = 1;
  p.bFixLookAt = 1;
  p.width = 1920;
  p.height = 1200;
  p.EyePoint = {0, 0, 500, 1};
  p.ViewDir = {0, 0, 0, 1};
  p.DevX = {1, 0, 0, 1};
  p.DevY = {0, 1, 0, 1};
  p.ViewSize = {2, 1.25};
  p.Center = {0.5, 0.5};
  p.DefDist = {100, 500};
  p.openAngle = std::numbers::pi;
  p.bReadable = 1;
  const std::string expected =
      "    <ModelPoseParameter3D>\n"
      "      <Resolution width=\"1920.00000\" height=\"1200.00000\" typ=\"0\" bFixLookAt=\"1\" "
      "bReadable=\"1\" >\n"
      "        <EyePoint  X=\"0.00000000\" Y=\"0.00000000\" Z=\"500.00000000\" />\n"
      "        <ViewDir   X=\"0.00000000\" Y=\"0.00000000\" Z=\"0.00000000\" />\n"
      "        <DevX      X=\"1.00000000\" Y=\"0.00000000\" Z=\"0.00000000\" />\n"
      "        <DevY      X=\"0.00000000\" Y=\"1.00000000\" Z=\"0.00000000\" />\n"
      "        <ViewSize  X=\"2.00000000\" Y=\"1.25000000\" />\n"
      "        <Center    X=\"0.50000000\" Y=\"0.50000000\" />\n"
      "        <DefDist   min=\"100.00000000\" def=\"500.00000000\" />\n"
      "        <Fisheye   openAngle=\"3.14159265\" borderPx=\"0\"/>\n"
      "        <CalcParam bAvailable=\"0\" />\n"
      "      </Resolution>\n"
      "    </ModelPoseParameter3D>\n";
  EXPECT_EQ(WriteOne(p), expected);
}

TEST(QVModelPoseParameter3DTest, LosslessFormWritesBitPatternsExceptSizeBorderAndError) {
  SQVModelPoseParameter3D p = RichPose(0);
  const std::string text = WriteOne(p, 4, 1);
  const std::string eye = "            <EyePoint  X=\"" + std::to_string(Bits(p.EyePoint.X)) + "\" Y=\"" +
                          std::to_string(Bits(p.EyePoint.Y)) + "\" Z=\"" +
                          std::to_string(Bits(p.EyePoint.Z)) + "\" />\n";
  EXPECT_NE(text.find(eye), std::string::npos) << text;
  EXPECT_EQ(text.rfind("\n        <ModelPoseParameter3D>\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("bFixLookAt=\"1\" bReadable=\"0\" >"), std::string::npos);
  EXPECT_NE(text.find("width=\"1920.12346\" height=\"1080.50000\""), std::string::npos);
  EXPECT_NE(text.find("borderPx=\"-7\"/>"), std::string::npos);
  EXPECT_NE(text.find("<Error       Avg=\"0.12345679\" Max=\"2.50000000\" />"), std::string::npos);
  EXPECT_NE(text.find("\n\n        </ModelPoseParameter3D>\n"), std::string::npos);
  EXPECT_NE(text.find("fovX=\"" + std::to_string(Bits(p.Addon.fovX)) + "\""), std::string::npos);
}

TEST(QVModelPoseParameter3DTest, LosslessRoundTripIsBitExact) {
  const SQVModelPoseParameter3D p = RichPose(0);
  CQVModelPoseArray poses;
  ASSERT_EQ(ReadText(WriteOne(p), poses), 1);
  ASSERT_EQ(poses.count, 1u);
  const SQVModelPoseParameter3D& q = poses[0];
  // Geometry comes back bit for bit.
  for (auto [a, b] : {std::pair{p.EyePoint, q.EyePoint}, std::pair{p.ViewDir, q.ViewDir},
                      std::pair{p.DevX, q.DevX}, std::pair{p.DevY, q.DevY}}) {
    EXPECT_EQ(Bits(a.X), Bits(b.X));
    EXPECT_EQ(Bits(a.Y), Bits(b.Y));
    EXPECT_EQ(Bits(a.Z), Bits(b.Z));
    EXPECT_EQ(b.W, 1.0);
  }
  EXPECT_EQ(Bits(q.ViewSize.X), Bits(p.ViewSize.X));
  EXPECT_EQ(Bits(q.ViewSize.Y), Bits(p.ViewSize.Y));
  EXPECT_EQ(Bits(q.Center.X), Bits(p.Center.X));
  EXPECT_EQ(Bits(q.Center.Y), Bits(p.Center.Y));
  EXPECT_EQ(Bits(q.DefDist.min), Bits(p.DefDist.min));
  EXPECT_EQ(Bits(q.DefDist.def), Bits(p.DefDist.def));
  EXPECT_EQ(Bits(q.openAngle), Bits(p.openAngle));
  EXPECT_EQ(Bits(q.Translation.Z), Bits(p.Translation.Z));
  EXPECT_EQ(Bits(q.Rotation.Z), Bits(p.Rotation.Z));
  EXPECT_EQ(Bits(q.Addon.fovX), Bits(p.Addon.fovX));
  EXPECT_EQ(Bits(q.Addon.fovRatio), Bits(p.Addon.fovRatio));
  EXPECT_EQ(q.borderPx, -7);
  EXPECT_EQ(q.bAvailable, 1);
  // Size keeps 5 decimals, Error 8 in both forms.
  EXPECT_DOUBLE_EQ(q.width, 1920.12346);
  EXPECT_DOUBLE_EQ(q.Error.Avg, 0.12345679);
  EXPECT_EQ(q.bFixLookAt, 1);
  EXPECT_EQ(q.bFilled, 1);
  EXPECT_EQ(q.bReadable, 0);
  EXPECT_EQ(q.bRotationMatrix, 0);
  EXPECT_EQ(q.RotationMatrix[0], 0.0);
}

TEST(QVModelPoseParameter3DTest, ReadableRoundTripKeepsEightDecimals) {
  const SQVModelPoseParameter3D p = RichPose(1);
  CQVModelPoseArray poses;
  ASSERT_EQ(ReadText(WriteOne(p), poses), 1);
  const SQVModelPoseParameter3D& q = poses[0];
  auto eightDecimals = [](double v) { return std::round(v * 1e8) / 1e8; };
  EXPECT_DOUBLE_EQ(q.EyePoint.Y, eightDecimals(p.EyePoint.Y));
  EXPECT_DOUBLE_EQ(q.ViewDir.X, eightDecimals(p.ViewDir.X));
  EXPECT_DOUBLE_EQ(q.DevY.Y, eightDecimals(p.DevY.Y));
  EXPECT_DOUBLE_EQ(q.Center.X, eightDecimals(p.Center.X));
  EXPECT_DOUBLE_EQ(q.Rotation.Z, eightDecimals(p.Rotation.Z));
  EXPECT_DOUBLE_EQ(q.Addon.fovRatio, eightDecimals(p.Addon.fovRatio));
  EXPECT_EQ(q.EyePoint.Z, 0.0);  // 1e-9 is below the eighth decimal
  EXPECT_EQ(q.bReadable, 1);
}

TEST(QVModelPoseParameter3DTest, WriterSkipsUnfilledPosesAndNothingForEmptyArray) {
  CQVModelPoseArray poses;
  std::string text = "keep";
  EXPECT_EQ(QVWriteModelPoseXmlText(text, poses, 0, 0), 0);
  EXPECT_EQ(text, "keep");

  SQVModelPoseParameter3D unfilled;
  poses.Append(&unfilled);
  text.clear();
  EXPECT_EQ(QVWriteModelPoseXmlText(text, poses, 0, 0), 1);
  EXPECT_EQ(text, "    <ModelPoseParameter3D>\n    </ModelPoseParameter3D>\n");
  EXPECT_EQ(QVWriteModelPoseXmlText(text, poses, 33, 0), -1);
}

// One Resolution element; the parts a case changes are passed in.
std::string Resolution(const std::string& head, const std::string& children) {
  return "<Resolution " + head + ">" + children + "</Resolution>";
}

const char* const kVectors =
    "<EyePoint X='0' Y='0' Z='1'/><ViewDir X='0' Y='0' Z='-1'/>"
    "<DevX X='1' Y='0' Z='0'/><DevY X='0' Y='1' Z='0'/>";

TEST(QVModelPoseParameter3DTest, ReaderRulesDecideWhichPosesAreKept) {
  const std::string ok = "width='1920' height='1080' bReadable='1'";
  struct Case {
    const char* what;
    std::string body;
    uint64_t stored;
  } cases[] = {
      {"plain readable pose", Resolution(ok, kVectors), 1},
      {"typ 2 is stored", Resolution(ok + " typ='2'", kVectors), 1},
      {"typ 3 is skipped", Resolution(ok + " typ='3'", kVectors), 0},
      {"typ -1 is skipped", Resolution(ok + " typ='-1'", kVectors), 0},
      {"width 0 is skipped", Resolution("width='0' height='10' bReadable='1'", kVectors), 0},
      {"missing height is skipped", Resolution("width='10' bReadable='1'", kVectors), 0},
      {"missing EyePoint is skipped",
       Resolution(ok, "<ViewDir X='0' Y='0' Z='-1'/><DevX X='1' Y='0' Z='0'/><DevY X='0' Y='1' Z='0'/>"), 0},
      {"EyePoint without Z is skipped",
       Resolution(ok,
                  "<EyePoint X='0' Y='0'/><ViewDir X='0' Y='0' Z='-1'/><DevX X='1' Y='0' Z='0'/>"
                  "<DevY X='0' Y='1' Z='0'/>"),
       0},
      {"ViewSize X 0 fails the final test", Resolution(ok, std::string(kVectors) + "<ViewSize X='0' Y='1'/>"),
       0},
      {"ViewSize without Y is skipped", Resolution(ok, std::string(kVectors) + "<ViewSize X='1'/>"), 0},
      {"Center without Y is skipped", Resolution(ok, std::string(kVectors) + "<Center X='0.5'/>"), 0},
      {"Fisheye without borderPx is skipped",
       Resolution(ok, std::string(kVectors) + "<Fisheye openAngle='3'/>"), 0},
      {"without bReadable decimals are not bit patterns", Resolution("width='1920' height='1080'", kVectors),
       0},
      {"two of one size leave one", Resolution(ok, kVectors) + Resolution(ok, kVectors), 1},
      {"two sizes leave two",
       Resolution(ok, kVectors) + Resolution("width='800' height='600' bReadable='1'", kVectors), 2},
  };
  for (const Case& c : cases) {
    CQVModelPoseArray poses;
    const int32_t result = ReadText("<ModelPoseParameter3D>" + c.body + "</ModelPoseParameter3D>", poses);
    EXPECT_EQ(poses.count, c.stored) << c.what;
    EXPECT_EQ(result, c.stored != 0 ? 1 : 0) << c.what;
  }
}

TEST(QVModelPoseParameter3DTest, ReaderFillsDefaultsForMissingOptionalParts) {
  CQVModelPoseArray poses;
  ASSERT_EQ(
      ReadText("<ModelPoseParameter3D>" + Resolution("width='1920' height='1080' bReadable='1'", kVectors) +
                   "</ModelPoseParameter3D>",
               poses),
      1);
  const SQVModelPoseParameter3D& p = poses[0];
  EXPECT_DOUBLE_EQ(p.ViewSize.X, 1.0);
  EXPECT_DOUBLE_EQ(p.ViewSize.Y, 0.5625);
  EXPECT_DOUBLE_EQ(p.Center.X, 0.5);
  EXPECT_DOUBLE_EQ(p.Center.Y, 0.5);
  EXPECT_DOUBLE_EQ(p.openAngle, std::numbers::pi);
  EXPECT_EQ(p.borderPx, 0);
  EXPECT_EQ(p.bAvailable, 0);
  EXPECT_EQ(p.Addon.fovX, 0.0);
  EXPECT_EQ(p.DefDist.min, 0.0);

  // Portrait: the width side gets the ratio.
  ASSERT_EQ(
      ReadText("<ModelPoseParameter3D>" + Resolution("width='600' height='800' bReadable='1'", kVectors) +
                   "</ModelPoseParameter3D>",
               poses),
      1);
  EXPECT_DOUBLE_EQ(poses[0].ViewSize.X, 0.75);
  EXPECT_DOUBLE_EQ(poses[0].ViewSize.Y, 1.0);
}

TEST(QVModelPoseParameter3DTest, LaterPoseOfTheSameSizeReplacesTheEarlier) {
  CQVModelPoseArray poses;
  const std::string ok = "width='1920' height='1080' bReadable='1'";
  ReadText("<ModelPoseParameter3D>" + Resolution(ok, std::string(kVectors) + "<Center X='0.1' Y='0.5'/>") +
               Resolution(ok, std::string(kVectors) + "<Center X='0.9' Y='0.5'/>") +
               "</ModelPoseParameter3D>",
           poses);
  ASSERT_EQ(poses.count, 1u);
  EXPECT_DOUBLE_EQ(poses[0].Center.X, 0.9);
}

TEST(QVModelPoseParameter3DTest, CalibrationResultNeedsTranslationAndRotation) {
  const std::string ok = "width='1920' height='1080' bReadable='1'";
  CQVModelPoseArray poses;
  ReadText("<ModelPoseParameter3D>" +
               Resolution(ok, std::string(kVectors) +
                                  "<CalcParam bAvailable='1'/><Translation X='1' Y='2' Z='3'/>"
                                  "<Addon fovX='1' fovRatio='2'/><Error Avg='0.5' Max='1.5'/>") +
               "</ModelPoseParameter3D>",
           poses);
  ASSERT_EQ(poses.count, 1u);
  EXPECT_EQ(poses[0].bAvailable, 0);
  EXPECT_EQ(poses[0].Translation.X, 0.0);
  EXPECT_DOUBLE_EQ(poses[0].Error.Max, 1.5);  // read in every case

  ReadText(
      "<ModelPoseParameter3D>" +
          Resolution(ok, std::string(kVectors) + "<CalcParam bAvailable='1'/><Translation X='1' Y='2' Z='3'/>"
                                                 "<Rotation X='0.1' Y='0.2' Z='0.3'/>") +
          "</ModelPoseParameter3D>",
      poses);
  ASSERT_EQ(poses.count, 1u);
  EXPECT_EQ(poses[0].bAvailable, 1);
  EXPECT_DOUBLE_EQ(poses[0].Translation.Z, 3.0);
  EXPECT_DOUBLE_EQ(poses[0].Addon.fovX, std::numbers::pi / 4.0);
  EXPECT_DOUBLE_EQ(poses[0].Addon.fovRatio, 1.0);
}

TEST(QVModelPoseParameter3DTest, ReaderEmptiesTheArrayWhenThereIsNothingToRead) {
  CQVModelPoseArray poses;
  SQVModelPoseParameter3D old = RichPose(1);
  poses.Append(&old);
  EXPECT_EQ(QVReadModelPoseXml(poses, platform::xml::Node()), 0);
  EXPECT_EQ(poses.count, 0u);
  poses.Append(&old);
  EXPECT_EQ(ReadText("<Other/>", poses), 0);
  EXPECT_EQ(poses.count, 0u);
  EXPECT_EQ(ReadText("<ModelPoseParameter3D/>", poses), 0);
}

TEST(QVModelPoseParameter3DTest, ExportedRecordCarriesThePoseFieldsAtTheirOffsets) {
  const SQVModelPoseParameter3D p = RichPose(1);
  SQVUMA_PerspViewProjectPoseParam out;
  std::memset(&out, 0xAB, sizeof out);
  ASSERT_TRUE(ConvertPoseToPerspView(p, &out));
  unsigned char raw[272];
  std::memcpy(raw, &out, sizeof raw);
  auto dbl = [&](size_t offset) {
    double v;
    std::memcpy(&v, raw + offset, sizeof v);
    return v;
  };
  auto i32 = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, raw + offset, sizeof v);
    return v;
  };
  EXPECT_EQ(i32(0), 1);
  EXPECT_EQ(i32(8), 5);
  EXPECT_EQ(dbl(12), p.width);
  EXPECT_EQ(dbl(20), p.height);
  EXPECT_EQ(dbl(28 + 8), p.EyePoint.Y);
  EXPECT_EQ(dbl(60), p.ViewDir.X);
  EXPECT_EQ(dbl(124 + 8), p.DevY.Y);
  EXPECT_EQ(dbl(164), p.ViewSize.Y);
  EXPECT_EQ(dbl(172), p.Center.X);
  EXPECT_EQ(dbl(188), p.openAngle);
  EXPECT_EQ(i32(196), -7);
  EXPECT_EQ(i32(200), 1);
  EXPECT_EQ(dbl(204), p.Error.Avg);
  EXPECT_EQ(dbl(220), p.Translation.X);
  EXPECT_EQ(dbl(244 + 16), p.Rotation.Z);
  EXPECT_EQ(i32(268), 0);

  // Without a calibration result the calibration vectors are zero; back
  // again, what the exported record does not carry is lost.
  SQVModelPoseParameter3D noCalc = p;
  noCalc.bAvailable = 0;
  ASSERT_TRUE(ConvertPoseToPerspView(noCalc, &out));
  const double translationX = out.Translation.X;  // a packed field: read by value
  EXPECT_EQ(translationX, 0.0);
  SQVModelPoseParameter3D back;
  EXPECT_EQ(back.FromPerspViewPose(&out), 1);
  EXPECT_EQ(back.EyePoint.Y, p.EyePoint.Y);
  EXPECT_EQ(back.Center.Y, p.Center.Y);
  EXPECT_EQ(back.DefDist.min, 0.0);
  EXPECT_EQ(back.Addon.fovX, 0.0);
  EXPECT_EQ(back.bReadable, 0);
  EXPECT_EQ(back.Error.Max, p.Error.Max);
}

TEST(QVModelPoseParameter3DTest, InvalidPoseGivesAnAllZeroExportedRecord) {
  SQVModelPoseParameter3D p = RichPose(1);
  p.width = 0;
  SQVUMA_PerspViewProjectPoseParam out;
  std::memset(&out, 0xAB, sizeof out);
  EXPECT_TRUE(ConvertPoseToPerspView(p, &out));
  const unsigned char zero[272] = {};
  EXPECT_EQ(std::memcmp(&out, zero, sizeof zero), 0);
  EXPECT_FALSE(ConvertPoseToPerspView(p, nullptr));
}

TEST(QVModelPoseParameter3DTest, LookAtPointIsScaledByEyeDistance) {
  struct Case {
    double eyeZ;
    double lookAtZ;
  } cases[] = {{10.0, 10.0 - 10.0}, {0.0, -1000.0}, {0.5, -0.5}};
  for (const Case& c : cases) {
    SQVModelPoseParameter3D p;
    p.bFilled = 1;
    p.width = p.height = 100;
    p.ViewSize = {1, 1};
    p.EyePoint = {0, 0, c.eyeZ, 1};
    p.ViewDir = {0, 0, -1, 1};
    EXPECT_EQ(p.MakeLookAt(1), 1);
    EXPECT_EQ(p.bFixLookAt, 1);
    EXPECT_DOUBLE_EQ(p.ViewDir.Z, c.lookAtZ) << c.eyeZ;
    // Already in the look-at form: unchanged.
    EXPECT_EQ(p.MakeLookAt(1), 1);
    EXPECT_DOUBLE_EQ(p.ViewDir.Z, c.lookAtZ);
  }
  SQVModelPoseParameter3D invalid;
  EXPECT_EQ(invalid.MakeLookAt(1), 0);
}

// ---------------------------------------------------------------------------
// The document writer

namespace {

// Element names with their attribute names in document order, one line per
// element, for comparing the shape of two elements.
std::string Shape(platform::xml::Node element) {
  std::string out(element.Name());
  for (const platform::xml::AttributeEntry& a : element.Attributes()) out += " " + a.name;
  out += "\n";
  for (platform::xml::Node child : element.ChildElements()) out += Shape(child);
  return out;
}

}  // namespace

TEST(QVModelPoseParameter3DTest, DomWriterWritesValidPosesInBitFormWithError) {
  CQVModelPoseArray poses;
  SQVModelPoseParameter3D calibrated = RichPose(1);  // its own form is ignored
  SQVModelPoseParameter3D invalid = RichPose(0);
  invalid.width = 0;
  SQVModelPoseParameter3D plain = RichPose(0);
  plain.bAvailable = 0;
  plain.width = 800;
  plain.Error = {0.25, 0.75};
  poses.Append(&calibrated);
  poses.Append(&invalid);
  poses.Append(&plain);
  Document doc;
  platform::xml::Node root = doc.AppendElement("Display");
  ASSERT_EQ(QVWriteModelPoseXmlDom(root, poses), 1);
  platform::xml::Node element = root.LastChild();
  ASSERT_EQ(element.Name(), "ModelPoseParameter3D");

  std::vector<platform::xml::Node> written;
  for (platform::xml::Node res : element.ChildElements()) written.push_back(res);
  ASSERT_EQ(written.size(), 2u);
  platform::xml::Node first = written[0];
  EXPECT_EQ(first.Attribute("bReadable"), "0");
  EXPECT_EQ(first.Attribute("bFixLookAt"), "5");  // as stored
  EXPECT_EQ(first.Attribute("width"), "1920.123456");
  EXPECT_EQ(first.FirstChildElement("EyePoint").Attribute("Y"), std::to_string(Bits(calibrated.EyePoint.Y)));
  EXPECT_EQ(first.FirstChildElement("Fisheye").Attribute("borderPx"), "-7");
  EXPECT_EQ(first.FirstChildElement("Error").Attribute("Avg"), "0.123456789");
  EXPECT_EQ(first.LastChild().Name(), "Error");
  // Without a calibration result: no Translation, Rotation or Addon, but Error.
  EXPECT_FALSE(written[1].FirstChildElement("Translation"));
  EXPECT_FALSE(written[1].FirstChildElement("Addon"));
  EXPECT_EQ(written[1].FirstChildElement("CalcParam").Attribute("bAvailable"), "0");
  EXPECT_EQ(written[1].FirstChildElement("Error").Attribute("Max"), "0.75");
}

TEST(QVModelPoseParameter3DTest, DomWriterOutputReadsBackBitExact) {
  CQVModelPoseArray poses;
  const SQVModelPoseParameter3D p = RichPose(1);
  SQVModelPoseParameter3D second = RichPose(0);
  second.width = 640.25;
  second.height = 1.0 / 3.0;
  second.typ = kQVPoseClipWindow;
  poses.Append(&p);
  poses.Append(&second);
  Document doc;
  platform::xml::Node root = doc.AppendElement("Camera");
  ASSERT_EQ(QVWriteModelPoseXmlDom(root, poses), 1);
  // Through the saved text, as the device file carries it.
  Document reread;
  ASSERT_TRUE(reread.LoadXml(doc.Xml()).Ok());
  CQVModelPoseArray back;
  ASSERT_EQ(QVReadModelPoseXml(back, reread.Root()), 1);
  ASSERT_EQ(back.count, 2u);
  for (uint64_t i = 0; i < 2; ++i) {
    SQVModelPoseParameter3D expected = poses[i];
    // What the element does not carry, and what the reader sets; bFixLookAt
    // keeps its stored value.
    expected.bReadable = 0;
    expected.EyePoint.W = expected.ViewDir.W = expected.DevX.W = expected.DevY.W = 1.0;
    EXPECT_EQ(std::memcmp(&back[i], &expected, sizeof expected), 0) << i;
  }
}

TEST(QVModelPoseParameter3DTest, DomWriterHasTheShapeOfTheTextWriter) {
  for (int32_t available : {0, 1}) {
    SQVModelPoseParameter3D p = RichPose(0);
    p.bAvailable = available;
    CQVModelPoseArray poses;
    poses.Append(&p);
    Document fromText;
    ASSERT_TRUE(fromText.LoadXml("<Root>" + WriteOne(p) + "</Root>").Ok());
    Document fromDom;
    platform::xml::Node root = fromDom.AppendElement("Root");
    ASSERT_EQ(QVWriteModelPoseXmlDom(root, poses), 1);

    platform::xml::Node t = fromText.Root().FirstChildElement();
    platform::xml::Node d = root.FirstChildElement();
    std::string expected = Shape(t);
    // The text writer leaves Error out without a calibration result.
    if (available == 0) expected += "Error Avg Max\n";
    EXPECT_EQ(Shape(d), expected) << available;
    // The bit patterns are the same texts.
    platform::xml::Node tr = t.FirstChildElement();
    platform::xml::Node dr = d.FirstChildElement();
    for (const char* name :
         {"EyePoint", "ViewDir", "DevX", "DevY", "ViewSize", "Center", "DefDist", "Fisheye"}) {
      EXPECT_EQ(tr.FirstChildElement(name).Attributes(), dr.FirstChildElement(name).Attributes()) << name;
    }
  }
}

TEST(QVModelPoseParameter3DTest, DomWriterCreatesNothingWithoutPosesOrParent) {
  CQVModelPoseArray poses;
  Document doc;
  platform::xml::Node root = doc.AppendElement("Root");
  EXPECT_EQ(QVWriteModelPoseXmlDom(root, poses), 0);
  EXPECT_FALSE(root.FirstChild());

  SQVModelPoseParameter3D unfilled = RichPose(0);
  unfilled.bFilled = 0;
  poses.Append(&unfilled);
  EXPECT_EQ(QVWriteModelPoseXmlDom(platform::xml::Node(), poses), 0);
  EXPECT_EQ(QVWriteModelPoseXmlDom(root, poses), 1);
  EXPECT_EQ(root.Xml(), "<Root><ModelPoseParameter3D/></Root>");

  // A node that takes no children, and a value no text can hold.
  platform::xml::Node text = root.AppendText("t");
  SQVModelPoseParameter3D valid = RichPose(0);
  poses.Append(&valid);
  EXPECT_EQ(QVWriteModelPoseXmlDom(text, poses), -1);
  poses[1].Error.Avg = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(QVWriteModelPoseXmlDom(root, poses), -1);
}
