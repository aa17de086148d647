#include "core/records/optics/QVIntrinsicParameter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/xml/Document.h"

using platform::xml::Document;
using platform::xml::Node;

namespace {

SQVIntrinsicParameter Entry(int32_t width, int32_t height, float fx, float fy) {
  SQVIntrinsicParameter e;
  e.width = width;
  e.height = height;
  e.FocalLengthX = fx;
  e.FocalLengthY = fy;
  e.PrincipalPointX = width / 2.0f;
  e.PrincipalPointY = height / 2.0f;
  return e;
}

// Reads the entries of an IntrinsicParameter element given as text inside a
// <Device> element.
int32_t ReadText(const std::string& body, CQVIntrinsicArray& entries) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml("<Device>" + body + "</Device>").Ok()) << body;
  return QVReadIntrinsicParamXml(entries, doc.Root());
}

std::string Resolution(const std::string& size, const std::string& children) {
  return "<Resolution " + size + ">" + children + "</Resolution>";
}

const char* const kFocal = "<FocalLength X='1500.5' Y='1500.25'/>";
const char* const kPrincipal = "<PrincipalPoint X='960' Y='540'/>";

}  // namespace

TEST(QVIntrinsicParameterTest, TextWriterWritesTheFileTemplate) {
  CQVIntrinsicArray entries;
  const SQVIntrinsicParameter e = Entry(1920, 1080, 1500.5f, 1500.25f);
  entries.Append(&e);
  std::string text = "head";
  ASSERT_EQ(QVWriteIntrinsicParamXmlText(text, entries), 1);
  EXPECT_EQ(text,
            "head"
            "\n        <IntrinsicParameter>\n\n"
            "          <Resolution width=\"1920\" height=\"1080\" >\n"
            "            <FocalLength    X=\"1500.500000\" Y=\"1500.250000\" />\n"
            "            <PrincipalPoint X=\"960.000000\" Y=\"540.000000\" />\n"
            "            <RadialDistorsion     K1=\"0.000000\" K2=\"0.000000\" K3=\"0.000000\" />\n"
            "            <TangentialDistorsion P1=\"0.000000\" P2=\"0.000000\" />\n"
            "          </Resolution>\n"
            "\n        </IntrinsicParameter>\n");
}

TEST(QVIntrinsicParameterTest, WritersSkipInvalidEntriesAndWriteNothingForAnEmptyArray) {
  CQVIntrinsicArray entries;
  std::string text = "keep";
  Document doc;
  Node root = doc.AppendElement("Device");
  EXPECT_EQ(QVWriteIntrinsicParamXmlText(text, entries), 0);
  EXPECT_EQ(text, "keep");
  EXPECT_EQ(QVWriteIntrinsicParamXml(root, entries), 0);
  EXPECT_FALSE(root.FirstChildElement());

  const SQVIntrinsicParameter invalid = Entry(1920, 1080, 0.0f, 1500.0f);
  entries.Append(&invalid);
  text.clear();
  EXPECT_EQ(QVWriteIntrinsicParamXmlText(text, entries), 1);
  EXPECT_EQ(text, "\n        <IntrinsicParameter>\n\n\n        </IntrinsicParameter>\n");
  EXPECT_EQ(QVWriteIntrinsicParamXml(root, entries), 1);
  EXPECT_EQ(root.Xml(), "<Device><IntrinsicParameter/></Device>");
  EXPECT_EQ(QVWriteIntrinsicParamXml(Node(), entries), 0);
}

TEST(QVIntrinsicParameterTest, DomWriterReadsBackExactly) {
  CQVIntrinsicArray entries;
  SQVIntrinsicParameter a = Entry(1920, 1080, 1500.123f, 1499.987f);
  a.PrincipalPointX = 961.37f;
  a.K1 = -0.1234567f;
  a.K2 = 1e-9f;
  a.K3 = 0.333333f;
  a.P1 = -2e-4f;
  a.P2 = 7.5e-5f;
  const SQVIntrinsicParameter skipped = Entry(0, 720, 900.0f, 900.0f);
  const SQVIntrinsicParameter b = Entry(1280, 720, 900.0f, 901.0f);
  entries.Append(&a);
  entries.Append(&skipped);
  entries.Append(&b);
  Document doc;
  Node root = doc.AppendElement("Display");
  ASSERT_EQ(QVWriteIntrinsicParamXml(root, entries), 1);
  Node res = root.FirstChildElement("IntrinsicParameter").FirstChildElement("Resolution");
  ASSERT_TRUE(res);
  EXPECT_EQ(res.Attribute("width"), "1920");
  // Children in the file's order.
  EXPECT_EQ(res.FirstChildElement().Name(), "FocalLength");
  EXPECT_EQ(res.FirstChildElement().NextSiblingElement().Name(), "PrincipalPoint");
  EXPECT_EQ(res.LastChild().Name(), "TangentialDistorsion");

  CQVIntrinsicArray back;
  ASSERT_EQ(QVReadIntrinsicParamXml(back, root), 1);
  ASSERT_EQ(back.count, 2u);
  EXPECT_EQ(std::memcmp(&back[0], &a, sizeof a), 0);
  EXPECT_EQ(std::memcmp(&back[1], &b, sizeof b), 0);
}

