// The binary calibration stream: both forms round-trip a compound with its
// display calibrations, the entry supplies what the stream leaves out, the
// readers refuse what the entry or the bytes get wrong, and malformed
// streams neither crash the readers nor make them allocate beyond what the
// input holds.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "core/records/params/QVCalibSet.h"
#include "core/records/params/tests/QVContourTestSupport.h"
#include "platform/text/FixedText.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (its header does not come with
// every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace pt = platform::text;

namespace {

// ---------------------------------------------------------------------------
// The largest single allocation while a reader runs. Only the sanitizer
// build can watch the heap; elsewhere nothing is measured.

std::atomic<bool> g_watching{false};
std::atomic<size_t> g_largest{0};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kHeapWatched = true;
void OnMalloc(const volatile void*, size_t size) {
  if (!g_watching.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
  }
}
void OnFree(const volatile void*) {}
void WatchHeap() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  ASSERT_TRUE(installed);
}
#else
constexpr bool kHeapWatched = false;
void WatchHeap() {}
#endif

struct HeapWatch {
  HeapWatch() {
    g_largest = 0;
    g_watching = true;
  }
  ~HeapWatch() { g_watching = false; }
  size_t Largest() const { return g_largest.load(); }
};

// ---------------------------------------------------------------------------
// Sets.

void MakeMaps(SQVImgBuffer& image, int32_t w, int32_t h, int32_t frames, int32_t firstNo) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, kQVImgFloatBGR, "maps", frames, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  for (int32_t i = 0; i < std::max(frames, 1); ++i) {
    SQVImgFrame* frame = image.GetFrame(i);
    auto* px = reinterpret_cast<float*>(frame->pData);
    for (uint32_t k = 0; k < frame->qBytes / 4; ++k) px[k] = 0.001f * static_cast<float>(k) + static_cast<float>(i);
    frame->tFill = 1;
    frame->iFrameNo = firstNo + i;
  }
}

void MakeGray(SQVImgBuffer& image, int32_t w, int32_t h, int32_t frames, uint8_t seed) {
  SQVImgFormat f;
  ASSERT_EQ(f.Init(w, h, kQVImgGray, "gray", frames, 0, 0, 0), 1);
  ASSERT_EQ(image.Create(&f, 1), 1);
  for (SQVImgFrame* frame : image.frames) {
    for (uint32_t k = 0; k < frame->qBytes; ++k) frame->pData[k] = static_cast<uint8_t>(seed + k);
    frame->tFill = 1;
  }
}

SQVDisplayCalib* AddDisplay(SQVCalibSet& set, int32_t resID, int32_t areas, int32_t bitmapFrames, int32_t groups) {
  SQVDisplayCalib* c = SQVDisplayCalib::New();
  EXPECT_NE(c, nullptr);
  c->srcPrjInfo.resID = resID;
  c->dstPrjInfo.resID = resID + 100;
  c->tScatterCorr = kQVScatterCorrDisplay;
  c->primColor.green = 0.25f;
  c->topology.TP[3] = 7.5f + static_cast<float>(resID);
  EXPECT_EQ(c->topology.surfAreas.SetCount(static_cast<uint64_t>(areas)), 1);
  for (int32_t a = 0; a < areas; ++a) c->topology.surfAreas[a] = {4 * a, a, 2 * a, 3, 10, 20, 30 + resID};
  if (bitmapFrames >= 0) MakeMaps(c->CalibBmp, 5, 3, bitmapFrames, 70);
  EXPECT_EQ(c->OverlapContourSet.Setup(40, 20), 1);
  for (int32_t g = 0; g < groups; ++g) {
    qv_contour_test::AddGroup(c->OverlapContourSet, {{1 + g, 2}, {5, 6 + g}, {9, 1}}, kQVContourClosed);
  }
  EXPECT_EQ(c->BlacklevelContourSet.contours.Setup(40, 20), 1);
  c->BlacklevelContourSet.bInit = 1;
  c->BlacklevelContourSet.gains[2] = 0.5f;
  qv_contour_test::AddGroup(c->BlacklevelContourSet.contours, {{3, 3}, {8, 8}}, kQVContourMain);
  // Valid as its reader leaves it (a set that is read is validated).
  c->BlacklevelContourSet.iCurrContour = 0;
  set.displayCalibs.Append(c);
  return c;
}

