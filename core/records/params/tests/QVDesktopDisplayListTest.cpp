#include "core/records/params/QVDesktopDisplayList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/records/params/QVOutputDisplayDesc.h"
#include "core/runtime/base/QVErrorCodes.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/text/FixedText.h"

namespace {

namespace pt = platform::text;
using platform::testsupport::ScopedTempFolder;

SQVDesktopDisplay* NewDisplay(const char* core, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rows,
                              uint32_t cols, const char16_t* name) {
  SQVDesktopDisplay* d = SQVDesktopDisplay::New();
  pt::CopyText(d->core, std::string_view(core));
  d->posX = x;
  d->posY = y;
  d->sizeX = w;
  d->sizeY = h;
  d->rows = rows;
  d->cols = cols;
  EXPECT_EQ(d->MakeParts(), 1);
  d->SetNames(name);
  d->MakeIdent();
  d->gridIdent.gridDisplayID = static_cast<uint32_t>(x + 7);
  return d;
}

void Fill(SQVDesktopDisplayList& list, int n) {
  for (int i = 0; i < n; ++i) {
    list.Append(NewDisplay(i % 2 ? "10.0.0.2" : "", 1920 * i, 0, 1920, 1080, 1 + i % 2, 2,
                           (u"D" + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str()));
  }
}

// Every display of a equals the display at the same position in b, and the
// links agree with the count.
void ExpectSameLists(const SQVDesktopDisplayList& a, const SQVDesktopDisplayList& b) {
  ASSERT_EQ(a.count, b.count);
  const SQVDesktopDisplay* x = a.first;
  const SQVDesktopDisplay* y = b.first;
  const SQVDesktopDisplay* previous = nullptr;
  for (int i = 0; i < a.count; ++i, previous = y, x = x->next, y = y->next) {
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(y->previous, previous);
    EXPECT_EQ(x->Equal(y), 1) << i;
  }
  EXPECT_EQ(y, nullptr);
  EXPECT_EQ(b.last, previous);
}

std::vector<uint8_t> Block(const SQVDesktopDisplayList& list) {
  std::vector<uint8_t> bytes(list.BlockSize());
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(list.WriteBlock(w), 1);
  EXPECT_EQ(w.Remaining(), 0u);
  return bytes;
}

TEST(DesktopDisplayList, AssignFromEmptyAndOntoALongerList) {
  SQVDesktopDisplayList five;
  Fill(five, 5);
  SQVDesktopDisplayList empty;
  EXPECT_TRUE(five.Assign(&empty));
  EXPECT_EQ(five.count, 0);
  EXPECT_EQ(five.first, nullptr);

  Fill(five, 5);
  SQVDesktopDisplayList two;
  Fill(two, 2);
  pt::CopyText(two.first->name, std::u16string_view(u"Changed"));
  EXPECT_TRUE(five.Assign(&two));
  EXPECT_EQ(five.cursor, five.first);
  ExpectSameLists(two, five);

  SQVDesktopDisplayList three;
  EXPECT_TRUE(three.Assign(&two));
  ExpectSameLists(two, three);
}

TEST(DesktopDisplayList, MergeReportsChangesAndMatchesByDeviceId) {
  SQVDesktopDisplayList source;
  Fill(source, 3);
  SQVDesktopDisplayList list;
  ASSERT_TRUE(list.Assign(&source));

  int32_t changed = -1;
  EXPECT_EQ(list.Merge(&changed, &source, false), 1) << "the list was emptied and rebuilt";
  EXPECT_EQ(changed, 1);
  ExpectSameLists(source, list);
  EXPECT_EQ(list.Merge(&changed, &source, true), 0);
  EXPECT_EQ(changed, 0);
  ExpectSameLists(source, list);

  // A display that moved on the desktop is found by its device id.
  pt::CopyText(list.first->strDeviceID, std::u16string_view(u"MONITOR\\A"));
  pt::CopyText(source.first->strDeviceID, std::u16string_view(u"MONITOR\\A"));
  source.first->posX = -1920;
  EXPECT_EQ(list.Merge(&changed, &source, true), 1);
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.first->posX, -1920);

  // A new display is appended.
  SQVDesktopDisplayList extra;
  extra.Append(NewDisplay("", 0, 2000, 800, 600, 1, 1, u"New"));
  EXPECT_EQ(list.Merge(&changed, &extra, true), 1);
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(pt::TextOf(list.last->name), u"New");
}

TEST(DesktopDisplayList, AppendCopy) {
  SQVDesktopDisplayList list;
  EXPECT_EQ(list.AppendCopy(nullptr), 0);
  SQVDesktopDisplay* d = NewDisplay("", 0, 0, 100, 100, 2, 2, u"A");
  EXPECT_EQ(list.AppendCopy(d), 1);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.first->Equal(d), 1);
  EXPECT_NE(list.first->parts.buffer, d->parts.buffer);
  DeleteDesktopDisplay(d);
}

