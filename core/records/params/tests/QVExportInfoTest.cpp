#include "core/records/params/QVExportInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/runtime/base/QVErrorCodes.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;
using platform::xml::Document;

namespace {

int32_t ReadPart(SQVExportInfoPart& part, const std::string& xml) {
  Document doc;
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return part.ReadXml(doc.Root());
}

std::string CalibPart(const std::string& attributes, const std::string& body) {
  return "<CalibPart " + attributes + ">" + body + "</CalibPart>";
}

const char* const kAttrs = "desc='Wall' tCalib='2' tExport='5' core='local'";
const char* const kFile = "<FileDef fullPath='/exp/sub/warp.vwf' idString='warp'/>";

SQVExportFileDef FileDef(const char* path, const char16_t* hwID = u"") {
  SQVExportFileDef def;
  EXPECT_EQ(QVMakeExportFileDef(&def, path, u"id", "local"), 1) << path;
  CopyText(def.hwID, std::u16string_view(hwID));
  return def;
}

// A part with one file /exp/sub/warp.vwf below /exp/.
void MakePart(SQVExportInfoPart& part, const char* core, const char* base = "/exp/") {
  part.Init(u"Wall", 2, core);
  part.tExport = 5;
  CopyText(part.basePath, std::string_view(base));
  const SQVExportFileDef def = FileDef("/exp/sub/warp.vwf");
  part.fileDefs.Append(&def);
}

SQVFilePathInfo PathInfo(const char* path) {
  SQVFilePathInfo info;
  EXPECT_TRUE(QVInitFilePathInfo(&info, path, false)) << path;
  return info;
}

}  // namespace

TEST(QVExportInfoTest, CalibPartValidity) {
  const std::string longDesc(128, 'd');
  const std::string longCore(72, 'c');
  struct Case {
    const char* what;
    std::string xml;
    int32_t result;
  } cases[] = {
      {"complete", CalibPart(kAttrs, kFile), 1},
      {"tCalib 5", CalibPart("desc='W' tCalib='5' tExport='5' core='local'", kFile), -1},
      {"tCalib -1", CalibPart("desc='W' tCalib='-1' tExport='5' core='local'", kFile), -1},
      {"tExport 0", CalibPart("desc='W' tCalib='0' tExport='0' core='local'", kFile), -1},
      {"tExport 19", CalibPart("desc='W' tCalib='0' tExport='19' core='local'", kFile), -1},
      {"tExport not a number", CalibPart("desc='W' tCalib='0' tExport='x' core='local'", kFile), -1},
      {"no desc", CalibPart("tCalib='0' tExport='5' core='local'", kFile), -1},
      {"no core", CalibPart("desc='W' tCalib='0' tExport='5'", kFile), -1},
      {"desc of 128", CalibPart("desc='" + longDesc + "' tCalib='0' tExport='5' core='a'", kFile), -1},
      {"core of 72 bytes", CalibPart("desc='W' tCalib='0' tExport='5' core='" + longCore + "'", kFile), -1},
      {"no FileDef", CalibPart(kAttrs, "<DesktopDisplay hwID='A'/>"), 0},
      {"empty desc", CalibPart("desc='' tCalib='0' tExport='5' core='local'", kFile), 0},
      {"empty core", CalibPart("desc='W' tCalib='0' tExport='5' core=''", kFile), 0},
      {"path without extension", CalibPart(kAttrs, "<FileDef fullPath='/exp/warp' idString='w'/>"), -1},
      {"path ending in a backslash", CalibPart(kAttrs, "<FileDef fullPath='C:\\exp\\' idString='w'/>"), -1},
      {"file name starting with a dot", CalibPart(kAttrs, "<FileDef fullPath='/exp/.vwf' idString='w'/>"),
       -1},
      {"empty path", CalibPart(kAttrs, "<FileDef fullPath='' idString='w'/>"), -1},
      {"no fullPath", CalibPart(kAttrs, "<FileDef idString='w'/>"), -1},
      {"no idString", CalibPart(kAttrs, "<FileDef fullPath='/a/b.vwf'/>"), -1},
      {"empty idString", CalibPart(kAttrs, "<FileDef fullPath='/a/b.vwf' idString=''/>"), -1},
      {"idString of 128",
       CalibPart(kAttrs, "<FileDef fullPath='/a/b.vwf' idString='" + std::string(128, 'i') + "'/>"), -1},
      {"display id of 260",
       CalibPart(kAttrs, std::string(kFile) + "<DesktopDisplay hwID='" + std::string(260, 'h') + "'/>"), -1},
  };
  for (const Case& c : cases) {
    SQVExportInfoPart part;
    EXPECT_EQ(ReadPart(part, c.xml), c.result) << c.what;
    if (c.result < 0) {
      EXPECT_EQ(part.fileDefs.count, 0u) << c.what;
      EXPECT_EQ(part.core[0], '\0') << c.what;
    }
  }
}