// Something in every part: the grid, both masks, the homography, the
// additional parameters with a camera mask, three images (Map3DBmp with
// tDesired 0), the content-space conversion, bubbles and displays.
void MakeCompound(SQVCalibSet& set, int32_t displays) {
  set.uidOrigin = 12345;
  set.tmCreated.wYear = 2024;
  set.compoundID = 2;
  set.MethDesc.fExtCalib = static_cast<int32_t>(kQVExtCalibDisplayCompound);
  set.colorAdjustment[3] = 0.5f;
  set.colorAdjustment[26] = 0.75f;
  pt::CopyText(set.strSrcW, std::u16string_view(u"hall"));
  ASSERT_EQ(set.VCDef.MakeDefault(1.5f, kQVPtTopoRegular, 1, 3, 3), 1);
  ASSERT_EQ(set.PrjMask.Create(16, 8, 1), 1);
  ASSERT_EQ(set.PrjMask.SetMaskDefFromText("rect 1 2 3 4", 12), 1);
  set.PrjCalibMask.ViewW = 640;
  set.LoD0Plane.bFilled = 1;
  set.LoD0Plane.dispScaleX = 2.0;
  set.LoD0Plane.HomoMat[8] = 1.0f;
  set.AdditionalCalibParam.detection[0].bFilled = 1;
  set.AdditionalCalibParam.detection[0].threshold = 0.25f;
  set.AdditionalCalibParam.captureMode.Mode.MediaType.pUnk = 0xDEADBEEF;  // never stored
  MakeGray(set.AdditionalCalibParam.CamMask, 9, 4, 2, 3);
  MakeMaps(set.PrjBmp, 8, 4, 2, 40);
  MakeMaps(set.CamBmp, 6, 5, 3, 50);
  MakeMaps(set.Map3DBmp, 2, 2, 0, 60);
  set.cntSpace3DConvert.cntSpaceW = 640;
  set.cntSpace3DConvert.cntSpaceH = 480;
  ASSERT_EQ(set.cntSpace3DConvert.transVC.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 2), 1);
  MakeGray(set.cntSpace3DConvert.camBm, 4, 4, 1, 9);
  for (int i = 0; i < 3; ++i) {
    SQVSingleBubble* b = set.bubbleDetectI.bubbles.Append();
    ASSERT_NE(b, nullptr);
    b->iGridRow = i;
    b->camCx = 1.5f * static_cast<float>(i);
  }
  set.bubbleDetectI.header.bFilled = 1;
  set.bubbleDetectI.header.qRow = 4;
  set.bubbleDetectI.param.bFilled = 1;
  for (int32_t d = 0; d < displays; ++d) AddDisplay(set, d, d % 3, d % 2 == 0 ? 1 : 0, 1 + d % 2);
}

std::unique_ptr<SQVCalibSetEntry> EntryOf(const SQVCalibSet& set) {
  auto entry = std::make_unique<SQVCalibSetEntry>();
  set.FillEntry(entry.get());
  return entry;
}

// The buffer form, written into exactly BinarySize bytes.
std::vector<uint8_t> BufferOf(const SQVCalibSet& set) {
  std::vector<uint8_t> bytes(set.BinarySize());
  CQVByteWriter cursor(bytes.data(), bytes.size());
  EXPECT_EQ(set.WriteBinary(cursor), 1);
  EXPECT_EQ(cursor.Remaining(), 0u);
  return bytes;
}

struct TempFile {
  std::FILE* file = std::tmpfile();
  TempFile() { EXPECT_NE(file, nullptr); }
  ~TempFile() {
    if (file != nullptr) std::fclose(file);
  }
  explicit TempFile(const std::vector<uint8_t>& bytes) : TempFile() {
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::rewind(file);
  }
  std::vector<uint8_t> Bytes() {
    std::fflush(file);
    const long end = std::ftell(file);
    std::vector<uint8_t> bytes(static_cast<size_t>(end));
    std::rewind(file);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    return bytes;
  }
};

std::vector<uint8_t> FileBytesOf(const SQVCalibSet& set) {
  TempFile temp;
  EXPECT_EQ(set.WriteFile(temp.file), 1);
  return temp.Bytes();
}

// The first byte at which two streams differ (their common length when one
// is the start of the other), or -1 when they are equal: a readable failure.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

int ReadBuffer(SQVCalibSet& set, const std::vector<uint8_t>& bytes, const SQVCalibSetEntry* entry) {
  CQVByteReader cursor(bytes.data(), bytes.size());
  return set.ReadBinary(cursor, entry);
}

int ReadFileForm(SQVCalibSet& set, const std::vector<uint8_t>& bytes, const SQVCalibSetEntry* entry) {
  TempFile temp(bytes);
  return set.ReadFile(temp.file, entry);
}

