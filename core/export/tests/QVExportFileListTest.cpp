#include "core/export/QVExportFileList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/ctrldata/QVGUICtrlData.h"
#include "core/runtime/ctrldata/tests/QVCtrlDataTestSupport.h"

namespace {

using qvtest::Record;

SQVExportFileListEntry MakeEntry(const std::string& path, int32_t seed) {
  SQVExportFileListEntry e{};
  e.category = 3;
  e.type = seed;
  e.state = 100 + seed;
  std::memcpy(e.path, path.data(), std::min(path.size(), sizeof(e.path)));
  for (int b = 0; b < 5; ++b) std::memset(e.blocks[b], 0x10 * (b + 1) + seed, sizeof(e.blocks[b]));
  for (int v = 0; v < 4; ++v) e.values[v] = seed * 10 + v;
  return e;
}

void AddEntry(SQVExportFileList& list, const SQVExportFileListEntry& e) {
  ASSERT_NE(list.entries.Append(&e), nullptr);
}

SQVExportFileListCtrlHeader HeaderOf(const SQVUMA_GUICtrlData& d) {
  SQVExportFileListCtrlHeader h;
  std::memcpy(&h, d.initBuffer, sizeof(h));
  return h;
}

SQVExportFileListCtrlEntry EntryOf(const SQVUMA_GUICtrlData& d, size_t i) {
  SQVExportFileListCtrlEntry e;
  std::memcpy(&e, d.workBuffer + i * sizeof(e), sizeof(e));
  return e;
}

std::u16string Wide(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return {text, n};
}

void PrepareType10(Record& r) {
  ASSERT_EQ(r.d.CreateInitBuffer(kQVGUICtrlExportFileList, nullptr, 0), 1);
  ASSERT_EQ(r.d.initSize, 48u);
}

TEST(QVExportFileListTest, HeaderCarriesKindCountFlagBitsAndKeepsItsTenthValue) {
  struct Case {
    uint32_t flags;
    uint32_t options;
    int32_t flag;
    int32_t expected[5];  // bits 0, 1, 2, 4, 3 of the options
  };
  const Case cases[] = {
      {0x0, 0x00, 0, {0, 0, 0, 0, 0}},        {0x1, 0x01, 1, {1, 0, 0, 0, 0}},
      {0x2, 0x02, 0, {0, 1, 0, 0, 0}},        {0x3, 0x04, 1, {0, 0, 1, 0, 0}},
      {0xFFFFFFFE, 0x08, 0, {0, 0, 0, 0, 1}}, {0xFFFFFFFF, 0x10, 1, {0, 0, 0, 1, 0}},
      {0x0, 0xFFFFFFE0, 0, {0, 0, 0, 0, 0}},  {0x0, 0x1F, 0, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    Record r;
    PrepareType10(r);
    const int32_t preset[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 1234, 7, 7};
    std::memcpy(r.d.initBuffer, preset, sizeof(preset));
    SQVExportFileList list;
    list.kind = kQVExportFileListHeader;
    list.flags = c.flags;
    list.options = c.options;
    list.values[0] = -5;
    list.values[1] = 77;
    AddEntry(list, MakeEntry("/out/a.vwf", 1));
    ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), 1) << c.options;
    const SQVExportFileListCtrlHeader h = HeaderOf(r.d);
    EXPECT_EQ(h.kind, 2);
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(h.flag, c.flag) << std::hex << c.flags;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.options[i], c.expected[i]) << std::hex << c.options << " " << i;
    EXPECT_EQ(h.zero, 0);
    EXPECT_EQ(h.kept, 1234) << "the tenth value is left as it was";
    EXPECT_EQ(h.values[0], -5);
    EXPECT_EQ(h.values[1], 77);
  }
}

