// Reading mutated content-space elements: every mutant reads cleanly or is
// refused, and what is read keeps the tree rules. Runs in the ASan build.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/records/params/QVVCRDef.h"
#include "platform/text/FixedText.h"
#include "platform/xml/Document.h"

using platform::text::CopyText;

namespace {

// A root, two cores, three display groups (one a 2 x 2 grid) and their
// displays, with raw data: the form the file writer produces.
std::string Fixture() {
  SQVVCRDef def;
  def.fCntSpaceMode = 12;
  def.defRootW = 3840;
  def.defRootH = 2160;
  auto group = [&](const char16_t* id, int32_t tEl, int32_t gid, int32_t parent, int32_t qRow, int32_t qCol) {
    SQVVCRGroup g;
    CopyText(g.el.hwID, std::u16string_view(id));
    g.el.tEl = tEl;
    g.id = gid;
    g.el.idParent = parent;
    g.el.width = 1920 * (qCol + 1);
    g.el.height = 1080 * (qRow + 1);
    g.qRow = qRow;
    g.qCol = qCol;
    def.Group.Append(&g);
  };
  group(u"", kQVVCRRoot, 0, 0, 0, 0);
  group(u"core-a", kQVVCRCoreGroup, 1, 0, 0, 0);
  group(u"core-b", kQVVCRCoreGroup, 2, 0, 0, 0);
  group(u"DESK1", kQVVCRDisplayGroup, 3, 1, 2, 2);
  group(u"DESK2", kQVVCRDisplayGroup, 4, 2, 1, 1);
  group(u"DESK3", kQVVCRDisplayGroup, 5, 2, 1, 1);
  int n = 0;
  for (int32_t parent : {3, 3, 3, 3, 4, 5}) {
    SQVVCRDisplay d;
    CopyText(d.el.hwID, std::u16string(u"out-") + char16_t(u'a' + n));
    d.el.tEl = kQVVCRDisplay;
    d.el.idParent = parent;
    d.el.iRow = parent == 3 ? n / 2 : 0;
    d.el.iCol = parent == 3 ? n % 2 : 0;
    d.el.width = 1920;
    d.el.height = 1080;
    d.leftO = 10 * n;
    d.topO = n;
    def.Display.Append(&d);
    SQVVCRRawData r;
    CopyText(r.hwID, std::u16string(u"out-") + char16_t(u'a' + n));
    CopyText(r.parentHWID, std::u16string_view(u"DESK1"));
    r.cntL = 0.25f * static_cast<float>(n % 4);
    r.cntR = r.cntL + 0.3f;
    r.cntB = 1.0f;
    def.RawData.Append(&r);
    ++n;
  }
  std::string text;
  EXPECT_EQ(def.WriteXml(text), 1);
  return text;
}

const char* const kNumbers[] = {"-1", "0", "1", "2", "3", "5", "254", "255", "300", "2147483647",
                                "-2147483648", "4294967295", "99999999999", "x", ""};

std::string Mutate(std::string text, std::mt19937& rng) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at + 1));
    at = end + 1;
  }
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const int rounds = 1 + static_cast<int>(pick(4));
  for (int k = 0; k < rounds; ++k) {
    // The first and last lines (the VCR element itself) stay.
    const size_t inner = lines.size() - 2;
    if (inner == 0) break;
    const size_t line = 1 + pick(inner);
    switch (pick(5)) {
      case 0: {  // one attribute value replaced
        std::string& l = lines[line];
        std::vector<size_t> quotes;
        for (size_t i = 0; i < l.size(); ++i) {
          if (l[i] == '"') quotes.push_back(i);
        }
        if (quotes.size() < 2) break;
        const size_t q = pick(quotes.size() / 2) * 2;
        l.replace(quotes[q] + 1, quotes[q + 1] - quotes[q] - 1, kNumbers[pick(std::size(kNumbers))]);
        break;
      }
      case 1:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
        break;
      case 2:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), lines[line]);
        break;
      case 3:
        std::swap(lines[line], lines[1 + pick(inner)]);
        break;
      default: {  // one byte changed
        std::string& l = lines[line];
        l[pick(l.size())] = static_cast<char>(pick(128));
        break;
      }
    }
  }
  std::string out;
  for (const std::string& l : lines) out += l;
  return out;
}

void ExpectTreeRules(const SQVVCRDef& def, const std::string& text) {
  if (def.Group.count == 0) {
    EXPECT_EQ(def.Display.count, 0u) << text;
    return;
  }
  EXPECT_EQ(def.Group[0].el.tEl, kQVVCRRoot) << text;
  for (uint64_t i = 0; i < def.Group.count; ++i) {
    ASSERT_EQ(def.Group[i].id, static_cast<int32_t>(i)) << text;
    // The chain reaches the root within the group count.
    const SQVVCRGroup* g = &def.Group[i];
    uint64_t steps = 0;
    while (g->id != 0 && steps <= def.Group.count) {
      g = def.FindGroup(g->el.idParent);
      ASSERT_NE(g, nullptr) << text;
      ++steps;
    }
    EXPECT_EQ(g->id, 0) << text;
  }
  for (const SQVVCRDisplay& d : def.Display) {
    EXPECT_NE(def.FindGroup(d.el.idParent), nullptr) << text;
    EXPECT_NE(d.el.hwID[0], u'\0') << text;
  }
}

}  // namespace

TEST(QVVCRDefMutationTest, MutatedElementsReadCleanlyOrAreRefused) {
  const std::string fixture = Fixture();
  std::mt19937 rng(20261218);
  int read = 0;
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = Mutate(fixture, rng);
    platform::xml::Document doc;
    if (!doc.LoadXml(text).Ok()) continue;
    SQVVCRDef def;
    const int32_t result = def.ReadXml(doc.Root());
    ASSERT_TRUE(result == 1 || result == -1) << text;
    if (result == -1) {
      ++refused;
      EXPECT_EQ(def.Group.count + def.Display.count + def.RawData.count, 0u) << text;
      continue;
    }
    ++read;
    ExpectTreeRules(def, text);
    // The look-ups run over whatever was read.
    CQVArrayT<int32_t> overlaps;
    for (const SQVVCRDisplay& d : def.Display) {
      int32_t values[6];
      def.GetElementRect(d.el, &values[0], &values[1], &values[2], &values[3], &values[4], &values[5]);
      def.FindOwnerGroup(d.el.hwID, &values[0], &values[1], &values[2], &values[3], &values[4]);
    }
    for (const SQVVCRGroup& g : def.Group) {
      def.GetGridOverlaps(g.id, 1, overlaps);
      def.GetGridOverlaps(g.id, 0, overlaps);
      SQVWarpOutputDesc out;
      std::memcpy(out.hwID, g.el.hwID, sizeof out.hwID);
      QVApplyVCRToDisplayOutput(&out, nullptr, &def);
    }
    // What was read writes and reads back the same.
    std::string again;
    ASSERT_EQ(def.WriteXml(again), 1);
    platform::xml::Document doc2;
    ASSERT_TRUE(doc2.LoadXml(again).Ok()) << again;
    SQVVCRDef back;
    ASSERT_EQ(back.ReadXml(doc2.Root()), 1) << again;
    EXPECT_EQ(back.Group.count, def.Group.count);
    EXPECT_EQ(back.Display.count, def.Display.count);
    EXPECT_EQ(back.RawData.count, def.RawData.count);
  }
  // Both outcomes occur: the mutations reach the validation.
  EXPECT_GT(read, 100);
  EXPECT_GT(refused, 100);
}