// Where the buffer form keeps its counts, sizes and length words; the walk
// also checks that the blocks add up to the whole buffer.
std::vector<size_t> CountOffsets(const SQVCalibSet& set, size_t total) {
  std::vector<size_t> at;
  size_t pos = 108;
  auto grid = [&](const SQVWarpGrid& g) {
    at.push_back(pos + 248);
    pos += 252 + 52 * g.points.count;
  };
  auto image = [&](const SQVImgBuffer& b) {
    at.push_back(pos + offsetof(SQVImgFormat, Height));
    at.push_back(pos + offsetof(SQVImgFormat, tDesired));
    at.push_back(pos + 128);
    pos += b.BinarySize();
  };
  auto contours = [&](const SQVContourGroups& c) {
    at.push_back(pos + 16);
    at.push_back(pos + 20 + 40 * c.points.count);
    pos += c.BinarySize();
  };
  grid(set.VCDef);
  for (const SQVPrjMask* m : {&set.PrjMask, &set.PrjCalibMask}) {
    pos += 56;
    image(m->MaskBmp);
    at.push_back(pos);
    pos += 4 + 2 * m->MaskDef.count;
  }
  pos += 80 + 17056;
  at.push_back(pos + offsetof(SQVImgFormat, tDesired));
  at.push_back(pos + offsetof(SQVImgFormat, BytPerBm));
  const SQVImgFormat& mask = set.AdditionalCalibParam.CamMask.fmt;
  pos += 128 + static_cast<size_t>(mask.tDesired > 0 ? mask.tDesired * mask.BytPerBm : 0);
  for (const SQVImgBuffer* b : {&set.PrjBmp, &set.CamBmp, &set.Map3DBmp}) image(*b);
  pos += 8;
  grid(set.cntSpace3DConvert.transVC);
  image(set.cntSpace3DConvert.camBm);
  at.push_back(pos + 32);
  pos += 36 + 44 * set.bubbleDetectI.bubbles.count;
  at.push_back(pos);
  pos += 884;
  for (const SQVDisplayCalib* c = set.displayCalibs.first; c != nullptr; c = c->next) {
    at.push_back(pos + 112);
    pos += 116 + 28 * c->topology.surfAreas.count;
    const SQVImgFormat& f = c->CalibBmp.fmt;
    pos += static_cast<size_t>(f.tDesired > 0 ? f.tDesired * f.BytPerBm : 0);
    contours(c->OverlapContourSet);
    pos += 104;
    contours(c->BlacklevelContourSet.contours);
  }
  EXPECT_EQ(pos, total) << "the blocks add up to the stream";
  return at;
}

// ---------------------------------------------------------------------------

TEST(QVCalibSetStreamTest, BufferFormIsBinarySizeLongAndReadsBackEqual) {
  SQVCalibSet set;
  MakeCompound(set, 3);
  const auto entry = EntryOf(set);
  const std::vector<uint8_t> bytes = BufferOf(set);
  ASSERT_EQ(bytes.size(), set.BinarySize());
  CountOffsets(set, bytes.size());

  SQVCalibSet back;
  back.iListPos = 9;
  ASSERT_EQ(ReadBuffer(back, bytes, entry.get()), 1);
  // Every streamed part comes back: written again, the bytes are the same.
  EXPECT_EQ(FirstDifference(BufferOf(back), bytes), -1);
  // The plain settings come from the entry, with a new identity.
  EXPECT_NE(back.uid, 0u);
  EXPECT_EQ(back.uidOrigin, 12345);
  EXPECT_EQ(back.tmCreated.wYear, 2024);
  EXPECT_EQ(back.iListPos, -1);
  EXPECT_EQ(back.compoundID, 2);
  EXPECT_EQ(back.MethDesc.fExtCalib, set.MethDesc.fExtCalib);
  EXPECT_EQ(pt::TextOf(back.strSrcW), u"hall");
  EXPECT_EQ(back.colorAdjustment[26], 0.75f);
  // The 880-byte parameters, the camera images' frame numbers, the pointer
  // slot that is never stored.
  EXPECT_EQ(std::memcmp(&back.bubbleDetectI.param, &set.bubbleDetectI.param, 880), 0);
  EXPECT_EQ(back.CamBmp.GetFrame(2)->iFrameNo, 52);
  EXPECT_EQ(back.AdditionalCalibParam.captureMode.Mode.MediaType.pUnk, 0u);
  EXPECT_EQ(back.AdditionalCalibParam.CamMask.frames.count, 2u);
  // The displays, with the identity their summaries give.
  ASSERT_EQ(back.displayCalibs.count, 3);
  const SQVDisplayCalib* d = back.displayCalibs.first->next->next;
  EXPECT_EQ(d->srcPrjInfo.resID, 2);
  EXPECT_EQ(d->dstPrjInfo.resID, 102);
  EXPECT_EQ(d->primColor.green, 0.25f);
  EXPECT_EQ(d->topology.TP[3], 9.5f);
  ASSERT_EQ(d->topology.surfAreas.count, 2u);
  EXPECT_EQ(d->topology.surfAreas[1], (SQVSurfaceArea{4, 1, 2, 3, 10, 20, 32}));
  EXPECT_EQ(d->CalibBmp.frames.count, 1u);
  EXPECT_EQ(d->OverlapContourSet.groups.count, 1u);
  EXPECT_EQ(d->BlacklevelContourSet.gains[2], 0.5f);
}