TEST(QVExportFileListTest, KindsFillWholeEntriesOnlyStatesOrNoEntries) {
  struct Case {
    int32_t kind;
    int result;
  };
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{3, 0}, Case{-1, 0}, Case{99, 0}}) {
    SCOPED_TRACE(c.kind);
    Record r;
    PrepareType10(r);
    // A work buffer of the right size holding old bytes shows what each kind
    // writes over.
    std::vector<uint8_t> old(2 * sizeof(SQVExportFileListCtrlEntry), 0xAB);
    ASSERT_EQ(QVCreateWorkBuffer(&r.d, old.size(), old.data()), 1);
    uint8_t* const buffer = r.d.workBuffer;
    SQVExportFileList list;
    list.kind = c.kind;
    AddEntry(list, MakeEntry("/exports/wall/Left_D1.vwf", 1));
    AddEntry(list, MakeEntry("/exports/wall/noext", 2));
    const SQVUMA_GUICtrlData before = r.d;
    std::vector<uint8_t> initBefore(r.d.initBuffer, r.d.initBuffer + r.d.initSize);

    ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), c.result);
    EXPECT_EQ(r.d.workBuffer, buffer) << "a large enough buffer is reused";
    if (c.result == 0) {
      EXPECT_EQ(std::memcmp(&r.d, &before, sizeof(before)), 0);
      EXPECT_EQ(std::vector<uint8_t>(r.d.initBuffer, r.d.initBuffer + r.d.initSize), initBefore);
      EXPECT_EQ(std::vector<uint8_t>(r.d.workBuffer, r.d.workBuffer + r.d.workSize), old);
      continue;
    }
    EXPECT_EQ(HeaderOf(r.d).kind, c.kind);
    EXPECT_EQ(HeaderOf(r.d).count, 2);
    if (c.kind == 2) {
      EXPECT_EQ(std::vector<uint8_t>(r.d.workBuffer, r.d.workBuffer + r.d.workSize), old);
      continue;
    }
    for (size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const SQVExportFileListCtrlEntry e = EntryOf(r.d, i);
      EXPECT_EQ(e.state, 101 + static_cast<int32_t>(i));
      if (c.kind == 1) {
        // Only the third field changes; every other byte is the old one.
        SQVExportFileListCtrlEntry expected;
        std::memset(&expected, 0xAB, sizeof(expected));
        expected.state = e.state;
        EXPECT_EQ(std::memcmp(&e, &expected, sizeof(e)), 0);
        continue;
      }
      EXPECT_EQ(e.category, 3);
      EXPECT_EQ(e.type, static_cast<int32_t>(i) + 1);
      EXPECT_EQ(e.index, static_cast<int32_t>(i));
      EXPECT_EQ(e.none, -1);
      for (int b = 0; b < 5; ++b) EXPECT_EQ(e.blocks[b][31], 0x10 * (b + 1) + static_cast<int>(i) + 1);
      for (int v = 0; v < 4; ++v) EXPECT_EQ(e.values[v], (static_cast<int32_t>(i) + 1) * 10 + v);
      EXPECT_EQ(e.spare, 0);
    }
    if (c.kind != 0) continue;
    const SQVExportFileListCtrlEntry first = EntryOf(r.d, 0);
    EXPECT_EQ(Wide(first.path, 260), u"/exports/wall/Left_D1.vwf");
    EXPECT_EQ(Wide(first.stem, 128), u"Left_D1");
    EXPECT_EQ(first.path[25], 0) << "the text's tail is cleared";
    EXPECT_EQ(first.path[259], 0);
    const SQVExportFileListCtrlEntry second = EntryOf(r.d, 1);
    EXPECT_EQ(Wide(second.path, 260), u"/exports/wall/noext");
    EXPECT_EQ(Wide(second.stem, 128), u"") << "a name without extension gives an empty name";
  }
}