TEST(QVExportInfoTest, CalibPartFieldsWithWindowsPaths) {
  SQVExportInfoPart part;
  const std::string body =
      "<FileDef fullPath='C:\\exp\\sub\\warp.vwf' idString='warp' hwID='DISPLAY1'/>"
      "<FileDef fullPath='C:\\exp\\blend.png' idString='blend' hwID='" +
      std::string(260, 'h') +
      "'/>"
      "<DesktopDisplay hwID='DISPLAY1'/><DesktopDisplay hwID=''/><DesktopDisplay/>"
      "<DesktopDisplay hwID='DISPLAY2'/><DesktopDisplay hwID='DISPLAY1'/>";
  ASSERT_EQ(ReadPart(part, CalibPart("desc='W&#228;nd' tCalib='4' tExport='18' core='PC2' "
                                     "basePath='C:\\exp\\'",
                                     body)),
            1);
  EXPECT_EQ(std::u16string(part.desc), u"W\u00e4nd");
  EXPECT_EQ(part.tCalib, 4);
  EXPECT_EQ(part.tExport, 18);
  EXPECT_STREQ(part.core, "PC2");
  EXPECT_STREQ(part.basePath, "C:/exp/");
  ASSERT_EQ(part.fileDefs.count, 2u);
  const SQVExportFileDef& warp = part.fileDefs[0];
  EXPECT_STREQ(warp.info.path, "C:/exp/sub/warp.vwf");
  EXPECT_EQ(warp.info.nameOffset, 11);
  EXPECT_EQ(warp.info.extOffset, 15);
  EXPECT_EQ(std::u16string(warp.idString), u"warp");
  EXPECT_STREQ(warp.core, "PC2");
  EXPECT_EQ(std::u16string(warp.hwID), u"DISPLAY1");
  // A display id too long for a file is dropped, not fatal.
  EXPECT_EQ(part.fileDefs[1].hwID[0], u'\0');
  // Each display once, empty ones skipped.
  ASSERT_EQ(part.displays.count, 2u);
  EXPECT_EQ(std::u16string(part.displays[0].hwID), u"DISPLAY1");
  EXPECT_EQ(std::u16string(part.displays[1].hwID), u"DISPLAY2");

  // A base path that does not fit stays empty.
  ASSERT_EQ(
      ReadPart(part, CalibPart(std::string(kAttrs) + " basePath='/" + std::string(259, 'b') + "'", kFile)),
      1);
  EXPECT_EQ(part.basePath[0], '\0');

  SQVExportInfoPart copy;
  ASSERT_EQ(copy.CopyFrom(part), 1);
  EXPECT_EQ(copy.fileDefs.count, 1u);
  EXPECT_EQ(std::memcmp(&copy.fileDefs[0], &part.fileDefs[0], sizeof(SQVExportFileDef)), 0);
  EXPECT_EQ(copy.Assign(nullptr), 1);
  EXPECT_EQ(copy.fileDefs.count, 0u);
  EXPECT_EQ(copy.desc[0], u'\0');
}

// A cache written on Windows holds cp1252 bytes in its wide fields; they read
// as the Latin-1 letters they are, not as replacement characters.
TEST(QVExportInfoTest, WindowsBytesInWideFieldsReadAsLatin1) {
  SQVExportInfoPart part;
  ASSERT_EQ(ReadPart(part, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                               CalibPart("desc='Caf\xE9' tCalib='4' tExport='18' core='PC2'",
                                         "<FileDef fullPath='/e/w.vwf' idString='w\xE9' hwID='D\xE9'/>"
                                         "<DesktopDisplay hwID='D\xE9'/>")),
            1);
  EXPECT_EQ(std::u16string(part.desc), u"Caf\u00e9");
  ASSERT_EQ(part.fileDefs.count, 1u);
  EXPECT_EQ(std::u16string(part.fileDefs[0].idString), u"w\u00e9");
  EXPECT_EQ(std::u16string(part.fileDefs[0].hwID), u"D\u00e9");
}