// A receiver reads into the set it had: frames of the right size are filled
// in place, and the result is what a fresh set would hold.
TEST(QVCalibSetStreamTest, ReadingIntoAUsedSetGivesWhatAFreshSetGets) {
  SQVCalibSet a;
  SQVCalibSet b;
  SQVCalibSet c;
  MakeCompound(a, 2);
  MakeCompound(b, 2);
  MakeCompound(c, 1);
  // b: the sizes of a, other pixels and numbers; c: other sizes, an empty
  // slot, a camera mask of another size.
  for (SQVImgBuffer* image : {&b.PrjBmp, &b.CamBmp, &b.AdditionalCalibParam.CamMask, &b.cntSpace3DConvert.camBm}) {
    for (SQVImgFrame* frame : image->frames) {
      frame->pData[0] ^= 0x5A;
      frame->iFrameNo += 7;
      frame->tFill = 0;
    }
  }
  b.displayCalibs.first->CalibBmp.frames[0]->pData[3] ^= 0x11;
  MakeMaps(c.CamBmp, 7, 3, 3, 80);
  SQVImgFrame::Delete(c.CamBmp.frames[1]);
  c.CamBmp.frames[1] = nullptr;
  MakeGray(c.AdditionalCalibParam.CamMask, 3, 3, 1, 200);
  c.cntSpace3DConvert.camBm.Reset();

  SQVCalibSet reused;
  SQVCalibSet reusedFromFile;
  for (const SQVCalibSet* source : {&a, &b, &c, &a}) {
    const auto entry = EntryOf(*source);
    const std::vector<uint8_t> bytes = BufferOf(*source);
    const std::vector<uint8_t> file = FileBytesOf(*source);
    const uint8_t* held = reused.PrjBmp.frames.count > 0 ? reused.PrjBmp.frames[0]->pData : nullptr;
    ASSERT_EQ(ReadBuffer(reused, bytes, entry.get()), 1);
    EXPECT_EQ(FirstDifference(BufferOf(reused), bytes), -1);
    if (source == &b) {
      EXPECT_EQ(reused.PrjBmp.frames[0]->pData, held) << "filled in place";
    }
    ASSERT_EQ(ReadFileForm(reusedFromFile, file, entry.get()), 1);
    EXPECT_EQ(FirstDifference(FileBytesOf(reusedFromFile), file), -1);
    SQVCalibSet fresh;
    ASSERT_EQ(ReadBuffer(fresh, bytes, entry.get()), 1);
    for (const SQVImgBuffer* image : {&fresh.PrjBmp, &fresh.CamBmp}) {
      const SQVImgBuffer& other = image == &fresh.PrjBmp ? reused.PrjBmp : reused.CamBmp;
      ASSERT_EQ(image->frames.count, other.frames.count);
      for (uint64_t i = 0; i < image->frames.count; ++i) {
        const SQVImgFrame* x = image->frames[i];
        const SQVImgFrame* y = other.frames[i];
        ASSERT_EQ(x == nullptr, y == nullptr);
        if (x == nullptr) continue;
        EXPECT_EQ(x->tFill, y->tFill);
        EXPECT_EQ(x->iFrameNo, y->iFrameNo);
        EXPECT_EQ(x->tmStamp, y->tmStamp);
      }
      EXPECT_EQ(image->iCurrent, other.iCurrent);
    }
  }
}

