#include "core/records/params/QVTestPatternDesc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/records/params/QVJsonView.h"

namespace {

// The text of the image WriteJson made, checked against its format.
std::string ImageText(const SQVImgBuffer& image) {
  EXPECT_EQ(image.fmt.tImage, 33u);
  EXPECT_EQ(image.fmt.Height, 1);
  const SQVImgFrame* frame = image.GetFrame(0);
  if (frame == nullptr || frame->pData == nullptr) return {};
  const std::string text(reinterpret_cast<const char*>(frame->pData));
  EXPECT_EQ(static_cast<uint64_t>(image.fmt.Width), text.size() + 1);
  return text;
}

std::string Write(SQVTestPatternDesc& desc) {
  SQVImgBuffer image;
  EXPECT_EQ(desc.WriteJson(&image), 1);
  return ImageText(image);
}

int Read(SQVTestPatternDesc& desc, const std::string& text) {
  return desc.ReadJson(text.c_str(), text.size() + 1);
}

void SetColor(SQVTestPattern* p, int32_t r, int32_t g, int32_t b) {
  ASSERT_EQ(p->params.count, 3u);
  p->params[0].value = r;
  p->params[1].value = g;
  p->params[2].value = b;
}

constexpr const char* kExample =
    "{ \"width\":800, \"height\":600, \"pattern\":[ { \"type\":\"chessboard\" }, { \"type\":\"uniform "
    "color\", "
    "\"color_red\":0, \"color_green\":128, \"color_blue\":255 } ] }";

TEST(TestPatternDesc, WritesTheExampleExactly) {
  SQVTestPatternDesc desc;
  ASSERT_EQ(desc.SetSize(800, 600), 1);
  SQVTestPattern* p = nullptr;
  ASSERT_EQ(desc.AddPattern(kQVTestPatternChessboard, &p), 1);
  EXPECT_EQ(p->params.count, 0u);
  ASSERT_EQ(desc.AddPattern(kQVTestPatternUniformColor, &p), 1);
  SetColor(p, 0, 128, 255);
  EXPECT_EQ(Write(desc), kExample);

  SQVTestPatternDesc back;
  ASSERT_EQ(Read(back, kExample), 1);
  EXPECT_EQ(back.width, 800);
  EXPECT_EQ(back.height, 600);
  ASSERT_EQ(back.patterns.count, 2);
  EXPECT_EQ(back.patterns.first->tType, 1);
  EXPECT_EQ(back.patterns.last->tType, 0);
  EXPECT_EQ(back.patterns.last->params[1].value, 128);
  EXPECT_EQ(back.patterns.last->params[2].value, 255);
}

TEST(TestPatternDesc, WithoutPatternsTheTextIsWrittenButRefused) {
  SQVTestPatternDesc desc;
  ASSERT_EQ(desc.SetSize(800, 600), 1);
  const std::string text = Write(desc);
  EXPECT_EQ(text, "{ \"width\":800, \"height\":600 }");
  SQVTestPatternDesc back;
  EXPECT_EQ(Read(back, text), -1);
  EXPECT_EQ(back.width, 0);
  EXPECT_EQ(back.patterns.count, 0);
}

TEST(TestPatternDesc, ReaderCases) {
  const struct {
    const char* what;
    const char* text;
    int result;
    int32_t width;
    const char* types;  // the types read, as digits
    int32_t green;      // green of the first uniform colour, or -1
  } cases[] = {
      {"capitals", "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"CHESSBOARD\"}]}", 1, 4, "1", -1},
      {"unknown type skipped",
       "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"checkerboard\"},{\"type\":\"bar vertical\"}]}", 1,
       4, "5", -1},
      {"extra members ignored",
       "{\"width\":4,\"height\":3,\"pattern\":[{\"alpha\":9,\"type\":\"chessboard\",\"color_red\":3},"
       "{\"type\":\"uniform color\",\"color_green\":7,\"alpha\":1}],\"more\":{\"x\":[1,2]}}",
       1, 4, "10", 7},
      {"missing green stays 0",
       "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"uniform "
       "color\",\"color_red\":255,\"color_blue\":1}]}",
       1, 4, "0", 0},
      {"leading white space", " \t\r\n{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"chessboard\"}]}", 1,
       4, "1", -1},
      {"elements that are no objects", "{\"width\":4,\"height\":3,\"pattern\":[1,\"chessboard\",[],{}]}", 1,
       4, "", -1},
      {"empty array", "{\"width\":4,\"height\":3,\"pattern\":[ ]}", 1, 4, "", -1},
      {"type without string", "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":1}]}", 1, 4, "", -1},
      {"escaped type", "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"chess\\u0062oard\"}]}", 1, 4, "1",
       -1},
      {"starts with an array", "[{\"width\":4,\"height\":3}]", -1, 0, "", -1},
      {"width 0", "{\"width\":0,\"height\":3,\"pattern\":[{\"type\":\"chessboard\"}]}", -1, 0, "", -1},
      {"missing height", "{\"width\":4,\"pattern\":[{\"type\":\"chessboard\"}]}", -1, 0, "", -1},
      {"height not an integer", "{\"width\":4,\"height\":3.5,\"pattern\":[]}", -1, 0, "", -1},
      {"width beyond int32", "{\"width\":4294967300,\"height\":3,\"pattern\":[]}", -1, 0, "", -1},
      {"pattern not an array", "{\"width\":4,\"height\":3,\"pattern\":{\"type\":\"chessboard\"}}", -1, 0, "",
       -1},
      {"no pattern", "{\"width\":4,\"height\":3}", -1, 0, "", -1},
      {"text", "width", -1, 0, "", -1},
      {"array not closed", "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"chessboard\"}", 1, 4, "", -1},
      {"brackets crossed", "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"chessboard\"]}]}", 1, 4, "",
       -1},
      {"comma inside a string",
       "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"x,]}\"},{\"type\":\"chessboard\"}]}", 1, 4, "1",
       -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SQVTestPatternDesc desc;
    ASSERT_EQ(desc.SetSize(9, 9), 1);
    ASSERT_EQ(desc.AddPattern(3, nullptr), 1);
    EXPECT_EQ(desc.ReadJson(c.text, std::strlen(c.text)), c.result);
    EXPECT_EQ(desc.width, c.width);
    std::string types;
    int32_t green = -1;
    for (const SQVTestPattern* p = desc.patterns.first; p != nullptr; p = p->next) {
      types += std::to_string(p->tType);
      if (p->tType == 0 && green < 0) green = p->params[1].value;
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(green, c.green);
  }
  SQVTestPatternDesc desc;
  EXPECT_EQ(desc.ReadJson(nullptr, 5), 0);
  EXPECT_EQ(desc.ReadJson("", 1), 0);
  EXPECT_EQ(desc.ReadJson("{}", 0), 0);
}

