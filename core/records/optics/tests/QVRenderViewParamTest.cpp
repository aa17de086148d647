#include "core/records/optics/QVRenderViewParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/records/optics/QVMRDParam.h"
#include "platform/text/FixedText.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;

Node Parse(Document& doc, const std::string& xml) {
  EXPECT_TRUE(doc.LoadXml(xml)) << xml;
  return doc.Root();
}

// The defaults, field by field in memory order.
void ExpectDefaults(const SQVRenderViewParam& v) {
  EXPECT_EQ(v.tPose, 0);
  EXPECT_EQ(v.EyePoint.X, 0.0f);
  EXPECT_EQ(v.EyePoint.Y, 0.0f);
  EXPECT_EQ(v.EyePoint.Z, 0.0f);
  EXPECT_EQ(v.EyePoint.W, 1.0f);
  EXPECT_EQ(v.Rotate.X, 0.0f);
  EXPECT_EQ(v.Rotate.Y, 0.0f);
  EXPECT_EQ(v.Rotate.Z, 0.0f);
  EXPECT_EQ(v.near, 1.0f);
  EXPECT_EQ(v.far, 1000000.0f);
  EXPECT_EQ(v.Center.X, 0.5f);
  EXPECT_EQ(v.Center.Y, 0.5f);
  EXPECT_EQ(v.fovX, 1.5707964f);
  EXPECT_EQ(v.ratio, 1.777f);
  EXPECT_EQ(v.Clip.left, -0.5f);
  EXPECT_EQ(v.Clip.right, 0.5f);
  EXPECT_EQ(v.Clip.bottom, -0.5f);
  EXPECT_EQ(v.Clip.top, 0.5f);
  EXPECT_EQ(v.openAngle, 3.1415927f);
  EXPECT_EQ(v.borderPx, 0);
}

SQVRenderViewParam Scrambled() {
  SQVRenderViewParam v;
  std::memset(static_cast<void*>(&v), 0x3C, sizeof(v));
  return v;
}

TEST(QVRenderViewParamTest, EmptyElementAndMissingNodeGiveTheDefaults) {
  SQVRenderViewParam v = Scrambled();
  Document doc;
  EXPECT_EQ(v.ReadXml(Parse(doc, "<RenderViewParam/>")), 1);
  ExpectDefaults(v);
  EXPECT_NE(v.ratio, 16.0f / 9.0f) << "exactly 1.777";

  SQVRenderViewParam none = Scrambled();
  EXPECT_EQ(none.ReadXml(Node{}), 0);
  ExpectDefaults(none);

  SQVRenderViewParam fresh = Scrambled();
  fresh.Init();
  ExpectDefaults(fresh);
}