TEST(QVCalibSetStreamTest, WithoutDisplaysTheStreamEndsAfterTheBubbleParameters) {
  SQVCalibSet set;
  MakeCompound(set, 0);
  const auto entry = EntryOf(set);
  ASSERT_EQ(entry->ScatterCalibInfo[0].bSuitable, 0);
  std::vector<uint8_t> bytes = BufferOf(set);
  CountOffsets(set, bytes.size());
  // Anything behind the stream is not the set's.
  bytes.resize(bytes.size() + 40, 0xEE);
  CQVByteReader cursor(bytes.data(), bytes.size());
  SQVCalibSet back;
  ASSERT_EQ(back.ReadBinary(cursor, entry.get()), 1);
  EXPECT_EQ(cursor.Remaining(), 40u);
  EXPECT_EQ(back.displayCalibs.count, 0);
}

TEST(QVCalibSetStreamTest, FileAndBufferFormsYieldEqualSets) {
  SQVCalibSet set;
  MakeCompound(set, 3);
  const auto entry = EntryOf(set);
  const std::vector<uint8_t> file = FileBytesOf(set);
  SQVCalibSet fromFile;
  SQVCalibSet fromBuffer;
  ASSERT_EQ(ReadFileForm(fromFile, file, entry.get()), 1);
  ASSERT_EQ(ReadBuffer(fromBuffer, BufferOf(set), entry.get()), 1);
  EXPECT_EQ(FirstDifference(FileBytesOf(fromFile), file), -1);
  EXPECT_EQ(FirstDifference(FileBytesOf(fromBuffer), file), -1);
  for (const SQVImgBuffer* image : {&fromFile.PrjBmp, &fromFile.CamBmp}) {
    const SQVImgBuffer& other = image == &fromFile.PrjBmp ? fromBuffer.PrjBmp : fromBuffer.CamBmp;
    EXPECT_EQ(std::memcmp(&image->fmt, &other.fmt, sizeof(SQVImgFormat)), 0);
    EXPECT_EQ(image->frames.count, other.frames.count);
  }
  EXPECT_EQ(fromFile.displayCalibs.count, 3);
  // The file form keeps the name the set had; the buffer form takes the
  // entry's.
  EXPECT_EQ(fromFile.strSrcW[0], u'\0');
  EXPECT_EQ(pt::TextOf(fromBuffer.strSrcW), u"hall");
}

TEST(QVCalibSetStreamTest, ImagesWithoutDesiredFramesAddNoBytesToTheFileForm) {
  SQVCalibSet withFrame;
  SQVCalibSet without;
  MakeCompound(withFrame, 0);
  MakeCompound(without, 0);
  without.Map3DBmp.Reset();
  // Map3DBmp has tDesired 0 (one frame in memory): no bytes in the file.
  ASSERT_EQ(withFrame.Map3DBmp.fmt.tDesired, 0);
  EXPECT_EQ(FileBytesOf(withFrame).size(), FileBytesOf(without).size());
  const auto entry = EntryOf(withFrame);
  SQVCalibSet back;
  ASSERT_EQ(ReadFileForm(back, FileBytesOf(withFrame), entry.get()), 1);
  EXPECT_EQ(back.Map3DBmp.fmt.Width, 2);
  EXPECT_EQ(back.Map3DBmp.fmt.tDesired, -1);
  EXPECT_EQ(back.Map3DBmp.frames.count, 0u);
}

TEST(QVCalibSetStreamTest, MembersWithoutAnIdAreSkippedByTheirByteCount) {
  SQVCalibSet set;
  MakeCompound(set, 3);
  set.displayCalibs.first->next->srcPrjInfo.resID = -1;
  const auto entry = EntryOf(set);
  ASSERT_GT(entry->ScatterCalibInfo[1].szDynData, 0);
  const std::vector<uint8_t> buffer = BufferOf(set);
  const std::vector<uint8_t> file = FileBytesOf(set);
  for (int form = 0; form < 2; ++form) {
    SCOPED_TRACE(form == 0 ? "buffer" : "file");
    SQVCalibSet back;
    ASSERT_EQ(form == 0 ? ReadBuffer(back, buffer, entry.get()) : ReadFileForm(back, file, entry.get()), 1);
    ASSERT_EQ(back.displayCalibs.count, 2);
    EXPECT_EQ(back.displayCalibs.first->srcPrjInfo.resID, 0);
    const SQVDisplayCalib* third = back.displayCalibs.last;
    EXPECT_EQ(third->srcPrjInfo.resID, 2);
    EXPECT_EQ(third->topology.TP[3], 9.5f);
    EXPECT_EQ(third->topology.surfAreas.count, 2u);
  }
  // A member compound is told by its tile id.
  entry->ScatterCalibInfo[1].tScatterCorr = kQVScatterCorrCompound;
  entry->ScatterCalibInfo[1].tileID = 4;
  SQVCalibSet compound;
  ASSERT_EQ(ReadBuffer(compound, buffer, entry.get()), 1);
  EXPECT_EQ(compound.displayCalibs.count, 3);
}

