#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/xml/Document.h"

namespace platform::xml {
namespace {

Document Loaded(std::string_view text) {
  Document doc;
  const XmlStatus status = doc.LoadXml(text);
  EXPECT_TRUE(status) << status.reason;
  return doc;
}

TEST(XmlNode, AbsentAttributeIsDistinctFromEmpty) {
  const Document doc = Loaded("<a empty=\"\" set=\"x\"/>");
  const Node a = doc.Root();
  EXPECT_EQ(a.Attribute("empty"), std::optional<std::string>(""));
  EXPECT_EQ(a.Attribute("set"), "x");
  EXPECT_EQ(a.Attribute("missing"), std::nullopt);
  EXPECT_TRUE(a.HasAttribute("empty"));
  EXPECT_FALSE(a.HasAttribute("missing"));
  // Names are exact: no case folding, no prefix match.
  EXPECT_EQ(a.Attribute("Set"), std::nullopt);
  EXPECT_EQ(a.Attribute("se"), std::nullopt);
}

TEST(XmlNode, AttributesAreListedInDocumentOrder) {
  const Document doc = Loaded("<a z=\"1\" a=\"2\" m=\"\"/>");
  EXPECT_EQ(doc.Root().Attributes(), (std::vector<AttributeEntry>{{"z", "1"}, {"a", "2"}, {"m", ""}}));
  EXPECT_TRUE(doc.Root().FirstChild().Attributes().empty());
}

// Typed reads are the settings conversions of platform/text; these cases
// only show the attribute is handed over whole and absence stays absence.
TEST(XmlNode, TypedAttributesUseTheSettingsConversions) {
  const Document doc = Loaded(
      "<a i=\" -42 \" half=\"2.5\" bad=\"12abc\" empty=\"\" u=\"4294967295\" w=\"65536\" d=\"1e3\" "
      "f=\".5\"/>");
  const Node a = doc.Root();
  EXPECT_EQ(a.AttributeInt32("i"), -42);
  EXPECT_EQ(a.AttributeInt32("half"), 2);
  EXPECT_EQ(a.AttributeInt32("bad"), std::nullopt);
  EXPECT_EQ(a.AttributeInt32("empty"), std::nullopt);
  EXPECT_EQ(a.AttributeInt32("missing"), std::nullopt);
  EXPECT_EQ(a.AttributeUInt32("u"), 4294967295u);
  EXPECT_EQ(a.AttributeUInt16("w"), std::nullopt);
  EXPECT_EQ(a.AttributeDouble("d"), 1000.0);
  EXPECT_EQ(a.AttributeFloat("f"), 0.5f);
}

TEST(XmlNode, NavigationSeesEveryKindAndElementCallsSkipTheRest) {
  const Document doc = Loaded(
      "<?xml version=\"1.0\"?><!DOCTYPE r><r>lead<!--c--><?app run now?><x n=\"1\"/>"
      "<![CDATA[<raw>]]><y/><x n=\"2\"/></r>");
  const Node first = doc.AsNode().FirstChild();
  EXPECT_EQ(first.Kind(), NodeKind::kDeclaration);
  EXPECT_EQ(first.Name(), "xml");
  EXPECT_EQ(first.Attribute("version"), "1.0");
  EXPECT_EQ(first.NextSibling().Kind(), NodeKind::kDocumentType);
  EXPECT_EQ(first.NextSibling().Value(), "r");

  const Node r = doc.Root();
  EXPECT_EQ(r.Parent(), doc.AsNode());
  EXPECT_EQ(doc.AsNode().Kind(), NodeKind::kDocument);
  std::vector<std::pair<NodeKind, std::string>> children;
  for (Node c = r.FirstChild(); c; c = c.NextSibling()) {
    children.emplace_back(c.Kind(), std::string(c.Name()) + "|" + std::string(c.Value()));
  }
  const std::vector<std::pair<NodeKind, std::string>> expected = {
      {NodeKind::kText, "|lead"},
      {NodeKind::kComment, "|c"},
      {NodeKind::kProcessingInstruction, "app|run now"},
      {NodeKind::kElement, "x|"},
      {NodeKind::kCData, "|<raw>"},
      {NodeKind::kElement, "y|"},
      {NodeKind::kElement, "x|"},
  };
  EXPECT_EQ(children, expected);
  EXPECT_EQ(r.LastChild().PreviousSibling().Name(), "y");

  EXPECT_EQ(r.FirstChildElement().Name(), "x");
  EXPECT_EQ(r.FirstChildElement("y").Name(), "y");
  EXPECT_EQ(r.FirstChildElement().NextSiblingElement().Name(), "y");
  EXPECT_EQ(r.FirstChildElement().NextSiblingElement("x").Attribute("n"), "2");
  EXPECT_FALSE(r.FirstChildElement("z"));

  std::vector<std::string> xs;
  for (Node x : r.ChildElements("x")) xs.push_back(x.Attribute("n").value_or("?"));
  EXPECT_EQ(xs, (std::vector<std::string>{"1", "2"}));
  int all = 0;
  for (Node e : r.ChildElements()) all += e.IsElement() ? 1 : 100;
  EXPECT_EQ(all, 3);
}

TEST(XmlNode, TextJoinsTextAndCDataBelowInDocumentOrder) {
  const Document doc = Loaded("<a> one <b>two<!--no--><c><![CDATA[ three ]]></c></b><?p no?>four</a>");
  EXPECT_EQ(doc.Root().Text(), " one two three four");
  EXPECT_EQ(doc.AsNode().Text(), " one two three four");
  EXPECT_EQ(doc.SelectSingleNode("a/b/c").Text(), " three ");
  EXPECT_EQ(doc.Root().FirstChild().Text(), " one ");
  EXPECT_EQ(doc.SelectSingleNode("a/b").FirstChild().NextSibling().Text(), "");  // comment
}

TEST(XmlNode, NullHandleAnswersEmptyAndRefusesBuilding) {
  Node null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_EQ(null.Kind(), NodeKind::kNull);
  EXPECT_EQ(null.Name(), "");
  EXPECT_EQ(null.Value(), "");
  EXPECT_EQ(null.Text(), "");
  EXPECT_FALSE(null.Parent());
  EXPECT_FALSE(null.FirstChild());
  EXPECT_FALSE(null.FirstChildElement("a"));
  EXPECT_FALSE(null.NextSiblingElement());
  EXPECT_TRUE(null.Attributes().empty());
  EXPECT_FALSE(null.AttributeInt32("a"));
  EXPECT_FALSE(null.AppendElement("a"));
  EXPECT_FALSE(null.SetAttribute("a", "b"));
  EXPECT_FALSE(null.SetText("a"));
  EXPECT_FALSE(null.RemoveChild(Node()));
  EXPECT_EQ(null.Xml(), "");
  EXPECT_TRUE(null.ChildElements().begin() == null.ChildElements().end());
}

TEST(XmlNode, SetAttributeReplacesInPlaceAndRemoveAttributeReportsAbsence) {
  Document doc;
  Node a = doc.AppendElement("a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a.SetAttribute("x", "1"));
  EXPECT_TRUE(a.SetAttribute("y", "2"));
  EXPECT_TRUE(a.SetAttribute("z", "3"));
  EXPECT_TRUE(a.SetAttribute("x", "changed"));
  EXPECT_EQ(doc.Xml(), "<a x=\"changed\" y=\"2\" z=\"3\"/>");
  EXPECT_TRUE(a.RemoveAttribute("y"));
  EXPECT_FALSE(a.RemoveAttribute("y"));
  EXPECT_EQ(doc.Xml(), "<a x=\"changed\" z=\"3\"/>");
}

TEST(XmlNode, SetTextReplacesAllChildren) {
  Document doc = Loaded("<a><b/>old<!--c--></a>");
  Node a = doc.Root();
  EXPECT_TRUE(a.SetText("new"));
  EXPECT_EQ(doc.Xml(), "<a>new</a>");
  EXPECT_TRUE(a.SetText(""));
  EXPECT_EQ(doc.Xml(), "<a/>");
  // An explicit empty text node keeps the element open.
  EXPECT_TRUE(a.AppendText(""));
  EXPECT_EQ(doc.Xml(), "<a></a>");
}

TEST(XmlNode, RemoveChildTakesOnlyDirectChildren) {
  Document doc = Loaded("<a><b><c/></b><d/></a>");
  const Node b = doc.SelectSingleNode("a/b");
  const Node c = doc.SelectSingleNode("a/b/c");
  EXPECT_FALSE(doc.Root().RemoveChild(c));
  EXPECT_FALSE(doc.Root().RemoveChild(doc.Root()));
  EXPECT_TRUE(doc.Root().RemoveChild(b));
  EXPECT_EQ(doc.Xml(), "<a><d/></a>");
}

struct Refusal {
  const char* what;
  bool refused;
};

TEST(XmlNode, BuildingRefusesWhatCouldNotBeWrittenBackFaithfully) {
  Document doc;
  Node root = doc.AppendElement("Root");
  ASSERT_TRUE(root);
  Node text = root.AppendText("t");
  ASSERT_TRUE(text);
  const std::string withNul("a\0b", 3);
  const Refusal cases[] = {
      {"second root element", !doc.AppendElement("Second")},
      {"text at document level", !doc.AsNode().AppendText("t")},
      {"CDATA at document level", !doc.AsNode().AppendCData("t")},
      {"empty name", !root.AppendElement("")},
      {"name starting with a digit", !root.AppendElement("1a")},
      {"name with a blank", !root.AppendElement("a b")},
      {"name with '<'", !root.AppendElement("a<")},
      {"attribute name invalid", !root.SetAttribute("a=b", "v")},
      {"NUL in attribute", !root.SetAttribute("a", withNul)},
      {"NUL in text", !root.AppendText(withNul)},
      {"NUL in SetText", !root.SetText(withNul)},
      {"comment with --", !root.AppendComment("a--b")},
      {"comment ending in -", !root.AppendComment("a-")},
      {"processing instruction named xml", !root.AppendProcessingInstruction("XmL", "x")},
      {"processing instruction with ?>", !root.AppendProcessingInstruction("p", "a?>b")},
      {"child of a text node", !text.AppendElement("a")},
      {"attribute on a text node", !text.SetAttribute("a", "b")},
      {"declaration with a bad encoding", !doc.SetDeclaration("ISO 8859-1")},
      {"declaration with a bad version", !doc.SetDeclaration("UTF-8", "1.0\"")},
  };
  for (const Refusal& c : cases) EXPECT_TRUE(c.refused) << c.what;
  // Nothing half-built was left behind.
  EXPECT_EQ(doc.Xml(), "<Root>t</Root>");
  // Names may use non-ASCII bytes, prefixes, digits, '-', '.' and '_'.
  EXPECT_TRUE(root.AppendElement("\xC9l\xE9ment"));
  EXPECT_TRUE(root.AppendElement("ns:a-b.c_1"));
  EXPECT_TRUE(root.SetAttribute("xmlns:ns", "urn:x"));
}

TEST(XmlNode, HandlesSurviveMovingTheDocument) {
  Document doc = Loaded("<a><b k=\"v\"/></a>");
  const Node b = doc.SelectSingleNode("a/b");
  Document moved = std::move(doc);
  EXPECT_EQ(b.Attribute("k"), "v");
  EXPECT_EQ(moved.SelectSingleNode("a/b"), b);
  // The moved-from document is empty and usable again.
  EXPECT_FALSE(doc.Root());  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(doc.Xml(), "");
  EXPECT_TRUE(doc.LoadXml("<c/>"));
  EXPECT_EQ(doc.Root().Name(), "c");
}

}  // namespace
}  // namespace platform::xml