TEST(DesktopDisplayList, AddFromOutputEntry) {
  SQVDesktopDisplayList list;
  SQVDesktopOutputEntry e;
  e.x = 1920;
  e.width = 1920;
  e.height = 1080;
  e.iColsMinus1 = 1;
  pt::CopyText(e.strDisplayName, std::u16string_view(u"Beamer"));
  pt::CopyText(e.strDeviceID, std::u16string_view(u"MONITOR\\B"));
  ASSERT_EQ(list.AddFromOutputEntry(&e), 1);
  const SQVDesktopDisplay& d = *list.first;
  EXPECT_EQ(d.rows, 1u);
  EXPECT_EQ(d.cols, 2u);
  EXPECT_EQ(d.posX, 1920);
  EXPECT_EQ(pt::TextOf(d.parts[1].name), u"Beamer  [ 0,1 ]");
  EXPECT_EQ(pt::TextOf(d.strDeviceID), u"MONITOR\\B");
  EXPECT_FALSE(pt::TextOf(d.strIdent).empty());

  // Present by rectangle (and its height taken over), or by device id.
  e.height = 1200;
  EXPECT_EQ(list.AddFromOutputEntry(&e), 0);
  EXPECT_EQ(list.first->sizeY, 1200);
  e.x = 0;
  EXPECT_EQ(list.AddFromOutputEntry(&e), 0);
  pt::CopyText(e.strDeviceID, std::u16string_view(u"MONITOR\\C"));
  e.width = 0;
  EXPECT_EQ(list.AddFromOutputEntry(&e), 0);
  EXPECT_EQ(list.count, 1);
}

TEST(DesktopDisplayList, AddFromProjectDisplay) {
  SQVDesktopDisplayList list;
  SQVProjectDisplayDesc desc;
  pt::CopyText(desc.core, std::string_view("10.0.0.3"));
  desc.sizeX = 1000;
  desc.sizeY = 500;
  desc.rows = 1;
  desc.cols = 2;
  desc.rotation = 90;
  desc.partCount = 2;
  SQVProjectDisplayPartDesc parts[2];
  parts[0].iRow = 0;
  parts[0].iCol = 0;
  pt::CopyText(parts[0].name, std::u16string_view(u"Left"));
  parts[1].iRow = 0;
  parts[1].iCol = 1;
  pt::CopyText(parts[1].hwID, std::u16string_view(u"HW1"));
  SQVDesktopDisplay* added = nullptr;
  ASSERT_EQ(list.AddFromProjectDisplay(&added, &desc, parts), 1);
  ASSERT_EQ(added, list.first);
  EXPECT_EQ(added->rotation, 90);
  EXPECT_EQ(pt::TextOf(added->name), u"Left") << "an unnamed display takes its first part's name";
  EXPECT_EQ(pt::TextOf(added->parts[1].hwID), u"HW1");
  EXPECT_TRUE(pt::TextOf(added->parts[1].name).empty());
  EXPECT_EQ(list.AddFromProjectDisplay(nullptr, &desc, nullptr), 0);
  desc.posX = 5;
  desc.cols = 0;
  EXPECT_EQ(list.AddFromProjectDisplay(nullptr, &desc, nullptr), 0);
  EXPECT_EQ(list.count, 1);
}