TEST(QVCalibSetStreamTest, ALengthWordBelowTenIsTheOlderParameterLayout) {
  SQVCalibSet set;
  MakeCompound(set, 0);
  const auto entry = EntryOf(set);
  std::vector<uint8_t> bytes = BufferOf(set);
  const std::vector<size_t> at = CountOffsets(set, bytes.size());
  const size_t word = at.back();  // the length word, last count before the displays
  const int32_t five = 5;
  std::memcpy(bytes.data() + word, &five, 4);
  CQVByteReader cursor(bytes.data(), bytes.size());
  SQVCalibSet back;
  ASSERT_EQ(back.ReadBinary(cursor, entry.get()), 1);
  EXPECT_EQ(back.bubbleDetectI.param.bFilled, 5);
  EXPECT_EQ(cursor.Remaining(), 880u - 812u) << "the word and 812 bytes were taken";
  // Above 880 the block is refused.
  const int32_t tooLong = 881;
  std::memcpy(bytes.data() + word, &tooLong, 4);
  SQVCalibSet refused;
  EXPECT_EQ(ReadBuffer(refused, bytes, entry.get()), -1);
}

TEST(QVCalibSetStreamTest, ShortStreamsAndEntriesThatDisagreeAreRefused) {
  SQVCalibSet set;
  MakeCompound(set, 2);
  const auto entry = EntryOf(set);
  const std::vector<uint8_t> buffer = BufferOf(set);
  const std::vector<uint8_t> file = FileBytesOf(set);

  constexpr int kAnyResult = 2;
  struct Case {
    const char* name;
    void (*change)(SQVCalibSetEntry&);
    int bufferResult;
    int fileResult;
  };
  const Case cases[] = {
      {"a camera image of another width", [](SQVCalibSetEntry& e) { e.CamBMPDef.Width += 1; }, -1, -1},
      // The file form then reads fewer frames and goes on out of step.
      {"another frame count", [](SQVCalibSetEntry& e) { e.PrjBMPDef.tDesired = 1; }, -1, kAnyResult},
      {"a frame size its type does not give", [](SQVCalibSetEntry& e) { e.PrjBMPDef.BytPerBm -= 12; }, 1, -1},
      {"frames the file does not hold", [](SQVCalibSetEntry& e) { e.CamBMPDef.tDesired = 0x7FFFFFFF; }, -1, -1},
      {"a bitmap far larger than the file",
       [](SQVCalibSetEntry& e) {
         e.ScatterCalibInfo[0].calibBMPDef.Init(10000, 10000, kQVImgFloatBGR, nullptr, 100, 0, 0, 0);
       },
       -1, -1},
      {"a skip past the end",
       [](SQVCalibSetEntry& e) {
         e.ScatterCalibInfo[1].srcPrjInfo.resID = -1;
         e.ScatterCalibInfo[1].szDynData = 0x7FFFFFFF;
       },
       -1, -1},
      {"a negative skip",
       [](SQVCalibSetEntry& e) {
         e.ScatterCalibInfo[0].srcPrjInfo.resID = -1;
         e.ScatterCalibInfo[0].szDynData = -8;
       },
       -1, -1},
  };
  WatchHeap();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto changed = std::make_unique<SQVCalibSetEntry>(*entry);
    c.change(*changed);
    SQVCalibSet a;
    SQVCalibSet b;
    HeapWatch watch;
    EXPECT_EQ(ReadBuffer(a, buffer, changed.get()), c.bufferResult);
    const int fileResult = ReadFileForm(b, file, changed.get());
    if (c.fileResult != kAnyResult) {
      EXPECT_EQ(fileResult, c.fileResult);
    }
    EXPECT_LE(watch.Largest(), buffer.size() + file.size());
  }

  // One byte short, and cut inside the first block.
  for (bool oneShort : {true, false}) {
    SCOPED_TRACE(oneShort ? "one byte short" : "100 bytes");
    const auto cut = [oneShort](const std::vector<uint8_t>& v) {
      return std::vector<uint8_t>(v.begin(), oneShort ? v.end() - 1 : v.begin() + 100);
    };
    SQVCalibSet a;
    SQVCalibSet b;
    EXPECT_EQ(ReadBuffer(a, cut(buffer), entry.get()), -1);
    EXPECT_EQ(ReadFileForm(b, cut(file), entry.get()), -1);
  }
  // Nothing to read from: 0, the set untouched.
  SQVCalibSet untouched;
  untouched.iListPos = 3;
  CQVByteReader empty;
  EXPECT_EQ(untouched.ReadBinary(empty, entry.get()), 0);
  CQVByteReader noEntry(buffer.data(), buffer.size());
  EXPECT_EQ(untouched.ReadBinary(noEntry, nullptr), 0);
  EXPECT_EQ(untouched.ReadFile(nullptr, entry.get()), 0);
  EXPECT_EQ(untouched.iListPos, 3);
  CQVByteWriter noRoom;
  EXPECT_EQ(set.WriteBinary(noRoom), 0);
  EXPECT_EQ(set.WriteFile(nullptr), 0);
  // A buffer one byte too small for the writer.
  std::vector<uint8_t> small(buffer.size() - 1);
  CQVByteWriter tight(small.data(), small.size());
  EXPECT_EQ(set.WriteBinary(tight), -1);
}