TEST(QVIntrinsicParameterTest, ReaderRulesDecideWhichEntriesAreKept) {
  const std::string ok = "width='1920' height='1080'";
  const std::string both = std::string(kFocal) + kPrincipal;
  struct Case {
    const char* what;
    std::string body;
    uint64_t stored;
  } cases[] = {
      {"complete entry", Resolution(ok, both), 1},
      {"no PrincipalPoint", Resolution(ok, kFocal), 0},
      {"PrincipalPoint without Y", Resolution(ok, std::string(kFocal) + "<PrincipalPoint X='960'/>"), 0},
      {"no FocalLength", Resolution(ok, kPrincipal), 0},
      {"width 0", Resolution("width='0' height='1080'", both), 0},
      {"negative height", Resolution("width='10' height='-1'", both), 0},
      {"width that is not a number", Resolution("width='wide' height='1080'", both), 0},
      {"focal length that is not a number",
       Resolution(ok, std::string("<FocalLength X='1,5' Y='2'/>") + kPrincipal), 0},
      {"two sizes", Resolution(ok, both) + Resolution("width='1280' height='720'", both), 2},
      {"an unreadable entry does not stop the next",
       Resolution(ok, kFocal) + Resolution("width='1280' height='720'", both), 1},
  };
  for (const Case& c : cases) {
    CQVIntrinsicArray entries;
    const int32_t result = ReadText("<IntrinsicParameter>" + c.body + "</IntrinsicParameter>", entries);
    EXPECT_EQ(entries.count, c.stored) << c.what;
    EXPECT_EQ(result, c.stored != 0 ? 1 : 0) << c.what;
  }
}

TEST(QVIntrinsicParameterTest, ReaderDefaultsClampsAndKeepsTheLaterOfOneSize) {
  CQVIntrinsicArray entries;
  const std::string ok = "width='1920' height='1080'";
  ASSERT_EQ(ReadText("<IntrinsicParameter>" +
                         Resolution(ok, std::string("<FocalLength X='-3' Y='0.0005'/>") + kPrincipal +
                                            "<RadialDistorsion K1='0.5' K2='text' K3='0.25'/>") +
                         "</IntrinsicParameter>",
                     entries),
            1);
  EXPECT_FLOAT_EQ(entries[0].FocalLengthX, 0.001f);
  EXPECT_FLOAT_EQ(entries[0].FocalLengthY, 0.001f);
  EXPECT_FLOAT_EQ(entries[0].K1, 0.5f);
  EXPECT_EQ(entries[0].K2, 0.0f);  // does not convert: missing
  EXPECT_FLOAT_EQ(entries[0].K3, 0.25f);
  EXPECT_EQ(entries[0].P1, 0.0f);
  EXPECT_EQ(entries[0].P2, 0.0f);

  ASSERT_EQ(ReadText("<IntrinsicParameter>" + Resolution(ok, std::string(kFocal) + kPrincipal) +
                         Resolution(ok, std::string("<FocalLength X='2000' Y='2001'/>") + kPrincipal) +
                         "</IntrinsicParameter>",
                     entries),
            1);
  ASSERT_EQ(entries.count, 1u);
  EXPECT_FLOAT_EQ(entries[0].FocalLengthX, 2000.0f);
  EXPECT_FLOAT_EQ(entries[0].PrincipalPointY, 540.0f);
}

TEST(QVIntrinsicParameterTest, ReaderEmptiesTheArrayWhenThereIsNothingToRead) {
  CQVIntrinsicArray entries;
  const SQVIntrinsicParameter old = Entry(640, 480, 500, 500);
  for (const char* body :
       {"<Other/>", "<IntrinsicParameter/>", "<IntrinsicParameter><Resolution/></IntrinsicParameter>"}) {
    entries.Append(&old);
    EXPECT_EQ(ReadText(body, entries), 0) << body;
    EXPECT_EQ(entries.count, 0u) << body;
  }
  entries.Append(&old);
  EXPECT_EQ(QVReadIntrinsicParamXml(entries, Node()), 0);
  EXPECT_EQ(entries.count, 0u);
}

class QVImportIntrinsicsTest : public platform::testsupport::TempFolderTest {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    const auto path = Root() / name;
    platform::testsupport::WriteBytes(path, bytes);
    return path.string();
  }
};

