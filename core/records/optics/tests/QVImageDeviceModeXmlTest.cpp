#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/records/optics/QVImageDeviceMode.h"
#include "core/runtime/formats/QVXmlBinary.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

namespace pw = platform;
using platform::xml::Document;
using platform::xml::Node;

bool SameBytes(const SQVImageDeviceModeDefinition& a, const SQVImageDeviceModeDefinition& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

SQVImageDeviceModeDefinition Defaults() {
  SQVImageDeviceModeDefinition d;
  d.Init();
  return d;
}

// An explicit mode whose every stored field differs from its default and from
// the others, with numbers at the edges of their widths.
SQVImageDeviceModeDefinition RichDefinition() {
  SQVImageDeviceModeDefinition d;
  d.iMode = -4;
  d.tPrefCaptFormat = 17;
  platform::text::CopyText(d.extParamSetName, std::string_view("B\xC3\xBChne links"));
  SQVImageDeviceMode& m = d.Mode;
  m.bSupported = 1;
  m.iDevMode = 9;
  m.qAMMediaFormatI = 112;
  m.tAMMediaFormatI = 2;
  m.tImage = 27;
  std::mt19937 rng(42);
  for (uint8_t& b : m.FormatBlock) b = static_cast<uint8_t>(rng());
  pw::AM_MEDIA_TYPE& t = m.MediaType;
  t.majortype = pw::MEDIATYPE_Video;
  t.subtype = pw::MEDIASUBTYPE_HDYC;
  t.bFixedSizeSamples = 1;
  t.bTemporalCompression = -2;
  t.lSampleSize = 4'147'200;
  t.formattype = pw::FORMAT_VideoInfo2;
  t.cbFormat = 0xFFFFFFF0u;
  pw::VIDEO_STREAM_CONFIG_CAPS& c = m.StreamCaps;
  c.guid = pw::FORMAT_VideoInfo;
  c.VideoStandard = 0x80000010u;
  c.InputSize = {1920, 1080};
  c.MinCroppingSize = {-1, -2};
  c.MaxCroppingSize = {3, 4};
  c.CropGranularityX = 5;
  c.CropGranularityY = 6;
  c.CropAlignX = 7;
  c.CropAlignY = 8;
  c.MinOutputSize = {9, 10};
  c.MaxOutputSize = {11, 12};
  c.OutputGranularityX = 13;
  c.OutputGranularityY = 14;
  c.StretchTapsX = 15;
  c.StretchTapsY = 16;
  c.ShrinkTapsX = 17;
  c.ShrinkTapsY = INT32_MIN;
  c.MinFrameInterval = INT64_MAX - 3;
  c.MaxFrameInterval = INT64_MIN + 5;
  c.MinBitsPerSecond = INT32_MAX;
  c.MaxBitsPerSecond = -19;
  d.paramDSH.bFilled = 1;
  d.paramDSH.paramProcAmp[0] = {1, 0, 128, 100, 2};
  d.paramDSH.paramProcAmp[9] = {1, 9, -3, 0, 1};
  d.paramDSH.paramCamCtrl[6] = {1, 6, 250, 0, 2};
  d.paramDSH.fVideoCtrlModesSet = 3;
  d.paramDSH.fVideoCtrlModesAvailable = -7;
  return d;
}

// Writes a definition below Root, lets edit change the element, puts the
// document through the block-id frame and reads it back.
struct Trip {
  int32_t written = 0;
  int32_t read = 0;
  std::string xml;
  SQVImageDeviceModeDefinition back;
};

Trip RoundTrip(const SQVImageDeviceModeDefinition& d,
               const std::function<void(Node, SQVXmlBinaryWriter&)>& edit = {}) {
  Trip trip;
  Document document;
  Node root = document.AppendElement("Root");
  SQVXmlBinaryWriter writer;
  trip.written = d.WriteXml(root, &writer);
  if (edit) edit(root.FirstChildElement("ImageDeviceModeDefinition"), writer);
  trip.xml = document.Xml();
  std::string framed;
  int32_t error = -1;
  EXPECT_EQ(QVBuildFramedXml(framed, document, writer, &error), 1);
  Document loaded;
  SQVXmlBinaryBlockMap map;
  EXPECT_EQ(QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(),
                                          loaded, map, &error),
            1);
  std::memset(static_cast<void*>(&trip.back), 0x5A, sizeof trip.back);
  trip.read = trip.back.ReadXml(loaded.Root(), map, nullptr);
  return trip;
}