TEST(DesktopDisplayList, CopyForCore) {
  SQVDesktopDisplayParam param;
  Fill(param.list, 4);
  SQVDesktopDisplayList target;
  int32_t error = -1;
  EXPECT_EQ(SQVDesktopDisplayList::CopyForCore(&param, &target, "10.0.0.2", &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(target.count, 2);
  EXPECT_EQ(SQVDesktopDisplayList::CopyForCore(&param, &target, nullptr, &error), 1);
  EXPECT_EQ(target.count, 2);
  EXPECT_EQ(target.first->core[0], 0);
  EXPECT_EQ(SQVDesktopDisplayList::CopyForCore(&param, &target, "10.9.9.9", &error), 0);
  EXPECT_EQ(error, kQVErrEmptyList);
  EXPECT_EQ(target.count, 0);
}

TEST(DesktopDisplayList, FindPartByRect) {
  SQVDesktopDisplayList list;
  list.Append(NewDisplay("10.0.0.2", 0, 0, 1000, 100, 1, 2, u"Remote"));
  list.Append(NewDisplay("", 0, 0, 1000, 100, 1, 3, u"Local"));
  list.Append(NewDisplay("", 1000, 0, 500, 100, 1, 1, u"Single"));
  struct Case {
    const char* core;
    SQVDisplayRect rect;
    int result;
    int32_t index;
    int32_t row;
    int32_t col;
  } cases[] = {
      {"", {334, 0, 333, 100}, 1, 1, 0, 1},  // the index counts the remote display
      {"10.0.0.2", {500, 0, 500, 100}, 1, 0, 0, 1},
      {"", {0, 0, 1000, 100}, 1, 1, 0, 0},     // the whole display
      {"", {1000, 0, 500, 100}, 1, 2, 0, 0},   // a single-part display as a whole
      {"", {1000, 0, 250, 100}, 0, -1, 0, 0},  // inside a single-part display
      {"", {334, 0, 300, 100}, 0, -1, 0, 0},
      {"", {0, 0, 0, 100}, 0, -1, 0, 0},
      {nullptr, {0, 0, 1000, 100}, 0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t index = 9;
    int32_t row = 9;
    int32_t col = 9;
    EXPECT_EQ(list.FindPartByRect(&index, &row, &col, c.core, c.rect), c.result) << c.rect.x << "," << c.rect.width;
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
  }
}

TEST(DesktopDisplayList, BlockRoundTripAndLayout) {
  SQVDesktopDisplayList list;
  Fill(list, 3);
  pt::CopyText(list.first->strDeviceID, std::u16string_view(u"MONITOR\\A"));
  const std::vector<uint8_t> bytes = Block(list);
  ASSERT_EQ(bytes.size(), 4u + 3 * 1508u + (2 + 4 + 2) * 1304u);
  int32_t n = 0;
  std::memcpy(&n, bytes.data(), 4);
  EXPECT_EQ(n, 3);
  int32_t sizeX = 0;
  std::memcpy(&sizeX, bytes.data() + 4 + 8, 4);
  EXPECT_EQ(sizeX, 1920);
  EXPECT_EQ(bytes[4 + 980], 'M');
  int32_t m = 0;
  std::memcpy(&m, bytes.data() + 4 + 1504, 4);
  EXPECT_EQ(m, 2);
  int32_t iCol = 0;
  std::memcpy(&iCol, bytes.data() + 4 + 1508 + 1304 + 4, 4);
  EXPECT_EQ(iCol, 1);

  SQVDesktopDisplayList back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBlock(r), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  ExpectSameLists(list, back);
  EXPECT_EQ(pt::TextOf(back.first->strDeviceID), u"MONITOR\\A");
}

TEST(DesktopDisplayList, EmptyListIsFourBytes) {
  SQVDesktopDisplayList empty;
  const std::vector<uint8_t> bytes = Block(empty);
  ASSERT_EQ(bytes.size(), 4u);
  SQVDesktopDisplayList back;
  Fill(back, 2);
  CQVByteReader r(bytes.data(), bytes.size());
  EXPECT_EQ(back.ReadBlock(r), 1);
  EXPECT_EQ(back.count, 0);
}

TEST(DesktopDisplayList, MalformedBlocksAreRefused) {
  SQVDesktopDisplayList two;
  Fill(two, 2);
  const std::vector<uint8_t> good = Block(two);
  auto withCount = [](std::vector<uint8_t> b, size_t at, int32_t value) {
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  } cases[] = {
      {"nothing", {}, 0},
      {"three bytes", {1, 0, 0}, -1},
      {"a plain part but no part count", std::vector<uint8_t>(good.begin(), good.begin() + 4 + 1504), -1},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), -1},
      {"more displays than bytes", withCount(good, 0, 0x7FFFFFFF), -1},
      {"more parts than bytes", withCount(good, 4 + 1504, 0x7FFFFFFF), -1},
      {"part count with its sign bit", withCount(good, 4 + 1504, -1), -1},
  };
  for (const Case& c : cases) {
    SQVDesktopDisplayList list;
    Fill(list, 1);
    CQVByteReader r(c.bytes.data(), c.bytes.size());
    const uint8_t* start = r.Cursor();
    EXPECT_EQ(list.ReadBlock(r), c.result) << c.what;
    if (c.result == -1) {
      EXPECT_EQ(list.count, 0) << c.what;
      EXPECT_EQ(list.first, nullptr) << c.what;
      EXPECT_EQ(r.Cursor(), start) << c.what;
    }
  }
}

TEST(DesktopDisplayList, ReceivedTextsEndInsideTheirFields) {
  SQVDesktopDisplayList one;
  Fill(one, 1);
  std::vector<uint8_t> bytes = Block(one);
  // Every text byte of the plain part and the parts set to non-zero.
  std::memset(bytes.data() + 4 + 16, 'A', 72);
  std::memset(bytes.data() + 4 + 88, 0x41, 256);
  std::memset(bytes.data() + 4 + 880, 'B', 72);
  std::memset(bytes.data() + 4 + 980, 0x43, 520);
  std::memset(bytes.data() + 4 + 1508 + 8, 0x44, 1296);
  SQVDesktopDisplayList back;
  CQVByteReader r(bytes.data(), bytes.size());
  ASSERT_EQ(back.ReadBlock(r), 1);
  const SQVDesktopDisplay& d = *back.first;
  EXPECT_EQ(std::strlen(d.core), 71u);
  EXPECT_EQ(pt::TextOf(d.name).size(), 127u);
  EXPECT_EQ(std::strlen(d.gridIdent.strOSDispID), 71u);
  EXPECT_EQ(pt::TextOf(d.strDeviceID).size(), 259u);
  EXPECT_EQ(pt::TextOf(d.parts[0].name).size(), 127u);
  EXPECT_EQ(pt::TextOf(d.parts[0].hwID).size(), 259u);
  EXPECT_EQ(pt::TextOf(d.parts[0].strDeviceID).size(), 259u);
}

TEST(DesktopDisplayList, WriteBlockNeedsRoom) {
  SQVDesktopDisplayList one;
  Fill(one, 1);
  std::vector<uint8_t> bytes(one.BlockSize() - 1);
  CQVByteWriter w(bytes.data(), bytes.size());
  EXPECT_EQ(one.WriteBlock(w), -1);
  EXPECT_EQ(w.Cursor(), bytes.data());
  CQVByteWriter none;
  EXPECT_EQ(one.WriteBlock(none), 0);
}

// Random damage to a valid block: every read either gives a whole list or
// refuses, and never reads outside the block (ASan watches the copies).
TEST(DesktopDisplayList, SeededMutationsOfABlock) {
  SQVDesktopDisplayList three;
  Fill(three, 3);
  const std::vector<uint8_t> good = Block(three);
  std::mt19937 rng(20240611u);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = good;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits; ++k) {
      switch (rng() % 3) {
        case 0:
          bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
          break;
        case 1: {
          // A count field: the display count or a part count.
          const size_t at = (rng() % 2) ? 0 : 4 + 1504;
          const int32_t value = static_cast<int32_t>(rng());
          std::memcpy(bytes.data() + at, &value, 4);
          break;
        }
        default:
          bytes.resize(rng() % bytes.size());
          break;
      }
    }
    // An exact-size copy, so any over-read leaves the allocation.
    auto* exact = new uint8_t[bytes.size() + 1];
    std::memcpy(exact, bytes.data(), bytes.size());
    SQVDesktopDisplayList list;
    CQVByteReader r(exact, bytes.size());
    const int result = list.ReadBlock(r);
    if (result == 1) {
      uint64_t size = 4;
      for (const SQVDesktopDisplay* d = list.first; d != nullptr; d = d->next) {
        size += 1508 + d->parts.count * 1304;
        EXPECT_EQ(d->core[71], 0);
      }
      EXPECT_EQ(size, bytes.size() - r.Remaining());
    } else {
      EXPECT_EQ(list.count, 0);
    }
    delete[] exact;
  }
}

