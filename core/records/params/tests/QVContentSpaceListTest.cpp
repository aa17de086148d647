#include "core/records/params/QVContentSpaceList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/text/FixedText.h"

using platform::text::CopyText;

namespace {

void Make(SQVCustomContentSpace& s, uint32_t typ, const char* name, int32_t width = 1920) {
  s.Reset();
  s.width = width;
  s.height = 1080;
  s.typ = typ;
  CopyText(s.Name, std::string_view(name));
}

std::vector<std::string> Names(const SQVContentSpaceList& list) {
  std::vector<std::string> names;
  for (const SQVCustomContentSpace* s = list.first; s != nullptr; s = s->next) {
    names.push_back(std::string(s->Name) + "/" + std::to_string(s->typ) + "/" + std::to_string(s->width));
  }
  return names;
}

}  // namespace

TEST(QVContentSpaceListTest, PutReplacesOnlyEqualTypeAndName) {
  SQVContentSpaceList list;
  SQVCustomContentSpace s;
  Make(s, 2, "main");
  EXPECT_EQ(list.Put(s), 1);
  Make(s, 1, "main", 800);
  EXPECT_EQ(list.Put(s), 1);  // same name, other type: a second entry
  Make(s, 2, "main", 1280);
  EXPECT_EQ(list.Put(s), 1);  // same type and name: replaced in place
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"main/2/1280", "main/1/800"}));

  // Without a name every Put appends.
  Make(s, 2, "");
  EXPECT_EQ(list.Put(s), 1);
  EXPECT_EQ(list.Put(s), 1);
  EXPECT_EQ(list.Count(), 4);

  // An element of the list itself changes nothing.
  EXPECT_EQ(list.Put(*list.first), 1);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.first->width, 1280);
}

TEST(QVContentSpaceListTest, PutStoresAnIndependentCopy) {
  SQVContentSpaceList list;
  SQVCustomContentSpace s;
  Make(s, 2, "view");
  SQVModelPoseParameter3D pose;
  pose.bFilled = 1;
  s.ModelPoseParameter3D.Append(&pose);
  ASSERT_EQ(list.Put(s), 1);
  s.ModelPoseParameter3D[0].bFilled = 7;
  s.Free();
  ASSERT_EQ(list.first->ModelPoseParameter3D.count, 1u);
  EXPECT_EQ(list.first->ModelPoseParameter3D[0].bFilled, 1);
}

TEST(QVContentSpaceListTest, FindModelFileSpaceLooksOnlyAtRegionDefinitions) {
  SQVContentSpaceList list;
  SQVCustomContentSpace s;
  Make(s, 1, "hall");
  list.Put(s);
  Make(s, 2, "hall");
  list.Put(s);
  SQVCustomContentSpace* found = &s;
  EXPECT_EQ(list.FindModelFileSpace(&found, u"hall"), 0);
  EXPECT_EQ(found, nullptr);

  Make(s, 3, "hall", 640);
  list.Put(s);
  ASSERT_EQ(list.FindModelFileSpace(&found, u"hall"), 1);
  EXPECT_EQ(found, list.last);
  EXPECT_EQ(found->width, 640);
  EXPECT_EQ(list.FindModelFileSpace(&found, u"Hall"), 0);
  EXPECT_EQ(list.FindModelFileSpace(&found, u""), 0);
  EXPECT_EQ(list.FindModelFileSpace(&found, nullptr), 0);
  const std::u16string longName(260, u'h');
  EXPECT_EQ(list.FindModelFileSpace(&found, longName.c_str()), 0);
}

TEST(QVContentSpaceListTest, LookUpsByTypeAndName) {
  SQVContentSpaceList list;
  SQVCustomContentSpace s;
  Make(s, 1, "a");
  list.Put(s);
  Make(s, 2, "a", 10);
  list.Put(s);
  EXPECT_EQ(list.Find(2, "a")->width, 10);
  EXPECT_EQ(list.Find(3, "a"), nullptr);
  EXPECT_EQ(list.FindByName("a"), list.first);
  EXPECT_EQ(list.FindByName("b"), nullptr);
  list.Remove(list.first);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FindByName("a")->typ, 2u);
}

TEST(QVContentSpaceListTest, FileHolderClearEmptiesEverything) {
  SQVContentSpaceFile file;
  SQVCustomContentSpace s;
  Make(s, 2, "x");
  file.list.Put(s);
  file.bLoaded = 1;
  CopyText(file.fileName, std::u16string_view(u"QVContentSpaces.ini"));
  file.ClearList();
  EXPECT_EQ(file.list.Count(), 0);
  EXPECT_EQ(file.bLoaded, 1);
  file.list.Put(s);
  file.Clear();
  EXPECT_EQ(file.list.Count(), 0);
  EXPECT_EQ(file.list.first, nullptr);
  EXPECT_EQ(file.bLoaded, 0);
  EXPECT_EQ(file.fileName[0], u'\0');
}

TEST(QVContentSpaceListTest, SummaryListGoesIntoControlDataOfType56) {
  SQVCntSpaceInfoList infos;
  SQVCustomContentSpace s;
  Make(s, 2, "one");
  ASSERT_EQ(infos.Add(s), 1);
  s.typ = 9;  // invalid: the empty entry
  ASSERT_EQ(infos.Add(s), 1);

  SQVUMA_GUICtrlData data{};
  EXPECT_EQ(infos.ToCtrlData(nullptr), 0);
  EXPECT_EQ(infos.ToCtrlData(&data), 0);  // no init buffer
  ASSERT_EQ(data.CreateInitBuffer(kQVGUICtrlCntSpaceInfoList, nullptr, 0), 1);
  ASSERT_EQ(data.initSize, 4u);
  ASSERT_EQ(infos.ToCtrlData(&data), 1);
  uint32_t count = 0;
  std::memcpy(&count, data.initBuffer, 4);
  EXPECT_EQ(count, 2u);
  ASSERT_GE(data.workSize, 2 * 372u);
  SQVUMA_CustomCntSpaceInfo entries[2];
  std::memcpy(static_cast<void*>(entries), data.workBuffer, sizeof entries);
  EXPECT_STREQ(entries[0].Name, "one");
  EXPECT_EQ(entries[0].typ, 2u);
  EXPECT_EQ(entries[1].Name[0], '\0');
  EXPECT_EQ(entries[1].DefaultModel.left, -1000.0f);

  // An empty list drops the work buffer.
  infos.Release();
  ASSERT_EQ(infos.ToCtrlData(&data), 1);
  std::memcpy(&count, data.initBuffer, 4);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(data.workBuffer, nullptr);
  QVDestroy(&data);

  // Another control type is refused.
  ASSERT_EQ(data.CreateInitBuffer(15, nullptr, 0), 1);
  EXPECT_EQ(infos.ToCtrlData(&data), -1);
  QVDestroy(&data);
}
