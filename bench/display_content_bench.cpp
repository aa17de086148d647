// The display content's byte stream on a 3840 x 2160 BGRA content with a
// 65 x 37 warp grid and a projector mask with a 1920 x 1080 bitmap: writing
// and reading the whole record, each against memcpy of the same bytes in the
// same run; and the cut of that content into the parts of a 2 x 2 logical
// display, against OpenCV region copies of the same parts.
//
// Throughput figures count the bytes of the stream once, for memcpy too.
// Every run warms up first: the first rounds fault the buffers in.

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

#include "core/records/image/QVImgBuffer.h"
#include "core/records/image/QVImgFormat.h"
#include "core/records/params/QVDisplayContent.h"
#include "core/records/params/QVLogicalDisplay.h"

namespace {

constexpr int32_t kWidth = 3840;
constexpr int32_t kHeight = 2160;

const SQVDisplayContent& Content() {
  static SQVDisplayContent content;
  if (content.image.frames.count == 0) {
    content.tKind = kQVContentOwnImage;
    content.fParts = kQVContentPartGrid | kQVContentPartMask;
    SQVImgFormat f;
    f.Init(kWidth, kHeight, kQVImgBGRA, nullptr, 1, 0, 0, 0);
    content.image.Create(&f, 1);
    uint8_t* data = content.image.frames[0]->pData;
    for (uint32_t i = 0; i < content.image.frames[0]->qBytes; ++i) data[i] = static_cast<uint8_t>(i * 31);
    content.warpGrid.MakeDefault(1.777f, 2, 1, 37, 65);
    SQVImgBuffer grey;
    f.Init(1920, 1080, kQVImgBGR, nullptr, 1, 0, 0, 0);
    grey.Create(&f, 1);
    std::memset(grey.frames[0]->pData, 200, grey.frames[0]->qBytes);
    content.mask.Create(kWidth, kHeight, 0);
    content.mask.SetBitmapFromImage(grey);
  }
  return content;
}

std::vector<uint8_t>& Stream() {
  static std::vector<uint8_t> bytes;
  if (bytes.empty()) {
    bytes.resize(Content().BinarySize());
    CQVByteWriter w(bytes.data(), bytes.size());
    Content().WriteBinary(w);
  }
  return bytes;
}

void BM_ContentWriteBinary(benchmark::State& state) {
  const SQVDisplayContent& content = Content();
  std::vector<uint8_t> out(content.BinarySize());
  for (auto _ : state) {
    CQVByteWriter w(out.data(), out.size());
    if (content.WriteBinary(w) != 1) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void BM_ContentReadBinary(benchmark::State& state) {
  const std::vector<uint8_t>& in = Stream();
  SQVDisplayContent content;
  for (auto _ : state) {
    CQVByteReader r(in.data(), in.size());
    if (content.ReadBinary(r) != 1) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(content.image.frames[0]->pData);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// The peer: one memcpy of the stream's bytes into a buffer of the same size.
void BM_ContentMemcpy(benchmark::State& state) {
  const std::vector<uint8_t>& in = Stream();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), in.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// ---------------------------------------------------------------------------
// Cutting the content of a 2 x 2 logical display of 1920 x 1080 members into
// the four members' parts (each run cuts all four). The peer copies the same
// four regions with OpenCV; memcpy of the whole image's bytes is the floor.

SQVLogicalDisplay& Wall() {
  static SQVLogicalDisplay wall;
  if (wall.members.count == 0) {
    wall.Init();
    std::strcpy(wall.name, "Wall");
    wall.idString[0] = u'W';
    wall.rows = 2;
    wall.cols = 2;
    for (int32_t i = 0; i < 4; ++i) {
      SQVLogicalDisplayMember* m = wall.members.Append();
      m->Init();
      m->iRow = i / 2;
      m->iCol = i % 2;
      m->sizeX = kWidth / 2;
      m->sizeY = kHeight / 2;
      std::strcpy(m->core, "10.0.0.2");
      m->fState = kQVMemberRemoteDesc;
      m->remoteDesc.iDisplayNo = i;
      m->remoteDesc.width = m->sizeX;
      m->remoteDesc.height = m->sizeY;
      std::strcpy(m->remoteDesc.core, "10.0.0.2");
    }
    wall.BuildTopology(nullptr);
    wall.fState |= kQVLogicalContentStateTaken;
    wall.fContentStateEx = kQVLogicalCutContent;
  }
  return wall;
}

// The content's image alone (no corrections), as a presenter cuts it.
const SQVDisplayContent& ImageOnly() {
  static SQVDisplayContent content;
  if (content.image.frames.count == 0) {
    content.image.CopyFrom(Content().image);
    content.tKind = kQVContentOwnImage;
    content.fState = kQVContentPresent;
  }
  return content;
}

void CutAll(benchmark::State& state, const SQVDisplayContent& source) {
  const SQVLogicalDisplay& wall = Wall();
  SQVDisplayContent parts[4];
  SQVRemoteDisplayDesc key;
  std::strcpy(key.core, "10.0.0.2");
  key.iSecondKey = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < 4; ++i) {
      key.iDisplayNo = i;
      if (wall.ExtractMemberContent(&parts[i], &source, &key, nullptr) != 1) state.SkipWithError("cut failed");
      benchmark::DoNotOptimize(parts[i].image.frames[0]->pData);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_ExtractMembersImage(benchmark::State& state) { CutAll(state, ImageOnly()); }
// With the warp grid and the mask, which every member receives whole.
void BM_ExtractMembersFull(benchmark::State& state) { CutAll(state, Content()); }

void BM_CutPeerOpenCV(benchmark::State& state) {
  const SQVImgBuffer& image = ImageOnly().image;
  const cv::Mat whole(kHeight, kWidth, CV_8UC4, image.frames[0]->pData, static_cast<size_t>(image.fmt.BytPerLn));
  cv::Mat parts[4];
  for (auto _ : state) {
    for (int32_t i = 0; i < 4; ++i) {
      whole(cv::Rect((i % 2) * kWidth / 2, (i / 2) * kHeight / 2, kWidth / 2, kHeight / 2)).copyTo(parts[i]);
      benchmark::DoNotOptimize(parts[i].data);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

void BM_CutPeerMemcpy(benchmark::State& state) {
  const SQVImgFrame* frame = ImageOnly().image.frames[0];
  std::vector<uint8_t> out(frame->qBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), frame->pData, frame->qBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 4);
}

BENCHMARK(BM_ContentMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ContentWriteBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ContentReadBinary)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_CutPeerMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_CutPeerOpenCV)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ExtractMembersImage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_ExtractMembersFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(0.3);

}  // namespace

BENCHMARK_MAIN();
