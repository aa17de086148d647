#include "core/records/params/QVBlendParam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"
#include "platform/text/tests/CommaLocale.h"
#include "platform/xml/Document.h"

namespace {

using platform::xml::Document;
using platform::xml::Node;
using qvtest::Record;

using Attributes = std::vector<std::pair<std::string, std::string>>;

constexpr float kStd[4] = {0.5f, 0.2f, 1.0f, 0.45454547f};
constexpr float kSpline[7] = {0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0530303f};

SQVBlendParam Defaults() {
  SQVBlendParam p;
  p.SetDefaults();
  return p;
}

bool Same(const SQVBlendParam& a, const SQVBlendParam& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An EdgeBlend element with the given attributes, read into a record that
// held other values before.
SQVBlendParam ReadWith(const Attributes& attributes) {
  Document doc;
  Node e = doc.AppendElement("EdgeBlend");
  for (const auto& [name, value] : attributes) e.SetAttribute(name, value);
  SQVBlendParam p;
  std::memset(static_cast<void*>(&p), 0x5A, sizeof p);
  EXPECT_EQ(p.ReadXml(e), 1);
  return p;
}

// Every value distinct, channels apart, the spline curve in force.
SQVBlendParam Busy() {
  SQVBlendParam p = Defaults();
  p.bAvailable = 1;
  p.tManipulate = kQVBlendSpline;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i)
      p.vStdParam[c][i] = 0.1f * static_cast<float>(i + 1) + 0.03f * static_cast<float>(c);
    for (int i = 0; i < 7; ++i)
      p.vSplineParam[c][i] = 0.11f * static_cast<float>(i) + 0.02f * static_cast<float>(c);
  }
  return p;
}

// A type-17 record as the GUI transceiver makes it.
void MakeRecord(Record& r) { ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlEdgeBlend, nullptr, 0), 1); }

SQVBlendCtrlInit InitOf(const Record& r) {
  SQVBlendCtrlInit init;
  std::memcpy(&init, r.d.initBuffer, sizeof init);
  return init;
}

std::vector<float> WorkOf(const Record& r, size_t count) {
  std::vector<float> v(count);
  std::memcpy(v.data(), r.d.workBuffer, count * sizeof(float));
  return v;
}

void SetWork(Record& r, const std::vector<float>& values) {
  ASSERT_EQ(QVCreateWorkBuffer(&r.d, values.size() * sizeof(float), values.data()), 1);
}

TEST(QVBlendParamTest, DefaultsForEveryChannel) {
  SQVBlendParam p;
  std::memset(static_cast<void*>(&p), 0x77, sizeof p);
  p.SetDefaults();
  EXPECT_EQ(p.bAvailable, 0);
  EXPECT_EQ(p.tManipulate, 0);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.vStdParam[c][i], kStd[i]) << c << " " << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p.vSplineParam[c][i], kSpline[i]) << c << " " << i;
  }
  EXPECT_EQ(p.vStdParam[0][3], static_cast<float>(1.0 / 2.2));  // not 1.0f / 2.2f
}