TEST(QVExportInfoTest, TargetPaths) {
  struct Case {
    const char* what;
    const char* core;
    const char* base;
    const char* folder;
    const char* pattern;
    std::vector<const char*> names;
    int32_t result;
    const char* path;
  } cases[] = {
      {"local core", "local", "/exp/", "/dst", "calib_$ip$", {}, 1, "/dst/sub/calib.vwf"},
      {"local core, any case", "LOCAL", "/exp/", "/dst/", "calib_$IP$", {}, 1, "/dst/sub/calib.vwf"},
      {"remote core", "PC2", "/exp/", "/dst", "calib_$ip$", {}, 1, "/dst/sub/calib_PC2.vwf"},
      {"own name", "local", "/exp/", "/dst", "$org$", {}, 1, "/dst/sub/warp.vwf"},
      {"own name taken among 3",
       "local",
       "/exp/",
       "/dst",
       "$org$",
       {"/a/x.vwf", "/dst/sub/warp.vwf", "/b/y.vwf"},
       1,
       "/dst/sub/warp_3.vwf"},
      {"then the next number",
       "local",
       "/exp/",
       "/dst",
       "$org$",
       {"/dst/sub/warp_3.vwf", "/dst/sub/warp.vwf", "/b/y.vwf"},
       1,
       "/dst/sub/warp_4.vwf"},
      {"unclosed placeholder", "PC2", "/exp/", "/dst", "a$ip", {}, 1, "/dst/sub/a.vwf"},
      {"other and empty placeholders dropped",
       "PC2",
       "/exp/",
       "/dst",
       "$IP$x$other$$$y",
       {},
       1,
       "/dst/sub/PC2xy.vwf"},
      {"empty base path: the whole folder", "local", "", "/dst", "$org$", {}, 1, "/dst/exp/sub/warp.vwf"},
      {"no target folder", "local", "/exp/", nullptr, "$org$", {}, 1, "sub/warp.vwf"},
      {"no target folder, no base", "local", "", "", "$org$", {}, 1, "/exp/sub/warp.vwf"},
      {"base without its slash", "local", "/exp", "/dst", "$org$", {}, 1, "/dst/sub/warp.vwf"},
      {"base not matching", "local", "/other/", "/dst", "$org$", {}, 1, "/dst/warp.vwf"},
      {"a step up that stays inside", "local", "/exp/", "/dst", "../$org$", {}, 1, "/dst/sub/../warp.vwf"},
      {"core climbing out", "../x", "/exp/", "/dst", "calib_$ip$", {}, 0, nullptr},
      {"core ..", "..", "/exp/", "/dst", "$ip$", {}, 0, nullptr},
      {"core with a backslash", "a\\b", "/exp/", "/dst", "$ip$", {}, 0, nullptr},
      {"unsafe core not inserted", "../x", "/exp/", "/dst", "$org$", {}, 1, "/dst/sub/warp.vwf"},
      {"pattern climbing out", "local", "/exp/", "/dst", "../../$org$", {}, 0, nullptr},
      {"long pattern",
       "local",
       "/exp/",
       nullptr,
       "$org$x1234567890123456789012345678901234567890",
       {},
       1,
       "sub/warpx1234567890123456789012345678901234567890.vwf"},
      {"empty pattern", "local", "/exp/", "/dst", "", {}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SQVExportInfoPart part;
    MakePart(part, c.core, c.base);
    CQVArrayT<SQVFilePathInfo> names;
    for (const char* n : c.names) {
      const SQVFilePathInfo info = PathInfo(n);
      names.Append(&info);
    }
    char out[kQVMaxPath];
    std::strcpy(out, "untouched");
    EXPECT_EQ(part.BuildTargetPath(out, &names, c.folder, c.pattern, &part.fileDefs[0].info), c.result)
        << c.what;
    EXPECT_STREQ(out, c.result == 1 ? c.path : "untouched") << c.what;
  }
}

TEST(QVExportInfoTest, TargetPathLimits) {
  SQVExportInfoPart part;
  MakePart(part, "local");
  const SQVFilePathInfo& file = part.fileDefs[0].info;
  char out[kQVMaxPath] = "untouched";
  // 255 + "/" + "sub/" would already pass 259 bytes.
  const std::string folder = "/" + std::string(254, 'f');
  EXPECT_EQ(part.BuildTargetPath(out, nullptr, folder.c_str(), "$org$", &file), -1);
  EXPECT_STREQ(out, "untouched");
  // Exactly 259 bytes fit.
  const std::string fits = "/" + std::string(259 - 1 - 1 - 4 - 4 - 4, 'f');
  ASSERT_EQ(part.BuildTargetPath(out, nullptr, fits.c_str(), "$org$", &file), 1);
  EXPECT_EQ(std::strlen(out), 259u);
  // The numbered name must fit too.
  CQVArrayT<SQVFilePathInfo> names;
  SQVFilePathInfo taken{};
  CopyText(taken.path, std::string_view(out));
  names.Append(&taken);
  EXPECT_EQ(part.BuildTargetPath(out, &names, fits.c_str(), "$org$", &file), -1);

  // A file whose folder climbs above the base path.
  SQVExportFileDef climbing = FileDef("/exp/../../etc/warp.vwf");
  EXPECT_EQ(part.BuildTargetPath(out, nullptr, "/dst", "$org$", &climbing.info), 0);

  // Refused without a file, a part's files or a pattern.
  EXPECT_EQ(part.BuildTargetPath(out, nullptr, "/dst", nullptr, &file), 0);
  EXPECT_EQ(part.BuildTargetPath(out, nullptr, "/dst", "$org$", nullptr), 0);
  SQVExportInfoPart empty;
  empty.Init(u"Wall", 0, "local");
  EXPECT_EQ(empty.BuildTargetPath(out, nullptr, "/dst", "$org$", &file), 0);
}

// Whatever cores, patterns and source folders come, a built name lies below
// the target folder once "." and ".." are resolved.
TEST(QVExportInfoTest, TargetPathsNeverLeaveTheFolder) {
  const char* const fragments[] = {"a", "_", ".", "..", "/", "\\", "$ip$", "$org$", "$", "$x$", "../", "b.c"};
  const char* const cores[] = {"local", "PC2", "..", "../x", "a/b", "x\\..", ".", "..."};
  const char* const sources[] = {"/exp/sub/warp.vwf",       "/exp/../warp.vwf", "/exp/../../etc/warp.vwf",
                                 "/exp/a/../../b/warp.vwf", "/exp/..a/w.vwf",   "/w.vwf"};
  std::mt19937 random(32);
  int built = 0;
  for (int round = 0; round < 3000; ++round) {
    SQVExportInfoPart part;
    part.Init(u"Wall", 0, cores[random() % std::size(cores)]);
    CopyText(part.basePath, std::string_view(random() % 3 == 0 ? "" : "/exp/"));
    const SQVExportFileDef def = FileDef(sources[random() % std::size(sources)]);
    part.fileDefs.Append(&def);
    std::string pattern;
    const int length = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < length; ++i) pattern += fragments[random() % std::size(fragments)];
    char out[kQVMaxPath] = {};
    if (part.BuildTargetPath(out, nullptr, "/dst", pattern.c_str(), &def.info) != 1) continue;
    ++built;
    const std::string normal = std::filesystem::path(out).lexically_normal().string();
    EXPECT_EQ(normal.rfind("/dst/", 0), 0u)
        << "core " << part.core << ", pattern " << pattern << " -> " << out;
  }
  EXPECT_GT(built, 1000);
}

