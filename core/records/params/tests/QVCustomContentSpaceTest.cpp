#include "core/records/params/QVCustomContentSpace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numbers>
#include <string>

#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;
using platform::xml::Document;

namespace {

int32_t ReadFrom(SQVCustomContentSpace& s, const std::string& xml) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return s.ReadXml(doc.Root());
}

std::string Space(const std::string& name, const std::string& common, const std::string& body = "") {
  return "<ContentSpace Name='" + name + "'>" + common + body + "</ContentSpace>";
}

const char* const kPose =
    "<ModelPoseParameter3D><Resolution width='1920' height='1200' bReadable='1'>"
    "<EyePoint X='0' Y='0' Z='500'/><ViewDir X='0' Y='0' Z='0'/><DevX X='1' Y='0' Z='0'/>"
    "<DevY X='0' Y='1' Z='0'/><ViewSize X='2' Y='1.25'/></Resolution></ModelPoseParameter3D>";

const char* const kVcr =
    "<VCR><Group hwID='root' tEl='0' id='0' idParent='0' width='1920' height='1200'/>"
    "<Display hwID='d1' tEl='254' idParent='0' width='960' height='1200'/></VCR>";

// A type-2 space with a pose, a rectangle, a model file and a VCR definition.
void FillRich(SQVCustomContentSpace& s) {
  ASSERT_EQ(ReadFrom(s, Space("Rich", "<Common width='1920' height='1200' typ='2'/>",
                              std::string("<DefaultModel left='-1.5' top='2' right='3.25' bottom='-4'/>") +
                                  "<Model3D Name='dome.obj'><SubMesh Name='A' index='1'/></Model3D>" + kPose +
                                  kVcr)),
            1);
}

}  // namespace

TEST(QVCustomContentSpaceTest, ElementReadingAcceptsOrRejects) {
  const std::string common = "<Common width='1920' height='1080' typ='1'/>";
  struct Case {
    const char* what;
    std::string xml;
    int32_t result;
  } cases[] = {
      {"minimal space", Space("A", common), 1},
      {"typ 4", Space("A", "<Common width='1920' height='1080' typ='4'/>"), -1},
      {"typ 0", Space("A", "<Common width='1920' height='1080' typ='0'/>"), -1},
      {"typ 3", Space("A", "<Common width='1920' height='1080' typ='3'/>"), 1},
      {"width 0", Space("A", "<Common width='0' height='1080' typ='1'/>"), -1},
      {"height missing", Space("A", "<Common width='10' typ='1'/>"), -1},
      {"no Common", Space("A", ""), -1},
      {"name of 71 bytes", Space(std::string(71, 'n'), common), 1},
      {"name of 72 bytes", Space(std::string(72, 'n'), common), -1},
      {"no name", "<ContentSpace>" + common + "</ContentSpace>", -1},
      {"Model3D without Name", Space("A", common, "<Model3D/>"), -1},
      {"VCR with a broken root",
       Space("A", common, "<VCR><Group hwID='g' tEl='0' id='1' idParent='0'/></VCR>"), -1},
      {"unreadable poses are only skipped",
       Space("A", common, "<ModelPoseParameter3D><Resolution/></ModelPoseParameter3D>"), 1},
  };
  for (const Case& c : cases) {
    SQVCustomContentSpace s;
    EXPECT_EQ(ReadFrom(s, c.xml), c.result) << c.what;
  }
  SQVCustomContentSpace s;
  EXPECT_EQ(s.ReadXml(platform::xml::Node()), 0);
}

TEST(QVCustomContentSpaceTest, MissingOptionalPartsLeaveThemEmpty) {
  SQVCustomContentSpace s;
  FillRich(s);
  ASSERT_EQ(ReadFrom(s, Space("Plain", "<Common width='800' height='600' typ='1'/>")), 1);
  EXPECT_STREQ(s.Name, "Plain");
  EXPECT_EQ(s.width, 800);
  EXPECT_EQ(s.typ, 1u);
  EXPECT_FALSE(s.HasDefaultModelRect());
  EXPECT_FALSE(s.HasModelFile());
  EXPECT_EQ(s.ModelPoseParameter3D.count, 0u);
  EXPECT_EQ(s.VCR.Group.count, 0u);
  EXPECT_EQ(s.Model3D.subMeshes.count, 0u);
}

