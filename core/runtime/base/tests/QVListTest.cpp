#include "core/runtime/base/QVList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Node {
  Node* next = nullptr;
  Node* previous = nullptr;
  int value = 0;
  static int alive;
  explicit Node(int v) : value(v) { ++alive; }
  ~Node() { --alive; }
};
int Node::alive = 0;

// Elements whose links have other names and positions.
struct Item {
  int value = 0;
  Item* after = nullptr;
  Item* before = nullptr;
};

// Walks both directions and checks they agree with the count.
template <typename List>
std::vector<int> Values(const List& list) {
  std::vector<int> forward;
  for (auto* e = list.first; e != nullptr; e = e->next) forward.push_back(e->value);
  std::vector<int> backward;
  for (auto* e = list.last; e != nullptr; e = e->previous) backward.insert(backward.begin(), e->value);
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(static_cast<int>(forward.size()), list.count);
  return forward;
}

TEST(QVList, SingleElementIsFirstAndLastWithNullLinks) {
  {
    CQVListT<Node> list;
    Node* n = new Node(1);
    list.PushBack(n);
    EXPECT_EQ(list.first, n);
    EXPECT_EQ(list.last, n);
    EXPECT_EQ(n->next, nullptr);
    EXPECT_EQ(n->previous, nullptr);
    EXPECT_EQ(list.count, 1);
    list.Remove(n);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(Node::alive, 0) << "removing frees the element";
  }
  EXPECT_EQ(Node::alive, 0);
}

TEST(QVList, RemovingFromAnyPositionRelinksTheRest) {
  CQVListT<Node> list;
  Node* nodes[5];
  for (int i = 0; i < 5; ++i) {
    nodes[i] = new Node(i);
    list.PushBack(nodes[i]);
  }
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 2, 3, 4}));
  list.Remove(nodes[2]);
  EXPECT_EQ(Values(list), (std::vector<int>{0, 1, 3, 4}));
  list.Remove(nodes[0]);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(nodes[1]->previous, nullptr);
  list.Remove(nodes[4]);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(nodes[3]->next, nullptr);
  EXPECT_EQ(Node::alive, 2);
}

TEST(QVList, OwnsItsElementsUntilUnlinked) {
  Node* kept = nullptr;
  {
    CQVListT<Node> list;
    for (int i = 0; i < 3; ++i) list.PushBack(new Node(i));
    kept = list.Unlink(list.first->next);
    EXPECT_EQ(kept->next, nullptr);
    EXPECT_EQ(kept->previous, nullptr);
    EXPECT_EQ(Values(list), (std::vector<int>{0, 2}));
  }
  EXPECT_EQ(Node::alive, 1) << "the list deleted what it still held";
  delete kept;
}

TEST(QVList, LinkFieldsAreChosenByTheElementType) {
  CQVListT<Item, &Item::after, &Item::before> list;
  Item* a = new Item{1};
  Item* b = new Item{2};
  list.PushBack(a);
  list.PushBack(b);
  EXPECT_EQ(a->after, b);
  EXPECT_EQ(b->before, a);
  list.Remove(a);
  EXPECT_EQ(list.first, b);
  EXPECT_EQ(b->before, nullptr);
  EXPECT_EQ(list.count, 1);
}

// A record-list node: copies count themselves and can be told to fail.
struct Copyable {
  Copyable* next = nullptr;
  Copyable* previous = nullptr;
  int value = -1;
  static int alive;
  static int copies;
  static int failAtCopy;  // 1-based; 0 never
  Copyable() { ++alive; }
  explicit Copyable(int v) : value(v) { ++alive; }
  ~Copyable() { --alive; }
  int CopyFrom(const Copyable& source) {
    if (++copies == failAtCopy) return 0;
    value = source.value;
    return 1;
  }
};
int Copyable::alive = 0;
int Copyable::copies = 0;
int Copyable::failAtCopy = 0;

class QVListAssign : public ::testing::Test {
 protected:
  void SetUp() override {
    Copyable::copies = 0;
    Copyable::failAtCopy = 0;
  }
  void TearDown() override {
    source.Clear();
    target.Clear();
    EXPECT_EQ(Copyable::alive, 0);
  }
  static void Fill(CQVListT<Copyable>& list, int n, int base) {
    for (int i = 0; i < n; ++i) list.PushBack(new Copyable(base + i));
  }
  CQVListT<Copyable> source;
  CQVListT<Copyable> target;
};

TEST_F(QVListAssign, ReusesTargetNodesInPlaceAppendsMissingAndDeletesSurplus) {
  struct Case {
    int sourceCount;
    int targetCount;
  };
  for (const Case c : {Case{0, 4}, Case{0, 0}, Case{3, 5}, Case{5, 2}, Case{4, 4}}) {
    SCOPED_TRACE(::testing::Message() << c.sourceCount << " onto " << c.targetCount);
    source.Clear();
    target.Clear();
    Fill(source, c.sourceCount, 100);
    Fill(target, c.targetCount, 0);
    std::vector<Copyable*> before;
    for (Copyable* n = target.first; n != nullptr; n = n->next) before.push_back(n);
    target.cursor = target.last;

    ASSERT_TRUE(target.Assign(source));
    std::vector<int> expected;
    for (int i = 0; i < c.sourceCount; ++i) expected.push_back(100 + i);
    EXPECT_EQ(Values(target), expected);
    EXPECT_EQ(target.cursor, target.first);
    int i = 0;
    for (Copyable* n = target.first; n != nullptr && i < c.targetCount; n = n->next, ++i) {
      EXPECT_EQ(n, before[static_cast<size_t>(i)]) << "node " << i << " reused in place";
    }
    if (c.sourceCount == 0) {
      EXPECT_EQ(target.first, nullptr);
      EXPECT_EQ(target.last, nullptr);
      EXPECT_EQ(target.count, 0);
    } else {
      EXPECT_EQ(target.last->next, nullptr);
    }
    EXPECT_EQ(Copyable::alive, 2 * c.sourceCount);
  }
}

TEST_F(QVListAssign, FailedCopyEmptiesTheTargetWhetherReusedOrNew) {
  for (const int targetCount : {5, 1}) {
    SCOPED_TRACE(targetCount);
    source.Clear();
    target.Clear();
    Fill(source, 3, 100);
    Fill(target, targetCount, 0);
    Copyable::copies = 0;
    Copyable::failAtCopy = 2;
    EXPECT_FALSE(target.Assign(source));
    EXPECT_EQ(target.first, nullptr);
    EXPECT_EQ(target.last, nullptr);
    EXPECT_EQ(target.cursor, nullptr);
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(Copyable::alive, 3) << "only the source's nodes are left";
  }
}

TEST_F(QVListAssign, AssignToItselfKeepsTheNodesAndAppendRefusesNull) {
  Fill(target, 2, 7);
  Copyable* head = target.first;
  EXPECT_TRUE(target.Assign(target));
  EXPECT_EQ(target.first, head);
  EXPECT_EQ(target.cursor, head);
  EXPECT_EQ(Copyable::copies, 0);
  EXPECT_FALSE(target.Append(nullptr));
  EXPECT_TRUE(target.Append(new Copyable(9)));
  EXPECT_EQ(Values(target), (std::vector<int>{7, 8, 9}));
  target.Remove(target.cursor);
  EXPECT_EQ(target.cursor, target.first) << "a removed cursor moves to the next node";
  EXPECT_EQ(target.first->value, 8);
}

}  // namespace
