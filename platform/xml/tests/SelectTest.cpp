#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/xml/Document.h"
#include "platform/xml/Path.h"

namespace platform::xml {
namespace {

// Every element that a path can hit carries a distinct "m" marker. The first
// Nuvexa has no ErrorHandling at all, so a search that settles on the first
// matching parent too early finds nothing.
constexpr const char* kSettings =
    "<Qelvar m=\"root\">"
    "<!-- comment --><?pi data?>"
    "<Nuvexa m=\"n1\" id=\"1\"><DebugOptions m=\"d1\"/>text</Nuvexa>"
    "<Other m=\"o1\"><DebugOptions m=\"od\"><ErrorHandling m=\"oe\"/></DebugOptions></Other>"
    "<Nuvexa m=\"n2\" id=\"2\" flag=\"\">"
    "<DebugOptions m=\"d2\"><ErrorHandling m=\"e1\" v=\"a\"/><ErrorHandling m=\"e2\"/></DebugOptions>"
    "</Nuvexa>"
    "<Nuvexa m=\"n3\" id=\"3\"><DebugOptions m=\"d3\"><ErrorHandling m=\"e3\" "
    "v=\"c\"/></DebugOptions></Nuvexa>"
    "</Qelvar>";

class XmlSelect : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(doc_.LoadXml(kSettings)); }

  // The marker of the selected node, "null" when nothing was selected.
  static std::string Marker(Node node) { return node ? node.Attribute("m").value_or("?") : "null"; }

  Document doc_;
};

struct SelectCase {
  const char* path;
  const char* marker;
};

TEST_F(XmlSelect, FirstMatchInDocumentOrderWins) {
  const SelectCase cases[] = {
      {"Qelvar", "root"},
      {"Qelvar/Nuvexa", "n1"},
      {"Qelvar/Nuvexa/DebugOptions", "d1"},
      // Under the second parent: the first Nuvexa has none.
      {"Qelvar/Nuvexa/DebugOptions/ErrorHandling", "e1"},
      // Different parents of different names: the one earlier in the document.
      {"Qelvar/*/DebugOptions/ErrorHandling", "oe"},
      {"Qelvar/*/*/ErrorHandling", "oe"},
      {"*", "root"},
      {"Qelvar/*", "n1"},
      {"/Qelvar/Nuvexa", "n1"},
      {"Qelvar/./Nuvexa", "n1"},
      {"Qelvar/Nuvexa[@id='3']/DebugOptions/ErrorHandling", "e3"},
      {"Qelvar/Nuvexa[@id=\"2\"]", "n2"},
      {"Qelvar/Nuvexa[ @id = '2' ]", "n2"},
      {"Qelvar/Nuvexa[@flag]", "n2"},
      {"Qelvar/Nuvexa[@flag='']", "n2"},
      {"Qelvar/Nuvexa/DebugOptions/ErrorHandling[@v='c']", "e3"},
      {"Qelvar/Nuvexa[2]", "n2"},
      {"Qelvar/Nuvexa[3]", "n3"},
      // Positions count per parent: the second ErrorHandling of some parent.
      {"Qelvar/Nuvexa/DebugOptions/ErrorHandling[2]", "e2"},
      {"Qelvar/Nuvexa/DebugOptions/ErrorHandling[1]", "e1"},
      // Predicates apply left to right.
      {"Qelvar/Nuvexa[@id='2'][1]", "n2"},
      {"Qelvar/Nuvexa[2][@id='2']", "n2"},
      {"Qelvar/Nuvexa[1][@id='2']", "null"},
      {"Qelvar/Nuvexa[@id='2'][2]", "null"},
      {"Qelvar/Nuvexa/DebugOptions/ErrorHandling[3]", "null"},
      {"Qelvar/Nuvexa[4]", "null"},
      {"Qelvar/Nuvexa[@id='4']", "null"},
      {"Qelvar/Nuvexa[@missing]", "null"},
      {"qelvar/nuvexa", "null"},
      {"Qelvar/NUVEXA", "null"},
      {"Qelvar/Missing/DebugOptions", "null"},
      {"Nuvexa", "null"},
  };
  for (const SelectCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Marker(doc_.SelectSingleNode(c.path)), c.marker);
  }
}