TEST(DesktopDisplayList, StreamRoundTripAndShortStreams) {
  ScopedTempFolder folder;
  SQVDesktopDisplayList list;
  Fill(list, 2);
  const std::vector<uint8_t> bytes = Block(list);
  const std::string path = (folder.Path() / "displays.bin").string();
  auto write = [&](size_t n) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, n, f);
    std::fclose(f);
  };
  auto read = [&](SQVDesktopDisplayList& into) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    const int result = into.ReadStream(f);
    std::fclose(f);
    return result;
  };
  write(bytes.size());
  SQVDesktopDisplayList back;
  ASSERT_EQ(read(back), 1);
  ExpectSameLists(list, back);
  EXPECT_EQ(back.ReadStream(nullptr), 0);

  for (size_t n : {size_t{2}, size_t{4 + 1000}, size_t{4 + 1508 + 100}, bytes.size() - 1}) {
    write(n);
    SQVDesktopDisplayList partial;
    Fill(partial, 1);
    EXPECT_EQ(read(partial), -1) << n;
    EXPECT_EQ(partial.count, 0) << n;
  }
}

TEST(NameList, FindAssignClear) {
  SQVNameList list;
  EXPECT_EQ(list.Append("10.0.0.1"), 1);
  EXPECT_EQ(list.Append("10.0.0.2"), 1);
  EXPECT_EQ(list.Append(std::string(72, 'x').c_str()), 0);
  SQVNameNode* node = reinterpret_cast<SQVNameNode*>(1);
  EXPECT_EQ(list.Find(&node, "10.0.0.2"), 1);
  EXPECT_EQ(node, list.last);
  EXPECT_EQ(list.Find(&node, "10.0.0"), 0);
  EXPECT_EQ(node, nullptr);
  EXPECT_EQ(list.Find(&node, ""), 0);
  EXPECT_EQ(list.Find(&node, nullptr), 0);

  SQVNameList longer;
  for (const char* n : {"a", "b", "c", "d"}) longer.Append(n);
  EXPECT_TRUE(longer.Assign(&list));
  EXPECT_EQ(longer.count, 2);
  EXPECT_EQ(longer.cursor, longer.first);
  EXPECT_EQ(longer.Find(&node, "10.0.0.1"), 1);
  EXPECT_EQ(longer.Find(&node, "c"), 0);
  EXPECT_EQ(longer.last->next, nullptr);

  SQVNameListParam param;
  EXPECT_TRUE(param.list.Assign(&list));
  EXPECT_EQ(param.list.count, 2);
  param.Release();
  EXPECT_EQ(param.list.count, 0);
  EXPECT_EQ(list.Clear(), 0);
  EXPECT_EQ(list.first, nullptr);
}

}  // namespace