TEST(QVExportInfoTest, CollectFilesOncePerPath) {
  SQVExportInfoPart a;
  MakePart(a, "local");
  const SQVExportFileDef blend = FileDef("/exp/blend.png");
  a.fileDefs.Append(&blend);
  SQVExportInfoPart b;
  MakePart(b, "PC2");

  CQVArrayT<SQVFilePathInfo> list;
  EXPECT_EQ(a.CollectFiles(&list, true), 1);
  EXPECT_EQ(list.count, 2u);
  // Same warp file again: nothing added.
  EXPECT_EQ(b.CollectFiles(&list, false), 0);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(b.CollectFiles(&list, true), 1);
  ASSERT_EQ(list.count, 1u);
  EXPECT_STREQ(list[0].path, "/exp/sub/warp.vwf");

  SQVExportInfoPart noCore;
  noCore.Init(u"Wall", 0, nullptr);
  noCore.fileDefs.Append(&blend);
  EXPECT_EQ(noCore.CollectFiles(&list, true), 0);
  EXPECT_EQ(list.count, 0u);
}

TEST(QVExportInfoTest, PutPartAndCoreNames) {
  SQVExportInfoSrc src;
  CQVArrayT<SQVExportFileDef> files;
  const SQVExportFileDef warp = FileDef("/exp/sub/warp.vwf", u"D1");
  files.Append(&warp);
  CQVArrayT<SQVExportDisplayId> displays;
  SQVExportDisplayId d{};
  CopyText(d.hwID, std::u16string_view(u"D1"));
  displays.Append(&d);
  SQVExportInfoOrigin origin;
  origin.tExport = 7;
  CopyText(origin.baseFolder, std::string_view("/exp"));

  ASSERT_EQ(src.PutPart(&origin, &files, &displays, 1, u"Wall", "local"), 1);
  ASSERT_EQ(src.parts.count, 1);
  SQVExportInfoPart* part = src.parts.first;
  EXPECT_STREQ(part->basePath, "/exp/");
  EXPECT_EQ(part->tExport, 7);
  EXPECT_EQ(part->fileDefs.count, 1u);
  EXPECT_EQ(part->displays.count, 1u);

  // Same key: replaced in place.
  files.Append(&warp);
  origin.tExport = 8;
  ASSERT_EQ(src.PutPart(&origin, &files, nullptr, 1, u"Wall", "local"), 1);
  EXPECT_EQ(src.parts.count, 1);
  EXPECT_EQ(part->tExport, 8);
  EXPECT_EQ(part->fileDefs.count, 2u);
  EXPECT_EQ(part->displays.count, 0u);
  // Another core, no core, another type: parts of their own.
  ASSERT_EQ(src.PutPart(&origin, &files, nullptr, 1, u"Wall", "PC2"), 1);
  ASSERT_EQ(src.PutPart(&origin, &files, nullptr, 1, u"Wall", nullptr), 1);
  ASSERT_EQ(src.PutPart(&origin, &files, nullptr, 2, u"Wall", "PC2"), 1);
  ASSERT_EQ(src.PutPart(&origin, &files, nullptr, 1, u"Wall", nullptr), 1);
  EXPECT_EQ(src.parts.count, 4);
  EXPECT_STREQ(src.parts.last->core, "PC2");

  struct Refusal {
    const char* what;
    int32_t tExport;
    const char16_t* desc;
    bool files;
  } refusals[] = {
      {"export type 0", 0, u"Wall", true}, {"export type 19", 19, u"Wall", true},
      {"empty desc", 8, u"", true},        {"no desc", 8, nullptr, true},
      {"no files", 8, u"Wall", false},
  };
  CQVArrayT<SQVExportFileDef> none;
  for (const Refusal& r : refusals) {
    origin.tExport = r.tExport;
    EXPECT_EQ(src.PutPart(&origin, r.files ? &files : &none, nullptr, 1, r.desc, "new"), 0) << r.what;
  }
  EXPECT_EQ(src.PutPart(nullptr, &files, nullptr, 1, u"Wall", "new"), 0);
  EXPECT_EQ(src.parts.count, 4);

  // "local" and the part without core are not cores to collect; repeats stay.
  CQVArrayT<SQVExportCoreName> names;
  ASSERT_EQ(src.CollectCoreNames(&names), 1);
  ASSERT_EQ(names.count, 2u);
  EXPECT_STREQ(names[0].name, "PC2");
  EXPECT_STREQ(names[1].name, "PC2");

  src.Reset();
  EXPECT_EQ(src.parts.count, 0);
  EXPECT_EQ(src.tSrc, 5);
  EXPECT_EQ(src.id, -1);
  EXPECT_EQ(src.CollectCoreNames(&names), 0);
  EXPECT_EQ(names.count, 0u);
}

