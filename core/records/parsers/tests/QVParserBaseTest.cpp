#include <string>

#include <gtest/gtest.h>

#include "core/records/parsers/QVParserBase.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"

namespace {

using platform::testsupport::ReadBytes;
using platform::testsupport::WriteBytes;

// The smallest parser: the frame only, with a line of its own to write.
class FrameParser final : public CQVSWS_NoPlaceholder_FileParser {
 public:
  int clears = 0;
  int writeResult = 1;

  void Clear() override {
    ++clears;
    CQVSWS_NoPlaceholder_FileParser::Clear();
  }
  int Load(const char* path, int32_t* error) override {
    std::unique_ptr<platform::xml::Document> doc;
    if (LoadFrame(path, &doc, error) != 1) return 0;
    bLoaded = 1;
    return 1;
  }
  int WriteText(CQVTextArray* text) override {
    CQVTextBuilder out(*text, kQVTextStep);
    if (QVAppendHeaderFormA(out) != 1 || out.Append("  <X a=\"1\" />\n") != 1 || QVAppendClosingLine(out) != 1) {
      return 0;
    }
    return writeResult;
  }
};

// The base alone, as a subclass that adds nothing.
class BareParser final : public CQVSWS_INI_FileParserBase {
 public:
  int Load(const char*, int32_t*) override { return 0; }
};

TEST(ParserBase, HeaderFormsAndClosingLineAreByteExact) {
  CQVTextArray text;
  CQVTextBuilder a(text, kQVTextStep);
  ASSERT_EQ(QVAppendHeaderFormA(a), 1);
  ASSERT_EQ(QVAppendClosingLine(a), 1);
  EXPECT_EQ(QVTextOf(text),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"1.0.0\" build=\"11064\"/>\n\n"
            "</Qelvar>\n");
  for (const char* version : {"1.0.0", "2.0.0"}) {
    CQVTextBuilder b(text, kQVTextStep);
    ASSERT_EQ(QVAppendHeaderFormB(b, "ISO-8859-1", version), 1);
    EXPECT_EQ(QVTextOf(text), std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n  <File version=\"") +
                                  version + "\" build=\"11064\" />\n");
  }
}

TEST(ParserBase, TextBufferGrowsByTheStepAndKeepsTheText) {
  CQVTextArray text;
  CQVTextBuilder out(text, kQVTextStep);
  EXPECT_EQ(text.count, 0u);
  ASSERT_EQ(out.Append("abc"), 1);
  EXPECT_EQ(text.count, kQVTextStep) << "the count is the reserved length";
  const std::string longLine(1500, 'x');
  ASSERT_EQ(out.Append(longLine), 1);
  EXPECT_EQ(text.count, kQVTextStep + 1501) << "a line longer than the step reserves its own length";
  EXPECT_EQ(QVTextOf(text), "abc" + longLine);
  EXPECT_EQ(out.Length(), 1503u);
  CQVTextBuilder again(text, kQVTextStep);
  EXPECT_EQ(QVTextOf(text), "") << "a writer starts from an empty text";
}

