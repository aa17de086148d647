#include "core/records/params/QVDeviceRef.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml/Document.h"

using platform::xml::Document;

namespace {

struct Read {
  bool valid;
  SQVDeviceRef ref;
};

Read ReadFrom(const std::string& xml) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  Read r{};
  r.ref.tDevice = -3;
  r.valid = r.ref.ReadXml(doc.Root());
  return r;
}

}  // namespace

TEST(QVDeviceRefTest, KindNames) {
  struct Case {
    const char16_t* name;
    int32_t kind;
  } cases[] = {
      {u"sd", 0},     {u"FILE", 1}, {u"Camera", 2}, {u"dC", 3},      {u"sc", 4},
      {u"screen", 5}, {u"", 5},     {u"cam", 5},    {u"camera ", 5}, {nullptr, 5},
  };
  int row = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(QVDeviceKindFromName(c.name), c.kind) << "row " << row;
    ++row;
  }
}

TEST(QVDeviceRefTest, ValidityOfElements) {
  const std::string name71(71, 'n');
  const std::string name72(72, 'n');
  struct Case {
    const char* what;
    std::string xml;
    bool valid;
  } cases[] = {
      {"sd alone: group 1", "<display tDevice='sd'/>", true},
      {"sd, group 0, no name", "<display tDevice='sd' iDeviceGroup='0'/>", false},
      {"sd, group 0, a name", "<display tDevice='sd' iDeviceGroup='0' name='Left'/>", true},
      {"sd, group not a number: 1", "<display tDevice='sd' iDeviceGroup='x'/>", true},
      {"camera, group -1", "<camera tDevice='Camera' iDeviceGroup='-1'/>", false},
      {"file without a path", "<source tDevice='file' iDeviceGroup='0'/>", true},
      {"unknown kind", "<display tDevice='screen' name='A'/>", false},
      {"no kind", "<display name='A'/>", false},
      {"extern placeholder", "<camera extern='$cam1$'/>", true},
      {"extern two dollars", "<camera extern='$$'/>", false},
      {"extern three dollars", "<camera extern='$$$'/>", true},
      {"extern without closing dollar", "<camera extern='$cam1'/>", false},
      {"71-character name", "<display tDevice='dc' iDeviceGroup='0' name='" + name71 + "'/>", true},
      {"72-character name dropped", "<display tDevice='dc' iDeviceGroup='0' name='" + name72 + "'/>", false},
  };
  for (const Case& c : cases) {
    const Read r = ReadFrom(c.xml);
    EXPECT_EQ(r.valid, c.valid) << c.what;
    EXPECT_EQ(r.ref.IsValid(), c.valid) << c.what;
  }
}

TEST(QVDeviceRefTest, FieldsAndTheirLimits) {
  const std::string ip72(72, '1');
  const std::string file259 = "/data/" + std::string(253, 'f');
  Read r = ReadFrom(
      "<target tDevice='SC' iDeviceGroup='3' name='Proj&#233;ktor' ip='10.0.0.7' "
      "file='C:\\exp\\warp.vwf' extern='$x$'><split hParts='2' vParts='3'/></target>");
  EXPECT_TRUE(r.valid);
  EXPECT_EQ(r.ref.tDevice, 4);
  EXPECT_EQ(r.ref.iDeviceGroup, 3);
  EXPECT_EQ(std::u16string(r.ref.name), u"Proj\u00e9ktor");
  EXPECT_STREQ(r.ref.ip, "10.0.0.7");
  EXPECT_STREQ(r.ref.file, "C:/exp/warp.vwf");
  EXPECT_STREQ(r.ref.extern_, "$x$");
  EXPECT_EQ(r.ref.hParts, 2);
  EXPECT_EQ(r.ref.vParts, 3);

  r = ReadFrom("<target tDevice='file' ip='" + ip72 + "' file='" + file259 +
               "'><split hParts='a'/></target>");
  EXPECT_STREQ(r.ref.ip, "");
  EXPECT_EQ(std::string(r.ref.file), file259);
  EXPECT_EQ(r.ref.hParts, 0);
  EXPECT_EQ(r.ref.vParts, 0);

  r = ReadFrom("<target tDevice='file' file='" + file259 + "x'/>");
  EXPECT_STREQ(r.ref.file, "");

  // Without split both part counts stay 0; without kind it is 5.
  r = ReadFrom("<display iDeviceGroup='2'/>");
  EXPECT_EQ(r.ref.tDevice, 5);
  EXPECT_EQ(r.ref.hParts, 0);
  EXPECT_EQ(r.ref.vParts, 0);
}

TEST(QVDeviceRefTest, NullElementGivesTheDefaults) {
  SQVDeviceRef ref;
  ref.tDevice = 1;
  ref.hParts = 4;
  EXPECT_FALSE(ref.ReadXml(platform::xml::Node()));
  EXPECT_EQ(ref.tDevice, 5);
  EXPECT_EQ(ref.iDeviceGroup, 0);
  EXPECT_EQ(ref.hParts, 0);
  EXPECT_FALSE(ref.IsValid());
}
