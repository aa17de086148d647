// The image-buffer and mask-and-image list requests shared by the data sets:
// each request's main path, its refusals and null rules, the frame-index
// rules, the class rules that differ, and the item rows on a data set (who
// may write, change bits, every state of the data set, readers beside a
// producer).

#include "core/records/datasets/QVImgBufferRequests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/records/datasets/tests/QVDataSetTableSupport.h"

namespace {

constexpr int32_t kWidth = 8;
constexpr int32_t kHeight = 4;

SQVImgFormat GrayFormat(int32_t frames, int32_t width = kWidth, int32_t height = kHeight) {
  SQVImgFormat f;
  EXPECT_EQ(f.Init(width, height, kQVImgGray, "probe", frames, 0, 0, 0), 1);
  return f;
}

// A buffer of frames gray frames, frame i filled with the byte 10 + i.
void Build(SQVImgBuffer& img, int32_t frames) {
  const SQVImgFormat f = GrayFormat(frames);
  ASSERT_EQ(img.Create(&f, 1), 1);
  for (int32_t i = 0; i < static_cast<int32_t>(img.frames.count); ++i) {
    std::vector<uint8_t> pixels(static_cast<size_t>(f.BytPerBm), static_cast<uint8_t>(10 + i));
    ASSERT_EQ(img.frames[i]->Fill(pixels.data(), static_cast<uint32_t>(pixels.size()), nullptr, 100 + i), 1);
  }
}

// A frame of its own: size bytes in rows rows, every byte value.
struct OwnFrame {
  SQVImgFrame frame;
  OwnFrame(uint32_t size, uint32_t rows, uint8_t value) {
    EXPECT_EQ(frame.Alloc(size, rows, 1), 1);
    std::vector<uint8_t> pixels(size, value);
    EXPECT_EQ(frame.Fill(pixels.data(), size, nullptr, 77), 1);
  }
  ~OwnFrame() { frame.Release(); }
};

bool AllBytes(const SQVImgFrame* frame, uint8_t value) {
  if (frame == nullptr || frame->pData == nullptr) return false;
  for (uint32_t i = 0; i < frame->qBytes; ++i) {
    if (frame->pData[i] != value) return false;
  }
  return true;
}

int Read(SQVImgBuffer& img, uint32_t code, void* buffer, const SQVImgRequestRules& rules = {}) {
  return QVImgBufferRequest(img, rules, kQVItemRead, code, buffer);
}
int Write(SQVImgBuffer& img, uint32_t code, void* buffer, const SQVImgRequestRules& rules = {}) {
  return QVImgBufferRequest(img, rules, kQVItemWrite, code, buffer);
}

TEST(QVImgBufferRequests, StateAndAddressOfTheBuffer) {
  SQVImgBuffer img;
  Build(img, 3);
  img.iCurrent = 1;
  SQVImgBufferState state;
  state.iReserved0 = 5;
  state.iReserved2 = 5;
  ASSERT_EQ(Read(img, kQVReqImgBufferState, &state), 1);
  EXPECT_EQ(state.iReserved0, 0);
  EXPECT_EQ(state.tDesired, 3);
  EXPECT_EQ(state.iReserved2, 0);
  EXPECT_EQ(state.bCurrentFilled, 1);

  img.frames[1]->Clear();
  ASSERT_EQ(Read(img, kQVReqImgBufferState, &state), 1);
  EXPECT_EQ(state.bCurrentFilled, 0) << "the current frame is empty";
  img.iCurrent = -1;
  ASSERT_EQ(Read(img, kQVReqImgBufferState, &state), 1);
  EXPECT_EQ(state.bCurrentFilled, 0) << "no current frame";

  void* slot = nullptr;
  ASSERT_EQ(Read(img, kQVReqImgBuffer, &slot), 1);
  EXPECT_EQ(slot, &img);
}

// Frame 42 read: the current frame, or frame 0 where the class hands out its
// single frame whatever the index.
TEST(QVImgBufferRequests, CurrentFrameRead) {
  struct Case {
    const char* name;
    int32_t frames;
    int32_t index;
    EQVFrameRead rule;
    int32_t expected;  // frame index handed out, -1 null
  };
  const Case cases[] = {
      {"current", 3, 2, EQVFrameRead::kCurrent, 2},
      {"none selected", 3, -1, EQVFrameRead::kCurrent, -1},
      {"stale index", 3, 5, EQVFrameRead::kCurrent, -1},
      {"no frames", 0, -1, EQVFrameRead::kCurrent, -1},
      {"first, whatever the index", 3, 2, EQVFrameRead::kFirst, 0},
      {"first with none selected", 3, -1, EQVFrameRead::kFirst, 0},
      {"first without frames", 0, -1, EQVFrameRead::kFirst, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer img;
    if (c.frames > 0) Build(img, c.frames);
    img.iCurrent = c.index;
    void* slot = &img;
    ASSERT_EQ(Read(img, kQVReqCurrentFrame, &slot, {.frameRead = c.rule}), 1);
    EXPECT_EQ(slot, c.expected < 0 ? nullptr : img.frames[c.expected]);
  }
}

// Frame 42 write: the own frame at once, a frame of the same size and row
// count copied, any other refused with the class's answer; null as the class
// says.
TEST(QVImgBufferRequests, CurrentFrameWrite) {
  const uint32_t size = static_cast<uint32_t>(GrayFormat(1).BytPerBm);
  enum class Given { kSame, kOwn, kOtherSize, kOtherRows, kNull };
  struct Case {
    const char* name;
    Given given;
    int32_t index;
    SQVImgRequestRules rules;
    int result;
    // The current frame's bytes afterwards (when there is one).
    uint8_t bytes;
    int32_t fill;
  };
  const Case cases[] = {
      {"same size is copied", Given::kSame, 1, {}, 1, 99, 1},
      {"own frame at once", Given::kOwn, 1, {.otherFrame = 0}, 1, 11, 1},
      {"other size refused", Given::kOtherSize, 1, {}, -1, 11, 1},
      {"other size refused with 0", Given::kOtherSize, 1, {.otherFrame = 0}, 0, 11, 1},
      {"same bytes in other rows refused", Given::kOtherRows, 1, {}, -1, 11, 1},
      {"nothing to copy into", Given::kSame, -1, {}, -1, 0, 0},
      {"nothing to copy into, refused with 0", Given::kSame, -1, {.otherFrame = 0}, 0, 0, 0},
      {"null fails", Given::kNull, 1, {.frameNull = EQVFrameNull::kFail}, -1, 11, 1},
      {"null ignored", Given::kNull, 1, {.frameNull = EQVFrameNull::kIgnore}, 1, 11, 1},
      {"null clears", Given::kNull, 1, {.frameNull = EQVFrameNull::kClear}, 1, 0, 0},
      {"null clears nothing without a frame", Given::kNull, -1, {.frameNull = EQVFrameNull::kClear}, -1, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer img;
    Build(img, 3);
    img.iCurrent = c.index;
    OwnFrame same(size, kHeight, 99);
    OwnFrame otherSize(size * 2, kHeight * 2, 99);
    OwnFrame otherRows(size, kHeight * 2, 99);
    void* buffer = nullptr;
    switch (c.given) {
      case Given::kSame:
        buffer = &same.frame;
        break;
      case Given::kOwn:
        buffer = img.frames[1];
        break;
      case Given::kOtherSize:
        buffer = &otherSize.frame;
        break;
      case Given::kOtherRows:
        buffer = &otherRows.frame;
        break;
      case Given::kNull:
        break;
    }
    SQVImgFrame* const before[] = {img.frames[0], img.frames[1], img.frames[2]};
    EXPECT_EQ(Write(img, kQVReqCurrentFrame, buffer, c.rules), c.result);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(img.frames[i], before[i]) << "frames stay in place";
    EXPECT_EQ(img.iCurrent, c.index);
    EXPECT_TRUE(AllBytes(img.frames[0], 10)) << "other frames untouched";
    EXPECT_TRUE(AllBytes(img.frames[2], 12));
    if (c.index < 0) {
      EXPECT_TRUE(AllBytes(img.frames[1], 11));
    }
    if (c.index >= 0) {
      const SQVImgFrame* current = img.frames[c.index];
      EXPECT_TRUE(AllBytes(current, c.bytes));
      EXPECT_EQ(current->tFill, c.fill);
      EXPECT_EQ(current->qBytes, size);
      if (c.bytes == 99) {
        EXPECT_EQ(current->iFrameNo, 77) << "the copy carries the frame number";
      }
    }
  }
}

TEST(QVImgBufferRequests, FormatReadAndCreate) {
  struct Case {
    const char* name;
    std::optional<SQVImgFormat> format;  // none: null buffer
    bool clearOnCreate;
    int result;
    int32_t frames;
    int32_t width;
    // Byte of frame 0 afterwards; -1: no frames.
    int32_t firstByte;
  };
  SQVImgFormat invalid = GrayFormat(2);
  invalid.Width = 0;
  const Case cases[] = {
      {"same size keeps the pixels", GrayFormat(2), false, 1, 2, kWidth, 10},
      {"same size, frames cleared", GrayFormat(2), true, 1, 2, kWidth, 0},
      {"more frames", GrayFormat(4), false, 1, 4, kWidth, 10},
      {"new size", GrayFormat(1, 16, 2), false, 1, 1, 16, 0},
      {"invalid format refused", invalid, false, 0, 2, kWidth, 10},
      {"null releases the frames", std::nullopt, false, 1, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer img;
    Build(img, 2);
    SQVImgFormat given = c.format.value_or(SQVImgFormat{});
    EXPECT_EQ(Write(img, kQVReqImgFormat, c.format ? &given : nullptr, {.clearOnCreate = c.clearOnCreate}),
              c.result);
    EXPECT_EQ(img.frames.count, static_cast<uint64_t>(c.frames));
    EXPECT_EQ(img.fmt.Width, c.width);
    if (c.firstByte >= 0) {
      EXPECT_TRUE(AllBytes(img.frames[0], static_cast<uint8_t>(c.firstByte)));
    } else {
      EXPECT_EQ(img.iCurrent, -1);
    }
    SQVImgFormat out;
    out.Width = -7;
    out.tDesired = 99;
    ASSERT_EQ(Read(img, kQVReqImgFormat, &out), 1);
    EXPECT_EQ(std::memcmp(&out, &img.fmt, sizeof out), 0) << "a read copies the format";
  }
}

// Frame index: a negative value selects none, a value at or beyond the frame
// count is refused, null selects the index plus one under the same rules; a
// read answers -1 when there are no frames or none is selected.
TEST(QVImgBufferRequests, FrameIndexRules) {
  struct Case {
    const char* name;
    int32_t frames;
    int32_t start;
    std::optional<int32_t> value;  // none: null buffer
    int result;
    int32_t index;  // iCurrent afterwards
    int32_t read;   // what a read answers afterwards
  };
  const Case cases[] = {
      {"select a frame", 3, 0, 2, 1, 2, 2},
      {"select the first", 3, 2, 0, 1, 0, 0},
      {"negative selects none", 3, 1, -5, 1, -1, -1},
      {"the frame count is refused", 3, 1, 3, 0, 1, 1},
      {"beyond is refused", 3, 1, 9, 0, 1, 1},
      {"null: the next frame", 3, 1, std::nullopt, 1, 2, 2},
      {"null from none: the first frame", 3, -1, std::nullopt, 1, 0, 0},
      {"null after the last is refused", 3, 2, std::nullopt, 0, 2, 2},
      {"null from a stale index: the first frame", 3, 7, std::nullopt, 1, 0, 0},
      {"no frames: any index refused", 0, -1, 0, 0, -1, -1},
      {"no frames: null refused", 0, -1, std::nullopt, 0, -1, -1},
      {"no frames: none selected", 0, -1, -1, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SQVImgBuffer img;
    if (c.frames > 0) Build(img, c.frames);
    img.iCurrent = c.start;
    int32_t value = c.value.value_or(0);
    EXPECT_EQ(Write(img, kQVReqFrameIndex, c.value ? &value : nullptr), c.result);
    EXPECT_EQ(img.iCurrent, c.index);
    int32_t out = 55;
    ASSERT_EQ(Read(img, kQVReqFrameIndex, &out), 1);
    EXPECT_EQ(out, c.read);
  }
}

// A stand-in of the mask-and-image list with what the requests use.
struct TestMaskImageList {
  std::vector<int32_t> entries;
  bool refuseCopies = false;

  bool Assign(const TestMaskImageList& other) {
    if (other.refuseCopies) return false;
    entries = other.entries;
    return true;
  }
  void Clear() { entries.clear(); }
};

TestMaskImageList ListOf(std::vector<int32_t> entries, bool refuseCopies = false) {
  TestMaskImageList list;
  list.entries = std::move(entries);
  list.refuseCopies = refuseCopies;
  return list;
}

TEST(QVImgBufferRequests, MaskImageList) {
  TestMaskImageList list;
  TestMaskImageList given;
  given.entries = {3, 4};
  EXPECT_EQ(QVMaskImageListRequest(list, kQVItemWrite, kQVReqMaskImageList, &given), 1);
  EXPECT_EQ(list.entries, (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(given.entries.size(), 2u) << "the caller keeps its list";

  TestMaskImageList failing;
  failing.refuseCopies = true;
  EXPECT_EQ(QVMaskImageListRequest(list, kQVItemWrite, kQVReqMaskImageList, &failing), -1);

  void* slot = nullptr;
  EXPECT_EQ(QVMaskImageListRequest(list, kQVItemRead, kQVReqMaskImageListPtr, &slot), 1);
  EXPECT_EQ(slot, &list);

  EXPECT_EQ(QVMaskImageListRequest(list, kQVItemWrite, kQVReqMaskImageList, nullptr), 1);
  EXPECT_TRUE(list.entries.empty()) << "null clears";
}

// Codes and directions outside the handler answer -1, also with a valid
// buffer.
TEST(QVImgBufferRequests, OtherCodesAndDirectionsAreNotAnswered) {
  SQVImgBuffer img;
  Build(img, 2);
  img.iCurrent = 0;
  TestMaskImageList list;
  uint8_t scratch[256] = {};
  struct Case {
    uint8_t dir;
    uint32_t code;
  };
  const Case imageCases[] = {{kQVItemWrite, kQVReqImgBufferState},
                             {kQVItemWrite, kQVReqImgBuffer},
                             {kQVItemRead, kQVReqMaskImageList},
                             {kQVItemRead, kQVReqChangeMask},
                             {kQVItemWrite, kQVReqNewFrame},
                             {kQVItemReadWrite, kQVReqFrameIndex}};
  for (const Case& c : imageCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(QVImgBufferRequest(img, {}, c.dir, c.code, scratch), -1);
  }
  const Case listCases[] = {{kQVItemRead, kQVReqMaskImageList},
                            {kQVItemWrite, kQVReqMaskImageListPtr},
                            {kQVItemRead, kQVReqCurrentFrame}};
  for (const Case& c : listCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(QVMaskImageListRequest(list, c.dir, c.code, scratch), -1);
  }
  EXPECT_EQ(img.iCurrent, 0);
  EXPECT_EQ(img.frames.count, 2u);
}

// A data set built on the item rows: frame and format written by the owner
// only (other frames refused with 0, null clears, frames cleared on create),
// the index by anyone, the list by anyone with a change bit for others.
constexpr uint32_t kListByOthers = 0x4;
constexpr SQVImgRequestRules kProbeRules{
    .frameNull = EQVFrameNull::kClear, .otherFrame = 0, .clearOnCreate = true};

class CQVDS_ImgProbe final : public CQVItemDataSet {
 public:
  CQVDS_ImgProbe() : CQVItemDataSet(61, Table()) {}

  SQVImgBuffer img;
  TestMaskImageList maskImages;

 private:
  static const SQVDataSetItemTable& Table() {
    using C = CQVDS_ImgProbe;
    static const SQVDataSetItem rows[] = {
        QVItemImgRequest<kQVReqImgBufferState, &C::img>(),
        QVItemImgRequest<kQVReqImgBuffer, &C::img>(),
        QVItemImgRequest<kQVReqCurrentFrame, &C::img, kProbeRules>(kQVItemRead),
        QVItemImgRequest<kQVReqCurrentFrame, &C::img, kProbeRules>(kQVItemWrite).OwnerWrite(),
        QVItemImgRequest<kQVReqImgFormat, &C::img, kProbeRules>().OwnerWrite(),
        QVItemImgRequest<kQVReqFrameIndex, &C::img>(),
        QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>().MarkOnOtherWrite(kListByOthers),
        QVItemMaskImageListRequest<kQVReqMaskImageListPtr, &C::maskImages>().ClearOnOwnerRead(kListByOthers),
        QVItemChangeMask(),
    };
    static const SQVDataSetItemTable table(rows);
    return table;
  }
};

class QVImgBufferRequestsTest : public QVDataSetTableTest {
 protected:
  CQVEntityRef<CQVDS_ImgProbe> Probe(const char* name = "IMG_PROBE") {
    auto ds = Create<CQVDS_ImgProbe>(name);
    Build(ds->img, 3);
    ds->img.iCurrent = 1;
    return ds;
  }
  template <typename T>
  T* Keep(T value) {
    kept_.push_back(std::make_shared<T>(std::move(value)));
    return static_cast<T*>(kept_.back().get());
  }
  template <typename T>
  T& Last() {
    return *static_cast<T*>(kept_.back().get());
  }
  std::vector<std::shared_ptr<void>> kept_;
};

using Row = QVRequestRow<CQVDS_ImgProbe>;

TEST_F(QVImgBufferRequestsTest, RowsOnADataSet) {
  const uint32_t size = static_cast<uint32_t>(GrayFormat(1).BytPerBm);
  auto frameOf = [this](uint32_t bytes, uint32_t rows) {
    auto own = std::make_shared<OwnFrame>(bytes, rows, 99);
    kept_.push_back(own);
    return static_cast<void*>(&own->frame);
  };
  auto slot = [this] { return static_cast<void*>(Keep<void*>(nullptr)); };
  auto listed = [](CQVDS_ImgProbe& ds) {
    ds.maskImages.entries = {1};
    ds.fChanged = kListByOthers;
  };
  auto int32 = [this](int32_t v) { return static_cast<void*>(Keep<int32_t>(v)); };
  auto other = QVCaller::kOther;
  auto owner = QVCaller::kOwner;
  const std::vector<Row> rows = {
      {.name = "35 by any agent", .code = kQVReqImgBufferState, .dir = kQVItemRead,
       .caller = other, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(SQVImgBufferState{})); },
       .check = [this](CQVDS_ImgProbe&) {
         EXPECT_EQ(Last<SQVImgBufferState>().tDesired, 3);
         EXPECT_EQ(Last<SQVImgBufferState>().bCurrentFilled, 1);
       }},
      {.name = "41 by any agent", .code = kQVReqImgBuffer, .dir = kQVItemRead,
       .caller = other, .nullBuffer = false, .result = 1, .mask = 0, .buffer = slot,
       .check = [this](CQVDS_ImgProbe& ds) { EXPECT_EQ(Last<void*>(), &ds.img); }},
      {.name = "41 is not written", .code = kQVReqImgBuffer, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = false, .result = -1, .mask = 0, .buffer = slot},
      {.name = "42 read by any agent", .code = kQVReqCurrentFrame, .dir = kQVItemRead,
       .caller = other, .nullBuffer = false, .result = 1, .mask = 0, .buffer = slot,
       .check = [this](CQVDS_ImgProbe& ds) { EXPECT_EQ(Last<void*>(), ds.img.frames[1]); }},
      {.name = "42 written by the owner", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [=] { return frameOf(size, kHeight); },
       .check = [](CQVDS_ImgProbe& ds) { EXPECT_TRUE(AllBytes(ds.img.frames[1], 99)); }},
      {.name = "42 written by another agent", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = other, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [=] { return frameOf(size, kHeight); }},
      {.name = "42 of another size", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [=] { return frameOf(size / 2, kHeight / 2); }},
      {.name = "42 null clears the current frame", .code = kQVReqCurrentFrame, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = true, .result = 1, .mask = 0,
       .check = [](CQVDS_ImgProbe& ds) {
         EXPECT_TRUE(AllBytes(ds.img.frames[1], 0));
         EXPECT_EQ(ds.img.frames[1]->tFill, 0);
       }},
      {.name = "44 read by any agent", .code = kQVReqImgFormat, .dir = kQVItemRead,
       .caller = other, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(SQVImgFormat{})); },
       .check = [this](CQVDS_ImgProbe&) { EXPECT_EQ(Last<SQVImgFormat>().tDesired, 3); }},
      {.name = "44 written by the owner clears the frames", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = false, .result = 1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(GrayFormat(3))); },
       .check = [](CQVDS_ImgProbe& ds) {
         EXPECT_EQ(ds.img.frames.count, 3u);
         EXPECT_TRUE(AllBytes(ds.img.frames[0], 0));
       }},
      {.name = "44 written by another agent", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = other, .nullBuffer = false, .result = 0, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(GrayFormat(1))); }},
      {.name = "44 null releases the frames", .code = kQVReqImgFormat, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = true, .result = 1, .mask = 0,
       .check = [](CQVDS_ImgProbe& ds) {
         EXPECT_EQ(ds.img.frames.count, 0u);
         EXPECT_EQ(ds.img.fmt.tDesired, 0);
       }},
      {.name = "45 written by another agent", .code = kQVReqFrameIndex, .dir = kQVItemWrite,
       .caller = other, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [=] { return int32(2); },
       .check = [](CQVDS_ImgProbe& ds) { EXPECT_EQ(ds.img.iCurrent, 2); }},
      {.name = "45 the frame count", .code = kQVReqFrameIndex, .dir = kQVItemWrite,
       .caller = other, .nullBuffer = false, .result = 0, .mask = 0, .buffer = [=] { return int32(3); }},
      {.name = "45 null: the next frame", .code = kQVReqFrameIndex, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = true, .result = 1, .mask = 0,
       .check = [](CQVDS_ImgProbe& ds) { EXPECT_EQ(ds.img.iCurrent, 2); }},
      {.name = "45 read", .code = kQVReqFrameIndex, .dir = kQVItemRead,
       .caller = other, .nullBuffer = false, .result = 1, .mask = 0, .buffer = [=] { return int32(9); },
       .check = [this](CQVDS_ImgProbe&) { EXPECT_EQ(Last<int32_t>(), 1); }},
      {.name = "137 by another agent marks its bit", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = other, .nullBuffer = false, .result = 1, .mask = kListByOthers,
       .buffer = [this] { return static_cast<void*>(Keep(ListOf({5, 6}))); },
       .check = [](CQVDS_ImgProbe& ds) {
         EXPECT_EQ(ds.maskImages.entries, (std::vector<int32_t>{5, 6}));
       }},
      {.name = "137 null by the owner clears the list", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = owner, .nullBuffer = true, .result = 1, .mask = 0,
       .setup = [](CQVDS_ImgProbe& ds) { ds.maskImages.entries = {1}; },
       .check = [](CQVDS_ImgProbe& ds) { EXPECT_TRUE(ds.maskImages.entries.empty()); }},
      {.name = "137 a failed copy", .code = kQVReqMaskImageList, .dir = kQVItemWrite,
       .caller = other, .nullBuffer = false, .result = -1, .mask = 0,
       .buffer = [this] { return static_cast<void*>(Keep(ListOf({}, true))); }},
      {.name = "138 by the owner clears the bit", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead,
       .caller = owner, .nullBuffer = false, .result = 1, .mask = 0, .setup = listed, .buffer = slot,
       .check = [this](CQVDS_ImgProbe& ds) { EXPECT_EQ(Last<void*>(), &ds.maskImages); }},
      {.name = "138 by another agent", .code = kQVReqMaskImageListPtr, .dir = kQVItemRead,
       .caller = other, .nullBuffer = false, .result = 1, .mask = kListByOthers, .setup = listed,
       .buffer = slot},
      {.name = "43 is not answered", .code = 43, .dir = kQVItemRead,
       .caller = owner, .nullBuffer = false, .result = -1, .mask = 0, .buffer = slot},
  };
  RunTable<CQVDS_ImgProbe>(rows, [this](const char* name) { return Probe(name); });
}

