#include "core/records/params/QVScriptValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/text/FixedText.h"

using platform::text::CopyText;

namespace {

SQVScriptValue IntKey(int32_t key) {
  SQVScriptValue v{};
  v.keyKind = kQVScriptInt;
  v.SetKeyInt(key);
  CopyText(v.valueText, "file");
  return v;
}

SQVScriptValue FloatKey(float key) {
  SQVScriptValue v{};
  v.keyKind = kQVScriptFloat;
  v.SetKeyFloat(key);
  return v;
}

SQVScriptValue DoubleKey(double key) {
  SQVScriptValue v{};
  v.keyKind = kQVScriptDouble;
  v.SetKeyDouble(key);
  return v;
}

SQVScriptValue NameKey(const char* name) {
  SQVScriptValue v{};
  v.keyKind = 0;
  CopyText(v.keyName, name);
  return v;
}

SQVScriptValue Probe(int32_t kind, const char* text) {
  SQVScriptValue v{};
  v.valueKind = kind;
  CopyText(v.valueText, text);
  return v;
}

int32_t Find(const SQVScriptValue& probe, const std::vector<SQVScriptValue>& list, int32_t* index) {
  return QVFindNearestListEntry(index, &probe, list.data(), list.size());
}

}  // namespace

TEST(QVScriptValueTest, NumberSlotsSitWhereTheRecordSays) {
  SQVScriptValue v{};
  v.SetKeyDouble(2.5);
  v.SetValueInt(-7);
  double key = 0;
  int32_t value = 0;
  std::memcpy(&key, reinterpret_cast<const uint8_t*>(&v) + 80, 8);
  std::memcpy(&value, reinterpret_cast<const uint8_t*>(&v) + 1120, 4);
  EXPECT_EQ(key, 2.5);
  EXPECT_EQ(value, -7);
  v.SetValueFloat(1.25f);
  EXPECT_EQ(v.ValueFloat(), 1.25f);
}

TEST(QVScriptValueTest, CopyTakesTheWholeRecordAndNullClears) {
  SQVScriptValue a = IntKey(42);
  CopyText(a.keyName, "answer");
  a.valueKind = kQVScriptDouble;
  a.SetValueDouble(-0.5);
  a.valueText[1026] = 'x';
  SQVScriptValue b{};
  b.CopyFrom(&a);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  b.CopyFrom(nullptr);
  const SQVScriptValue zero{};
  EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
}

TEST(QVScriptValueTest, NearestEntryCases) {
  const float fmax = std::numeric_limits<float>::max();
  const int32_t imin = std::numeric_limits<int32_t>::min();
  const int32_t imax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* what;
    SQVScriptValue probe;
    std::vector<SQVScriptValue> list;
    int32_t index;
  };
  auto intProbe = [](int32_t v) {
    SQVScriptValue p = Probe(kQVScriptInt, "p");
    p.SetValueInt(v);
    return p;
  };
  auto floatProbe = [](float v) {
    SQVScriptValue p = Probe(kQVScriptFloat, "p");
    p.SetValueFloat(v);
    return p;
  };
  auto doubleProbe = [](double v) {
    SQVScriptValue p = Probe(kQVScriptDouble, "p");
    p.SetValueDouble(v);
    return p;
  };
  auto intProbeNamed = [&](int32_t v, const char* text) {
    SQVScriptValue p = intProbe(v);
    CopyText(p.valueText, text);
    return p;
  };
  std::vector<Case> cases = {
      {"integer 7 against 5, 9, 6", intProbe(7), {IntKey(5), IntKey(9), IntKey(6)}, 2},
      {"integer tie: the first", intProbe(7), {IntKey(9), IntKey(5)}, 0},
      {"float tie 1.5 against 1.0 and 2.0: the first", floatProbe(1.5f), {FloatKey(1.0f), FloatKey(2.0f)}, 0},
      {"double nearest", doubleProbe(10.0), {DoubleKey(0.0), DoubleKey(9.5), DoubleKey(11.0)}, 1},
      // INT32_MIN against INT32_MAX would overflow a 32-bit difference and
      // look nearest.
      {"int32 extremes", intProbe(imin), {IntKey(imax), IntKey(0), IntKey(imin + 5)}, 2},
      {"int32 extremes reversed", intProbe(imax), {IntKey(imin), IntKey(imax - 1)}, 1},
      {"float extremes", floatProbe(-fmax), {FloatKey(fmax), FloatKey(-fmax / 2)}, 1},
      {"only the probe's kind counts", intProbe(1), {FloatKey(1.0f), IntKey(100), DoubleKey(1.0)}, 1},
      {"NaN key never wins", floatProbe(1.0f), {FloatKey(NAN), FloatKey(50.0f)}, 1},
      {"NaN double key never wins", doubleProbe(0.0), {DoubleKey(NAN), DoubleKey(1e300), DoubleKey(NAN)}, 1},
      {"infinite difference still found", doubleProbe(-1e308), {DoubleKey(1e308)}, 0},
      {"integer probe against float keys falls back to names",
       intProbeNamed(7, "beta"),
       {FloatKey(7.0f), NameKey("alpha"), NameKey("BETA")},
       2},
      {"NaN probe falls back to names",
       [&] {
         SQVScriptValue p = floatProbe(NAN);
         CopyText(p.valueText, "b");
         return p;
       }(),
       {FloatKey(1.0f), NameKey("b")},
       1},
      {"exact name in any case", Probe(0, "Left"), {NameKey("right"), NameKey("LEFT"), NameKey("left")}, 1},
      // "abd" vs "abc": 1; "abz": 'c' - 'z' = -23.
      {"nearest first differing character", Probe(0, "abc"), {NameKey("abz"), NameKey("abd")}, 1},
      {"prefix compares against the end of text", Probe(0, "ab"), {NameKey("abcdef"), NameKey("a")}, 1},
      {"name tie: the first", Probe(0, "b"), {NameKey("a"), NameKey("c")}, 0},
  };
  for (const Case& c : cases) {
    int32_t index = -7;
    EXPECT_EQ(Find(c.probe, c.list, &index), 1) << c.what;
    EXPECT_EQ(index, c.index) << c.what;
  }
}

TEST(QVScriptValueTest, NothingToFind) {
  SQVScriptValue empty = Probe(kQVScriptInt, "");
  empty.SetValueInt(5);
  const std::vector<SQVScriptValue> list = {IntKey(5)};
  int32_t index = 3;
  EXPECT_EQ(Find(empty, list, &index), 0);
  EXPECT_EQ(index, -1);

  const SQVScriptValue probe = Probe(0, "x");
  index = 3;
  EXPECT_EQ(QVFindNearestListEntry(&index, &probe, list.data(), 0), 0);
  EXPECT_EQ(index, -1);
  index = 3;
  EXPECT_EQ(QVFindNearestListEntry(&index, nullptr, list.data(), 1), 0);
  EXPECT_EQ(index, -1);
}

TEST(QVScriptValueTest, UnterminatedTextsStayInsideTheirFields) {
  SQVScriptValue key{};
  std::memset(key.keyName, 'a', sizeof key.keyName);
  key.keyKind = 0;
  SQVScriptValue probe{};
  std::memset(probe.valueText, 'a', sizeof probe.valueText);
  int32_t index = -1;
  EXPECT_EQ(QVFindNearestListEntry(&index, &probe, &key, 1), 1);
  EXPECT_EQ(index, 0);
}