TEST(QVExportInfoTest, DisplayFileList) {
  SQVExportInfoPartList list;
  auto* a = new SQVExportInfoPart;
  a->Init(u"Wall", 0, "local");
  auto* b = new SQVExportInfoPart;
  b->Init(u"Wall", 1, "PC2");
  const SQVExportFileDef warp = FileDef("/exp/warp.vwf", u"D1");
  const SQVExportFileDef other = FileDef("/exp/other.vwf", u"D2");
  const SQVExportFileDef blend = FileDef("/exp/blend.png", u"D1");
  const SQVExportFileDef quoted = FileDef("/exp/a\"b.png", u"D1");
  a->fileDefs.Append(&warp);
  a->fileDefs.Append(&other);
  a->fileDefs.Append(&quoted);
  b->fileDefs.Append(&blend);
  list.PushBack(a);
  list.PushBack(b);

  std::string out = "old";
  int32_t status = -1;
  ASSERT_EQ(list.ListDisplayFiles(&out, u"D1", &status), 1);
  EXPECT_EQ(status, kQVErrNone);
  EXPECT_EQ(out, "\"D1\" \"/exp/warp.vwf\" \"D1\" \"/exp/blend.png\" ");

  out = "old";
  EXPECT_EQ(list.ListDisplayFiles(&out, u"D3", &status), 0);
  EXPECT_EQ(status, kQVErrNothingToDo);
  EXPECT_EQ(out, "");
  out = "old";
  EXPECT_EQ(list.ListDisplayFiles(&out, u"", &status), 0);
  EXPECT_EQ(status, kQVErrNothingToDo);
  EXPECT_EQ(out, "");
  EXPECT_EQ(list.ListDisplayFiles(&out, nullptr, &status), 0);

  EXPECT_TRUE(list.Unlink(a));
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.first, b);
  delete a;
}