TEST(QVCustomContentSpaceTest, IdentityDefaultIsACentredViewPose) {
  SQVCustomContentSpace s;
  ASSERT_EQ(s.Init(1), 1);
  EXPECT_EQ(s.width, 1920);
  EXPECT_EQ(s.height, 1200);
  EXPECT_EQ(s.typ, 2u);
  EXPECT_STREQ(s.Name, "Identity");
  ASSERT_TRUE(s.HasValidPose());
  const SQVModelPoseParameter3D& p = s.ModelPoseParameter3D[0];
  EXPECT_EQ(p.width, 1920.0);
  EXPECT_EQ(p.ViewSize.X, 2.0);
  EXPECT_EQ(p.ViewSize.Y, 1.25);
  EXPECT_EQ(p.ViewDir.Z, 1.0);
  EXPECT_EQ(p.DevY.Y, 1.0);
  EXPECT_EQ(p.DevY.W, 1.0);
  EXPECT_EQ(p.DefDist.def, 500.0);
  EXPECT_EQ(p.openAngle, std::numbers::pi);
  ASSERT_EQ(s.Init(0), 1);
  EXPECT_FALSE(s.IsValid());
  EXPECT_EQ(s.ModelPoseParameter3D.count, 0u);
}

TEST(QVCustomContentSpaceTest, ListInfoOfAValidSpace) {
  SQVCustomContentSpace s;
  FillRich(s);
  SQVUMA_CustomCntSpaceInfo info;
  ASSERT_EQ(s.GetListInfo(&info), 1);
  EXPECT_EQ(info.width, 1920);
  EXPECT_EQ(info.typ, 2u);
  EXPECT_STREQ(info.Name, "Rich");
  EXPECT_EQ(info.bModel, 1);
  EXPECT_EQ(info.bPose, 1);
  EXPECT_EQ(info.bVCR, 1);
  EXPECT_STREQ(info.modelFile, "dome.obj");
  EXPECT_EQ(info.DefaultModel.left, -1.5f);
  EXPECT_EQ(info.DefaultModel.bottom, -4.0f);

  // A VCR without a group no longer counts; a pose that is not valid neither.
  s.VCR.Group.count = 0;
  s.ModelPoseParameter3D[0].bFilled = 0;
  ASSERT_EQ(s.GetListInfo(&info), 1);
  EXPECT_EQ(info.bVCR, 0);
  EXPECT_EQ(info.bPose, 0);
}

TEST(QVCustomContentSpaceTest, ListInfoOfAnInvalidSpaceIsTheEmptyEntry) {
  SQVCustomContentSpace s;
  FillRich(s);
  s.typ = 4;
  SQVUMA_CustomCntSpaceInfo info;
  std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
  EXPECT_EQ(s.GetListInfo(&info), 0);
  SQVUMA_CustomCntSpaceInfo empty;
  EXPECT_EQ(std::memcmp(&info, &empty, sizeof info), 0);
  EXPECT_EQ(info.DefaultModel.left, -1000.0f);
  EXPECT_EQ(info.DefaultModel.top, 1000.0f);
  EXPECT_EQ(info.DefaultModel.right, 1000.0f);
  EXPECT_EQ(info.DefaultModel.bottom, -1000.0f);
  EXPECT_EQ(info.width, 0);
  EXPECT_EQ(s.GetListInfo(nullptr), 0);
}