TEST(QVRenderViewParamTest, ChildrenByTable) {
  struct Case {
    const char* children;
    void (*check)(const SQVRenderViewParam&);
  } cases[] = {
      {R"(<Rotate Y="90"/>)",
       [](const SQVRenderViewParam& v) {
         EXPECT_EQ(v.Rotate.Y, 1.5707963f);
         EXPECT_EQ(v.Rotate.X, 0.0f);
         EXPECT_EQ(v.Rotate.Z, 0.0f);
       }},
      {R"(<Addon fovX="60"/>)",
       [](const SQVRenderViewParam& v) {
         EXPECT_EQ(v.fovX, 1.0471975f);
         EXPECT_EQ(v.openAngle, 3.1415927f);
         EXPECT_EQ(v.ratio, 1.777f);
       }},
      {R"(<EyePoint Z="-5"/>)",
       [](const SQVRenderViewParam& v) {
         EXPECT_EQ(v.EyePoint.X, 0.0f);
         EXPECT_EQ(v.EyePoint.Y, 0.0f);
         EXPECT_EQ(v.EyePoint.Z, -5.0f);
         EXPECT_EQ(v.EyePoint.W, 1.0f);
       }},
      {R"(<Common tPose="1"/><Addon openAngle="180" borderPx="12" ratio="1"/>)",
       [](const SQVRenderViewParam& v) {
         EXPECT_EQ(v.tPose, 1);
         EXPECT_EQ(v.openAngle, static_cast<float>(180 * 0.017453292));
         EXPECT_EQ(v.borderPx, 12);
         EXPECT_EQ(v.ratio, 1.0f);
       }},
      {R"(<Clip left="-2" right="2" bottom="-1" top="1.5" near="0.1" far="500"/><Center X="0.25" Y="0.75"/>)",
       [](const SQVRenderViewParam& v) {
         EXPECT_EQ(v.Clip.left, -2.0f);
         EXPECT_EQ(v.Clip.right, 2.0f);
         EXPECT_EQ(v.Clip.bottom, -1.0f);
         EXPECT_EQ(v.Clip.top, 1.5f);
         EXPECT_EQ(v.near, 0.1f);
         EXPECT_EQ(v.far, 500.0f);
         EXPECT_EQ(v.Center.X, 0.25f);
         EXPECT_EQ(v.Center.Y, 0.75f);
       }},
      // Texts that are no number keep the defaults.
      {R"(<Common tPose="fisheye"/><Addon fovX="wide" borderPx="1.5e3"/><Clip far="far"/>)",
       [](const SQVRenderViewParam& v) {
         EXPECT_EQ(v.tPose, 0);
         EXPECT_EQ(v.fovX, 1.5707964f);
         EXPECT_EQ(v.borderPx, 1500);
         EXPECT_EQ(v.far, 1000000.0f);
       }},
      // Children further down, or under another name, are not looked at.
      {R"(<View><Rotate Y="90"/></View><rotate Y="45"/>)",
       [](const SQVRenderViewParam& v) { EXPECT_EQ(v.Rotate.Y, 0.0f); }},
      // The first of two children counts.
      {R"(<EyePoint X="1"/><EyePoint X="2"/>)",
       [](const SQVRenderViewParam& v) { EXPECT_EQ(v.EyePoint.X, 1.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    Document doc;
    SQVRenderViewParam v = Scrambled();
    ASSERT_EQ(v.ReadXml(Parse(doc, std::string("<RenderViewParam>") + c.children + "</RenderViewParam>")), 1);
    c.check(v);
  }
}

TEST(QVRenderViewParamTest, RatioReadsTheSameUnderACommaLocale) {
  NV_REQUIRE_COMMA_LOCALE();
  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  SQVRenderViewParam v;
  ASSERT_EQ(v.ReadXml(Parse(doc, R"(<RenderViewParam><Addon ratio="1.6" fovX="60.5"/></RenderViewParam>)")),
            1);
  EXPECT_EQ(v.ratio, 1.6f);
  EXPECT_EQ(v.fovX, static_cast<float>(60.5 * 0.017453292));

  Document commaText;
  SQVRenderViewParam refused;
  ASSERT_EQ(refused.ReadXml(Parse(commaText, R"(<RenderViewParam><Addon ratio="1,6"/></RenderViewParam>)")),
            1);
  EXPECT_EQ(refused.ratio, 1.777f) << "a comma is no decimal point in a file";
}

// ---------------------------------------------------------------------------
// Model-rendering-definition parameters

TEST(QVMRDParamTest, InitZeroesThePlainPartAndSetsTheViewDefaults) {
  SQVMRDParam p;
  ExpectDefaults(p.renderView);
  p.bValid = 1;
  p.viewPxW = 1920;
  platform::text::CopyText(p.defCamName, "Cam A");
  p.renderParam.bytes[100] = 7;
  p.markerQ = 3;
  p.markers[71][127] = 9;
  p.renderView.fovX = 0.5f;
  SQVMRDElement element;
  platform::text::CopyText(element.name, "Dome");
  ASSERT_NE(p.elements.Append(&element), nullptr);

  p.Init();
  const SQVMRDParam fresh;
  EXPECT_EQ(std::memcmp(static_cast<const SQVMRDParamPlain*>(&p),
                        static_cast<const SQVMRDParamPlain*>(&fresh), sizeof(SQVMRDParamPlain)),
            0);
  EXPECT_EQ(p.bValid, 0);
  EXPECT_EQ(p.defCamName[0], 0);
  EXPECT_EQ(p.renderParam.bytes[100], 0) << "render parameters at their (zero) defaults";
  EXPECT_EQ(p.markers[71][127], 0);
  ExpectDefaults(p.renderView);
  EXPECT_EQ(p.plainSize, sizeof(SQVMRDParamPlain));
  ASSERT_EQ(p.elements.Count(), 1u) << "the elements stay";
  EXPECT_STREQ(p.elements[0].name, "Dome");
}

TEST(QVMRDParamTest, CopyTakesThePlainPartAndTheElements) {
  SQVMRDParam source;
  source.viewPxW = 3840;
  source.viewPxH = 2160;
  source.renderView.tPose = kQVRenderViewFisheye;
  source.markers[0][0] = 1;
  for (int i = 0; i < 7; ++i) {
    SQVMRDElement e;
    platform::text::CopyText(e.imageFile, "tex" + std::to_string(i) + ".png");
    ASSERT_NE(source.elements.Append(&e), nullptr);
  }
  SQVMRDParam target;
  SQVMRDElement stale;
  ASSERT_NE(target.elements.Append(&stale), nullptr);
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_EQ(std::memcmp(static_cast<const SQVMRDParamPlain*>(&target),
                        static_cast<const SQVMRDParamPlain*>(&source), sizeof(SQVMRDParamPlain)),
            0);
  ASSERT_EQ(target.elements.Count(), 7u);
  EXPECT_STREQ(target.elements[6].imageFile, "tex6.png");
  EXPECT_NE(target.elements.buffer, source.elements.buffer);
  EXPECT_EQ(target.CopyFrom(target), 1);
}

TEST(QVRenderViewParamTest, ViewSizeOfEachKindAndItsLimits) {
  struct Case {
    const char* what;
    int32_t tPose;
    float near, fovX, ratio;
    SQVRenderViewClip clip;
    int result;
    double x, y;
  };
  const SQVRenderViewClip clip{-0.5f, 0.5f, -0.5f, 0.5f};
  const double wide = 2.0 * std::tan(static_cast<double>(1.5707964f) / 2.0);
  const Case cases[] = {
      {"perspective", 0, 1.0f, 1.5707964f, 2.0f, clip, 1, wide, wide / 2.0},
      {"perspective at near 3", 0, 3.0f, 1.5707964f, 1.777f, clip, 1, 3 * wide, 3 * wide / 1.777f},
      {"near at the bound", 0, 1e-7f, 1.0f, 1.0f, clip, 0, 1, 1},
      {"ratio 0", 0, 1.0f, 1.0f, 0.0f, clip, 0, 1, 1},
      {"field of view pi", 0, 1.0f, 3.1415927f, 1.0f, clip, 0, 1, 1},
      {"field of view 0", 0, 1.0f, 0.0f, 1.0f, clip, 0, 1, 1},
      {"fisheye", 1, 0.0f, 0.0f, 1.5f, clip, 1, 1.5, 1},
      {"fisheye ratio negative", 1, 1.0f, 1.0f, -1.0f, clip, 0, 1, 1},
      {"clip window", 2, 0.0f, 0.0f, 0.0f, {0.75f, -0.25f, 0.5f, -0.25f}, 1, 1.0, 0.75},
      {"unknown kind", 3, 1.0f, 1.0f, 1.0f, clip, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SQVRenderViewParam v;
    v.tPose = c.tPose;
    v.near = c.near;
    v.fovX = c.fovX;
    v.ratio = c.ratio;
    v.Clip = c.clip;
    double x = -1, y = -1;
    EXPECT_EQ(v.GetViewSize(&x, &y), c.result) << c.what;
    EXPECT_NEAR(x, c.x, 1e-12) << c.what;
    EXPECT_NEAR(y, c.y, 1e-12) << c.what;
  }
  const SQVRenderViewParam v;
  EXPECT_EQ(v.GetViewSize(nullptr, nullptr), 1);
}

}  // namespace
