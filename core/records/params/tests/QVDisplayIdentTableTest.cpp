// The display identification table: entries with their runs of device
// identification strings, the look-ups, and whole-table copies that never
// leave a table half copied.

#include "core/records/params/QVDisplayIdentTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/FixedText.h"

namespace {

SQVDisplayIdentEntry Entry(const char* name, uint32_t flags, int32_t w, int32_t h) {
  SQVDisplayIdentEntry e{};
  platform::text::CopyText(e.szName, name);
  e.fFlags = flags;
  e.width = w;
  e.height = h;
  return e;
}

// Two monitors: the first shown by two device entries, the second by one.
void TwoMonitors(SQVDisplayIdentTable& t) {
  const std::u16string_view first[] = {u"DEV\\A\\0", u"DEV\\A\\1"};
  const std::u16string_view second[] = {u"DEV\\B\\0"};
  ASSERT_EQ(t.AddEntry(Entry("MON0001", kQVIdentEntryValid, 1920, 1080), first), 1);
  ASSERT_EQ(t.AddEntry(Entry("MON0002", kQVIdentEntryValid | kQVIdentFriendlyName, 0, 0), second), 1);
  t.bValid = 1;
}

TEST(QVDisplayIdentTableTest, LooksEntriesUpByDeviceIdAndByName) {
  SQVDisplayIdentTable t;
  TwoMonitors(t);
  ASSERT_EQ(t.entries.count, 2u);
  ASSERT_EQ(t.deviceIds.count, 3u);
  EXPECT_EQ(t.entries[1].iFirstDeviceId, 2u);
  EXPECT_EQ(t.entries[1].qDeviceIds, 1u);
  struct Case {
    std::u16string id;
    int entry;  // -1: none
  };
  for (const Case& c : std::vector<Case>{{u"DEV\\A\\0", 0}, {u"DEV\\A\\1", 0}, {u"DEV\\B\\0", 1},
                                         {u"DEV\\B\\1", -1}, {u"dev\\a\\0", -1}, {u"", -1}}) {
    const SQVDisplayIdentEntry* e = t.FindByDeviceId(c.id);
    EXPECT_EQ(e, c.entry < 0 ? nullptr : &t.entries[static_cast<uint64_t>(c.entry)])
        << std::string(c.id.begin(), c.id.end());
  }
  EXPECT_EQ(t.FindByName("MON0002"), &t.entries[1]);
  EXPECT_EQ(t.FindByName("MON0003"), nullptr);
  EXPECT_EQ(t.FindByName(""), nullptr);
}

// An entry's run comes from whoever wrote the table: one that leaves the
// string array is not followed (ASan sees any read past it).
TEST(QVDisplayIdentTableTest, ARunOutsideTheStringsIsNotFollowed) {
  SQVDisplayIdentTable t;
  TwoMonitors(t);
  t.entries[1].iFirstDeviceId = 2;
  t.entries[1].qDeviceIds = 50;
  EXPECT_TRUE(t.DeviceIdsOf(t.entries[1]).empty());
  t.entries[1].iFirstDeviceId = 0xFFFFFFFFu;
  t.entries[1].qDeviceIds = 2;
  EXPECT_TRUE(t.DeviceIdsOf(t.entries[1]).empty());
  EXPECT_EQ(t.FindByDeviceId(u"DEV\\B\\0"), nullptr);
  EXPECT_EQ(t.FindByDeviceId(u"DEV\\A\\1"), &t.entries[0]);
}

TEST(QVDisplayIdentTableTest, ALongDeviceIdIsCutInsideItsField) {
  SQVDisplayIdentTable t;
  const std::u16string longId(400, u'x');
  const std::u16string_view ids[] = {longId};
  ASSERT_EQ(t.AddEntry(Entry("MON", kQVIdentEntryValid, 1, 1), ids), 1);
  EXPECT_EQ(platform::text::TextOf(t.deviceIds[0].text).size(), static_cast<size_t>(kQVIdentDeviceIdChars - 1));
  EXPECT_EQ(t.FindByDeviceId(longId), nullptr);
  EXPECT_EQ(t.FindByDeviceId(std::u16string(kQVIdentDeviceIdChars - 1, u'x')), &t.entries[0]);
}

TEST(QVDisplayIdentTableTest, CopiesWholeOrEmptiesTheTarget) {
  SQVDisplayIdentTable source;
  TwoMonitors(source);
  SQVDisplayIdentTable target;
  ASSERT_EQ(target.CopyFrom(source), 1);
  EXPECT_EQ(target.bValid, 1);
  ASSERT_EQ(target.entries.count, 2u);
  EXPECT_EQ(target.FindByDeviceId(u"DEV\\B\\0"), &target.entries[1]);
  EXPECT_NE(target.entries.buffer, source.entries.buffer);

  // A source whose strings cannot be copied (another element size): the
  // target is emptied, not left with the new entries and the old strings.
  SQVDisplayIdentTable foreign;
  TwoMonitors(foreign);
  foreign.deviceIds.elementSize = 4;
  EXPECT_EQ(target.CopyFrom(foreign), 0);
  EXPECT_EQ(target.bValid, 0);
  EXPECT_EQ(target.entries.count, 0u);
  EXPECT_EQ(target.deviceIds.count, 0u);
  foreign.deviceIds.elementSize = sizeof(SQVDeviceIdText);

  ASSERT_EQ(target.CopyFrom(source), 1);
  target.Reset();
  EXPECT_EQ(target.bValid, 0);
  EXPECT_EQ(target.entries.count, 0u);
  EXPECT_NE(target.entries.buffer, nullptr) << "reset keeps the memory";
  target.Release();
  EXPECT_EQ(target.entries.buffer, nullptr);
  EXPECT_EQ(target.deviceIds.buffer, nullptr);
}

}  // namespace