TEST_F(QVImportIntrinsicsTest, ImportsByTheRequestedSize) {
  const std::string values =
      "<Intrinsics m11='1400.5' m12='9' m22='1401.25' m13='640.5' m23='360.25'/>"
      "<Distortion a='-0.1' b='0.02' c='0.001' d='-0.002' e='0.3'/>";
  const std::string withImage =
      Put("with.xml", "<Camera><Image Width='1280' Height='720'/>" + values + "</Camera>");
  const std::string noImage = Put("without.xml", "<Calib>" + values + "</Calib>");
  struct Case {
    const char* what;
    std::string path;
    int32_t width;
    int32_t height;
    int32_t result;
    int32_t outWidth;
  } cases[] = {
      {"file size matches the request", withImage, 1280, 720, 1, 1280},
      {"file size differs from the request", withImage, 1920, 1080, 0, 1280},
      {"no request takes the file's size", withImage, 0, 0, 1, 1280},
      {"one side only is no request", withImage, 1920, 0, 1, 1280},
      {"no Image takes the request", noImage, 800, 600, 1, 800},
      {"no Image and no request", noImage, 0, 0, 0, 0},
      {"no file", (Root() / "missing.xml").string(), 1280, 720, 0, 0},
      {"empty path", "", 1280, 720, 0, 0},
  };
  for (const Case& c : cases) {
    SQVIntrinsicParameter out = Entry(1, 1, 1, 1);
    EXPECT_EQ(QVImportIntrinsicsXml(&out, c.path.c_str(), c.width, c.height), c.result) << c.what;
    EXPECT_EQ(out.width, c.outWidth) << c.what;
    if (c.result == 1) {
      EXPECT_FLOAT_EQ(out.FocalLengthX, 1400.5f) << c.what;
      EXPECT_FLOAT_EQ(out.FocalLengthY, 1401.25f) << c.what;
      EXPECT_FLOAT_EQ(out.PrincipalPointX, 640.5f) << c.what;
      EXPECT_FLOAT_EQ(out.PrincipalPointY, 360.25f) << c.what;
      EXPECT_FLOAT_EQ(out.K1, -0.1f) << c.what;
      EXPECT_FLOAT_EQ(out.K2, 0.02f) << c.what;
      EXPECT_FLOAT_EQ(out.P1, 0.001f) << c.what;
      EXPECT_FLOAT_EQ(out.P2, -0.002f) << c.what;
      EXPECT_FLOAT_EQ(out.K3, 0.3f) << c.what;
    }
  }
  EXPECT_EQ(QVImportIntrinsicsXml(nullptr, withImage.c_str(), 0, 0), 0);
}

TEST_F(QVImportIntrinsicsTest, RequiredValuesAndFileForms) {
  const std::string intrinsics = "<Intrinsics m11='1' m22='2' m13='3' m23='4'/>";
  struct Case {
    const char* what;
    std::string content;
    int32_t result;
  } cases[] = {
      {"e missing gives K3 0", "<R>" + intrinsics + "<Distortion a='0' b='0' c='0' d='0'/></R>", 1},
      {"d missing", "<R>" + intrinsics + "<Distortion a='0' b='0' c='0'/></R>", 0},
      {"m23 missing", "<R><Intrinsics m11='1' m22='2' m13='3'/><Distortion a='0' b='0' c='0' d='0'/></R>", 0},
      {"no Distortion", "<R>" + intrinsics + "</R>", 0},
      {"a value that does not convert", "<R>" + intrinsics + "<Distortion a='0' b='x' c='0' d='0'/></R>", 0},
      {"Image without Height",
       "<R><Image Width='9'/>" + intrinsics + "<Distortion a='0' b='0' c='0' d='0'/></R>", 0},
      {"not XML", "Intrinsics m11=1", 0},
      {"no clamping of a negative focal length",
       "<R><Intrinsics m11='-5' m22='2' m13='3' m23='4'/><Distortion a='0' b='0' c='0' d='0'/></R>", 1},
  };
  for (const Case& c : cases) {
    const std::string path = Put("f.xml", c.content);
    SQVIntrinsicParameter out;
    EXPECT_EQ(QVImportIntrinsicsXml(&out, path.c_str(), 640, 480), c.result) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(out.K3, 0.0f) << c.what;
    }
  }
  SQVIntrinsicParameter out;
  ASSERT_EQ(QVImportIntrinsicsXml(&out, Put("neg.xml", cases[7].content).c_str(), 640, 480), 1);
  EXPECT_EQ(out.FocalLengthX, -5.0f);

  // UTF-16 with a byte order mark, as some tools write these files.
  std::string utf16 = "\xFF\xFE";
  for (char ch : "<?xml version=\"1.0\" encoding=\"UTF-16\"?><R>" + intrinsics +
                     "<Distortion a='0.5' b='0' c='0' d='0'/></R>") {
    utf16 += ch;
    utf16 += '\0';
  }
  ASSERT_EQ(QVImportIntrinsicsXml(&out, Put("wide.xml", utf16).c_str(), 640, 480), 1);
  EXPECT_FLOAT_EQ(out.K1, 0.5f);
  EXPECT_FLOAT_EQ(out.PrincipalPointY, 4.0f);
}