TEST_F(QVImgBufferRequestsTest, RowsAreWellFormedAndHaveOnlyTheCodesDirections) {
  EXPECT_TRUE(Probe()->Items().IsWellFormed());
  using C = CQVDS_ImgProbe;
  constexpr SQVDataSetItem state = QVItemImgRequest<kQVReqImgBufferState, &C::img>();
  constexpr SQVDataSetItem index = QVItemImgRequest<kQVReqFrameIndex, &C::img>();
  constexpr SQVDataSetItem list = QVItemMaskImageListRequest<kQVReqMaskImageList, &C::maskImages>();
  EXPECT_EQ(state.dir, kQVItemRead);
  EXPECT_EQ(state.write, nullptr);
  EXPECT_EQ(index.dir, kQVItemReadWrite);
  EXPECT_EQ(list.dir, kQVItemWrite);
  EXPECT_EQ(list.read, nullptr);
  // A row asked only for a direction its code lacks has none and fails the
  // table check.
  const SQVDataSetItem wrong[] = {QVItemImgRequest<kQVReqImgBuffer, &C::img>(kQVItemWrite)};
  EXPECT_FALSE(SQVDataSetItemTable(wrong).IsWellFormed());
}

// A producer cycling through the frames under its exclusive hold (writing
// each frame whole, then selecting the next) and readers under shared holds
// reading state, index and the current frame in place: a reader never sees a
// frame half written.
TEST_F(QVImgBufferRequestsTest, ReadersBesideAProducerSeeWholeFrames) {
  auto ds = Probe();
  int32_t e = 0;
  ASSERT_EQ(ds->Open(&e), 1);
  const uint32_t size = static_cast<uint32_t>(ds->img.fmt.BytPerBm);
  constexpr int kFrames = 200;
  constexpr int kReaders = 3;
  constexpr int kLooks = 200;
  std::atomic<int> started{0};
  std::atomic<int> failures{0};
  std::atomic<int> looks{0};

  std::thread producer([&] {
    CQVAgent* const agent = owner_.Get();
    while (started.load() < kReaders) std::this_thread::yield();
    for (int k = 0; k < kFrames; ++k) {
      OwnFrame next(size, kHeight, static_cast<uint8_t>(k));
      if (ds->Lock(agent, 1, 30'000) != 1) {
        failures.fetch_add(1);
        break;
      }
      if (ds->Write(kQVReqFrameIndex, nullptr, agent) != 1) {
        int32_t first = 0;
        if (ds->Write(kQVReqFrameIndex, &first, agent) != 1) failures.fetch_add(1);
      }
      if (ds->Write(kQVReqCurrentFrame, &next.frame, agent) != 1) failures.fetch_add(1);
      ds->Unlock(agent, nullptr, 0, 0, 0);
    }
  });
  std::vector<CQVEntityRef<QVTestActiveAgent>> agents;
  for (int i = 0; i < kReaders; ++i) agents.push_back(Agent(("Reader" + std::to_string(i)).c_str()));
  std::vector<std::thread> readers;
  for (int i = 0; i < kReaders; ++i) {
    readers.emplace_back([&, agent = agents[i].Get()] {
      started.fetch_add(1);
      for (int k = 0; k < kLooks; ++k) {
        if (ds->Lock(agent, 0, 30'000) != 1) {
          failures.fetch_add(1);
          return;
        }
        SQVImgBufferState state;
        int32_t index = -2;
        SQVImgFrame* frame = nullptr;
        if (ds->Read(kQVReqImgBufferState, &state, agent) != 1 || state.tDesired != 3 ||
            ds->Read(kQVReqFrameIndex, &index, agent) != 1 || index < 0 || index > 2 ||
            ds->Read(kQVReqCurrentFrame, &frame, agent) != 1 || frame != ds->img.frames[index] ||
            !AllBytes(frame, frame->pData[0])) {
          failures.fetch_add(1);
        }
        looks.fetch_add(1);
        ds->Unlock(agent, nullptr, 0, 0, 0);
      }
    });
  }
  producer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(looks.load(), kReaders * kLooks);
  EXPECT_TRUE(AllBytes(ds->img.frames[(kFrames + 1) % 3], static_cast<uint8_t>(kFrames - 1)))
      << "the last frame went where the index pointed";
}

}  // namespace