TEST(QVCalibSetStreamTest, TheFileFormNeedsAFileOfKnownSize) {
  SQVCalibSet set;
  MakeCompound(set, 1);
  const auto entry = EntryOf(set);
  const std::vector<uint8_t> file = FileBytesOf(set);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::FILE* reader = fdopen(fds[0], "rb");
  ASSERT_NE(reader, nullptr);
  // The pipe holds the start of the stream; its length cannot bound what
  // the stream claims.
  ASSERT_EQ(write(fds[1], file.data(), 4096), 4096);
  close(fds[1]);
  SQVCalibSet back;
  EXPECT_EQ(back.ReadFile(reader, entry.get()), -1);
  std::fclose(reader);
}

TEST(QVCalibSetStreamTest, DisplayBlocksStandAlone) {
  SQVCalibSet set;
  SQVDisplayCalib* d = AddDisplay(set, 5, 2, 2, 2);
  const auto entry = EntryOf(set);
  TempFile temp;
  ASSERT_EQ(d->WriteFile(temp.file), 1);
  EXPECT_EQ(temp.Bytes().size(), d->BinarySize());
  std::rewind(temp.file);
  SQVDisplayCalib back;
  ASSERT_EQ(back.ReadFile(temp.file, entry->ScatterCalibInfo[0]), 1);
  EXPECT_EQ(back.srcPrjInfo.resID, 5);
  EXPECT_EQ(back.CalibBmp.frames.count, 2u);
  EXPECT_EQ(back.OverlapContourSet.groups.count, 2u);
  EXPECT_EQ(back.ReadFile(nullptr, entry->ScatterCalibInfo[0]), 0);
}

// Random sets, each part present or not, of random sizes.
void RandomSet(SQVCalibSet& set, std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  if (pick(0, 3) != 0) {
    ASSERT_EQ(set.VCDef.MakeDefault(1.0f, kQVPtTopoRegular, 0, pick(2, 6), pick(2, 6)), 1);
  }
  if (pick(0, 1) != 0) {
    ASSERT_EQ(set.PrjMask.Create(pick(1, 40), pick(1, 40), 1), 1);
  }
  if (pick(0, 1) != 0) {
    ASSERT_EQ(set.PrjCalibMask.SetMaskDefFromText("abcdefg", static_cast<size_t>(pick(0, 7))), 1);
  }
  if (pick(0, 2) != 0) MakeGray(set.AdditionalCalibParam.CamMask, pick(1, 9), pick(1, 9), pick(0, 3), 1);
  if (pick(0, 3) != 0) MakeMaps(set.PrjBmp, pick(1, 9), pick(1, 9), pick(0, 3), 1);
  if (pick(0, 3) != 0) MakeMaps(set.CamBmp, pick(1, 9), pick(1, 9), pick(1, 3), 1);
  if (set.CamBmp.frames.count > 1 && pick(0, 1) != 0) {
    SQVImgFrame::Delete(set.CamBmp.frames[0]);  // an empty slot
    set.CamBmp.frames[0] = nullptr;
  }
  if (pick(0, 2) == 0) MakeGray(set.Map3DBmp, pick(1, 5), pick(1, 5), pick(0, 2), 7);
  if (pick(0, 1) != 0) {
    ASSERT_EQ(set.cntSpace3DConvert.transVC.MakeDefault(1.0f, kQVPtTopoRegular, 0, 2, 3), 1);
  }
  if (pick(0, 1) != 0) MakeGray(set.cntSpace3DConvert.camBm, pick(1, 7), pick(1, 7), 1, 5);
  for (int i = pick(0, 5); i > 0; --i) ASSERT_NE(set.bubbleDetectI.bubbles.Append(), nullptr);
  for (int i = pick(0, 4); i > 0; --i) AddDisplay(set, pick(0, 50), pick(0, 3), pick(-1, 2), pick(0, 2));
}