TEST(QVExportFileListTest, TextsAreWideAndCutToTheirFields) {
  Record r;
  PrepareType10(r);
  SQVExportFileList list;
  // A path that fills its whole buffer, without terminator, and a stem
  // longer than the name field; then a name with characters beyond ASCII.
  const std::string longPath = "/dd/" + std::string(200, 'n') + ".ext" + std::string(60, 'x');
  ASSERT_GT(longPath.size(), 260u);
  AddEntry(list, MakeEntry(longPath, 1));
  AddEntry(list, MakeEntry("/x/Überblick.Ω.png", 2));
  ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), 1);

  const SQVExportFileListCtrlEntry first = EntryOf(r.d, 0);
  const std::u16string path = Wide(first.path, 260);
  EXPECT_EQ(path.size(), 259u) << "cut to the field with its terminator";
  EXPECT_EQ(path, std::u16string(longPath.begin(), longPath.begin() + 259));
  const std::u16string stem = Wide(first.stem, 128);
  EXPECT_EQ(stem.size(), 127u);
  EXPECT_EQ(stem, std::u16string(127, u'n'));

  const SQVExportFileListCtrlEntry second = EntryOf(r.d, 1);
  EXPECT_EQ(Wide(second.path, 260), u"/x/Überblick.Ω.png");
  EXPECT_EQ(Wide(second.stem, 128), u"Überblick.Ω");
}

TEST(QVExportFileListTest, WorkBufferGrowsZeroedAndIsReusedWhenLargeEnough) {
  Record r;
  PrepareType10(r);
  SQVExportFileList list;
  list.kind = kQVExportFileListStates;
  for (int32_t i = 0; i < 3; ++i) AddEntry(list, MakeEntry("/f/a.txt", i));
  ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), 1);
  ASSERT_EQ(r.d.workSize, 3 * 976u);
  // A new buffer starts zeroed: a state update leaves no heap bytes behind.
  const SQVExportFileListCtrlEntry e = EntryOf(r.d, 2);
  EXPECT_EQ(e.state, 102);
  EXPECT_EQ(e.index, 0);
  EXPECT_EQ(e.path[0], 0);
  uint8_t* const buffer = r.d.workBuffer;

  // Fewer entries: the buffer and its recorded size stay.
  list.entries.count = 1;
  list.kind = kQVExportFileListFull;
  ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), 1);
  EXPECT_EQ(r.d.workBuffer, buffer);
  EXPECT_EQ(r.d.workSize, 3 * 976u);
  EXPECT_EQ(HeaderOf(r.d).count, 1);

  // No entries: a remaining buffer stays too.
  list.entries.count = 0;
  ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), 1);
  EXPECT_EQ(r.d.workBuffer, buffer);
  EXPECT_EQ(HeaderOf(r.d).count, 0);

  // More entries than fit: a larger buffer replaces it.
  for (int32_t i = 0; i < 5; ++i) AddEntry(list, MakeEntry("/f/b.txt", i));
  ASSERT_EQ(QVExportFileListToCtrlData(&list, &r.d), 1);
  EXPECT_EQ(r.d.workSize, 5 * 976u);
  EXPECT_EQ(EntryOf(r.d, 4).index, 4);
}

TEST(QVExportFileListTest, RecordsThatCannotTakeTheListAreRefused) {
  SQVExportFileList list;
  AddEntry(list, MakeEntry("/f/a.txt", 1));
  EXPECT_EQ(QVExportFileListToCtrlData(nullptr, nullptr), 0);
  Record empty;
  EXPECT_EQ(QVExportFileListToCtrlData(&list, &empty.d), 0) << "no init buffer";
  Record r;
  PrepareType10(r);
  EXPECT_EQ(QVExportFileListToCtrlData(nullptr, &r.d), 0);
  Record other;
  ASSERT_EQ(other.d.CreateInitBuffer(19, nullptr, 0), 1) << "another 48-byte type";
  EXPECT_EQ(QVExportFileListToCtrlData(&list, &other.d), 0);
  EXPECT_EQ(other.d.workBuffer, nullptr);
}

}  // namespace