// The same without the frame, for texts the frame would not carry as they are.
SQVImageDeviceModeDefinition ReadEdited(const SQVImageDeviceModeDefinition& d,
                                        const std::function<void(Node)>& edit) {
  Document document;
  Node root = document.AppendElement("Root");
  SQVXmlBinaryWriter writer;
  EXPECT_EQ(d.WriteXml(root, &writer), 1);
  edit(root.FirstChildElement("ImageDeviceModeDefinition"));
  SQVImageDeviceModeDefinition back;
  EXPECT_EQ(back.ReadXml(root, SQVXmlBinaryBlockMap(), nullptr), 1);
  return back;
}

TEST(QVImageDeviceModeXml, DefaultsWriteTheirFewAttributesAndReadBack) {
  const Trip trip = RoundTrip(Defaults());
  EXPECT_EQ(trip.written, 1);
  EXPECT_EQ(trip.xml,
            "<Root><ImageDeviceModeDefinition iMode=\"-5\" tPrefCaptFormat=\"0\" extParamSetName=\"\">"
            "<paramDSH bFilled=\"0\"/></ImageDeviceModeDefinition></Root>");
  EXPECT_EQ(trip.read, 1);
  EXPECT_TRUE(SameBytes(trip.back, Defaults()));
}

TEST(QVImageDeviceModeXml, ExplicitModeRoundTripsEveryFieldAndTheWholeBlock) {
  const SQVImageDeviceModeDefinition d = RichDefinition();
  const Trip trip = RoundTrip(d);
  EXPECT_EQ(trip.written, 1);
  EXPECT_EQ(trip.read, 1);
  EXPECT_TRUE(SameBytes(trip.back, d));
  EXPECT_EQ(std::memcmp(trip.back.Mode.FormatBlock, d.Mode.FormatBlock, kQVFormatBlockSize), 0);
  EXPECT_STREQ(trip.back.extParamSetName, "B\xC3\xBChne links");
}

