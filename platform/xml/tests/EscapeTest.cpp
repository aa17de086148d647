#include <string>

#include <gtest/gtest.h>

#include "platform/xml/Document.h"
#include "platform/xml/Escape.h"

namespace platform::xml {
namespace {

TEST(EscapeTest, PlainNamesAreUnchanged) {
  EXPECT_EQ(EscapeAttribute(std::string_view("Dome 8K_v2 (left).obj")), "Dome 8K_v2 (left).obj");
  EXPECT_EQ(EscapeAttribute(std::u16string_view(u"\\\\?\\DISPLAY#ABC#1")), "\\\\?\\DISPLAY#ABC#1");
}

TEST(EscapeTest, EveryValueReadsBackAsWritten) {
  const std::string values[] = {"a\"b", "R&D <main> wall", "&amp;", "\"\"", "x>y", "Wand \xC3\xBC"};
  for (const std::string& value : values) {
    const std::string text = "<r a=\"" + EscapeAttribute(std::string_view(value)) + "\" />";
    Document doc;
    ASSERT_TRUE(doc.LoadXml(text).Ok()) << text;
    EXPECT_EQ(doc.Root().Attribute("a").value_or("<absent>"), value) << text;
  }
  const std::string wide = EscapeAttribute(std::u16string_view(u"\u00fc&\""));
  EXPECT_EQ(wide, "\xC3\xBC&amp;&quot;");
}

TEST(EscapeTest, TextFormLeavesGreaterThanAndReadsBack) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain name", "plain name"},
      {"R&D <main> \"wall\"", "R&amp;D &lt;main> &quot;wall&quot;"},
      {"&amp;", "&amp;amp;"},
      {"C:\\out\\\xC3\xA9\xE6\xBC\xA2.vwf", "C:\\out\\\xC3\xA9\xE6\xBC\xA2.vwf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeAttributeText(std::string_view(c.in)), c.out);
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<r a=\"" + c.out + "\" />").Ok()) << c.out;
    EXPECT_EQ(doc.Root().Attribute("a").value_or("<absent>"), c.in);
  }
  EXPECT_EQ(EscapeAttributeText(std::u16string_view(u"\u00e9>&\"")), "\xC3\xA9>&amp;&quot;");
}

}  // namespace
}  // namespace platform::xml