TEST(QVCustomContentSpaceTest, CopyIsDeep) {
  auto source = std::make_unique<SQVCustomContentSpace>();
  FillRich(*source);
  source->poseView.bFilled = 1;
  SQVImgFormat fmt;
  ASSERT_EQ(fmt.Init(4, 2, kQVImgGray, "mask", 0, 0, 0, 0), 1);
  ASSERT_EQ(source->img3DMask.Create(&fmt, 1), 1);
  source->img3DMask.GetFrame(0)->pData[3] = 200;

  SQVCustomContentSpace copy;
  ASSERT_EQ(copy.CopyFrom(*source), 1);
  source.reset();  // the copy must own everything it holds

  EXPECT_STREQ(copy.Name, "Rich");
  EXPECT_EQ(copy.poseView.bFilled, 1);
  EXPECT_EQ(copy.DefaultModel.right, 3.25f);
  ASSERT_EQ(copy.ModelPoseParameter3D.count, 1u);
  EXPECT_EQ(copy.ModelPoseParameter3D[0].EyePoint.Z, 500.0);
  ASSERT_EQ(copy.VCR.Display.count, 1u);
  ASSERT_EQ(copy.VCR.Group.count, 1u);
  EXPECT_EQ(copy.VCR.Display[0].el.width, 960);
  ASSERT_EQ(copy.Model3D.subMeshes.count, 1u);
  EXPECT_STREQ(copy.Model3D.subMeshes[0].name, "A");
  ASSERT_NE(copy.img3DMask.GetFrame(0), nullptr);
  EXPECT_EQ(copy.img3DMask.GetFrame(0)->pData[3], 200);
  EXPECT_EQ(copy.next, nullptr);
}

TEST(QVCustomContentSpaceTest, ElementTextHasTheFileLines) {
  SQVCustomContentSpace s;
  s.width = 1920;
  s.height = 1200;
  s.typ = 3;
  CopyText(s.Name, std::string_view("Wall"));
  s.DefaultModel = {0.0f, 1.0f, 2.5f, -1.0f};
  SQVVCRDisplay d;
  CopyText(d.el.hwID, std::u16string_view(u"only-display"));
  s.VCR.Display.Append(&d);  // no group: the VCR element is left out
  std::string text;
  ASSERT_EQ(QVWriteContentSpaceXmlText(text, s), 1);
  EXPECT_EQ(text,
            "  <ContentSpace  Name=\"Wall\" >\n"
            "    <Common width=\"1920\" height=\"1200\" typ=\"3\" />\n"
            "    <DefaultModel left=\"0.00\" top=\"1.00\" right=\"2.50\" bottom=\"-1.00\" />\n"
            "  </ContentSpace>\n"
            "\n");

  // A rectangle without height is not written.
  s.DefaultModel = {0.0f, 1.0f, 2.5f, 1.0f};
  text.clear();
  ASSERT_EQ(QVWriteContentSpaceXmlText(text, s), 1);
  EXPECT_EQ(text.find("DefaultModel"), std::string::npos);
}

TEST(QVCustomContentSpaceTest, WrittenElementReadsBackEqual) {
  SQVCustomContentSpace s;
  FillRich(s);
  std::string text;
  ASSERT_EQ(QVWriteContentSpaceXmlText(text, s), 1);
  EXPECT_NE(text.find("\n    <Model3D  Name=\"dome.obj\""), std::string::npos);
  EXPECT_NE(text.find("\n    <ModelPoseParameter3D>\n      <Resolution"), std::string::npos);
  EXPECT_NE(text.find("\n    <VCR "), std::string::npos);
  EXPECT_NE(text.find("</VCR>\n  </ContentSpace>\n\n"), std::string::npos);

  SQVCustomContentSpace back;
  ASSERT_EQ(ReadFrom(back, text), 1);
  EXPECT_STREQ(back.Name, "Rich");
  EXPECT_EQ(back.typ, 2u);
  EXPECT_EQ(back.DefaultModel.left, -1.5f);
  EXPECT_STREQ(back.Model3D.Name, "dome.obj");
  ASSERT_EQ(back.ModelPoseParameter3D.count, 1u);
  // The pose was read readable, so it is written with eight decimals: the
  // default opening angle pi comes back cut, everything else unchanged.
  SQVModelPoseParameter3D expected = s.ModelPoseParameter3D[0];
  EXPECT_EQ(expected.bReadable, 1);
  EXPECT_DOUBLE_EQ(back.ModelPoseParameter3D[0].openAngle, 3.14159265);
  expected.openAngle = back.ModelPoseParameter3D[0].openAngle;
  EXPECT_EQ(std::memcmp(&back.ModelPoseParameter3D[0], &expected, sizeof expected), 0);
  ASSERT_EQ(back.VCR.Display.count, 1u);
  EXPECT_EQ(std::memcmp(&back.VCR.Display[0], &s.VCR.Display[0], sizeof(SQVVCRDisplay)), 0);
}
