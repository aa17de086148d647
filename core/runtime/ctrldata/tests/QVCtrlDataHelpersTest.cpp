#include "core/runtime/ctrldata/QVCtrlDataHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>

#include "core/runtime/entities/QVAgentTypes.h"

namespace {

template <typename Record>
int32_t I32At(const Record& r, size_t at) {
  int32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + at, sizeof(v));
  return v;
}

template <typename Array>
void Fill(Array& a, std::initializer_list<int32_t> values) {
  for (int32_t v : values) ASSERT_NE(a.Append(&v), nullptr);
}

TEST(QVCtrlDataHelpersTest, BehaviourStatusNodeDefaults) {
  SQVBehaviourStatusNode node;
  std::memset(&node, 0x5A, sizeof(node));
  QVInitBehaviourStatusNode(&node);
  // size, id, type, two indices, agent type, kind, life state, activation.
  const int32_t head[] = {136, -1, 47, -1, -1, kQVTypeNone, kQVAgentKindNone, 3, 3};
  for (size_t i = 0; i < std::size(head); ++i) EXPECT_EQ(I32At(node, 4 * i), head[i]) << "word " << i;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&node);
  for (size_t i = sizeof(head); i < sizeof(node); ++i) ASSERT_EQ(bytes[i], 0) << "byte " << i;
  QVInitBehaviourStatusNode(nullptr);
}

TEST(QVCtrlDataHelpersTest, DisplayPoseRecordDefaults) {
  auto record = std::make_unique<SQVDisplayPoseRecord>();
  std::memset(record.get(), 0x5A, sizeof(*record));
  QVInitDisplayPoseRecord(record.get());
  EXPECT_EQ(I32At(*record, 0), 2976) << "the first field is the record's size";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(record->indices[i], -1);
  EXPECT_EQ(record->count, 5);
  for (uint8_t b : record->body) ASSERT_EQ(b, 0);
  QVInitDisplayPoseRecord(nullptr);
}

TEST(QVCtrlDataHelpersTest, InteractionNodeReleaseRestoresItsDefaults) {
  SQVInteractionNode<int32_t> node;
  node.id = 4;
  node.type = 13;
  node.index = 2;
  node.subIndex = 3;
  node.value = 9;
  node.count = 5;
  node.doneCount = 4;
  int32_t payload = 0;
  node.data = &payload;
  Fill(node.items, {1, 2, 3});
  QVReleaseInteractionNode(&node);
  EXPECT_EQ(node.id, -1);
  EXPECT_EQ(node.type, 50);
  EXPECT_EQ(node.index, -1);
  EXPECT_EQ(node.subIndex, -1);
  EXPECT_EQ(node.value, 0);
  EXPECT_EQ(node.count, 0);
  EXPECT_EQ(node.doneCount, 0);
  EXPECT_EQ(node.data, nullptr);
  EXPECT_EQ(node.items.buffer, nullptr);
  EXPECT_EQ(node.items.count, 0u);
  EXPECT_EQ(node.items.capacity, 0u);
  // A new node is already in that state; releasing it again is harmless.
  SQVInteractionNode<int32_t> fresh;
  EXPECT_EQ(fresh.id, -1);
  EXPECT_EQ(fresh.type, 50);
  QVReleaseInteractionNode(&node);
  QVReleaseInteractionNode<int32_t>(nullptr);
}

TEST(QVCtrlDataHelpersTest, ArrayReleasesKeepTheHeadFields) {
  SQVRequestArrayRecord<int32_t> request;
  request.id = 7;
  request.kind = 2;
  int32_t a = 0;
  request.first = &a;
  Fill(request.items, {1, 2});
  QVReleaseRecordArray(&request);
  EXPECT_EQ(request.items.buffer, nullptr);
  EXPECT_EQ(request.items.count, 0u);
  EXPECT_EQ(request.items.elementSize, sizeof(int32_t)) << "the array stays usable";
  EXPECT_EQ(request.id, 7);
  EXPECT_EQ(request.kind, 2);
  EXPECT_EQ(request.first, &a);
  QVReleaseRecordArray<int32_t>(nullptr);

  SQVResultNode<int32_t> result;
  result.id = 3;
  result.result = 1;
  Fill(result.items, {5});
  QVReleaseNodeArray(&result);
  EXPECT_EQ(result.items.buffer, nullptr);
  EXPECT_EQ(result.items.count, 0u);
  EXPECT_EQ(result.id, 3);
  EXPECT_EQ(result.result, 1);
  QVReleaseNodeArray<int32_t>(nullptr);
}

TEST(QVCtrlDataHelpersTest, IdArrayRecordCopiesValuesAndArray) {
  SQVIdArrayRecord<int32_t> from;
  const int32_t values[5] = {11, 12, 13, 14, 15};
  std::memcpy(from.values, values, sizeof(values));
  Fill(from.items, {1, 2, 3, 4});
  SQVIdArrayRecord<int32_t> to;
  Fill(to.items, {9});
  ASSERT_TRUE(QVCopyIdArrayRecord(&to, from));
  EXPECT_EQ(std::memcmp(to.values, values, sizeof(values)), 0);
  ASSERT_EQ(to.items.count, 4u);
  EXPECT_NE(to.items.buffer, from.items.buffer);
  for (uint64_t i = 0; i < 4; ++i) EXPECT_EQ(to.items[i], static_cast<int32_t>(i) + 1);
  EXPECT_TRUE(QVCopyIdArrayRecord(&to, to)) << "self copy";
  EXPECT_FALSE(QVCopyIdArrayRecord<int32_t>(nullptr, from));

  // A source whose array cannot be had leaves the copy as it was.
  SQVIdArrayRecord<int32_t> huge;
  huge.values[0] = 99;
  Fill(huge.items, {1});
  huge.items.count = uint64_t{1} << 62;  // more bytes than can be addressed
  EXPECT_FALSE(QVCopyIdArrayRecord(&to, huge));
  huge.items.count = 1;
  EXPECT_EQ(std::memcmp(to.values, values, sizeof(values)), 0);
  EXPECT_EQ(to.items.count, 4u);

  // An empty source empties the copy.
  SQVIdArrayRecord<int32_t> empty;
  ASSERT_TRUE(QVCopyIdArrayRecord(&to, empty));
  EXPECT_EQ(to.items.count, 0u);
  EXPECT_EQ(to.values[0], 0);
}

}  // namespace