TEST(TestPatternDesc, TypeTextsAreLimitedToTheViewsStrings) {
  // A type text longer than a view's string is skipped, not cut.
  const std::string longType(400, 'c');
  const std::string text = "{\"width\":4,\"height\":3,\"pattern\":[{\"type\":\"" + longType +
                           "\"},{\"type\":\"circle grid odd odd\"}]}";
  SQVTestPatternDesc desc;
  ASSERT_EQ(Read(desc, text), 1);
  ASSERT_EQ(desc.patterns.count, 1);
  EXPECT_EQ(desc.patterns.first->tType, 10);
}

TEST(TestPatternDesc, AddPatternAndSetSizeRefusals) {
  SQVTestPatternDesc desc;
  SQVTestPattern* p = reinterpret_cast<SQVTestPattern*>(&desc);
  EXPECT_EQ(desc.AddPattern(11, &p), 0);
  EXPECT_EQ(p, nullptr);
  p = reinterpret_cast<SQVTestPattern*>(&desc);
  EXPECT_EQ(desc.AddPattern(-1, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(desc.patterns.count, 0);

  ASSERT_EQ(desc.SetSize(10, 20), 1);
  ASSERT_EQ(desc.AddPattern(0, &p), 1);
  EXPECT_EQ(p->params[0].key, kQVTestPatternColorRed);
  EXPECT_EQ(p->params[2].key, kQVTestPatternColorBlue);
  EXPECT_EQ(desc.SetSize(0, 5), 0);
  EXPECT_EQ(desc.SetSize(5, -1), 0);
  EXPECT_EQ(desc.width, 10);
  EXPECT_EQ(desc.patterns.count, 1);
  ASSERT_EQ(desc.SetSize(30, 40), 1);
  EXPECT_EQ(desc.patterns.count, 0);

  // Without a size the writer empties the image.
  SQVTestPatternDesc empty;
  SQVImgBuffer image;
  ASSERT_EQ(image.Prepare(4, 4, 2, 1, 1), 1);
  EXPECT_EQ(empty.WriteJson(&image), 0);
  EXPECT_EQ(image.fmt.Width, 0);
  EXPECT_EQ(image.iCurrent, -1);

  // A new parameter slot holds key 3 and value 0; old ones are kept.
  SQVTestPattern pattern;
  ASSERT_EQ(pattern.params.SetCapacity(1), 1);
  ASSERT_EQ(pattern.params.SetCount(1), 1);
  pattern.params[0] = SQVTestPatternParam{1, 9};
  ASSERT_EQ(pattern.params.SetCapacity(4), 1);
  EXPECT_EQ(pattern.params[0].value, 9);
  EXPECT_EQ(pattern.params.buffer[3].key, 3);
  EXPECT_EQ(pattern.params.buffer[3].value, 0);
}

TEST(TestPatternDesc, WriteReadWriteIsIdentical) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int32_t> size(1, 100000);
  std::uniform_int_distribution<int32_t> type(0, 10);
  std::uniform_int_distribution<int32_t> count(1, 12);
  std::uniform_int_distribution<int32_t> value(std::numeric_limits<int32_t>::min() + 1,
                                               std::numeric_limits<int32_t>::max());
  for (int round = 0; round < 200; ++round) {
    SQVTestPatternDesc desc;
    ASSERT_EQ(desc.SetSize(size(random), size(random)), 1);
    const int32_t n = count(random);
    for (int32_t i = 0; i < n; ++i) {
      SQVTestPattern* p = nullptr;
      ASSERT_EQ(desc.AddPattern(type(random), &p), 1);
      for (SQVTestPatternParam& param : p->params) param.value = value(random);
    }
    const std::string first = Write(desc);
    SQVTestPatternDesc back;
    ASSERT_EQ(Read(back, first), 1) << first;
    EXPECT_EQ(Write(back), first);
  }
}

TEST(JsonView, LookUps) {
  const char* text =
      R"({ "a":1, "s":"x\"y\\z\n\u00e9\ud83d\ude00", "o":{"k":[1,{"m":2}]}, "n":-2147483648, "big":2147483648 })";
  QVJsonView root = QVJsonView::Open(text, std::strlen(text));
  ASSERT_EQ(root.kind, kQVJsonObject);
  EXPECT_EQ(root.CountMembers(), 5);
  EXPECT_EQ(root.FindKey("a"), 0);
  EXPECT_EQ(root.FindKey("big"), 4);
  EXPECT_EQ(root.FindKey("k"), -1);  // not at the top level
  EXPECT_EQ(root.error, kQVJsonErrKeyNotFound);
  EXPECT_EQ(root.GetInt(0, 7), 1);
  EXPECT_EQ(root.GetInt(3, 7), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(root.GetInt(4, 7), 7);
  EXPECT_EQ(root.GetInt(1, 7), 7);
  EXPECT_EQ(root.GetInt(9, 7), 7);
  char s[kQVJsonStringBytes];
  ASSERT_EQ(root.GetString(1, s, sizeof s), 1);
  EXPECT_STREQ(s, "x\"y\\z\n\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(root.GetString(0, s, sizeof s), 0);
  char tiny[3];
  EXPECT_EQ(root.GetString(1, tiny, sizeof tiny), 0);

  QVJsonView o;
  ASSERT_EQ(root.GetElement(&o, 2), 1);
  EXPECT_EQ(o.kind, kQVJsonObject);
  QVJsonView k;
  ASSERT_EQ(o.GetElement(&k, o.FindKey("k")), 1);
  EXPECT_EQ(k.kind, kQVJsonArray);
  EXPECT_EQ(k.FindKey("m"), -1);  // arrays have no keys
  EXPECT_EQ(k.GetInt(0, 0), 1);
  QVJsonView m;
  ASSERT_EQ(k.GetElement(&m, 1), 1);
  EXPECT_EQ(m.GetInt(m.FindKey("m"), 0), 2);
  QVJsonView none;
  EXPECT_EQ(root.GetElement(&none, 0), 0);
  EXPECT_EQ(none.kind, kQVJsonError);
  EXPECT_EQ(root.GetElement(&none, 12), 0);
  EXPECT_EQ(none.kind, kQVJsonError);

  // Bracket errors.
  const char* crossed = "{\"a\":[1}]}";
  QVJsonView bad = QVJsonView::Open(crossed, std::strlen(crossed));
  EXPECT_EQ(bad.FindKey("b"), -1);
  EXPECT_EQ(bad.error, kQVJsonErrBracketMismatch);
  const char* open = "{\"a\":[1]";
  bad = QVJsonView::Open(open, std::strlen(open));
  EXPECT_EQ(bad.FindKey("b"), -1);
  EXPECT_EQ(bad.error, kQVJsonErrUnterminated);
  // Nesting deeper than 256 counts as unmatched.
  const std::string deep = "{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}";
  bad = QVJsonView::Open(deep.c_str(), deep.size());
  EXPECT_EQ(bad.CountMembers(), -1);
  // The length bounds every walk.
  const char* cut = "{\"a\":1}";
  bad = QVJsonView::Open(cut, 5);
  EXPECT_EQ(bad.CountMembers(), -1);
  EXPECT_EQ(QVJsonView::Open(nullptr, 3).kind, kQVJsonError);
}

}  // namespace