TEST(ParserBase, BaseSlots) {
  BareParser p;
  EXPECT_EQ(p.tKind, 0u);
  EXPECT_EQ(p.bComInitialised, 0u);
  CQVTextArray text;
  CQVTextBuilder(text, kQVTextStep).Append("old");
  EXPECT_EQ(p.WriteText(&text), 0);
  EXPECT_EQ(QVTextOf(text), "");
  int32_t error = 0;
  EXPECT_EQ(p.ParseText("<a/>", &error), 0);
  EXPECT_EQ(error, kQVErrSetMode);
  const void* value = &error;
  EXPECT_EQ(p.ResolvePlaceholder(&value, "$x$", 3), 0);
  EXPECT_EQ(value, nullptr);
  std::unique_ptr<platform::xml::Document> doc;
  EXPECT_EQ(p.CreateXmlDocument(&doc, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  platform::xml::Document* held = doc.get();
  EXPECT_EQ(p.CreateXmlDocument(&doc, &error), 1);
  EXPECT_EQ(error, kQVErrAlreadyExists);
  EXPECT_EQ(doc.get(), held) << "a held document is not replaced";
}

TEST(ParserBase, SetFileNameClearsFirstAndRefusesEmptyOrOverlongPaths) {
  FrameParser p;
  int32_t error = -1;
  ASSERT_EQ(p.SetFileName("/data/QVSurDef.ini", &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  EXPECT_STREQ(p.strFileName, "/data/QVSurDef.ini");
  p.bLoaded = 1;
  p.fContent = 3;
  const std::string tooLong(260, 'a');
  for (const char* path : {static_cast<const char*>(nullptr), "", tooLong.c_str()}) {
    const int clears = p.clears;
    EXPECT_EQ(p.SetFileName(path, &error), 0);
    EXPECT_EQ(error, kQVErrParamMissing);
    EXPECT_EQ(p.clears, clears + 1) << "the subclass's Clear runs first";
    EXPECT_FALSE(p.IsLoaded());
    EXPECT_EQ(p.fContent, 0u);
    EXPECT_STREQ(p.strFileName, "");
  }
  EXPECT_EQ(p.SetFileName(std::string(259, 'a').c_str(), nullptr), 1);
}

class ParserFrameFile : public platform::testsupport::TempFolderTest {
 protected:
  std::string Put(const std::string& name, const std::string& bytes) {
    const auto path = Root() / name;
    WriteBytes(path, bytes);
    return path.string();
  }
};

TEST_F(ParserFrameFile, AnyVersionOrNoFileElementLoads) {
  struct Case {
    std::string text;
    int32_t version[4];
  };
  const Case cases[] = {
      {"<Qelvar><File version=\"9.9.9\" build=\"42\"/></Qelvar>", {9, 9, 9, 42}},
      {"<Qelvar/>", {0, 0, 0, 0}},
      {"<Qelvar><File version=\"" + std::string(40, '1') + "\" build=\"x\"/></Qelvar>", {0, 0, 0, 0}},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n  <File version=\"2.1\" build=\"6070\"/>\r\n</Qelvar>\r\n",
       {2, 1, 0, 6070}},
  };
  for (const Case& c : cases) {
    FrameParser p;
    int32_t error = -1;
    ASSERT_EQ(p.Load(Put("f.ini", c.text).c_str(), &error), 1) << c.text;
    EXPECT_EQ(error, kQVErrNone);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p.FileVersion()[i], c.version[i]) << c.text;
  }
}

TEST_F(ParserFrameFile, MalformedOrMissingFileGives75AndAnEmptyParser) {
  const std::string bad = Put("bad.ini", "<Qelvar><File version=\"1.0.0\"></Qelvar>");
  for (const std::string& path : {bad, (Root() / "missing.ini").string()}) {
    FrameParser p;
    p.bLoaded = 1;
    int32_t error = 0;
    EXPECT_EQ(p.Load(path.c_str(), &error), 0);
    EXPECT_EQ(error, kQVErrGetData);
    EXPECT_FALSE(p.IsLoaded());
  }
  FrameParser p;
  int32_t error = 0;
  EXPECT_EQ(p.Load("", &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
}

TEST_F(ParserFrameFile, SavedFileHasCrLfOnlyWhenAskedAndNeverAFailedText) {
  FrameParser p;
  int32_t error = -1;
  const std::string path = (Root() / "out.ini").string();
  ASSERT_EQ(QVSaveParserFile(&p, path.c_str(), true, &error), 1);
  EXPECT_EQ(error, kQVErrNone);
  const std::string crlf =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<Qelvar>\r\n  <File version=\"1.0.0\" build=\"11064\"/>\r\n"
      "\r\n  <X a=\"1\" />\r\n</Qelvar>\r\n";
  EXPECT_EQ(ReadBytes(path), crlf);
  ASSERT_EQ(QVSaveParserFile(&p, path.c_str(), false, &error), 1);
  std::string lf = crlf;
  for (size_t at; (at = lf.find('\r')) != std::string::npos;) lf.erase(at, 1);
  EXPECT_EQ(ReadBytes(path), lf);
  for (const int result : {0, -1}) {
    p.writeResult = result;
    EXPECT_EQ(QVSaveParserFile(&p, path.c_str(), true, &error), 0);
    EXPECT_EQ(error, kQVErrSetData);
    EXPECT_EQ(ReadBytes(path), lf) << "the file stays as it was";
  }
  EXPECT_EQ(QVSaveParserFile(&p, "", true, &error), 0);
  EXPECT_EQ(error, kQVErrParamMissing);
}

TEST(ParserAttributes, TextsThatDoNotFitCountAsMissing) {
  platform::xml::Document doc;
  ASSERT_TRUE(doc.LoadXml("<e n=\"abc\" m=\"abcd\" w=\"\xC3\xA9\xE6\xBC\xA2\" l=\"caf\xE9\" i=\"-12\" f=\"1.5e2\" "
                          "x=\"1,5\" e=\"\"/>"));
  const platform::xml::Node e = doc.Root();
  char narrow[4] = {'z', 'z', 'z', 'z'};
  EXPECT_EQ(QVReadNarrowAttr(e, "n", narrow), 1);
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(QVReadNarrowAttr(e, "m", narrow), 0) << "four bytes do not fit four with the NUL";
  EXPECT_STREQ(narrow, "");
  EXPECT_EQ(QVReadNarrowAttr(e, "w", narrow), 0) << "a fit counts UTF-8 bytes";
  EXPECT_EQ(QVReadNarrowAttr(e, "absent", narrow), 0);
  EXPECT_EQ(QVReadNarrowAttr(e, "e", narrow), 1);
  char16_t wide[3] = {};
  EXPECT_EQ(QVReadWideAttr(e, "w", wide), 1);
  EXPECT_EQ(std::u16string(wide), u"\u00E9\u6F22");
  char16_t latin[5] = {};
  EXPECT_EQ(QVReadWideAttr(e, "l", latin), 1) << "bytes that are not UTF-8 read as Latin-1";
  EXPECT_EQ(std::u16string(latin), u"caf\u00E9");
  EXPECT_EQ(QVReadWideAttr(e, "n", wide), 0);
  EXPECT_EQ(QVReadIntAttr(e, "i"), -12);
  EXPECT_EQ(QVReadFloatAttr(e, "f"), 150.0f);
  EXPECT_EQ(QVReadFloatAttr(e, "x"), std::nullopt) << "a text that does not convert counts as missing";
  EXPECT_EQ(QVReadIntAttr(e, "e"), std::nullopt);
  EXPECT_TRUE(QVSameWord("DWM", "dwm"));
  EXPECT_FALSE(QVSameWord("dwm", "dwm "));
}

}  // namespace