TEST(QVCalibSetStreamTest, WriteBinaryOfRandomSetsWritesExactlyBinarySizeBytes) {
  std::mt19937 rng(24);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    SQVCalibSet set;
    RandomSet(set, rng);
    const uint64_t size = set.BinarySize();
    std::vector<uint8_t> bytes(size + 64, 0xCD);
    CQVByteWriter cursor(bytes.data(), bytes.size());
    ASSERT_EQ(set.WriteBinary(cursor), 1);
    ASSERT_EQ(cursor.Remaining(), 64u) << "written " << bytes.size() - cursor.Remaining() << " of " << size;
    bytes.resize(size);
    CountOffsets(set, bytes.size());
    // And what was written reads back to the same stream. A camera mask
    // without desired frames is read back as no mask at all.
    if (set.AdditionalCalibParam.CamMask.fmt.tDesired <= 0) {
      set.AdditionalCalibParam.CamMask.Reset();
      bytes = BufferOf(set);
    }
    const auto entry = EntryOf(set);
    SQVCalibSet back;
    ASSERT_EQ(ReadBuffer(back, bytes, entry.get()), 1);
    EXPECT_EQ(FirstDifference(BufferOf(back), bytes), -1);
  }
}

// Truncations, byte flips and huge counts, in both forms: every read ends
// with 1 or -1, and no allocation is larger than the input.
TEST(QVCalibSetStreamTest, MalformedStreamsAreRefusedWithoutOverReads) {
  SQVCalibSet set;
  MakeCompound(set, 3);
  set.displayCalibs.first->next->srcPrjInfo.resID = -1;  // a skipped member too
  const auto entry = EntryOf(set);
  const std::vector<uint8_t> buffer = BufferOf(set);
  const std::vector<uint8_t> file = FileBytesOf(set);
  const std::vector<size_t> counts = CountOffsets(set, buffer.size());
  const int32_t huge[] = {0x7FFFFFFF, 0x40000000, 0x0FFFFFFF, 0x00100000, -1, INT32_MIN};
  WatchHeap();

  std::mt19937 rng(118);
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  int refused = 0;
  size_t seen = 0;
  for (int round = 0; round < 600; ++round) {
    const bool fileForm = round % 3 == 2;
    std::vector<uint8_t> bytes = fileForm ? file : buffer;
    switch (round % 4) {
      case 0:  // truncation
        bytes.resize(pick(bytes.size()));
        break;
      case 1:  // byte flips
        for (size_t n = 1 + pick(8); n > 0; --n) bytes[pick(bytes.size())] ^= static_cast<uint8_t>(1 + pick(255));
        break;
      default: {  // a huge or negative count
        const int32_t value = huge[pick(std::size(huge))];
        const size_t at = fileForm ? pick(bytes.size() / 4) * 4 : counts[pick(counts.size())];
        std::memcpy(bytes.data() + at, &value, 4);
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round << (fileForm ? " file" : " buffer"));
    SQVCalibSet back;
    int result = 0;
    size_t largest = 0;
    if (fileForm) {
      TempFile temp(bytes);
      HeapWatch watch;
      result = back.ReadFile(temp.file, entry.get());
      largest = watch.Largest();
    } else {
      CQVByteReader cursor(bytes.data(), bytes.size());
      HeapWatch watch;
      result = back.ReadBinary(cursor, entry.get());
      largest = watch.Largest();
    }
    ASSERT_TRUE(result == 1 || result == -1) << result;
    seen = std::max(seen, largest);
    refused += result == -1 ? 1 : 0;
    // Records of fixed size and the file's buffer may exceed a tiny input.
    ASSERT_LE(largest, bytes.size() + 65536);
  }
  EXPECT_GT(refused, 200);
  // The watch saw the readers' allocations (it sees nothing outside the
  // sanitizer build, where only the results are checked).
  if (kHeapWatched) {
    EXPECT_GT(seen, 0u);
  }
}

}  // namespace