TEST(QVImageDeviceModeXml, ExplicitModeWritesItsAttributesAndChildrenInOrder) {
  SQVImageDeviceModeDefinition d = RichDefinition();
  Document document;
  Node root = document.AppendElement("Root");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(d.WriteXml(root, &writer), 1);
  const Node e = root.FirstChildElement();
  std::vector<std::string> names;
  for (const auto& a : e.Attributes()) names.push_back(a.name);
  const std::vector<std::string> expected = {"iMode",
                                             "tPrefCaptFormat",
                                             "extParamSetName",
                                             "bSupported",
                                             "iDevMode",
                                             "qAMMediaFormatI",
                                             "tAMMediaFormatI",
                                             "tImage",
                                             "majortype",
                                             "subtype",
                                             "bFixedSizeSamples",
                                             "bTemporalCompression",
                                             "lSampleSize",
                                             "formattype",
                                             "cbFormat",
                                             "guid",
                                             "VideoStandard",
                                             "InputSize.x",
                                             "InputSize.y",
                                             "MinCroppingSize.x",
                                             "MinCroppingSize.y",
                                             "MaxCroppingSize.x",
                                             "MaxCroppingSize.y",
                                             "CropGranularityX",
                                             "CropGranularityY",
                                             "CropAlignX",
                                             "CropAlignY",
                                             "MinOutputSize.x",
                                             "MinOutputSize.y",
                                             "MaxOutputSize.x",
                                             "MaxOutputSize.y",
                                             "OutputGranularityX",
                                             "OutputGranularityY",
                                             "StretchTapsX",
                                             "StretchTapsY",
                                             "ShrinkTapsX",
                                             "ShrinkTapsY",
                                             "MinFrameInterval",
                                             "MaxFrameInterval",
                                             "MinBitsPerSecond",
                                             "MaxBitsPerSecond"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(e.Attribute("subtype"), "{43594448-0000-0010-8000-00AA00389B71}");
  EXPECT_EQ(e.Attribute("cbFormat"), "4294967280");
  EXPECT_EQ(e.Attribute("VideoStandard"), "2147483664");
  EXPECT_EQ(e.Attribute("MaxFrameInterval"), "-9223372036854775803");

  const Node data = e.FirstChildElement();
  EXPECT_EQ(data.Name(), "data");
  EXPECT_EQ(data.Attribute("binSize"), "00000000000000010240");
  const Node dsh = data.NextSiblingElement();
  EXPECT_EQ(dsh.Name(), "paramDSH");
  EXPECT_EQ(dsh.Xml(),
            "<paramDSH bFilled=\"1\" fVideoCtrlModesSet=\"3\" fVideoCtrlModesAvailable=\"-7\">"
            "<paramProcAmp iParam=\"0\" actV=\"128\" defV=\"100\" fSet=\"2\"/>"
            "<paramProcAmp iParam=\"9\" actV=\"-3\" defV=\"0\" fSet=\"1\"/>"
            "<paramCamCtrl iParam=\"6\" actV=\"250\" defV=\"0\" fSet=\"2\"/></paramDSH>");
  EXPECT_TRUE(dsh.NextSiblingElement().IsNull());
}

TEST(QVImageDeviceModeXml, PointerSlotsNeverTravel) {
  SQVImageDeviceModeDefinition d = RichDefinition();
  d.Mode.MediaType.pUnk = 0x00007FFF12345678ull;
  d.Mode.MediaType.pbFormat = 0x00007FFF87654321ull;
  const Trip trip = RoundTrip(d);
  EXPECT_EQ(trip.xml.find("pUnk"), std::string::npos);
  EXPECT_EQ(trip.xml.find("pbFormat"), std::string::npos);
  EXPECT_EQ(trip.back.Mode.MediaType.pUnk, 0u);
  EXPECT_EQ(trip.back.Mode.MediaType.pbFormat, 0u);
  d.Mode.MediaType.pUnk = 0;
  d.Mode.MediaType.pbFormat = 0;
  EXPECT_TRUE(SameBytes(trip.back, d));
}

// A rejected explicit mode becomes the choice by preferred type, with the
// default mode; the rest of the element is still read.
TEST(QVImageDeviceModeXml, BadExplicitModeFallsBackToThePreferredType) {
  const auto without = [](const char* name) {
    return [name](Node e, SQVXmlBinaryWriter&) { ASSERT_TRUE(e.RemoveAttribute(name)); };
  };
  const auto setTo = [](const char* name, const char* text) {
    return [name, text](Node e, SQVXmlBinaryWriter&) { ASSERT_TRUE(e.SetAttribute(name, text)); };
  };
  const auto shortBlock = [](Node e, SQVXmlBinaryWriter& writer) {
    static const uint8_t bytes[88] = {1, 2, 3};
    ASSERT_TRUE(e.RemoveChild(e.FirstChildElement("data")));
    Node data;
    ASSERT_EQ(QVWriteXmlBinaryBlock(&data, e, &writer, bytes, sizeof bytes), 1);
  };
  struct Case {
    const char* what;
    std::function<void(Node, SQVXmlBinaryWriter&)> edit;
  };
  const Case cases[] = {
      {"no majortype", without("majortype")},
      {"no subtype", without("subtype")},
      {"no formattype", without("formattype")},
      {"no guid", without("guid")},
      {"unbraced GUID", setTo("formattype", "05589F80-C356-11CE-BF01-00AA0055595A")},
      {"GUID with a blank", setTo("subtype", "{43594448-0000-0010-8000-00AA00389B71 }")},
      {"empty GUID", setTo("guid", "")},
      {"88-byte block", shortBlock},
      {"block not in the file",
       [](Node e, SQVXmlBinaryWriter&) {
         ASSERT_TRUE(e.FirstChildElement("data").SetAttribute("binSize", "00000000000000000000"));
       }},
  };
  SQVImageDeviceModeDefinition expected = RichDefinition();
  expected.iMode = -3;
  expected.Mode.Init();
  for (const Case& c : cases) {
    const Trip trip = RoundTrip(RichDefinition(), c.edit);
    EXPECT_EQ(trip.read, 1) << c.what;
    EXPECT_TRUE(SameBytes(trip.back, expected)) << c.what;
  }
}

TEST(QVImageDeviceModeXml, ExplicitModeWithoutDataHasAZeroBlock) {
  const Trip trip = RoundTrip(RichDefinition(), [](Node e, SQVXmlBinaryWriter&) {
    ASSERT_TRUE(e.RemoveChild(e.FirstChildElement("data")));
  });
  SQVImageDeviceModeDefinition expected = RichDefinition();
  std::memset(expected.Mode.FormatBlock, 0, sizeof expected.Mode.FormatBlock);
  EXPECT_EQ(trip.read, 1);
  EXPECT_TRUE(SameBytes(trip.back, expected));
}

TEST(QVImageDeviceModeXml, OptionalModeAttributesKeepTheirDefaults) {
  const char* optional[] = {"bSupported",    "iDevMode",          "qAMMediaFormatI",  "tAMMediaFormatI",
                            "tImage",        "bFixedSizeSamples", "lSampleSize",      "cbFormat",
                            "VideoStandard", "InputSize.y",       "MaxFrameInterval", "MaxBitsPerSecond"};
  const Trip trip = RoundTrip(RichDefinition(), [&](Node e, SQVXmlBinaryWriter&) {
    for (const char* name : optional) ASSERT_TRUE(e.SetAttribute(name, "x1"));
  });
  SQVImageDeviceModeDefinition expected = RichDefinition();
  SQVImageDeviceMode& m = expected.Mode;
  m.bSupported = 0;
  m.iDevMode = -1;
  m.qAMMediaFormatI = 0;
  m.tAMMediaFormatI = 6;
  m.tImage = 51;
  m.MediaType.bFixedSizeSamples = 0;
  m.MediaType.lSampleSize = 0;
  m.MediaType.cbFormat = 0;
  m.StreamCaps.VideoStandard = 0;
  m.StreamCaps.InputSize.cy = 0;
  m.StreamCaps.MaxFrameInterval = 0;
  m.StreamCaps.MaxBitsPerSecond = 0;
  EXPECT_TRUE(SameBytes(trip.back, expected));
}

TEST(QVImageDeviceModeXml, ModeAttributesCountOnlyForAnExplicitMode) {
  const Trip trip = RoundTrip(
      RichDefinition(), [](Node e, SQVXmlBinaryWriter&) { ASSERT_TRUE(e.SetAttributeInt32("iMode", 2)); });
  SQVImageDeviceModeDefinition expected = RichDefinition();
  expected.iMode = 2;
  expected.Mode.Init();
  EXPECT_TRUE(SameBytes(trip.back, expected));

  // Written with another choice, the mode is not stored at all.
  SQVImageDeviceModeDefinition fastest = RichDefinition();
  fastest.iMode = -2;
  const Trip written = RoundTrip(fastest);
  EXPECT_EQ(written.xml.find("majortype"), std::string::npos);
  EXPECT_EQ(written.xml.find("<data"), std::string::npos);
  fastest.Mode.Init();
  EXPECT_TRUE(SameBytes(written.back, fastest));
}

TEST(QVImageDeviceModeXml, CameraSettingsAreAllOrNothing) {
  const auto dsh = [](Node e) { return e.FirstChildElement("paramDSH"); };
  struct Case {
    const char* what;
    std::function<void(Node)> edit;
  };
  const Case cases[] = {
      {"no fVideoCtrlModesAvailable", [&](Node e) { dsh(e).RemoveAttribute("fVideoCtrlModesAvailable"); }},
      {"no fVideoCtrlModesSet", [&](Node e) { dsh(e).RemoveAttribute("fVideoCtrlModesSet"); }},
      {"no bFilled", [&](Node e) { dsh(e).RemoveAttribute("bFilled"); }},
      {"bFilled 0 with entries", [&](Node e) { dsh(e).SetAttributeInt32("bFilled", 0); }},
      {"amplifier index 10",
       [&](Node e) { dsh(e).FirstChildElement("paramProcAmp").SetAttributeInt32("iParam", 10); }},
      {"control index 7",
       [&](Node e) { dsh(e).FirstChildElement("paramCamCtrl").SetAttributeInt32("iParam", 7); }},
      {"control index -1",
       [&](Node e) { dsh(e).FirstChildElement("paramCamCtrl").SetAttributeInt32("iParam", -1); }},
      {"value not a number",
       [&](Node e) { dsh(e).FirstChildElement("paramProcAmp").SetAttribute("actV", "bright"); }},
      {"no fSet", [&](Node e) { dsh(e).FirstChildElement("paramCamCtrl").RemoveAttribute("fSet"); }},
      {"a bad entry after good ones",
       [&](Node e) { dsh(e).AppendElement("paramProcAmp").SetAttributeInt32("iParam", 2); }},
  };
  for (const Case& c : cases) {
    const Trip trip = RoundTrip(RichDefinition(), [&](Node e, SQVXmlBinaryWriter&) { c.edit(e); });
    EXPECT_EQ(trip.read, 1) << c.what;
    EXPECT_EQ(trip.back.paramDSH, SQVDSHCameraParam{}) << c.what;
    EXPECT_EQ(trip.back.iMode, -4) << c.what << ": the mode is not touched";
  }
  // Without paramDSH the settings are zero too.
  const Trip none = RoundTrip(RichDefinition(), [&](Node e, SQVXmlBinaryWriter&) { e.RemoveChild(dsh(e)); });
  EXPECT_EQ(none.back.paramDSH, SQVDSHCameraParam{});
}

TEST(QVImageDeviceModeXml, LaterSettingOfAPropertyWins) {
  const Trip trip = RoundTrip(RichDefinition(), [](Node e, SQVXmlBinaryWriter&) {
    Node dsh = e.FirstChildElement("paramDSH");
    for (int32_t actV : {10, 20}) {
      Node p = dsh.AppendElement("paramProcAmp");
      p.SetAttributeInt32("iParam", 3);
      p.SetAttributeInt32("actV", actV);
      p.SetAttributeInt32("defV", actV + 1);
      p.SetAttributeInt32("fSet", 1);
    }
  });
  SQVDSHCameraParam expected = RichDefinition().paramDSH;
  expected.paramProcAmp[3] = {1, 3, 20, 21, 1};
  EXPECT_EQ(trip.back.paramDSH, expected);
}

TEST(QVImageDeviceModeXml, NamesThatDoNotFitOrConvertAreDropped) {
  struct Case {
    std::string text;
    std::string name;
  };
  const Case cases[] = {
      {std::string(71, 'n'), std::string(71, 'n')},
      {std::string(72, 'n'), ""},
      {std::string(35, 'n') + "\xC3\xA4" + std::string(35, 'n'), ""},  // 72 bytes in 71 characters
      {"\xC3\xA4" + std::string(69, 'n'), "\xC3\xA4" + std::string(69, 'n')},
      {"bad \xFF byte", ""},
      {"cut \xC3", ""},
  };
  for (const Case& c : cases) {
    const SQVImageDeviceModeDefinition back =
        ReadEdited(Defaults(), [&](Node e) { ASSERT_TRUE(e.SetAttribute("extParamSetName", c.text)); });
    EXPECT_EQ(platform::text::TextOf(back.extParamSetName), c.name) << c.text;
    EXPECT_TRUE(SameBytes(back,
                          [&] {
                            SQVImageDeviceModeDefinition d = Defaults();
                            platform::text::CopyText(d.extParamSetName, std::string_view(c.name));
                            return d;
                          }()))
        << "all 72 bytes: " << c.text;
  }
}

TEST(QVImageDeviceModeXml, NumbersThatDoNotConvertKeepTheDefaults) {
  const SQVImageDeviceModeDefinition back = ReadEdited(Defaults(), [](Node e) {
    e.SetAttribute("iMode", "fast");
    e.SetAttribute("tPrefCaptFormat", "99999999999");
  });
  EXPECT_EQ(back.iMode, -5);
  EXPECT_EQ(back.tPrefCaptFormat, 0);
}

TEST(QVImageDeviceModeXml, MissingNodesAndWriterFailures) {
  SQVXmlBinaryBlockMap map;
  SQVImageDeviceModeDefinition d = RichDefinition();
  EXPECT_EQ(d.ReadXml(Node(), map, nullptr), 0);
  EXPECT_TRUE(SameBytes(d, Defaults()));

  Document document;
  Node root = document.AppendElement("Root");
  root.AppendElement("Other");
  d = RichDefinition();
  EXPECT_EQ(d.ReadXml(root, map, nullptr), 1) << "a parent without the element";
  EXPECT_TRUE(SameBytes(d, Defaults()));

  SQVXmlBinaryWriter writer;
  EXPECT_EQ(RichDefinition().WriteXml(Node(), &writer), 0);
  EXPECT_EQ(RichDefinition().WriteXml(root.AppendText("t"), &writer), -1) << "a text holds no element";
  // An explicit mode needs somewhere to put its block.
  Document noWriter;
  EXPECT_EQ(RichDefinition().WriteXml(noWriter.AppendElement("Root"), nullptr), -1);
  EXPECT_EQ(Defaults().WriteXml(noWriter.Root(), nullptr), 1) << "other choices have no block";
}

TEST(QVImageDeviceModeXml, ReaderTakesTheFirstElement) {
  SQVImageDeviceModeDefinition first = Defaults();
  first.tPrefCaptFormat = 13;
  SQVImageDeviceModeDefinition second = Defaults();
  second.iMode = 3;
  Document document;
  Node root = document.AppendElement("Root");
  SQVXmlBinaryWriter writer;
  ASSERT_EQ(first.WriteXml(root, &writer), 1);
  ASSERT_EQ(second.WriteXml(root, &writer), 1);
  SQVImageDeviceModeDefinition d = RichDefinition();
  EXPECT_EQ(d.ReadXml(root, SQVXmlBinaryBlockMap(), nullptr), 1);
  EXPECT_TRUE(SameBytes(d, first));
}

// Damaged files: whatever arrives, the reader stays within its record and
// leaves it in a state the camera input can use.
TEST(QVImageDeviceModeXml, DamagedFilesReadSafely) {
  Document document;
  Node root = document.AppendElement("Root");
  SQVXmlBinaryWriter writer;
  const SQVImageDeviceModeDefinition rich = RichDefinition();
  ASSERT_EQ(rich.WriteXml(root, &writer), 1);
  std::string framed;
  ASSERT_EQ(QVBuildFramedXml(framed, document, writer, nullptr), 1);

  std::mt19937 rng(2024);
  int loadedCount = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = framed;
    if (round % 3 == 0) bytes.resize(rng() % bytes.size());
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips && !bytes.empty(); ++i) {
      // Mostly inside the text, where the attributes are.
      const size_t at = rng() % std::min<size_t>(bytes.size(), framed.size() - kQVFormatBlockSize);
      bytes[at] = static_cast<char>(rng() % 2 == 0 ? rng() : bytes[at] ^ (1 << (rng() % 8)));
    }
    Document loaded;
    SQVXmlBinaryBlockMap map;
    if (QVLoadXmlWithBinaryFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), loaded,
                                      map, nullptr) != 1) {
      continue;
    }
    ++loadedCount;
    SQVImageDeviceModeDefinition d;
    ASSERT_EQ(d.ReadXml(loaded.Root(), map, nullptr), 1);
    EXPECT_EQ(d.Mode.MediaType.pUnk | d.Mode.MediaType.pbFormat, 0u);
    EXPECT_NE(std::memchr(d.extParamSetName, 0, sizeof d.extParamSetName), nullptr);
    if (d.iMode != -4) {
      SQVImageDeviceMode fresh;
      EXPECT_EQ(std::memcmp(&d.Mode, &fresh, sizeof fresh), 0);
    }
    if (d.paramDSH.bFilled == 0) {
      EXPECT_EQ(d.paramDSH, SQVDSHCameraParam{});
    } else {
      for (int32_t i = 0; i < kQVProcAmpProperties; ++i) {
        if (d.paramDSH.paramProcAmp[i].bValid != 0) {
          EXPECT_EQ(d.paramDSH.paramProcAmp[i].iParam, i);
        }
      }
      for (int32_t i = 0; i < kQVCamCtrlProperties; ++i) {
        if (d.paramDSH.paramCamCtrl[i].bValid != 0) {
          EXPECT_EQ(d.paramDSH.paramCamCtrl[i].iParam, i);
        }
      }
    }
  }
  EXPECT_GT(loadedCount, 20) << "enough damaged files still load to reach the reader";
}

}  // namespace
