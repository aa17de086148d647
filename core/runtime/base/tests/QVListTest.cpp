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

}  // namespace
