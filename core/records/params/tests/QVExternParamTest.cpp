#include "core/records/params/QVExternParam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/runtime/base/QVLogFile.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/testsupport/TestFiles.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

namespace {

using platform::testsupport::ReadBytes;
using platform::text::CopyText;
using platform::text::TextOf;
using platform::xml::Document;

// The file's root with the given ExternParam elements, read into a set.
int32_t ReadText(SQVExternParamSet& set, const std::string& elements) {
  Document doc;
  const std::string xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Qelvar>\n" + elements + "</Qelvar>\n";
  EXPECT_TRUE(doc.LoadXml(xml).Ok()) << xml;
  return QVReadExternParamXml(&set, doc.Root());
}

std::string WriteText(const SQVExternParamSet& set) {
  std::string text;
  EXPECT_EQ(QVWriteExternParamXml(set, text), 1);
  return text;
}

SQVSourceRef Ref(int32_t kind, int32_t id, const char* text) {
  SQVSourceRef r;
  r.Set(kind, id, text);
  return r;
}

SQVExternParam* Add(SQVExternParamSet& set, const char16_t* hwID, const char* ip) {
  auto* p = new SQVExternParam;
  CopyText(p->hwID, std::u16string_view(hwID));
  CopyText(p->ip, ip);
  CopyText(p->dataIP, ip);
  set.list.PushBack(p);
  return p;
}

std::vector<std::u16string> Ids(const SQVExternParamList& list) {
  std::vector<std::u16string> ids;
  for (const SQVExternParam* p = list.first; p != nullptr; p = p->next) ids.emplace_back(TextOf(p->hwID));
  return ids;
}

bool SameRecord(const SQVExternParam& a, const SQVExternParam& b) {
  if (std::memcmp(static_cast<const SQVExternParamPlain*>(&a), static_cast<const SQVExternParamPlain*>(&b),
                  sizeof(SQVExternParamPlain)) != 0) {
    return false;
  }
  for (int32_t kind = 0; kind < 3; ++kind) {
    const CQVSourceRefArray& x = a.Sources(kind);
    const CQVSourceRefArray& y = b.Sources(kind);
    if (x.count != y.count) return false;
    for (uint64_t i = 0; i < x.count; ++i) {
      if (std::memcmp(&x[i], &y[i], sizeof(SQVSourceRef)) != 0) return false;
    }
  }
  return true;
}

bool SameList(const SQVExternParamList& a, const SQVExternParamList& b) {
  if (a.count != b.count) return false;
  for (const SQVExternParam *p = a.first, *q = b.first; p != nullptr; p = p->next, q = q->next) {
    if (q == nullptr || !SameRecord(*p, *q)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Reading

TEST(QVExternParamXmlTest, KindsAreLookedUpIgnoringCase) {
  struct Case {
    const char* specific;
    int32_t protocol, warp, blend, blacklevel;
  } cases[] = {
      {"<Specific tProtocol=\"NDI\" tWarp=\"DcT3\" tBlend=\"pbf\" tBlacklevel=\"unspecific\" />", 1, 3, 2, 0},
      {"<Specific tProtocol=\"dp\" tWarp=\"dct9\" tBlend=\"undefined\" tBlacklevel=\"dbf\" />", 2, 0, 0, 0},
      {"<Specific tWarp=\"dct5\" />", 0, 5, 0, 0},
      {"", 0, 0, 0, 0},
      // Only the first Specific counts.
      {"<Specific tWarp=\"dct1\" /><Specific tWarp=\"dct2\" />", 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SQVExternParamSet set;
    ASSERT_EQ(ReadText(set, std::string("<ExternParam hwID=\"box\" ip=\"10.0.0.1\">") + c.specific +
                                "</ExternParam>"),
              1)
        << c.specific;
    ASSERT_EQ(set.list.count, 1);
    const SQVExternParam& p = *set.list.first;
    EXPECT_EQ(p.tProtocol, c.protocol) << c.specific;
    EXPECT_EQ(p.tWarp, c.warp) << c.specific;
    EXPECT_EQ(p.tBlend, c.blend) << c.specific;
    EXPECT_EQ(p.tBlacklevel, c.blacklevel) << c.specific;
  }
}

TEST(QVExternParamXmlTest, SourcesAreReadInOrderAndAnInvalidOneRefusesTheWholeList) {
  struct Case {
    const char* source;
    int32_t result;
  } cases[] = {
      {"<Warp tSource=\"core\" />", -1},
      {"<Warp tSource=\"core\" id=\"x\" />", -1},
      {"<Warp tSource=\"core\" id=\"0\" />", 1},
      {"<Warp tSource=\"gui\" />", 1},
      {"<Blend tSource=\"network\" id=\"2\" />", -1},
      {"<Blend tSource=\"network\" id=\"2\" idString=\"core-b\" />", 1},
      {"<Blacklevel tSource=\"projectdesign\" id=\"-1\" />", -1},
      {"<Blacklevel tSource=\"PROCESS\" />", 1},
      {"<Warp id=\"3\" idString=\"x\" />", -1},
      {"<Warp tSource=\"elsewhere\" id=\"3\" />", -1},
  };
  for (const Case& c : cases) {
    SQVExternParamSet set;
    const std::string xml = std::string("<ExternParam hwID=\"first\"><Warp tSource=\"gui\" /></ExternParam>") +
                            "<ExternParam hwID=\"second\">" + c.source + "</ExternParam>";
    EXPECT_EQ(ReadText(set, xml), c.result) << c.source;
    EXPECT_EQ(set.list.count, c.result == 1 ? 2 : 0) << c.source;
  }

  SQVExternParamSet set;
  ASSERT_EQ(ReadText(set, "<ExternParam hwID=\"b\"><Blend tSource=\"gui\" /><Warp tSource=\"core\" id=\"7\" />"
                          "<Blacklevel tSource=\"network\" id=\"1\" idString=\"n\" /><Warp tSource=\"process\" />"
                          "</ExternParam>"),
            1);
  const SQVExternParam& p = *set.list.first;
  ASSERT_EQ(p.warpSources.count, 2u);
  EXPECT_EQ(p.warpSources[0].tSource, kQVSourceCore);
  EXPECT_EQ(p.warpSources[0].id, 7);
  EXPECT_EQ(p.warpSources[1].tSource, kQVSourceProcess);
  EXPECT_EQ(p.warpSources[1].id, -1);
  ASSERT_EQ(p.blendSources.count, 1u);
  EXPECT_EQ(p.blendSources[0].tSource, kQVSourceGui);
  ASSERT_EQ(p.blacklevelSources.count, 1u);
  EXPECT_EQ(TextOf(p.blacklevelSources[0].idString), "n");
}

TEST(QVExternParamXmlTest, ElementsWithoutAUsableOrWithARepeatedHwIdAreSkipped) {
  SQVExternParamSet set;
  const std::string tooLong(260, 'h');
  ASSERT_EQ(ReadText(set, "<ExternParam ip=\"1\" />"
                          "<ExternParam hwID=\"\" ip=\"2\" />"
                          "<ExternParam hwID=\"" + tooLong + "\" ip=\"3\" />"
                          "<ExternParam hwID=\"A\" ip=\"first\" />"
                          "<ExternParam hwID=\"B\" ip=\"b\" />"
                          "<ExternParam hwID=\"A\" ip=\"second\" />"
                          "<ExternParam hwID=\"a\" ip=\"lower\" />"),
            1);
  EXPECT_EQ(Ids(set.list), (std::vector<std::u16string>{u"A", u"B", u"a"}));
  EXPECT_EQ(TextOf(set.list.first->ip), "first");
  EXPECT_EQ(set.list.cursor, set.list.first);

  // A null node leaves the list as it was; an empty root empties it.
  EXPECT_EQ(QVReadExternParamXml(&set, platform::xml::Node()), 0);
  EXPECT_EQ(set.list.count, 3);
  EXPECT_EQ(ReadText(set, ""), 1);
  EXPECT_EQ(set.list.count, 0);
}

TEST(QVExternParamXmlTest, AddressesDefaultAndAreCutToTheirFields) {
  SQVExternParamSet set;
  const std::string longIp(100, '9');
  ASSERT_EQ(ReadText(set, "<ExternParam hwID=\"a\" ip=\"10.1.1.1:5000\" />"
                          "<ExternParam hwID=\"b\" ip=\"10.1.1.2\" dataIP=\"\" />"
                          "<ExternParam hwID=\"c\" ip=\"10.1.1.3\" dataIP=\"10.2.2.3\" />"
                          "<ExternParam hwID=\"d\" dataIP=\"10.2.2.4\" />"
                          "<ExternParam hwID=\"e\" ip=\"" + longIp + "\" />"),
            1);
  const SQVExternParam* p = set.list.first;
  EXPECT_EQ(TextOf(p->dataIP), "10.1.1.1:5000");
  p = p->next;
  EXPECT_EQ(TextOf(p->dataIP), "10.1.1.2");
  p = p->next;
  EXPECT_EQ(TextOf(p->dataIP), "10.2.2.3");
  p = p->next;
  EXPECT_EQ(TextOf(p->ip), "");
  EXPECT_EQ(TextOf(p->dataIP), "10.2.2.4");
  p = p->next;
  EXPECT_EQ(TextOf(p->ip), longIp.substr(0, 71));
  EXPECT_EQ(TextOf(p->dataIP), longIp.substr(0, 71));
}

TEST(QVExternParamXmlTest, ANameThatIsNotUtf8ReadsAsLatin1) {
  SQVExternParamSet set;
  ASSERT_EQ(ReadText(set, "<ExternParam hwID=\"Geh\xE4use\" /><ExternParam hwID=\"Geh\xC3\xA4use 2\" />"), 1);
  EXPECT_EQ(Ids(set.list), (std::vector<std::u16string>{u"Geh\u00E4use", u"Geh\u00E4use 2"}));
}

class QVExternParamLogTest : public platform::testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    logPath_ = Root() / "Nuvexa.log";
    ASSERT_EQ(QVGetLogFile().SetPath(logPath_.c_str(), 5000), 1);
    QVSetLogLevel(1);
  }
  void TearDown() override {
    QVSetLogLevel(0);
    EXPECT_EQ(QVGetLogFile().SetPath("", 5000), 1);
    TempFolderTest::TearDown();
  }
  std::filesystem::path logPath_;
};

TEST_F(QVExternParamLogTest, ARefusedElementIsLoggedWithItsReason) {
  SQVExternParamSet set;
  EXPECT_EQ(ReadText(set, "<ExternParam hwID=\"box-7\"><Blend tSource=\"gui\" /><Blend tSource=\"core\" />"
                          "</ExternParam><ExternParam hwID=\"box-7\" />"),
            -1);
  const std::string log = ReadBytes(logPath_);
  EXPECT_NE(log.find("ExternParam \"box-7\" refused: its Blend source 1 (tSource \"core\") is not valid"),
            std::string::npos)
      << log;
}

// ---------------------------------------------------------------------------
// Writing

TEST(QVExternParamXmlTest, WritesTheTextTemplate) {
  SQVExternParamSet set;
  SQVExternParam* p = Add(set, u"WB-1", "192.168.0.10");
  CopyText(p->dataIP, "192.168.0.11");
  p->tProtocol = kQVExternNdi;
  p->tWarp = 2;
  p->tBlend = 1;
  SQVSourceRef core = Ref(kQVSourceCore, 4, nullptr);
  SQVSourceRef invalid = Ref(kQVSourceCore, -1, nullptr);
  SQVSourceRef design = Ref(kQVSourceProjectDesign, 2, "proj");
  p->warpSources.Append(&core);
  p->warpSources.Append(&invalid);
  p->blacklevelSources.Append(&design);
  Add(set, u"", "skipped");

  EXPECT_EQ(WriteText(set),
            "  <ExternParam hwID=\"WB-1\" ip=\"192.168.0.10\" dataIP=\"192.168.0.11\" >\n"
            "    <Specific tProtocol=\"ndi\" tWarp=\"dct2\" tBlend=\"dbf\" tBlacklevel=\"unspecific\" />\n"
            "    <Warp tSource=\"core\" idString=\"\" id=\"4\" />\n"
            "    <Blacklevel tSource=\"projectdesign\" idString=\"proj\" id=\"2\" />\n"
            "  </ExternParam>\n\n");

  // The writer appends to what the buffer holds.
  std::string text = "<Qelvar>\n";
  EXPECT_EQ(QVWriteExternParamXml(SQVExternParamSet{}, text), 1);
  EXPECT_EQ(text, "<Qelvar>\n");
}

TEST(QVExternParamXmlTest, KindsOutsideTheirTablesAreWrittenAsUndefined) {
  SQVExternParamSet set;
  SQVExternParam* p = Add(set, u"box", "1");
  p->tProtocol = kQVExternProtocolKinds;
  p->tWarp = 99;
  p->tBlend = -1;
  p->tBlacklevel = kQVExternBlacklevelKinds;
  const std::string text = WriteText(set);
  EXPECT_NE(text.find("<Specific tProtocol=\"undefined\" tWarp=\"undefined\" tBlend=\"undefined\" "
                      "tBlacklevel=\"undefined\" />"),
            std::string::npos)
      << text;
  // And read back as the first entry of each table.
  SQVExternParamSet back;
  ASSERT_EQ(ReadText(back, text), 1);
  EXPECT_EQ(back.list.first->tProtocol, 0);
  EXPECT_EQ(back.list.first->tWarp, 0);
}

TEST(QVExternParamXmlTest, WriteThenReadGivesTheSameList) {
  SQVExternParamSet set;
  SQVExternParam* a = Add(set, u"WB \"north\" & <south>", "10.0.0.1&x=\"1\"");
  a->tWarp = 5;
  a->tBlend = 2;
  SQVSourceRef refs[] = {Ref(kQVSourceCore, 0, nullptr), Ref(kQVSourceGui, -1, nullptr),
                         Ref(kQVSourceNetwork, 3, "core<2>"), Ref(kQVSourceProcess, 9, "p"),
                         Ref(kQVSourceProjectDesign, 1, "design \"A\" & B")};
  for (const SQVSourceRef& r : refs) a->warpSources.Append(&r);
  a->blendSources.Append(&refs[2]);
  a->blacklevelSources.Append(&refs[4]);
  SQVExternParam* b = Add(set, u"Geh\u00E4use \u03A9", "");
  b->tProtocol = kQVExternDp;

  SQVExternParamSet back;
  ASSERT_EQ(ReadText(back, WriteText(set)), 1);
  EXPECT_TRUE(SameList(set.list, back.list));
  // And once more, byte for byte.
  EXPECT_EQ(WriteText(back), WriteText(set));
}

// ---------------------------------------------------------------------------
// Records and lists

TEST(QVExternParamTest, SourceArraysCompareAsSets) {
  const SQVSourceRef core1 = Ref(kQVSourceCore, 1, "ignored");
  const SQVSourceRef core1b = Ref(kQVSourceCore, 1, "other");
  const SQVSourceRef core2 = Ref(kQVSourceCore, 2, nullptr);
  const SQVSourceRef net = Ref(kQVSourceNetwork, 1, "n");
  const SQVSourceRef net2 = Ref(kQVSourceNetwork, 1, "m");
  const SQVSourceRef gui = Ref(kQVSourceGui, 5, "x");
  const SQVSourceRef gui2 = Ref(kQVSourceGui, 6, "y");
  const SQVSourceRef bad = Ref(kQVSourceCore, -1, nullptr);
  const SQVSourceRef bad2 = Ref(kQVSourceNetwork, -1, "z");
  struct Case {
    std::vector<SQVSourceRef> a, b;
    int32_t equal;
  } cases[] = {
      {{}, {}, 1},
      {{core1, net, gui}, {gui, core1, net}, 1},
      {{core1}, {core1b}, 1},
      {{gui}, {gui2}, 1},
      {{bad}, {bad2}, 1},
      {{core1}, {core2}, 0},
      {{net}, {net2}, 0},
      {{core1}, {core1, core1}, 0},
      {{core1, gui}, {core1}, 0},
      {{bad}, {core1}, 0},
  };
  for (const Case& c : cases) {
    CQVSourceRefArray a, b;
    for (const SQVSourceRef& r : c.a) a.Append(&r);
    for (const SQVSourceRef& r : c.b) b.Append(&r);
    EXPECT_EQ(QVSourceRefArraysEqual(a, b), c.equal);
    EXPECT_EQ(QVSourceRefArraysEqual(b, a), c.equal);
  }
}

TEST(QVExternParamTest, FillFromDeviceTakesTheDeviceAndTheSelection) {
  SQVExternDeviceDesc device;
  CopyText(device.hwID, "Warper \xC3\xA9");
  CopyText(device.address, "10.0.0.5");
  device.tProtocol = 1;
  SQVExternSelection selection;
  selection.iSource[0] = 3;
  selection.iSource[2] = 0;  // 0 counts as selected
  selection.tKind[0] = 4;
  selection.tKind[1] = 7;  // taken as given: the writer says "undefined"

  SQVExternParam p;
  SQVSourceRef stale = Ref(kQVSourceGui, 0, nullptr);
  p.blendSources.Append(&stale);
  ASSERT_EQ(p.FillFromDevice(selection, device, "projA"), 1);
  EXPECT_EQ(TextOf(p.hwID), u"Warper \u00E9");
  EXPECT_EQ(TextOf(p.ip), "10.0.0.5");
  EXPECT_EQ(TextOf(p.dataIP), "10.0.0.5");
  EXPECT_EQ(p.tProtocol, kQVExternNdi);
  EXPECT_EQ(p.tWarp, 4);
  EXPECT_EQ(p.tBlend, 7);
  ASSERT_EQ(p.warpSources.count, 1u);
  EXPECT_EQ(p.warpSources[0].bValid, 1);
  EXPECT_EQ(p.warpSources[0].tSource, kQVSourceProjectDesign);
  EXPECT_EQ(p.warpSources[0].id, 3);
  EXPECT_EQ(TextOf(p.warpSources[0].idString), "projA");
  EXPECT_EQ(p.blendSources.count, 0u);
  ASSERT_EQ(p.blacklevelSources.count, 1u);
  EXPECT_EQ(p.blacklevelSources[0].id, 0);

  // A data address of its own; protocol codes other than NDI are native; no
  // project, no sources.
  CopyText(device.dataAddress, "10.0.0.6");
  device.tProtocol = 2;
  ASSERT_EQ(p.FillFromDevice(selection, device, ""), 1);
  EXPECT_EQ(TextOf(p.dataIP), "10.0.0.6");
  EXPECT_EQ(p.tProtocol, kQVExternNative);
  EXPECT_EQ(p.warpSources.count + p.blendSources.count + p.blacklevelSources.count, 0u);

  // No identifier: 0 and a reset record.
  SQVExternDeviceDesc none;
  EXPECT_EQ(p.FillFromDevice(selection, none, "projA"), 0);
  EXPECT_EQ(p.hwID[0], u'\0');
  EXPECT_EQ(p.tWarp, 0);
  EXPECT_EQ(p.warpSources.count, 0u);
}

TEST(QVExternParamTest, AddFromDeviceReplacesAndMovesToTheTail) {
  SQVExternParamList list;
  SQVExternSelection selection;
  SQVExternDeviceDesc device;
  for (const char* id : {"A", "B", "C"}) {
    CopyText(device.hwID, id);
    CopyText(device.address, id);
    ASSERT_EQ(list.AddFromDevice(selection, device, nullptr, nullptr), 1);
  }
  CopyText(device.hwID, "A");
  CopyText(device.address, "new");
  CQVArrayT<SQVExternDeviceItem> items;
  const int marker = 0;
  const SQVExternDeviceItem qualifying{5, 2, 2, 0, &marker};
  const SQVExternDeviceItem rejected[] = {
      {0, 2, 0, 0, &marker}, {19, 2, 0, 0, &marker}, {5, 1, 0, 0, &marker}, {5, 2, 3, 0, &marker}, {5, 2, 0, 0, nullptr}};
  items.Append(&rejected[0]);
  items.Append(&qualifying);  // position 1
  for (const SQVExternDeviceItem& item : rejected) items.Append(&item);
  items.Append(&qualifying);  // position 7
  selection.iSource[1] = 1;   // the blend source equals item 1's
  ASSERT_EQ(list.AddFromDevice(selection, device, "proj", &items), 1);

  EXPECT_EQ(Ids(list), (std::vector<std::u16string>{u"B", u"C", u"A"}));
  const SQVExternParam& a = *list.last;
  EXPECT_EQ(TextOf(a.ip), "new");
  const auto ids = [](const CQVSourceRefArray& sources) {
    std::vector<int32_t> out;
    for (const SQVSourceRef& r : sources) out.push_back(r.id);
    return out;
  };
  EXPECT_EQ(ids(a.warpSources), (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(ids(a.blendSources), (std::vector<int32_t>{1, 7}));
  EXPECT_EQ(ids(a.blacklevelSources), (std::vector<int32_t>{1, 7}));

  // A device without an identifier changes nothing.
  SQVExternDeviceDesc none;
  EXPECT_EQ(list.AddFromDevice(selection, none, "proj", &items), 0);
  EXPECT_EQ(list.count, 3);
}

TEST(QVExternParamTest, AssignMakesTheTargetEqualToTheSource) {
  const auto make = [](SQVExternParamList& list, int n, const char* prefix) {
    for (int i = 0; i < n; ++i) {
      auto* p = new SQVExternParam;
      CopyText(p->hwID, std::u16string(1, static_cast<char16_t>(u'a' + i)));
      CopyText(p->ip, std::string(prefix) + std::to_string(i));
      SQVSourceRef r = Ref(kQVSourceCore, i, nullptr);
      for (int k = 0; k <= i; ++k) p->blendSources.Append(&r);
      list.PushBack(p);
    }
  };
  struct Case {
    int sourceCount, targetCount;
  } cases[] = {{0, 0}, {0, 3}, {2, 0}, {2, 5}, {5, 2}, {3, 3}};
  for (const Case& c : cases) {
    SQVExternParamList source, target;
    make(source, c.sourceCount, "s");
    make(target, c.targetCount, "t");
    const SQVExternParam* firstTarget = target.first;
    ASSERT_EQ(target.Assign(source), 1);
    EXPECT_TRUE(SameList(source, target)) << c.sourceCount << " onto " << c.targetCount;
    EXPECT_EQ(target.cursor, target.first);
    EXPECT_EQ(target.last == nullptr || target.last->next == nullptr, true);
    if (c.sourceCount > 0 && c.targetCount > 0) {
      EXPECT_EQ(target.first, firstTarget);  // records reused
    }
  }
}

TEST(QVExternParamTest, CopyResetAndInit) {
  SQVExternParam a;
  CopyText(a.hwID, std::u16string_view(u"x"));
  a.tBlend = 2;
  const SQVSourceRef r = Ref(kQVSourceGui, 1, nullptr);
  a.warpSources.Append(&r);
  SQVExternParam b;
  ASSERT_EQ(b.CopyFrom(a), 1);
  EXPECT_TRUE(SameRecord(a, b));
  EXPECT_NE(b.warpSources.buffer, a.warpSources.buffer);
  b.Reset();
  EXPECT_EQ(b.hwID[0], u'\0');
  EXPECT_EQ(b.tBlend, 0);
  EXPECT_EQ(b.warpSources.buffer, nullptr);
  EXPECT_EQ(b.Init(), &b);
  EXPECT_EQ(b.qPlainSize, 680u);
}

}  // namespace