TEST_F(XmlSelect, PathsAreRelativeToTheNodeUnlessAbsolute) {
  const Node root = doc_.Root();
  EXPECT_EQ(Marker(root.SelectSingleNode("Nuvexa/DebugOptions/ErrorHandling")), "e1");
  EXPECT_EQ(Marker(root.SelectSingleNode("Qelvar")), "null");
  EXPECT_EQ(Marker(root.SelectSingleNode(".")), "root");
  const Node deep = doc_.SelectSingleNode("Qelvar/Nuvexa[3]/DebugOptions");
  EXPECT_EQ(Marker(deep.SelectSingleNode("ErrorHandling")), "e3");
  EXPECT_EQ(Marker(deep.SelectSingleNode("/Qelvar/Nuvexa")), "n1");
  EXPECT_EQ(deep.SelectSingleNode("/"), doc_.AsNode());
}

TEST_F(XmlSelect, SelectNodesListsEveryMatchInDocumentOrder) {
  std::vector<std::string> markers;
  for (Node n : doc_.AsNode().SelectNodes("Qelvar/*/DebugOptions/ErrorHandling"))
    markers.push_back(Marker(n));
  EXPECT_EQ(markers, (std::vector<std::string>{"oe", "e1", "e2", "e3"}));
  EXPECT_TRUE(doc_.AsNode().SelectNodes("Qelvar/None").empty());
  EXPECT_TRUE(doc_.AsNode().SelectNodes("Qelvar//None").empty());
}

TEST_F(XmlSelect, MissingNodeAndNullContextGiveNullHandle) {
  EXPECT_FALSE(Node().SelectSingleNode("a"));
  EXPECT_TRUE(Node().SelectNodes("a").empty());
  const Node missing = doc_.SelectSingleNode("Qelvar/Missing");
  EXPECT_TRUE(missing.IsNull());
  // A caller chaining calls on a missing node gets empty answers, not a crash.
  EXPECT_FALSE(missing.SelectSingleNode("X"));
  EXPECT_FALSE(missing.Attribute("m"));
  EXPECT_EQ(missing.Text(), "");
}

struct BadPath {
  const char* path;
  int32_t column;
};

TEST_F(XmlSelect, UnsupportedPathsSelectNothingAndCheckPathSaysWhere) {
  const BadPath cases[] = {
      {"", 1},
      {"Qelvar//Nuvexa", 8},
      {"//Nuvexa", 2},
      {"Qelvar/..", 8},
      {"Qelvar/", 8},
      {"Qelvar/Nuvexa[", 15},
      {"Qelvar/Nuvexa[@]", 16},
      {"Qelvar/Nuvexa[@id=2]", 19},
      {"Qelvar/Nuvexa[@id='2'", 22},
      {"Qelvar/Nuvexa[@id='2]", 19},
      {"Qelvar/Nuvexa[0]", 16},
      {"Qelvar/Nuvexa[99999999999]", 0},
      {"Qelvar/Nuvexa[last()]", 15},
      {"Qelvar/text()", 12},
      {"Qelvar/@m", 8},
      {"Qelvar|Other", 7},
      {"child::Qelvar", 0},
      {"Qelvar/.[1]", 0},
      {"Qel var", 4},
  };
  for (const BadPath& c : cases) {
    SCOPED_TRACE(c.path);
    const XmlStatus status = CheckPath(c.path);
    EXPECT_EQ(status.error, XmlError::kInvalidArgument);
    EXPECT_FALSE(status.reason.empty());
    EXPECT_EQ(status.line, 1);
    if (c.column != 0) {
      EXPECT_EQ(status.column, c.column);
    }
    EXPECT_FALSE(doc_.SelectSingleNode(c.path));
    EXPECT_TRUE(doc_.AsNode().SelectNodes(c.path).empty());
  }
  for (const char* good : {"a", "/", "/a/b", "*/b[@k='v'][2]", "a/./b", "a:b/c-d.e_f", "a[ @k ]"}) {
    EXPECT_TRUE(CheckPath(good)) << good;
  }
}

}  // namespace
}  // namespace platform::xml
