#include "core/agents/models/QVModel3DDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/xml/Document.h"

using platform::xml::Document;

namespace {

void SetName(char* dst, size_t n, const char* src) {
  std::memset(dst, 0, n);
  std::strncpy(dst, src, n - 1);
}

SQVModel3DDesc* Described(SQVModel3DDesc& d) {
  SetName(d.Name, sizeof d.Name, "C:\\models\\dome.obj");
  d.tForceCullMode = 2;
  d.TransMat.bUse = 1;
  SetName(d.TransMat.Name, sizeof d.TransMat.Name, "rig.fbx");
  SetName(d.TransMat.Node, sizeof d.TransMat.Node, "Screen");
  d.transform.fCreateMesh = 23;
  d.transform.PosScale = {2.5f, 1.0f, 1.0f};
  d.transform.BasePoint = {0.25f, -3.0f, 100.0f};
  d.transform.Rotation = {370.0f, 0.0f, -400.0f};
  SQVSubMeshSel a;
  SetName(a.name, sizeof a.name, "Left");
  a.index = -1;
  SQVSubMeshSel b;
  SetName(b.name, sizeof b.name, "a<b>");
  b.index = 2;
  d.subMeshes.Append(&a);
  d.subMeshes.Append(&b);
  return &d;
}

int32_t ReadFrom(SQVModel3DDesc& d, const std::string& xml) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return d.ReadXml(doc.Root());
}

}  // namespace

TEST(QVModel3DDescTest, ElementTextIsWrittenNormalisedWithTheFileLines) {
  SQVModel3DDesc d;
  Described(d);
  std::string text = "head\n";
  ASSERT_EQ(d.WriteXml(text), 1);
  EXPECT_EQ(text,
            "head\n"
            "    <Model3D  Name=\"C:\\models\\dome.obj\" tForceCullMode=\"2\" fCreateMesh=\"23\" >\n"
            "      <TransMat  bUse=\"1\" Name=\"rig.fbx\" Node=\"Screen\" />\n"
            "      <PosScale  X=\"2.500000\" Y=\"1.000000\" Z=\"1.000000\" />\n"
            "      <BasePoint X=\"0.250000\" Y=\"-3.000000\" Z=\"100.000000\" />\n"
            "      <Rotation  X=\"10.000000\" Y=\"0.000000\" Z=\"-40.000000\" />\n"
            "      <SubMesh  Name=\"Left\" index=\"-1\" />\n"
            "      <SubMesh  Name=\"\" index=\"2\" />\n"
            "    </Model3D>\n");
  // The writer leaves the description as it was.
  EXPECT_EQ(d.transform.Rotation.X, 370.0f);
}

TEST(QVModel3DDescTest, WrittenElementReadsBackNormalised) {
  SQVModel3DDesc d;
  Described(d);
  std::string text;
  ASSERT_EQ(d.WriteXml(text), 1);
  SQVModel3DDesc r;
  ASSERT_EQ(ReadFrom(r, text), 1);
  EXPECT_STREQ(r.Name, "C:\\models\\dome.obj");
  EXPECT_EQ(r.tForceCullMode, 2);
  EXPECT_EQ(r.TransMat.bUse, 1);
  EXPECT_STREQ(r.TransMat.Name, "rig.fbx");
  EXPECT_STREQ(r.TransMat.Node, "Screen");
  EXPECT_EQ(r.transform.fCreateMesh, 23);
  EXPECT_EQ(r.transform.PosScale.X, 2.5f);
  EXPECT_EQ(r.transform.BasePoint.Z, 100.0f);
  EXPECT_EQ(r.transform.Rotation.X, 10.0f);
  EXPECT_EQ(r.transform.Rotation.Z, -40.0f);
  ASSERT_EQ(r.subMeshes.count, 2u);
  EXPECT_STREQ(r.subMeshes[0].name, "Left");
  EXPECT_EQ(r.subMeshes[0].index, -1);
  EXPECT_STREQ(r.subMeshes[1].name, "");
  EXPECT_EQ(r.subMeshes[1].index, 2);
}

TEST(QVModel3DDescTest, EmptyNameWritesNothing) {
  SQVModel3DDesc d;
  std::string text = "x";
  EXPECT_EQ(d.WriteXml(text), 0);
  EXPECT_EQ(text, "x");
}

TEST(QVModel3DDescTest, ReaderRejectsAMissingOrOverlongNameAndKeepsDefaults) {
  SQVModel3DDesc d;
  EXPECT_EQ(ReadFrom(d, "<Model3D tForceCullMode='3'><PosScale X='4'/></Model3D>"), -1);
  EXPECT_EQ(d.tForceCullMode, 0);
  EXPECT_EQ(d.transform.PosScale.X, 1.0f);
  EXPECT_EQ(d.transform.fCreateMesh, 7);

  EXPECT_EQ(ReadFrom(d, "<Model3D Name='" + std::string(260, 'm') + "'/>"), -1);
  EXPECT_STREQ(d.Name, "");
  EXPECT_EQ(ReadFrom(d, "<Model3D Name='" + std::string(259, 'm') + "'/>"), 1);
  EXPECT_EQ(std::strlen(d.Name), 259u);
  EXPECT_EQ(d.ReadXml(platform::xml::Node()), 0);
}

TEST(QVModel3DDescTest, ReaderTakesOptionalPartsAndSkipsEmptySubMeshes) {
  SQVModel3DDesc d;
  ASSERT_EQ(ReadFrom(d,
                     "<Model3D Name='m.obj'>"
                     "<TransMat bUse='1' Name='" +
                         std::string(300, 'n') +
                         "' Node='Root'/>"
                         "<Rotation X='-725' Y='1.5'/>"
                         "<PosScale X='0'/>"
                         "<SubMesh/><SubMesh index='-4'/><SubMesh index='0'/><SubMesh Name='" +
                         std::string(80, 's') +
                         "'/>"
                         "</Model3D>"),
            1);
  EXPECT_EQ(d.TransMat.bUse, 1);
  EXPECT_STREQ(d.TransMat.Name, "");  // too long: left empty
  EXPECT_STREQ(d.TransMat.Node, "Root");
  EXPECT_EQ(d.transform.Rotation.X, -5.0f);
  EXPECT_EQ(d.transform.Rotation.Y, 1.5f);
  EXPECT_EQ(d.transform.Rotation.Z, 0.0f);
  EXPECT_EQ(d.transform.PosScale.X, 0.001f);
  ASSERT_EQ(d.subMeshes.count, 2u);
  EXPECT_EQ(d.subMeshes[0].index, 0);
  EXPECT_EQ(std::strlen(d.subMeshes[1].name), 71u);
}

TEST(QVModel3DDescTest, CopyIsDeep) {
  SQVModel3DDesc d;
  Described(d);
  SQVModel3DDesc c;
  ASSERT_EQ(c.CopyFrom(d), 1);
  d.subMeshes[0].index = 9;
  d.Release();
  EXPECT_STREQ(c.Name, "C:\\models\\dome.obj");
  EXPECT_STREQ(c.TransMat.Node, "Screen");
  ASSERT_EQ(c.subMeshes.count, 2u);
  EXPECT_EQ(c.subMeshes[0].index, -1);
  EXPECT_EQ(c.prefixSize, 712u);
}