TEST(QVBlendParamTest, ReadStartsFromDefaultsAndSpreadsRed) {
  struct Case {
    const char* what;
    Attributes attributes;
    // Expected changes against the defaults: (channel, index, value) of the
    // standard curve, and the curve kind and bAvailable.
    std::vector<std::tuple<int, int, float>> std;
    int32_t tManipulate;
    int32_t bAvailable;
  };
  const std::vector<Case> cases = {
      {"empty element", {}, {}, 0, 0},
      {"red alone goes into all channels",
       {{"vStdParam1", "0.7"}},
       {{0, 1, 0.7f}, {1, 1, 0.7f}, {2, 1, 0.7f}},
       0,
       0},
      {"green as a difference to the red read",
       {{"vStdParam2", "1.5"}, {"vStdParamG2", "-0.25"}},
       {{0, 2, 1.5f}, {1, 2, 1.25f}, {2, 2, 1.5f}},
       0,
       0},
      {"green as a difference to the default red", {{"vStdParamG2", "-0.25"}}, {{1, 2, 0.75f}}, 0, 0},
      {"blue difference", {{"vStdParamB0", "0.125"}}, {{2, 0, 0.625f}}, 0, 0},
      {"spline kind and available", {{"tManipulate", "1"}, {"bAvailable", "1"}}, {}, 1, 1},
      {"unknown kind reads as standard", {{"tManipulate", "5"}}, {}, 0, 0},
      {"negative kind reads as standard", {{"tManipulate", "-1"}}, {}, 0, 0},
      {"text that is no number keeps the default",
       {{"vStdParam0", "half"}, {"vStdParamG1", "0,3"}, {"tManipulate", "one"}, {"bAvailable", "yes"}},
       {},
       0,
       0},
      {"integers outside 32 bits count as missing", {{"bAvailable", "4294967296"}}, {}, 0, 0},
      {"reals outside float count as missing", {{"vStdParam3", "1e39"}, {"vStdParamB3", "-1e39"}}, {}, 0, 0},
      {"no range is imposed", {{"vStdParam0", "-7.5"}}, {{0, 0, -7.5f}, {1, 0, -7.5f}, {2, 0, -7.5f}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SQVBlendParam p = ReadWith(c.attributes);
    SQVBlendParam expected = Defaults();
    expected.tManipulate = c.tManipulate;
    expected.bAvailable = c.bAvailable;
    for (const auto& [channel, index, value] : c.std) expected.vStdParam[channel][index] = value;
    for (int ch = 0; ch < 3; ++ch) {
      for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(p.vStdParam[ch][i], expected.vStdParam[ch][i]) << ch << " " << i;
    }
    EXPECT_EQ(std::memcmp(p.vSplineParam, expected.vSplineParam, sizeof p.vSplineParam), 0);
    EXPECT_EQ(p.tManipulate, expected.tManipulate);
    EXPECT_EQ(p.bAvailable, expected.bAvailable);
  }
}

TEST(QVBlendParamTest, ReadSplineDifferences) {
  const SQVBlendParam p =
      ReadWith({{"vSplineParam6", "0.25"}, {"vSplineParamG6", "0.5"}, {"vSplineParamB0", "0.1"}});
  EXPECT_FLOAT_EQ(p.vSplineParam[0][6], 0.25f);
  EXPECT_FLOAT_EQ(p.vSplineParam[1][6], 0.75f);
  EXPECT_FLOAT_EQ(p.vSplineParam[2][6], 0.25f);
  EXPECT_FLOAT_EQ(p.vSplineParam[2][0], 0.1f);
  EXPECT_EQ(p.vSplineParam[1][0], 0.0f);
}

TEST(QVBlendParamTest, WriteOrderAndZeroDifferencesForDefaults) {
  Document doc;
  Node e = doc.AppendElement("EdgeBlend");
  ASSERT_EQ(Defaults().WriteXml(e), 1);
  std::vector<std::string> expectedNames = {"bAvailable", "tManipulate"};
  for (const char* base : {"vStdParam", "vSplineParam"}) {
    const int n = std::string(base) == "vStdParam" ? 4 : 7;
    for (const char* letter : {"", "G", "B"}) {
      for (int i = 0; i < n; ++i) expectedNames.push_back(base + std::string(letter) + std::to_string(i));
    }
  }
  const auto attributes = e.Attributes();
  ASSERT_EQ(attributes.size(), expectedNames.size());
  for (size_t i = 0; i < attributes.size(); ++i) {
    EXPECT_EQ(attributes[i].name, expectedNames[i]);
    const bool difference = attributes[i].name.find_first_of("GB") != std::string::npos;
    if (difference) {
      EXPECT_EQ(attributes[i].value, "0") << attributes[i].name;
    }
  }
  EXPECT_EQ(*e.Attribute("vStdParam3"), "0.45454547");
  EXPECT_EQ(*e.Attribute("vSplineParam6"), "0.0530303");
}

TEST(QVBlendParamTest, WriteReadRoundTrip) {
  const SQVBlendParam p = Busy();
  Document doc;
  Node e = doc.AppendElement("EdgeBlend");
  ASSERT_EQ(p.WriteXml(e), 1);
  SQVBlendParam back;
  ASSERT_EQ(back.ReadXml(e), 1);
  EXPECT_EQ(back.bAvailable, 1);
  EXPECT_EQ(back.tManipulate, 1);
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(back.vStdParam[c][i], p.vStdParam[c][i]);
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(back.vSplineParam[c][i], p.vSplineParam[c][i]);
  }
}

TEST(QVBlendParamTest, CommaLocaleWritesAndReadsPoints) {
  NV_REQUIRE_COMMA_LOCALE();
  Document plain;
  Node reference = plain.AppendElement("EdgeBlend");
  ASSERT_EQ(Busy().WriteXml(reference), 1);

  platform::text::tests::ScopedCommaProcessLocale comma;
  ASSERT_TRUE(comma.active());
  Document doc;
  Node e = doc.AppendElement("EdgeBlend");
  ASSERT_EQ(Busy().WriteXml(e), 1);
  EXPECT_EQ(e.Attributes(), reference.Attributes());
  SQVBlendParam back;
  ASSERT_EQ(back.ReadXml(reference), 1);
  EXPECT_FLOAT_EQ(back.vStdParam[2][3], Busy().vStdParam[2][3]);
  const SQVBlendParam half = ReadWith({{"vStdParam0", "0.25"}});
  EXPECT_EQ(half.vStdParam[1][0], 0.25f);
}

TEST(QVBlendParamTest, NonFiniteValueFailsTheWriteButNotTheOthers) {
  SQVBlendParam p = Defaults();
  p.vStdParam[0][1] = std::numeric_limits<float>::infinity();
  Document doc;
  Node e = doc.AppendElement("EdgeBlend");
  EXPECT_EQ(p.WriteXml(e), -1);
  EXPECT_FALSE(e.HasAttribute("vStdParam1"));
  EXPECT_TRUE(e.HasAttribute("vStdParam2"));
  EXPECT_TRUE(e.HasAttribute("vSplineParamB6"));
}

TEST(QVBlendParamTest, NoElementTouchesNothing) {
  SQVBlendParam p = Busy();
  EXPECT_EQ(p.ReadXml(Node()), 0);
  EXPECT_TRUE(Same(p, Busy()));
  EXPECT_EQ(p.WriteXml(Node()), 0);
}

TEST(QVBlendParamTest, ToCtrlDataWithoutParametersZeroesAndFreesWork) {
  Record r;
  MakeRecord(r);
  std::memset(r.d.initBuffer, 0xAB, r.d.initSize);
  SetWork(r, {1.0f, 2.0f});
  const SQVBlendParam p = Defaults();
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  ASSERT_EQ(r.d.initSize, 184u);
  for (uint32_t i = 0; i < r.d.initSize; ++i) ASSERT_EQ(r.d.initBuffer[i], 0) << i;
  EXPECT_EQ(r.d.workBuffer, nullptr);
  EXPECT_EQ(r.d.workSize, 0u);
}

TEST(QVBlendParamTest, ToCtrlDataStandardCurve) {
  Record r;
  MakeRecord(r);
  SQVBlendParam p = Defaults();
  p.bAvailable = 1;
  p.vStdParam[2][2] = 3.0f;   // above 1: the upper half of the slider
  p.vStdParam[1][3] = 0.1f;   // below 0.2: the end of the slider
  p.vStdParam[2][3] = 10.0f;  // 1/p3 below 0.2: the other end
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  const SQVBlendCtrlInit init = InitOf(r);
  EXPECT_EQ(init.tManipulate, 0);
  EXPECT_EQ(init.valueCount, 12);
  const int32_t ranges[4][4] = {{0, 100, 25, 50}, {-120, 120, 16, 8}, {-100, 100, 5, 0}, {2, 50, 2, 22}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(init.stdRange[i].lowest, ranges[i][0]);
    EXPECT_EQ(init.stdRange[i].highest, ranges[i][1]);
    EXPECT_EQ(init.stdRange[i].step, ranges[i][2]);
    EXPECT_EQ(init.stdRange[i].defaultPos, ranges[i][3]);
  }
  for (const SQVBlendCtrlRange& unused : init.splineRange) {
    EXPECT_EQ(unused.lowest | unused.highest | unused.step | unused.defaultPos, 0);
  }
  ASSERT_GE(r.d.workSize, 48u);
  const std::vector<float> q = WorkOf(r, 12);
  EXPECT_FLOAT_EQ(q[0], 0.5f);
  EXPECT_FLOAT_EQ(q[1], 3.2f / 6.0f);
  EXPECT_FLOAT_EQ(q[2], 0.5f);
  EXPECT_FLOAT_EQ(q[3], (2.2f - 0.2f) / 4.8f);
  EXPECT_FLOAT_EQ(q[4 + 3], 1.0f);
  EXPECT_FLOAT_EQ(q[8 + 2], 0.75f);
  EXPECT_FLOAT_EQ(q[8 + 3], 0.0f);
}

TEST(QVBlendParamTest, ToCtrlDataSplineCurve) {
  Record r;
  MakeRecord(r);
  const SQVBlendParam p = Busy();
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  const SQVBlendCtrlInit init = InitOf(r);
  EXPECT_EQ(init.tManipulate, 1);
  EXPECT_EQ(init.valueCount, 21);
  EXPECT_EQ(init.stdRange[0].highest, 0);
  EXPECT_EQ(init.splineRange[1].defaultPos, 100);
  EXPECT_EQ(init.splineRange[5].lowest, -100);
  EXPECT_EQ(init.splineRange[6].defaultPos, 22);
  const std::vector<float> q = WorkOf(r, 21);
  EXPECT_EQ(std::memcmp(q.data(), p.vSplineParam, sizeof p.vSplineParam), 0);
}

TEST(QVBlendParamTest, CtrlDataArgumentErrors) {
  SQVBlendParam p = Busy();
  int32_t unchanged = -5;
  EXPECT_EQ(p.ToCtrlData(nullptr), 0);
  EXPECT_EQ(p.FromCtrlData(&unchanged, nullptr), 0);
  EXPECT_EQ(unchanged, 1);

  Record noInit;
  noInit.d.type = kQVGUICtrlEdgeBlend;
  EXPECT_EQ(p.ToCtrlData(&noInit.d), 0);
  EXPECT_EQ(p.FromCtrlData(&unchanged, &noInit.d), 0);

  Record other;
  ASSERT_EQ(other.d.CreateInitBuffer(16, nullptr, 0), 1);
  EXPECT_EQ(p.ToCtrlData(&other.d), -1);
  EXPECT_EQ(p.FromCtrlData(&unchanged, &other.d), -1);
  EXPECT_EQ(other.d.workBuffer, nullptr);
  EXPECT_TRUE(Same(p, Busy()));
}

TEST(QVBlendParamTest, SameValuesComeBackUnchanged) {
  SQVBlendParam standard = Defaults();
  standard.bAvailable = 1;
  SQVBlendParam inRange = standard;
  const float values[3][4] = {
      {0.0f, -3.0f, 0.001f, 0.2f}, {1.0f, 3.0f, 5.0f, 5.0f}, {0.3f, -1.7f, 2.5f, 0.7f}};
  std::memcpy(inRange.vStdParam, values, sizeof values);
  for (const SQVBlendParam& p : {standard, inRange, Busy()}) {
    Record r;
    MakeRecord(r);
    ASSERT_EQ(p.ToCtrlData(&r.d), 1);
    SQVBlendParam back = p;
    int32_t unchanged = -1;
    ASSERT_EQ(back.FromCtrlData(&unchanged, &r.d), 1);
    EXPECT_EQ(unchanged, 1);
    // Bit for bit: an untouched slider does not move its value.
    EXPECT_TRUE(Same(back, p));
  }
}

TEST(QVBlendParamTest, ChangedKindSwitchesOnlyTheKind) {
  const struct {
    int32_t stored;
    int32_t sent;
    int32_t expected;
  } cases[] = {{0, 1, 1}, {1, 0, 0}, {1, 5, 0}, {1, -2, 0}};
  for (const auto& c : cases) {
    SQVBlendParam p = Busy();
    p.tManipulate = c.stored;
    Record r;
    MakeRecord(r);
    ASSERT_EQ(p.ToCtrlData(&r.d), 1);
    // The front end moved a slider too; without a work buffer of the new
    // kind's size nothing could be read anyway.
    reinterpret_cast<float*>(r.d.workBuffer)[0] = 0.9f;
    SQVBlendCtrlInit init = InitOf(r);
    init.tManipulate = c.sent;
    std::memcpy(r.d.initBuffer, &init, sizeof init);
    SQVBlendParam back = p;
    int32_t unchanged = -1;
    ASSERT_EQ(back.FromCtrlData(&unchanged, &r.d), 1);
    EXPECT_EQ(unchanged, 0);
    EXPECT_EQ(back.tManipulate, c.expected);
    EXPECT_EQ(std::memcmp(back.vStdParam, p.vStdParam, sizeof p.vStdParam), 0);
    EXPECT_EQ(std::memcmp(back.vSplineParam, p.vSplineParam, sizeof p.vSplineParam), 0);
  }
}

TEST(QVBlendParamTest, OutOfRangeStandardValuesComeBackCorrected) {
  SQVBlendParam p = Defaults();
  p.bAvailable = 1;
  p.vStdParam[0][2] = 7.0f;
  p.vStdParam[0][3] = 0.1f;
  Record r;
  MakeRecord(r);
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  int32_t unchanged = -1;
  ASSERT_EQ(p.FromCtrlData(&unchanged, &r.d), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_FLOAT_EQ(p.vStdParam[0][2], 5.0f);
  EXPECT_FLOAT_EQ(p.vStdParam[0][3], 0.2f);
  EXPECT_EQ(p.vStdParam[0][0], 0.5f);
  EXPECT_EQ(p.vStdParam[1][2], 1.0f);  // other channels untouched
}

TEST(QVBlendParamTest, EditsComeBackClampedPerChannel) {
  SQVBlendParam p = Defaults();
  p.bAvailable = 1;
  Record r;
  MakeRecord(r);
  ASSERT_EQ(p.ToCtrlData(&r.d), 1);
  float* q = reinterpret_cast<float*>(r.d.workBuffer);
  q[4 + 1] = 1.5f;   // green p1 past the end of its slider
  q[8 + 2] = 0.25f;  // blue p2 in the lower half
  q[8 + 3] = -1.0f;  // blue p3 past the other end
  int32_t unchanged = -1;
  ASSERT_EQ(p.FromCtrlData(&unchanged, &r.d), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_FLOAT_EQ(p.vStdParam[1][1], 3.0f);
  EXPECT_FLOAT_EQ(p.vStdParam[2][2], 0.5f);
  EXPECT_FLOAT_EQ(p.vStdParam[2][3], 5.0f);
  EXPECT_EQ(std::memcmp(p.vStdParam[0], Defaults().vStdParam[0], sizeof p.vStdParam[0]), 0);

  SQVBlendParam s = Busy();
  Record rs;
  MakeRecord(rs);
  ASSERT_EQ(s.ToCtrlData(&rs.d), 1);
  float* v = reinterpret_cast<float*>(rs.d.workBuffer);
  v[0] = 1.5f;
  v[8] = -0.2f;
  v[20] = std::numeric_limits<float>::quiet_NaN();
  v[13] = Busy().vSplineParam[1][6] + 5e-8f;  // within the tolerance: kept
  ASSERT_EQ(s.FromCtrlData(&unchanged, &rs.d), 1);
  EXPECT_EQ(unchanged, 0);
  EXPECT_EQ(s.vSplineParam[0][0], 1.0f);
  EXPECT_EQ(s.vSplineParam[1][1], 0.0f);
  EXPECT_EQ(s.vSplineParam[2][6], 0.0f);
  EXPECT_EQ(s.vSplineParam[1][6], Busy().vSplineParam[1][6]);
}

TEST(QVBlendParamTest, ShortOrMissingWorkBufferFails) {
  for (const size_t floats : {size_t{0}, size_t{11}, size_t{20}}) {
    SQVBlendParam p = Busy();
    p.tManipulate = floats == 11 ? kQVBlendStandard : kQVBlendSpline;
    Record r;
    MakeRecord(r);
    SQVBlendCtrlInit init{};
    init.tManipulate = p.tManipulate;
    std::memcpy(r.d.initBuffer, &init, sizeof init);
    if (floats != 0) SetWork(r, std::vector<float>(floats, 0.25f));
    int32_t unchanged = -1;
    EXPECT_EQ(p.FromCtrlData(&unchanged, &r.d), -1) << floats;
    SQVBlendParam expected = Busy();
    expected.tManipulate = p.tManipulate;
    EXPECT_TRUE(Same(p, expected));
  }
}

// A to G.
struct Points {
  float pt[7][2];
  const float* at(int i) const { return pt[i]; }
  const float* a() const { return pt[0]; }
  const float* b() const { return pt[1]; }
  const float* c() const { return pt[2]; }
  const float* d() const { return pt[3]; }
  const float* e() const { return pt[4]; }
  const float* f() const { return pt[5]; }
  const float* g() const { return pt[6]; }
};

Points Spline(float s0, float s1, float s2, float s3, float s4, float* matrix = nullptr) {
  const float s[7] = {s0, s1, s2, s3, s4, 0.5f, 0.0530303f};
  Points p{};
  EXPECT_EQ(
      CalcEdgeBlendSplineParam(p.pt[0], p.pt[1], p.pt[2], p.pt[3], p.pt[4], p.pt[5], p.pt[6], matrix, s), 1);
  return p;
}

TEST(QVBlendParamTest, SplinePointsOfTheDefaults) {
  float m[16];
  const Points p = Spline(0.0f, 1.0f, 0.5f, 0.5f, 0.5f, m);
  const float expected[7][2] = {{-0.25f, 0.125f}, {0, 0},       {0.25f, 0.125f}, {0.5f, 0.5f},
                                {0.75f, 0.875f},  {1.0f, 1.0f}, {1.25f, 0.875f}};
  for (int i = 0; i < 7; ++i) {
    EXPECT_FLOAT_EQ(p.at(i)[0], expected[i][0]) << i;
    EXPECT_FLOAT_EQ(p.at(i)[1], expected[i][1]) << i;
  }
  const float catmullRom[16] = {-0.5f, 1.5f, -1.5f, 0.5f, 1, -2.5f, 2, -0.5f, -0.5f, 0, 0.5f, 0, 0, 1, 0, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], catmullRom[i]) << i;

  // The points with this basis reproduce the curve: the first segment (A, B,
  // C, D) runs from B at t = 0 to C at t = 1.
  auto segment = [&](const float* p0, const float* p1, const float* p2, const float* p3, float t, int axis) {
    const float tv[4] = {t * t * t, t * t, t, 1};
    float y = 0;
    for (int row = 0; row < 4; ++row) {
      y += tv[row] * (m[row * 4] * p0[axis] + m[row * 4 + 1] * p1[axis] + m[row * 4 + 2] * p2[axis] +
                      m[row * 4 + 3] * p3[axis]);
    }
    return y;
  };
  EXPECT_FLOAT_EQ(segment(p.a(), p.b(), p.c(), p.d(), 0.0f, 1), p.b()[1]);
  EXPECT_FLOAT_EQ(segment(p.a(), p.b(), p.c(), p.d(), 1.0f, 1), p.c()[1]);
  EXPECT_FLOAT_EQ(segment(p.d(), p.e(), p.f(), p.g(), 1.0f, 0), p.f()[0]);
}

TEST(QVBlendParamTest, SplineWithoutPullIsAStraightLine) {
  const float ends[][2] = {{0.0f, 1.0f}, {0.2f, 0.8f}, {0.1f, 0.5f}};
  for (const auto& end : ends) {
    const float s0 = end[0], s1 = end[1];
    const Points p = Spline(s0, s1, 0.5f, 0.0f, 0.5f);
    const float x0 = s0 - (s1 - s0) / 4, x1 = s1 + (s1 - s0) / 4;
    EXPECT_FLOAT_EQ(p.a()[0], x0);
    EXPECT_FLOAT_EQ(p.a()[1], -0.25f);
    EXPECT_FLOAT_EQ(p.g()[0], x1);
    EXPECT_FLOAT_EQ(p.g()[1], 1.25f);
    for (int i = 0; i < 7; ++i) {
      const float onLine = -0.25f + 1.5f * (p.at(i)[0] - x0) / (x1 - x0);
      EXPECT_NEAR(p.at(i)[1], onLine, 1e-6f) << s0 << " " << i;
    }
  }
}

TEST(QVBlendParamTest, SplineMiddlePointHeight) {
  EXPECT_FLOAT_EQ(Spline(0.2f, 0.8f, 0.9f, 0.5f, 0.5f).d()[0], 0.5f);
  EXPECT_FLOAT_EQ(Spline(0.2f, 0.8f, 0.9f, 0.5f, 0.5f).d()[1], 0.8f);
  EXPECT_FLOAT_EQ(Spline(0.2f, 0.8f, 0.1f, 0.5f, 0.5f).d()[1], 0.2f);
  // A general tension gives the cardinal basis.
  float m[16];
  Spline(0, 1, 0.5f, 0.5f, 0.25f, m);
  EXPECT_FLOAT_EQ(m[1], 1.75f);
  EXPECT_FLOAT_EQ(m[6], 2.5f);
}

TEST(QVBlendParamTest, SplineNeedsEveryPointAndValues) {
  float p[7][2];
  const float s[7] = {};
  EXPECT_EQ(CalcEdgeBlendSplineParam(p[0], p[1], p[2], nullptr, p[4], p[5], p[6], nullptr, s), 0);
  EXPECT_EQ(CalcEdgeBlendSplineParam(p[0], p[1], p[2], p[3], p[4], p[5], p[6], nullptr, nullptr), 0);
  EXPECT_EQ(CalcEdgeBlendSplineParam(p[0], p[1], p[2], p[3], p[4], p[5], p[6], nullptr, s), 1);
}

}  // namespace
