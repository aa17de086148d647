#include "core/records/optics/QVCamSpaceConvertParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;
using platform::xml::Node;

namespace {

SQVCamSpaceConvertParam Conversion(int32_t width, int32_t height, const char* map) {
  SQVCamSpaceConvertParam c;
  c.tConvert = kQVCamConvertMapFile;
  c.width = width;
  c.height = height;
  c.dstWidth = 4096;
  c.dstHeight = 2048;
  CopyText(c.dstName, "Dome");
  CopyText(c.mapFile, map);
  return c;
}

int32_t ReadText(const std::string& body, CQVCamSpaceConvertArray& conversions) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml("<Camera>" + body + "</Camera>").Ok()) << body;
  return QVReadCameraSpaceConvertXml(conversions, doc.Root());
}

std::string Param(const std::string& head, const std::string& children) {
  return "<ConvertParam " + head + ">" + children + "</ConvertParam>";
}

const char* const kHead = "tConvert='1' width='1920' height='1080'";
const char* const kDim = "<DimDst width='4096' height='2048'/>";
const char* const kMap = "<MapFile name='/maps/cam.pfm'/>";

}  // namespace

TEST(QVCamSpaceConvertParamTest, WriterWritesValidConversionsAndReadsBack) {
  CQVCamSpaceConvertArray conversions;
  const SQVCamSpaceConvertParam a = Conversion(1920, 1080, "/maps/a.pfm");
  SQVCamSpaceConvertParam noDestination = Conversion(1280, 720, "/maps/b.pfm");
  noDestination.dstWidth = 0;
  SQVCamSpaceConvertParam unnamed = Conversion(640, 480, "/maps/c.pfm");
  std::memset(unnamed.dstName, 0, sizeof unnamed.dstName);
  conversions.Append(&a);
  conversions.Append(&noDestination);
  conversions.Append(&unnamed);

  Document doc;
  Node camera = doc.AppendElement("Camera");
  ASSERT_EQ(QVWriteCameraSpaceConvertXml(camera, conversions), 1);
  EXPECT_EQ(
      camera.Xml(),
      "<Camera><CameraSpaceConvertParameter>"
      "<ConvertParam tConvert=\"1\" width=\"1920\" height=\"1080\"><DimDst width=\"4096\" height=\"2048\"/>"
      "<DescDst name=\"Dome\"/><MapFile name=\"/maps/a.pfm\"/></ConvertParam>"
      "<ConvertParam tConvert=\"1\" width=\"640\" height=\"480\"><DimDst width=\"4096\" height=\"2048\"/>"
      "<DescDst name=\"\"/><MapFile name=\"/maps/c.pfm\"/></ConvertParam>"
      "</CameraSpaceConvertParameter></Camera>");

  CQVCamSpaceConvertArray back;
  ASSERT_EQ(QVReadCameraSpaceConvertXml(back, camera), 1);
  ASSERT_EQ(back.count, 2u);
  EXPECT_EQ(std::memcmp(&back[0], &a, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&back[1], &unnamed, sizeof unnamed), 0);
}

TEST(QVCamSpaceConvertParamTest, WriterResultsForEmptyAndInvalidArrays) {
  CQVCamSpaceConvertArray conversions;
  Document doc;
  Node camera = doc.AppendElement("Camera");
  EXPECT_EQ(QVWriteCameraSpaceConvertXml(camera, conversions), 0);
  EXPECT_FALSE(camera.FirstChild());
  SQVCamSpaceConvertParam invalid = Conversion(1920, 1080, "/m.pfm");
  invalid.dstWidth = 0;
  conversions.Append(&invalid);
  EXPECT_EQ(QVWriteCameraSpaceConvertXml(Node(), conversions), 0);
  EXPECT_EQ(QVWriteCameraSpaceConvertXml(camera, conversions), 1);
  EXPECT_EQ(camera.Xml(), "<Camera><CameraSpaceConvertParameter/></Camera>");
  EXPECT_EQ(QVWriteCameraSpaceConvertXml(camera.AppendText("x"), conversions), -1);
}

TEST(QVCamSpaceConvertParamTest, ReaderKeepsOnlyValidConversions) {
  const std::string full = std::string(kDim) + "<DescDst name='Dome'/>" + kMap;
  struct Case {
    const char* what;
    std::string body;
    uint64_t stored;
  } cases[] = {
      {"complete", Param(kHead, full), 1},
      {"tConvert 2", Param("tConvert='2' width='1920' height='1080'", full), 0},
      {"tConvert missing", Param("width='1920' height='1080'", full), 0},
      {"tConvert not a number", Param("tConvert='one' width='1920' height='1080'", full), 0},
      {"width 0", Param("tConvert='1' width='0' height='1080'", full), 0},
      {"no DimDst", Param(kHead, std::string("<DescDst name='Dome'/>") + kMap), 0},
      {"DimDst height missing", Param(kHead, std::string("<DimDst width='4096'/>") + kMap), 0},
      {"no DescDst is valid", Param(kHead, std::string(kDim) + kMap), 1},
      {"no MapFile is dropped", Param(kHead, std::string(kDim) + "<DescDst name='Dome'/>"), 0},
      {"empty MapFile name is dropped", Param(kHead, std::string(kDim) + "<MapFile name=''/>"), 0},
      {"two sizes", Param(kHead, full) + Param("tConvert='1' width='800' height='600'", full), 2},
  };
  for (const Case& c : cases) {
    CQVCamSpaceConvertArray conversions;
    const int32_t result =
        ReadText("<CameraSpaceConvertParameter>" + c.body + "</CameraSpaceConvertParameter>", conversions);
    EXPECT_EQ(conversions.count, c.stored) << c.what;
    EXPECT_EQ(result, c.stored != 0 ? 1 : 0) << c.what;
  }
}

TEST(QVCamSpaceConvertParamTest, ReaderTakesTheLaterOfOneSizeAndBoundsItsTexts) {
  CQVCamSpaceConvertArray conversions;
  const std::string longName(100, 'n');
  const std::string longPath = "C:\\maps\\" + std::string(300, 'p');
  ASSERT_EQ(ReadText("<CameraSpaceConvertParameter>" +
                         Param(kHead, std::string(kDim) + "<DescDst name='first'/>" + kMap) +
                         Param(kHead, std::string(kDim) + "<DescDst name='" + longName +
                                          "'/><MapFile name='" + longPath + "'/>") +
                         "</CameraSpaceConvertParameter>",
                     conversions),
            1);
  ASSERT_EQ(conversions.count, 1u);
  EXPECT_EQ(TextOf(conversions[0].dstName), longName.substr(0, 71));
  EXPECT_EQ(TextOf(conversions[0].mapFile), ("C:/maps/" + std::string(300, 'p')).substr(0, 259));

  const SQVCamSpaceConvertParam old = Conversion(1, 1, "/x");
  conversions.Append(&old);
  EXPECT_EQ(ReadText("<Other/>", conversions), 0);
  EXPECT_EQ(conversions.count, 0u);
  EXPECT_EQ(QVReadCameraSpaceConvertXml(conversions, Node()), 0);
}
