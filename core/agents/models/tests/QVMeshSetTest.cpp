// The mesh set's copy: deep node lists, an index and parent links that point
// into the copy, and a failed copy that leaves an empty set.

#include "core/agents/models/QVMeshSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Plain {
  int32_t a = 0;
  int32_t b = 0;
  double c = 0.0;
};

// A node record with a copy of its own that can be made to fail.
struct NodeData {
  int32_t id = -1;
  int32_t failCopy = 0;
  int CopyFrom(const NodeData& other) noexcept {
    if (other.failCopy != 0) return 0;
    id = other.id;
    return 1;
  }
};

struct EntryData {
  int32_t value = 0;
  float weight = 1.0f;
};

using Set = SQVMeshSetT<Plain, NodeData, EntryData>;

// Nodes with the given numbers of entries; entry values count up from 100.
void Fill(Set& set, const std::vector<int>& perNode) {
  int32_t value = 100;
  for (size_t n = 0; n < perNode.size(); ++n) {
    Set::SNode* node = set.AddNode();
    ASSERT_NE(node, nullptr);
    node->data.id = static_cast<int32_t>(n);
    for (int i = 0; i < perNode[n]; ++i) set.AddEntry(node)->data.value = value++;
  }
  ASSERT_EQ(set.Reindex(), 1);
  set.plain = Plain{7, 8, 9.5};
}

// The index names every entry of the set's own lists, in order, and each
// entry's parent is the node that holds it.
void ExpectConsistent(const Set& set) {
  uint64_t i = 0;
  for (const Set::SNode* node = set.nodes.first; node != nullptr; node = node->next) {
    for (const Set::SEntry* entry = node->entries.first; entry != nullptr; entry = entry->next) {
      ASSERT_LT(i, set.index.Count());
      EXPECT_EQ(set.index[i], entry) << "index " << i;
      EXPECT_EQ(entry->parent, node) << "index " << i;
      ++i;
    }
  }
  EXPECT_EQ(i, set.index.Count());
}

void ExpectEmpty(const Set& set) {
  EXPECT_EQ(set.nodes.Count(), 0);
  EXPECT_EQ(set.nodes.first, nullptr);
  EXPECT_EQ(set.index.Count(), 0u);
  EXPECT_EQ(set.plain.a, 0);
  EXPECT_EQ(set.plain.b, 0);
  EXPECT_EQ(set.plain.c, 0.0);
}

TEST(QVMeshSetTest, CopyLinksEveryEntryIntoTheDestination) {
  struct Case {
    const char* name;
    std::vector<int> source;
    std::vector<int> destination;  // what the destination held before
  };
  const Case cases[] = {
      {"into an empty set", {3, 0, 4}, {}},
      {"into a larger set", {2, 1}, {5, 5, 5, 1}},
      {"into a smaller set", {1, 6, 2}, {1}},
      {"empty source", {}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set source;
    Fill(source, c.source);
    Set destination;
    Fill(destination, c.destination);
    destination.plain = Plain{};
    ASSERT_EQ(destination.CopyFrom(source), 1);
    ExpectConsistent(destination);
    ExpectConsistent(source);
    ASSERT_EQ(destination.nodes.Count(), static_cast<int32_t>(c.source.size()));
    uint64_t total = 0;
    for (int n : c.source) total += static_cast<uint64_t>(n);
    ASSERT_EQ(destination.index.Count(), total);
    for (uint64_t i = 0; i < total; ++i) {
      EXPECT_EQ(destination.index[i]->data.value, source.index[i]->data.value);
      EXPECT_NE(destination.index[i], source.index[i]) << "an entry shared with the source";
      EXPECT_NE(destination.index[i]->parent, source.index[i]->parent);
      EXPECT_EQ(destination.index[i]->parent->data.id, source.index[i]->parent->data.id);
    }
    EXPECT_EQ(destination.plain.a, 7);
    EXPECT_EQ(destination.plain.c, 9.5);
  }
}

TEST(QVMeshSetTest, IndexGrowsFiveSlotsAtATime) {
  Set source;
  Fill(source, {4, 3});
  Set destination;
  ASSERT_EQ(destination.CopyFrom(source), 1);
  EXPECT_EQ(destination.index.Count(), 7u);
  EXPECT_EQ(destination.index.capacity, 10u);
}

TEST(QVMeshSetTest, FailedCopyLeavesAnEmptySet) {
  Set source;
  Fill(source, {2, 2, 2});
  source.nodes.last->data.failCopy = 1;
  Set destination;
  Fill(destination, {1, 1});
  EXPECT_EQ(destination.CopyFrom(source), 0);
  ExpectEmpty(destination);
  // The source is untouched.
  ExpectConsistent(source);
  EXPECT_EQ(source.index.Count(), 6u);
}

TEST(QVMeshSetTest, SelfCopyKeepsTheSet) {
  Set set;
  Fill(set, {2, 3});
  ASSERT_EQ(set.CopyFrom(set), 1);
  ExpectConsistent(set);
  EXPECT_EQ(set.index.Count(), 5u);
  EXPECT_EQ(set.plain.b, 8);
}

TEST(QVMeshSetTest, ClearEmptiesEverything) {
  Set set;
  Fill(set, {3, 1});
  set.Clear();
  ExpectEmpty(set);
  EXPECT_EQ(set.index.buffer, nullptr);
}

}  // namespace
